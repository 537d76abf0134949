#pragma once
#include "online/Background.h"
#include "updater/PullkitCore.h"
#include "platform/Services.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace vort::pullkit {

// Opens the verified installer with the desktop's program for it (xdg-open), started apart from
// the downloader, which ends right after and must not take the opener with it.
class DetachedOpener : public vort::IShellService {
public:
    bool open(const QString& path) override;
};

// The downloader's one window: the notes of the new version, the progress of the download,
// "Отмена" and the status line. It starts the download when first shown.
class TPullkitWindow : public QWidget {
    Q_OBJECT
public:
    TPullkitWindow(const QString& folder, vort::IShellService& shell, vort::IMessageService& messages,
           QWidget* parent = nullptr);
    ~TPullkitWindow() override;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnPublish = nullptr;  // "Загрузить" (hidden)
    QPushButton* btnStop = nullptr;     // "Отмена"
    QProgressBar* clProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    void FormShow();
    void btnPublishClick();
    void btnStopClick();
    bool busy() const { return busy_; }
    bool stoppedByUser() const { return stopped_; }

    // What the last download ended with (for the window's owner and tests).
    DownloadOutcome::Kind lastOutcome() const { return outcome_; }

Q_SIGNALS:
    void finished();  // the window has closed itself

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void clMultiDownLoader1IsBusyChanged(bool busy);
    void clMultiDownLoader1ProcessCompleted(const DownloadOutcome& out);
    void setBarState(const QString& colour);
    void finish();

    QString folder_;
    vort::IShellService& shell_;
    vort::IMessageService& messages_;
    online::TBackgroundJobs jobs_;
    bool shown_ = false;
    bool busy_ = false;
    bool stopped_ = false;
    bool closing_ = false;
    DownloadOutcome::Kind outcome_ = DownloadOutcome::Kind::Stopped;
    QLabel* statusText_ = nullptr;
};

} // namespace vort::pullkit
