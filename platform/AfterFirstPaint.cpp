#include "platform/AfterFirstPaint.h"

#include <utility>
#include <vector>

namespace vort::firstpaint {

namespace {

// The main thread's only: the window and its parts are made there.
int gHolds = 0;
std::vector<std::function<void()>>& waiting()
{
    static std::vector<std::function<void()>> w;
    return w;
}

} // namespace

void whenShown(std::function<void()> work)
{
    if (gHolds > 0)
        waiting().push_back(std::move(work));
    else
        work();
}

void runWaiting()
{
    // Work may add work: taken one at a time.
    while (!waiting().empty()) {
        std::function<void()> work = std::move(waiting().front());
        waiting().erase(waiting().begin());
        try {
            work();
        } catch (...) {
            // Each piece reports its own failures where they matter; one must not stop the rest.
        }
    }
}

Hold::Hold() { ++gHolds; }

Hold::~Hold() { release(); }

void Hold::release()
{
    if (!held_)
        return;
    held_ = false;
    // Nothing waiting is lost, even when the window never came on the screen; work given while
    // it runs is queued behind it.
    if (gHolds == 1)
        runWaiting();
    --gHolds;
}

} // namespace vort::firstpaint
