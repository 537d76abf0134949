#pragma once
#include "Background.h"
#include "ComposeApi.h"
#include "MailAccount.h"
#include "MailCache.h"
#include "MailJobs.h"

#include <QByteArray>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;
class TModuleSQL;

namespace vort {
class IMessageService;
}
namespace vort::online {
class IInternetState;
}

namespace vort::mail {

struct TMailContext {
    QString homeDir;
    TModuleSQL* module = nullptr;
    vort::IMessageService* messages = nullptr;
    vort::online::IInternetState* internet = nullptr;  // null: always online
    std::function<QStringList()> customers;             // the main window's customer list
    std::function<QString()> currentCustomer;
    std::function<bool()> estimateTotalNonZero;
    std::function<QString(const QString& customer)> customerEmail;  // people base, by name
    std::function<void()> openSettings;                              // settings on the "Почта" tab
    ComposeOpener openCompose;  // null: composing is not offered
    // "Отправить документы": the attachments package of the open document, given the customer
    // chosen in the window's tree (empty when none or "Все заказчики") and the compose opener.
    std::function<void(const QString& chosenCustomer, const ComposeOpener& compose)> openAttachmentPackage;
    std::function<std::unique_ptr<IImapSession>(const MailServer&)> makeImap;  // default: vmime
    // An access token for an OAuth account (the provider's authorisation); empty when refused.
    std::function<QString(const QString& login)> oauthToken;
    int fillPauseMs = 1000;
};

// The mail window "Почта": the account, the customers' tree, the folder tree fed from mail.db and
// the four background jobs, the message list of the chosen folder and the new-mail notice.
class TEmail : public QWidget {
    Q_OBJECT
public:
    explicit TEmail(const TMailContext& ctx, QWidget* parent = nullptr);
    ~TEmail() override;

    // The entry steps; run when the frame first gets the focus and again after the settings.
    void FrameEnter();
    void tbnSettingClick();
    void tbnNewMessageClick();
    void tbnUpdateMessClick();
    void NUpdateFoldersClick();
    void TimerSetUnSeenTimer();
    // Fills the list from the cache rows of the chosen folder.
    void WriteMessages();

    // State the compose window shares.
    QString MailUser;
    bool MailEntered = false;
    QString AttachFolder;
    QByteArray CurrentBox;
    QString CurrentSeparator;
    QString CurrentMessId;
    QSet<QByteArray> AcceptedCertificates;

    const MailAccount& account() const { return account_; }
    bool busy() const { return jobs_.busy(); }
    // The server name of a folder node.
    QByteArray GetFolderName(QTreeWidgetItem* node) const;
    void AddFolderToList(const QString& displayName, const QString& separator);

    QLabel* PanelUser = nullptr;
    QLabel* PanelZakaz = nullptr;
    QTreeWidget* TreeView2 = nullptr;  // customers
    QTreeWidget* tvFolders = nullptr;
    QTreeWidget* lvMessages = nullptr;
    QToolButton* tbnNewMessage = nullptr;
    QToolButton* tbnSetting = nullptr;
    QToolButton* tbnAttachMessage = nullptr;
    QToolButton* tbnUpdateMess = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QProgressBar* ProgressBarMix = nullptr;
    QWidget* PanelDownload = nullptr;
    QLabel* LabelDownload = nullptr;
    QLabel* LabelCounter = nullptr;
    QProgressBar* ProgressBarDownload = nullptr;
    QLabel* NoticeNewMail = nullptr;  // the new-mail notice
    QTimer* TimerSetUnSeen = nullptr;
    QMenu* FolderMenu = nullptr;
    int PanelUserTag = 0;

    // Tests wait on these.
    int finishedJobs = 0;
    QString lastNotice;

Q_SIGNALS:
    void jobFinished(const QString& kind);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void fillCustomerTree();
    void startFolderList();
    void startFill(const QByteArray& box);
    void startNewMail(const QByteArray& box);
    void startSync(const QByteArray& box);
    void tvFoldersChange(QTreeWidgetItem* node);
    void buildTree(const QVector<FolderRow>& rows);
    void showNotice(const QString& html);
    bool online() const;
    MailServer server(ImapRole role);
    std::unique_ptr<IImapSession> session(ImapRole role);
    JobEnv jobEnv(IImapSession* s, const std::atomic<bool>* cancel);
    TMailCache* cache();

    TMailContext ctx_;
    MailAccount account_;
    std::unique_ptr<TMailCache> cache_;
    online::TBackgroundJobs jobs_;
    std::atomic<int> foldersBusy_{0};  // jobs holding the folder-list/fill connection
};

} // namespace vort::mail
