#pragma once
#include <functional>

// Small tools of the composition root: hooks that gather work, callbacks on parts made later.
namespace vort::appwire {

// The hook runs what it ran before, then f.
template <class... A, class F> void chain(std::function<void(A...)>& hook, F f)
{
    hook = [before = std::move(hook), f = std::move(f)](A... a) {
        if (before)
            before(a...);
        f(a...);
    };
}

// A callback that acts on a part while it exists, and does nothing before it is made or after it went.
template <class T, class F> std::function<void()> onPart(T*& part, F f)
{
    return [&part, f] {
        if (part)
            f(*part);
    };
}

template <class T> void drop(T*& p)
{
    delete p;
    p = nullptr;
}

} // namespace vort::appwire
