#pragma once
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace vort::online {

// Runs network work on a thread of its own and hands the result to the owner's thread. The
// owner's destructor cancels the work and waits a bounded time; a result whose owner is gone is
// dropped.
class TBackgroundJobs {
public:
    explicit TBackgroundJobs(QObject* owner) : owner_(owner) {}
    ~TBackgroundJobs() { stopAll(5000); }

    const std::atomic<bool>* cancelFlag() const { return cancel_.get(); }

    template <typename R>
    void run(std::function<R(const std::atomic<bool>*)> work, std::function<void(R)> done) {
        auto cancel = cancel_;
        QPointer<QObject> owner(owner_);
        QThread* t = QThread::create([work = std::move(work), done = std::move(done), cancel, owner]() mutable {
            R result = work(cancel.get());
            if (cancel->load() || !owner)
                return;
            QMetaObject::invokeMethod(
                owner.data(),
                [done = std::move(done), result = std::move(result), cancel]() mutable {
                    if (!cancel->load())
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
        QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
        threads_.removeAll(nullptr);
        threads_.push_back(t);
        t->start();
    }

    bool busy() const {
        for (const QPointer<QThread>& t : threads_)
            if (t && !t->isFinished())
                return true;
        return false;
    }

    // Cancels every running job and waits for it (curl notices the flag within a second).
    void stopAll(int waitMs) {
        cancel_->store(true);
        for (const QPointer<QThread>& t : threads_)
            if (t)
                t->wait(waitMs);
        threads_.clear();
        cancel_ = std::make_shared<std::atomic<bool>>(false);
    }

private:
    QObject* owner_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    QList<QPointer<QThread>> threads_;
};

} // namespace vort::online
