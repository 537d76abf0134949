#pragma once
#include "online/Background.h"
#include "online/mail/Compose.h"
#include "online/mail/ui/ComposeApi.h"
#include "online/mail/MailSession.h"

#include <QWidget>

#include <functional>
#include <memory>

class IDocumentWindow;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QTextEdit;
class QToolButton;
class TAppSettings;
class TModuleSQL;

namespace vort {
class IMessageService;
class IShellService;
}
namespace vort::online {
class IInternetState;
}

namespace vort::mail {

struct TComposeContext {
    IDocumentWindow* doc = nullptr;  // the window the host opens over (null: none)
    QString homeDir;
    std::shared_ptr<TAppSettings> settings;  // the program's settings
    TModuleSQL* module = nullptr;  // mail.db, for a copy kept locally
    vort::IMessageService* messages = nullptr;
    vort::IShellService* shell = nullptr;              // null: the desktop's
    vort::online::IInternetState* internet = nullptr;  // null: always online
    // The settings window on its "Почта" tab, with a line saying what is missing (may be empty).
    std::function<void(const QString& missing)> openSettings;
    std::function<QString(const QString& login)> oauthToken;
    std::function<std::unique_ptr<ISmtpSession>(const MailServer&)> makeSmtp;  // default: vmime
    std::function<std::unique_ptr<IImapSession>(const MailServer&)> makeImap;  // default: vmime
    // File dialogs for an attachment and a picture of the body; an empty answer is a cancel.
    std::function<QString(QWidget* parent)> chooseAttachment;
    std::function<QString(QWidget* parent)> chooseImage;
};

// The compose window "Новое сообщение": header fields, the rich-text body with pictures and the
// signature, attachments, and the send with its copy into Sent. The transfer runs on a worker
// thread: the window stays responsive and shows the progress, the send button waits meanwhile.
class TEmailNew : public QWidget, public IComposeFrame {
    Q_OBJECT
public:
    explicit TEmailNew(const TComposeContext& ctx, QWidget* parent = nullptr);
    ~TEmailNew() override;

    QWidget* widget() override { return this; }
    void setRecipient(const QString& email, const QString& name) override;
    void addAttachment(const QString& path) override;
    void clearAttachments() override;
    // What an opener knows: recipient, subject, attachments and the quote of a reply.
    void apply(const TComposeRequest& request);

    // The one-time initialisation (sender, signature, an unsent body) and the focus.
    void FrameEnter();
    void btnSendClick();
    void btnInsertFileClick();
    void ListBoxFilesDblClick();
    void spdClearFilesClick();
    void spdClearShapkaClick();
    void spdInsertEmailVortClick();
    void CreateSettingsForm(const QString& missing = {});
    void InsertImageClick();
    void DeleteSelectionClick();
    bool sending() const { return sending_; }
    // Whether the window holds a letter not sent: a recipient, a subject, attachments or text
    // besides what the window put into the body itself (signature, quote).
    bool hasUnsentLetter() const;
    // Asks before a letter that was not sent is dropped; true when the window may close.
    bool confirmClose();
    QString bodyFile() const;  // Temp/mess.rvf of the home folder

    QToolButton* btnSend = nullptr;
    QToolButton* btnInsertFile = nullptr;
    QToolButton* spdClearShapka = nullptr;
    QWidget* PanelProgress = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLineEdit* EditFrom = nullptr;
    QLineEdit* EditFromName = nullptr;
    QLineEdit* EditTo = nullptr;
    QLineEdit* EditToName = nullptr;
    QToolButton* spdInsertEmailVort = nullptr;
    QLineEdit* EditSubject = nullptr;
    QWidget* PanelBottom = nullptr;
    QListWidget* ListBoxFiles = nullptr;
    QToolButton* spdClearFiles = nullptr;
    QToolButton* spdOpenFile = nullptr;
    QTextEdit* RichViewEdit1 = nullptr;
    QMenu* EditorMenu = nullptr;
    QMenu* FilesMenu = nullptr;

Q_SIGNALS:
    void sendProgress(const QString& text);  // each new percentage of a transfer
    void sendFinished(bool sent);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Outcome;
    void buildUi();
    void insertSignature();
    void updateFilesPanel();
    void finishSend(const Outcome& r, const ComposeMessage& msg);
    void openPath(const QString& path);
    void setSending(bool on);
    QString addImageResource(const QImage& img);

    TComposeContext ctx_;
    online::TBackgroundJobs jobs_;
    bool entered_ = false;  // the one-time initialisation has run
    QString letterState() const;
    QString blankBody_;      // the body as the window made it, before anything was typed
    QString sentState_;      // the letter as it was when it went
    bool sending_ = false;
    QString sendLogin_;  // the account of the send in progress (the cache's key)
};

// Opens "Новое сообщение" modally in a host "EmailNewForm" owned by the main window.
ComposeOpener makeComposeOpener(const TComposeContext& ctx);

} // namespace vort::mail
