#pragma once
// What the random walks of the whole window share: every modal window answered as a user
// answers it (the file dialog with its proposal, a box with its default button), a bound on each
// step's time, and Python as a second reader kept running for the whole walk.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace vort::test {

// The real file dialog, answered with its own proposal, a typed name or Cancel.
struct DialogAnswer {
    enum Kind { Proposal, Typed, Cancel } kind = Proposal;
    QString typed;
};

// Watches for the modal window on top, every few milliseconds, from a timer (so also inside the
// nested event loop of a box or dialog) and answers it. Every answer is posted, never run inside
// the timer: a box that the answer opens would otherwise sit in a loop where this timer, still
// running, cannot fire again to answer it. A file dialog: with its proposal, a typed
// name or Cancel, as planned. A box: Return, which presses the button the box proposes. Anything
// else goes to `other` first, then is rejected and named in `unknown`.
struct DialogDriver {
    QList<DialogAnswer> planned;
    QStringList offered;  // the path each accepted dialog returned, as typed or proposed
    int seen = 0, unplanned = 0;
    // With nothing planned: accept the proposal (true) or count the dialog as unplanned and cancel.
    bool acceptUnplanned = false;
    QStringList boxes;    // title | text of every box answered, the program's own or Qt's
    QStringList unknown;  // modal windows nobody here knew how to answer
    // A box asking whether to replace a file the user chose (Qt's own box of the file dialog
    // proposes "No") is answered Yes: the walk means to write over its files.
    bool replaceFiles = false;
    // A modal window that is not a file dialog: true when answered (posted, as above).
    std::function<bool(QWidget*)> other;
    // Told what is on top at each look (for a step that does not end).
    std::function<void(const QString&)> onTop;
    QTimer timer;
    QPointer<QWidget> handled;
    int looksAtHandled = 0;
    QPointer<QFileDialog> lastFileDialog;
    int fileDialogAnswers = 0;

    DialogDriver() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (onTop)
            onTop(w ? QStringLiteral("%1 \"%2\" \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()),
                                                            w->objectName(), w->windowTitle())
                    : QString());
        // A progress window is the program at work, not a question.
        if (!w || qobject_cast<QProgressDialog*>(w))
            return;
        // A window shown again (the same preview for the next command) is a new question.
        if (handled && !handled->isVisible())
            handled = nullptr;
        if (w == handled) {
            // Still up a second after its answer: it refused the answer (e.g. a default that
            // does nothing); taken away so that the walk goes on and says so.
            if (++looksAtHandled == 200) {
                unknown << QStringLiteral("%1 ignored its answer").arg(QString::fromLatin1(w->metaObject()->className()));
                QMetaObject::invokeMethod(w, qobject_cast<QDialog*>(w) ? "reject" : "close", Qt::QueuedConnection);
            }
            return;
        }
        handled = w;
        looksAtHandled = 0;
        if (auto* d = qobject_cast<QFileDialog*>(w)) {
            answerFileDialog(d);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes && replaceFiles &&
                (box->text().contains(QStringLiteral("существует")) || box->text().contains(QStringLiteral("already exists")))) {
                QMetaObject::invokeMethod(yes, "click", Qt::QueuedConnection);
                return;
            }
            // The user presses Return: the box's default button answers.
            QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
            return;
        }
        if (other && other(w))
            return;
        unknown << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (qobject_cast<QDialog*>(w))
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    }
    // Called between two commands.
    void newCommand() {
        handled = nullptr;
        lastFileDialog = nullptr;
        fileDialogAnswers = 0;
    }
    void answerFileDialog(QFileDialog* d) {
        // Back again after its answer (a box of its own said no): the user gives up.
        if (d == lastFileDialog && ++fileDialogAnswers > 2) {
            unknown << QStringLiteral("a file dialog that refused its proposal");
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            return;
        }
        if (d != lastFileDialog) {
            lastFileDialog = d;
            fileDialogAnswers = 1;
        }
        ++seen;
        if (planned.isEmpty() && !acceptUnplanned) {
            ++unplanned;
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            return;
        }
        const DialogAnswer a = planned.isEmpty() ? DialogAnswer{} : planned.takeFirst();
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (a.kind == DialogAnswer::Cancel || !edit) {
            QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            return;
        }
        if (a.kind == DialogAnswer::Typed)
            edit->setText(a.typed);
        offered << d->directory().absolutePath() + QLatin1Char('/') + edit->text();
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    }
};

// A bound on each step's time: a step that has not ended by then (a modal window nobody answers,
// a job that never finishes) ends the process with the step, the seed and what was on top
// printed, instead of hanging the run. Watched from a thread of its own, so a main thread that
// is stuck is caught too.
class StepBound {
public:
    explicit StepBound(std::chrono::seconds bound) : bound_(bound), thread_([this] { watch(); }) {}
    ~StepBound() {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void begin(const QString& what) {
        std::lock_guard<std::mutex> l(m_);
        what_ = what.toStdString();
        deadline_ = std::chrono::steady_clock::now() + bound_;
        active_ = true;
        cv_.notify_all();
    }
    void end() {
        std::lock_guard<std::mutex> l(m_);
        active_ = false;
    }
    void onTop(const QString& what) {
        std::lock_guard<std::mutex> l(m_);
        top_ = what.toStdString();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> l(m_);
        while (!stop_) {
            if (!active_) {
                cv_.wait(l);
                continue;
            }
            const auto deadline = deadline_;
            if (cv_.wait_until(l, deadline) == std::cv_status::timeout && active_ && deadline_ == deadline && !stop_) {
                std::fprintf(stdout, "\n@@stall %s: not ended after %lld s; on top: %s\n", what_.c_str(),
                             static_cast<long long>(bound_.count()), top_.empty() ? "nothing modal" : top_.c_str());
                std::fflush(stdout);
                ::_exit(3);
            }
        }
    }

    std::chrono::seconds bound_;
    std::mutex m_;
    std::condition_variable cv_;
    std::string what_, top_;
    std::chrono::steady_clock::time_point deadline_;
    bool active_ = false, stop_ = false;
    std::thread thread_;
};

// Runs what a user's click or key starts as the event loop delivers it: posted, so that an error
// meets the program's own command boundary (QApplication::notify), not the test.
inline void asUser(const std::function<void()>& command) {
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp,
        [command, done] {
            struct Ended {
                std::shared_ptr<bool> flag;
                ~Ended() { *flag = true; }
            } ended{done};
            command();
        },
        Qt::QueuedConnection);
    while (!*done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A Python script that reads one JSON request a line from its input and answers with one JSON
// line; kept running for the whole walk.
struct PythonReader {
    QProcess py;
    bool ok = false;
    explicit PythonReader(const char* script) {
        py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
        ok = py.waitForStarted(10000);
    }
    ~PythonReader() {
        py.closeWriteChannel();
        if (!py.waitForFinished(5000)) {
            py.kill();
            py.waitForFinished(5000);
        }
    }
    QJsonObject ask(const QJsonObject& q, int ms = 20000) {
        py.write(QJsonDocument(q).toJson(QJsonDocument::Compact) + '\n');
        QByteArray line;
        while (!line.endsWith('\n')) {
            if (!py.canReadLine() && !py.waitForReadyRead(ms))
                return {};
            line += py.readLine();
        }
        return QJsonDocument::fromJson(line).object();
    }
};

} // namespace vort::test
