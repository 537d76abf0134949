/*
 * Carries one update download from the window's first appearance to its closing. The first show
 * queues FormShow, which fills in the notes and starts a background job; the job posts its
 * percentage back to the window, and its result is either opened through the shell or reported as
 * an error before the window closes. busy_ keeps a second download from starting, and stopped_
 * makes the completion handler ignore a download the user has ended. On every stop the job is
 * ended before its files are removed, since a running job could write them again.
 */
#include "updater/ui/PullkitWindow.h"

#include "platform/Services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vort::pullkit {

namespace colours {
// The progress bar's colour for each state: failed is for a download that ended in an error,
// errors for one the user stopped.
const QString inProcess = QStringLiteral("#2f6fd6");
const QString success = QStringLiteral("#2e9e3f");
const QString failed = QStringLiteral("#d0312d");
const QString errors = QStringLiteral("#e6c229");
} // namespace colours

// Returns false when xdg-open isn't found or can't be started. True means only that it was
// started, not that the package was opened or installed.
bool DetachedOpener::open(const QString& path) {
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty())
        return false;
    QProcess p;
    p.setProgram(launcher);
    p.setArguments({QFileInfo(path).absoluteFilePath()});
    // The opener outlives this process, so it gets the null device for all three streams instead
    // of sharing the downloader's.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // A detached child doesn't belong to p, so p can be destroyed on return without ending it.
    return p.startDetached();
}

// The folder is copied, but the shell and the message service are kept as references and must
// outlive the window.
TPullkitWindow::TPullkitWindow(const QString& folder, vort::IShellService& shell, vort::IMessageService& messages, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), folder_(folder), shell_(shell),
      messages_(messages), jobs_(this) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Новая версия"));
    setFixedSize(484, 303);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedHeight(185);
    Memo1->setPlainText(QStringLiteral("Информация:"));
    lay->addWidget(Memo1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    btnPublish = new QPushButton(QStringLiteral("Загрузить"), this);
    btnPublish->setDefault(true);
    btnPublish->hide();
    btnStop = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch(1);
    buttons->addWidget(btnPublish);
    buttons->addWidget(btnStop);
    lay->addLayout(buttons);
    lay->addStretch(1);
    clProgressBar1 = new QProgressBar(this);
    clProgressBar1->setFixedHeight(17);
    clProgressBar1->setRange(0, 100);
    clProgressBar1->setValue(0);
    clProgressBar1->setTextVisible(true);
    lay->addWidget(clProgressBar1);
    setBarState(colours::inProcess);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    statusText_ = new QLabel(QStringLiteral("Готов"), StatusBar1);
    statusText_->setMinimumWidth(50);
    StatusBar1->addWidget(statusText_, 1);
    lay->addWidget(StatusBar1);
    connect(btnPublish, &QPushButton::clicked, this, &TPullkitWindow::btnPublishClick);
    connect(btnStop, &QPushButton::clicked, this, &TPullkitWindow::btnStopClick);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Ends the jobs while the widgets and flags still exist, because the completion callback uses this
// window directly.
TPullkitWindow::~TPullkitWindow() {
    jobs_.stopAll(5000);
}

void TPullkitWindow::setBarState(const QString& colour) {
    clProgressBar1->setStyleSheet(QStringLiteral("QProgressBar { background: white; border: 1px solid #9a9a9a; "
                                                 "text-align: center; } QProgressBar::chunk { background: %1; }")
                                      .arg(colour));
}

// A window can be shown more than once, for example after being hidden; shown_ lets only the first
// time start a download.
void TPullkitWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!shown_) {
        shown_ = true;
        // After the window is on screen, so that it paints before the download starts.
        QTimer::singleShot(0, this, &TPullkitWindow::FormShow);
    }
}

void TPullkitWindow::FormShow() {
    const VersionNotice n = readVersionNotice(folder_);
    setWindowTitle(n.caption);
    Memo1->setPlainText(n.memo.join(QLatin1Char('\n')));
    btnStop->setFocus();
    btnPublishClick();
}

