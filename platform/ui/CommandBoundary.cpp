/*
 * Turns exceptions that escape from commands into a log line and a message box, and tries to keep
 * the document when the program has to end. guarded() and TGuardedApplication::notify catch the
 * error and hand it to reportFailure. With no message service set, notify rethrows, and an
 * exception that nobody catches further up reaches the terminate handler, which runs the rescue
 * and aborts. The service pointer, the rescue and its result are file-wide state shared by these
 * functions.
 */
#include "platform/ui/CommandBoundary.h"
#include "platform/Failure.h"
#include "platform/Services.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace vort::ui {

namespace {

vort::IMessageService* boundaryMessages_ = nullptr;
std::function<QString()> rescue_;
bool rescued_ = false;
QString rescuedTo_;
int reporting_ = 0;

void logRaw(const FailureReport& r)
{
    logLine(QStringLiteral("Command failed: ") + r.raw);
}

} // namespace

void reportFailure(vort::IMessageService& messages, std::exception_ptr error)
{
    const FailureReport r = describeFailure(error);
    logRaw(r);
    // A failure while its box is up (a timer firing again) is logged, not stacked.
    if (reporting_ > 0)
        return;
    // Raised before the box opens, because the box can run an event loop in which another command
    // fails. The catch below swallows an error from show(), so the count always comes down again.
    ++reporting_;
    try {
        messages.show(r.caption, r.text, vort::Icon::Error, vort::Buttons::Ok);
    } catch (...) {
        logLine(QStringLiteral("Boundary: the failure box failed"));
    }
    --reporting_;
}

bool guarded(vort::IMessageService& messages, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (...) {
        reportFailure(messages, std::current_exception());
        return false;
    }
}

void setBoundaryMessages(vort::IMessageService* messages) { boundaryMessages_ = messages; }
vort::IMessageService* boundaryMessages() { return boundaryMessages_; }

// A new rescue forgets the result of the earlier one, so runRescue() will run again.
void setRescue(std::function<QString()> rescue)
{
    rescue_ = std::move(rescue);
    rescued_ = false;
    rescuedTo_.clear();
}

QString runRescue()
{
    if (rescued_ || !rescue_)
        return rescuedTo_;
    // Set before the call: a rescue that throws is not tried a second time, and later calls return
    // the empty path.
    rescued_ = true;
    try {
        rescuedTo_ = rescue_();
    } catch (...) {
        logLine(QStringLiteral("Rescue: no recovery copy written"));
    }
    return rescuedTo_;
}

void installLastGuard()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::set_terminate([] {
        QString raw = QStringLiteral("terminate");
        // terminate can also be called with no exception in flight; raw then stays "terminate".
        if (std::exception_ptr e = std::current_exception())
            raw = describeFailure(e).raw;
        logLine(QStringLiteral("The program ends after an error: ") + raw);
        // Only on the main thread: the document lives there.
        QString copy;
        // Without an application object there is no main thread to compare with, so the rescue is
        // tried then too.
        if (!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread())
            copy = runRescue();
        const QByteArray line =
            (QStringLiteral("Ворт-Смета: программа завершена из-за ошибки (%1).").arg(raw)
             + (copy.isEmpty() ? QString() : QStringLiteral(" Копия документа сохранена в «%1».").arg(copy))
             + QStringLiteral("\n"))
                .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        // A terminate handler must not return.
        std::abort();
    });
}

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installLastGuard();
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        vort::IMessageService* messages = boundaryMessages_;
        if (!messages)
            throw;  // no window to say it in: the last guard keeps the document and ends
        if (QThread::currentThread() != thread()) {
            // A worker's own event: the box belongs to the main thread.
            const FailureReport r = describeFailure(error);
            logRaw(r);
            // The application object is the timer's context, so the lambda runs on its thread. The
            // report is captured by value because the exception is gone by then, and the service
            // is read again since it may have been reset meanwhile.
            QTimer::singleShot(0, this, [r] {
                if (vort::IMessageService* m = boundaryMessages_)
                    m->show(r.caption, r.text, vort::Icon::Error, vort::Buttons::Ok);
            });
            return true;
        }
        reportFailure(*messages, error);
        // The event counts as handled, and the event loop goes on.
        return true;
    }
}

} // namespace vort::ui
