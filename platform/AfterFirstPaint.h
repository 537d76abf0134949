#pragma once
#include <functional>

namespace vort::firstpaint {

// Work of a first start that the window's first paint does not need: copies of the built-in
// templates and themes into the home folder, each synced to disk. While the program's start holds
// it, such work waits until the window is on the screen; without a hold (a part made on its own)
// it runs at once, as before.
void whenShown(std::function<void()> work);

// Runs what waits now, in the order it was given (something on the screen needs it early).
void runWaiting();

// Held by the program's start from before its window is built until the window is painted.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Runs what waits; work given later runs at once.
    void release();

private:
    bool held_ = true;
};

} // namespace vort::firstpaint