void TPullkitWindow::btnPublishClick() {
    if (busy_)
        return;
    const DownloadSettings settings = readDownloadSettings(folder_);
    // A copy for the job, which must not reach into the window's members from another thread.
    const QString folder = folder_;
    clProgressBar1->setValue(0);
    setBarState(colours::inProcess);
    clMultiDownLoader1IsBusyChanged(true);
    QPointer<TPullkitWindow> self(this);
    jobs_.run<DownloadOutcome>(
        [settings, folder, self](const std::atomic<bool>* cancel) {
            // Starts at -1 so that the first report, even 0 percent, differs and is posted. It
            // lives in the job's frame, which lasts as long as downloadInstaller runs.
            int lastPercent = -1;
            return downloadInstaller(
                settings, folder,
                [self, &lastPercent](qint64 done, qint64 total) {
                    // Multiplied before dividing, in 64 bits: 1,572,864 of 3,145,728 bytes gives
                    // 50, while dividing first would give 0 until the end. An unknown total counts
                    // as 0 percent.
                    const int percent = total > 0 ? int(done * 100 / total) : 0;
                    if (percent == lastPercent || !self)
                        return;
                    lastPercent = percent;
                    // Widgets may be touched only on their own thread, so the value is queued
                    // there. Only a changed percentage is sent, which keeps the queue short.
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, percent] {
                            if (self)
                                self->clProgressBar1->setValue(percent);
                        },
                        Qt::QueuedConnection);
                },
                cancel);
        },
        [this](DownloadOutcome out) { clMultiDownLoader1ProcessCompleted(out); });
}

void TPullkitWindow::clMultiDownLoader1IsBusyChanged(bool busy) {
    busy_ = busy;
    statusText_->setText(busy ? QStringLiteral("Ждите, идёт загрузка...") : QStringLiteral("Готов"));
}

// A Ready file stays on disk even if no opener is found, because the message then tells the user
// where it is. A Stopped outcome closes the window without a message.
void TPullkitWindow::clMultiDownLoader1ProcessCompleted(const DownloadOutcome& out) {
    clMultiDownLoader1IsBusyChanged(false);
    outcome_ = out.kind;
    // btnStopClick or closeEvent has already dealt with the files and the closing.
    if (stopped_)
        return;
    if (out.kind == DownloadOutcome::Kind::Ready) {
        clProgressBar1->setValue(100);
        setBarState(colours::success);
        if (!shell_.open(out.file))
            messages_.show(QApplication::applicationName(),
                           QStringLiteral("Обновление загружено в файл ") + out.file +
                               QStringLiteral(". Программа для его открытия не найдена: установите его вручную."),
                           vort::Icon::Warning, vort::Buttons::Ok);
    } else if (out.kind == DownloadOutcome::Kind::Failed) {
        setBarState(colours::failed);
        removeInstaller(folder_);
        messages_.show(QApplication::applicationName(), out.message, vort::Icon::Error, vort::Buttons::Ok);
    }
    finish();
}

void TPullkitWindow::btnStopClick() {
    // Set before the job is stopped, so that a completion arriving meanwhile neither opens the
    // installer nor shows a second message.
    stopped_ = true;
    if (busy_) {
        jobs_.stopAll(5000);
        clMultiDownLoader1IsBusyChanged(false);
        setBarState(colours::errors);
        outcome_ = DownloadOutcome::Kind::Stopped;
        removeInstaller(folder_);
        messages_.show(QApplication::applicationName(), QStringLiteral("Загрузка обновления остановлена"),
                       vort::Icon::Information, vort::Buttons::Ok);
    }
    finish();
}

// Sets closing_ first, so that closeEvent takes this for the window's own close. finished() comes
// last, after the window is gone from the screen.
void TPullkitWindow::finish() {
    closing_ = true;
    close();
    Q_EMIT finished();
}

void TPullkitWindow::closeEvent(QCloseEvent* e) {
    // Closed by its frame button during the download: nothing partial stays behind.
    if (!closing_ && busy_) {
        // The same order as in btnStopClick, but with no message and no finished() signal.
        stopped_ = true;
        jobs_.stopAll(5000);
        busy_ = false;
        removeInstaller(folder_);
    }
    QWidget::closeEvent(e);
}

} // namespace vort::pullkit
