#pragma once
#include "online/mail/AttachmentFiles.h"
#include "online/Background.h"
#include "online/mail/ui/ComposeApi.h"
#include "online/mail/MailAccount.h"
#include "online/mail/MailCache.h"
#include "online/mail/MailJobs.h"
#include "online/mail/MimeView.h"

#include <QByteArray>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QTextBrowser;
class QTextDocument;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;
class TModuleSQL;

namespace vort {
class IMessageService;
class IShellService;
}
namespace vort::online {
class IInternetState;
}

namespace vort::mail {

struct TMailContext {
    QString homeDir;
    std::shared_ptr<TAppSettings> settings;  // the program's settings
    TModuleSQL* module = nullptr;
    vort::IMessageService* messages = nullptr;
    vort::online::IInternetState* internet = nullptr;  // null: always online
    std::function<QStringList()> customers;             // the main window's customer list
    std::function<QString()> currentCustomer;
    std::function<bool()> estimateTotalNonZero;
    std::function<QString(const QString& customer)> customerEmail;  // people base, by name
    std::function<void(const QString& missing)> openSettings;        // settings on the "Почта" tab
    ComposeOpener openCompose;  // null: composing is not offered
    // "Отправить документы": the attachments package of the open document, given the customer
    // chosen in the window's tree (empty when none or "Все заказчики") and the compose opener.
    std::function<void(const QString& chosenCustomer, const ComposeOpener& compose)> openAttachmentPackage;
    std::function<std::unique_ptr<IImapSession>(const MailServer&)> makeImap;  // default: vmime
    // An access token for an OAuth account (the provider's authorisation); empty when refused.
    std::function<QString(const QString& login)> oauthToken;
    int fillPauseMs = 1000;
    vort::IShellService* shell = nullptr;  // null: the desktop's "open"
    // The dialogs of the message area; null: the real ones. Each returns the chosen path or "".
    std::function<QString(const QString& proposedPath)> chooseMessageFile;  // "Сохранить": *.eml
    std::function<QString(const QString& start)> chooseFolder;              // "Выбрать каталог"
    std::function<QString(const QString& start)> chooseOpenFile;            // a saved attachment to open
    std::function<void(QTextDocument& doc)> printPreview;                   // null: Qt's print preview
    std::function<int(int count)> randomIndex;                              // the wish; null: uniform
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
    // Fills the list from the cache rows of the chosen folder; the focused message stays focused.
    void WriteMessages();

    // The message area.
    void vstMessagesChange(QTreeWidgetItem* node);
    void ClearMessage();
    void btnMessSaveClick();
    void btnSaveAttachmentClick();
    void btnViewAttachmentClick();
    void btnMessReplyClick();
    void btnMessPrintClick();
    void tbnAttachMessageClick();
    void RzToolButton1Click();
    void spdFirstClick();
    void spdLastClick();
    // Commands that change the message on the server and in the cache.
    void spdFlagClick();
    void btnMessDeleteClick();
    void btnMessMoveClick();
    void NClearTrashClick();
    void PopupMenuFoldersPopup();
    // While an uncached message downloads, the list and the folder tree keep their choice.
    bool downloading() const { return downloading_; }
    const MimeView& shownMessage() const { return view_; }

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
    QAction* NClearTrash = nullptr;
    int PanelUserTag = 0;

    QSplitter* AdvSplitter2 = nullptr;
    QLineEdit* EditHeaderFromName = nullptr;
    QLineEdit* EditHeaderSubject = nullptr;
    QLineEdit* EditHeaderFromMail = nullptr;
    QLineEdit* EditHeaderTo = nullptr;
    QLabel* lbNumCountMess = nullptr;
    QToolButton* spdFlag = nullptr;
    QToolButton* spdFirst = nullptr;
    QToolButton* spdLast = nullptr;
    QToolButton* btnMessReply = nullptr;
    QToolButton* btnMessMove = nullptr;
    QToolButton* btnMessDelete = nullptr;
    QWidget* GridPanelButton = nullptr;
    QToolButton* btnMessSave = nullptr;
    QToolButton* btnMessPrint = nullptr;
    QToolButton* RzToolButton1 = nullptr;  // the wish
    QTextBrowser* WebBrowser1 = nullptr;
    MessageDocument* ViewDocument = nullptr;  // what WebBrowser1 shows
    QWidget* PanelAttachment = nullptr;
    QListWidget* CheckListBoxAttachment = nullptr;
    QToolButton* btnViewAttachment = nullptr;
    QToolButton* btnSaveAttachment = nullptr;
    QMenu* PopupMenuMessages = nullptr;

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
    void setToolVisible(QToolButton* b, bool visible);
    void buildMessageArea(QSplitter* split);
    void buildMessageList();
    void buildMessageSide(QWidget* area, QHBoxLayout* head);
    void buildAttachments(QWidget* area, QVBoxLayout* av);
    QToolButton* messageTool(QWidget* parent, const char* name, const char* text, const char* hint, const char* icon);
    std::optional<MessageRow> rowOf(QTreeWidgetItem* node);
    void showSource(MimeView view);
    void startMessageDownload(const MessageRow& row);
    std::optional<QByteArray> messageSource(const MessageRow& row);
    // A connected session for a command on this thread; null after "Операция недоступна" (or silently).
    std::unique_ptr<IImapSession> commandSession(ImapRole role, bool reportFailure = true);
    bool decideCertificate(const CertificateProblem& p);
    void setStarButton(bool starred);
    void deleteOrMove(bool move);
    void removeNode(QTreeWidgetItem* node);
    QString viewFolderFor(QTreeWidgetItem* node);
    vort::IShellService& shell();
    void fillCustomerTree();
    void startFolderList(bool fromServer = false);
    void startFill(const QByteArray& box);
    void startNewMail(const QByteArray& box);
    void startSync(const QByteArray& box);
    // After a command found a row whose UID names another message (or none): says "Не найден
    // номер сообщения" and synchronises the folder, filling it anew when refill is set.
    void refuseStale(const QByteArray& box, bool refill);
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
    QSet<QByteArray> boxJobs_;         // folders with a fill, new-mail check or synchronisation running
    QSet<QByteArray> syncPending_;     // folders to synchronise once their running job ends
    MimeView view_;                   // the message shown
    bool downloading_ = false;
    bool writePending_ = false;       // a list refresh that waits for the download
    QSet<QByteArray> trashBoxes_;     // mailboxes the server marks \Trash
    std::map<QString, std::unique_ptr<MessageViewFolder>> viewFolders_;  // per message, removed with the window
    std::unique_ptr<vort::IShellService> ownShell_;
};

} // namespace vort::mail
