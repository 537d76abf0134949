#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vort::mail {

// Runs a function on the owner's thread and waits for it. When the job is told to stop while
// its hand-off still waits to run, the hand-off is abandoned and never runs, so that a closing
// window never waits on a job that waits on the window.
// The guard is taken on the owner's thread when the job starts; the call goes through the
// application object, which outlives every window.
inline bool handOffTo(const QPointer<QObject>& guard, const std::atomic<bool>* cancel, const std::function<void()>& f) {
    struct State {
        std::mutex m;
        std::condition_variable cv;
        enum { Pending, Running, Done, Abandoned } s = Pending;
        bool failed = false;
    };
    auto st = std::make_shared<State>();
    if (!guard || (cancel && cancel->load()) || !QCoreApplication::instance())
        return false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [st, f, guard] {
            {
                std::lock_guard<std::mutex> l(st->m);
                if (st->s == State::Abandoned)
                    return;
                if (!guard) {
                    st->s = State::Abandoned;
                    st->cv.notify_all();
                    return;
                }
                st->s = State::Running;
            }
            bool failed = false;
            try {
                f();
            } catch (...) {
                failed = true;  // a failed write ends the job like a failed command
            }
            std::lock_guard<std::mutex> l(st->m);
            st->failed = failed;
            st->s = State::Done;
            st->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> l(st->m);
    while (st->s != State::Done) {
        st->cv.wait_for(l, std::chrono::milliseconds(50));
        if (st->s == State::Abandoned)
            return false;
        if (st->s == State::Pending && (cancel && cancel->load())) {
            st->s = State::Abandoned;
            return false;
        }
    }
    return !st->failed;
}

} // namespace vort::mail
