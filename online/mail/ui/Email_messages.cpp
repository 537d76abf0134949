// The message area of the mail window: showing a message, its attachments, saving, printing,
// replying, the wish button and the commands that change a message on the server.
#include "online/mail/ui/Email_frame.h"
#include "platform/ui/FlowLayout.h"
#include "online/mail/ui/Email_roles.h"

#include "online/mail/Compose.h"
#include "online/InternetState.h"
#include "online/mail/MailText.h"
#include "online/mail/MessageCommands.h"
#include "online/mail/MessageFile.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/ui/QtServices.h"
#include "platform/Services.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vort::mail {

namespace {
// Shown two ways: as a warning box when a command needs the server, and as the text of the message
// view when an uncached message is chosen offline.
const QString kOffline = QStringLiteral("Отсутствует подключение к интернету");
const QString kUnavailable = QStringLiteral("Операция недоступна");

// Stops the wait cursor however a command ends.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each of these objects must undo exactly its own
    // push. Scopes may nest, and an exception thrown inside one still pops the cursor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Queues f on the application object, so it runs on the main thread whatever thread calls this.
// The window is tested there, just before the call: if it was destroyed while the call waited, f
// is dropped. The worker therefore passes the QPointer along and does not touch a widget itself.
template <typename F>
void postTo(const QPointer<TEmail>& w, F f) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [w, f]() mutable {
            if (w)
                f(w.data());
        },
        Qt::QueuedConnection);
}

// Key of a message's viewing folder. The box is part of it because a UID counts within one mailbox
// only: UID 17 in two folders gives two keys, "A\n17\n..." and "B\n17\n...". The message id keeps
// apart two messages that held the same UID at different times.
QString keyOf(const QByteArray& box, const QString& uid, const QString& messId) {
    return QString::fromLatin1(box) + u'\n' + uid + u'\n' + messId;
}
} // namespace

// The strings may be empty but not null, since their first character is read to decide what to
// set. Empty text leaves the button without a caption, an empty hint makes the caption serve as
// tooltip, and an empty icon name skips the icon.
QToolButton* TEmail::messageTool(QWidget* parent, const char* name, const char* text, const char* hint,
                                  const char* icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    if (*text) {
        b->setText(QString::fromUtf8(text));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // Every button says what it does when pointed at, also those named by their caption.
    b->setToolTip(QString::fromUtf8(*hint ? hint : text));
    if (*icon) {
        // The list's arrows carry no caption: without an icon theme they would be blank.
        const QString n = QString::fromLatin1(icon);
        const QIcon fallback = n == QLatin1String("go-top")      ? style()->standardIcon(QStyle::SP_ArrowUp)
                               : n == QLatin1String("go-bottom") ? style()->standardIcon(QStyle::SP_ArrowDown)
                                                                 : QIcon();
        b->setIcon(QIcon::fromTheme(n, fallback));
    }
    return b;
}

// Builds the right-hand part of the window. The order matters: the list is added to the splitter
// before the message area, which makes it pane 0 and the area pane 1, as the stretch factors below
// assume. The signal connections come last because the side column and the attachment panel create
// the buttons they use.
void TEmail::buildMessageArea(QSplitter* split) {
    AdvSplitter2 = new QSplitter(Qt::Vertical, split);
    AdvSplitter2->setObjectName(QStringLiteral("AdvSplitter2"));
    AdvSplitter2->setChildrenCollapsible(false);

    buildMessageList();

    auto* area = new QWidget(AdvSplitter2);
    auto* av = new QVBoxLayout(area);
    av->setContentsMargins(2, 2, 2, 2);
    auto* head = new QHBoxLayout;
    auto* grid = new QGridLayout;
    // Adds one caption and one read-only line to the grid and returns the line. The captures are
    // by reference, so it can be used only inside this method.
    auto field = [&](int row, const char* caption, const char* name) {
        auto* l = new QLabel(QString::fromUtf8(caption), area);
        auto* e = new QLineEdit(area);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    EditHeaderFromName = field(0, "От", "EditHeaderFromName");
    EditHeaderSubject = field(1, "Тема", "EditHeaderSubject");
    EditHeaderFromMail = field(2, "Обратный адрес", "EditHeaderFromMail");
    EditHeaderTo = field(3, "Кому", "EditHeaderTo");
    head->addLayout(grid, 1);

    buildMessageSide(area, head);
    av->addLayout(head);

    WebBrowser1 = new QTextBrowser(area);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Mail comes from strangers: links open only when clicked, and only web and mail addresses.
    WebBrowser1->setOpenLinks(false);
    WebBrowser1->setOpenExternalLinks(false);
    ViewDocument = new MessageDocument(this);
    WebBrowser1->setDocument(ViewDocument);
    // With link opening switched off above, a click only raises this signal and the browser does
    // not leave the message. A link with another scheme, such as file:, does nothing at all.
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl& u) {
        const QString scheme = u.scheme().toLower();
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
            shell().open(u.toString());
    });
    av->addWidget(WebBrowser1, 1);

    buildAttachments(area, av);

    // Extra height is shared 1 to 2: of 300 added pixels the list gets about 100 and the message
    // about 200.
    AdvSplitter2->setStretchFactor(0, 1);
    AdvSplitter2->setStretchFactor(1, 2);
    connect(AdvSplitter2, &QSplitter::splitterMoved, this, [this] { WebBrowser1->setFocus(); });

    connect(spdFlag, &QToolButton::clicked, this, &TEmail::spdFlagClick);
    connect(spdFirst, &QToolButton::clicked, this, &TEmail::spdFirstClick);
    connect(spdLast, &QToolButton::clicked, this, &TEmail::spdLastClick);
    connect(btnMessReply, &QToolButton::clicked, this, &TEmail::btnMessReplyClick);
    connect(btnMessMove, &QToolButton::clicked, this, &TEmail::btnMessMoveClick);
    connect(btnMessDelete, &QToolButton::clicked, this, &TEmail::btnMessDeleteClick);
    connect(btnMessSave, &QToolButton::clicked, this, &TEmail::btnMessSaveClick);
    connect(btnMessPrint, &QToolButton::clicked, this, &TEmail::btnMessPrintClick);
    connect(RzToolButton1, &QToolButton::clicked, this, &TEmail::RzToolButton1Click);
    connect(btnViewAttachment, &QToolButton::clicked, this, &TEmail::btnViewAttachmentClick);
    connect(btnSaveAttachment, &QToolButton::clicked, this, &TEmail::btnSaveAttachmentClick);
    // Only the button is disabled when composing is not offered. The context menu reaches the same
    // slot, so btnMessReplyClick checks the opener again.
    btnMessReply->setEnabled(bool(ctx_.openCompose));
}

// Creates the message list and its context menu. Whatever moves the current item, mouse, keyboard
// or code, goes through currentItemChanged and so through vstMessagesChange, unless the caller
// blocks the list's signals.
void TEmail::buildMessageList() {
    lvMessages = new QTreeWidget(AdvSplitter2);
    lvMessages->setObjectName(QStringLiteral("lvMessages"));
    lvMessages->setHeaderLabels({QString(), QStringLiteral("Тема"), QStringLiteral("Корреспонденты"), QStringLiteral("Дата")});
    lvMessages->setRootIsDecorated(false);
    lvMessages->setUniformRowHeights(true);
    lvMessages->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMessages->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMessages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvMessages->header()->setStretchLastSection(false);
    lvMessages->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lvMessages->setColumnWidth(0, 30);
    lvMessages->setColumnWidth(2, 250);
    lvMessages->setColumnWidth(3, 140);
    lvMessages->setMinimumHeight(120);
    connect(lvMessages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem* prev) {
        // The focused node stays while its message downloads.
        if (downloading_ && cur && prev && cur != prev) {
            // Without the blocker, putting the old item back would raise the signal again with the
            // two items swapped, and this same branch would undo the correction.
            const QSignalBlocker block(lvMessages);
            lvMessages->setCurrentItem(prev);
            return;
        }
        vstMessagesChange(cur);
    });
    PopupMenuMessages = new QMenu(this);
    lvMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PopupMenuMessages->addAction(QStringLiteral("Ответить")), &QAction::triggered, this, &TEmail::btnMessReplyClick);
    connect(PopupMenuMessages->addAction(QStringLiteral("Сохранить")), &QAction::triggered, this, &TEmail::btnMessSaveClick);
    connect(PopupMenuMessages->addAction(QStringLiteral("Удалить")), &QAction::triggered, this, &TEmail::btnMessDeleteClick);
    connect(lvMessages, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QTreeWidgetItem* it = lvMessages->itemAt(p);
        if (!it)
            return;
        // The menu's actions take no item of their own and work on the list's current item, so the
        // choice has to be made before the menu appears.
        lvMessages->setCurrentItem(it);  // a right click selects
        PopupMenuMessages->popup(lvMessages->viewport()->mapToGlobal(p));
    });
}

// Fills the fixed-width column beside the header fields: counter and star, download panel,
// commands, then save, print and wish. The stretch at the end keeps these rows at the top when the
// column is taller than they are.
void TEmail::buildMessageSide(QWidget* area, QHBoxLayout* head) {
    auto* side = new QWidget(area);
    side->setFixedWidth(300);
    auto* sv = new QVBoxLayout(side);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(2);
    auto* PanelMessButt = new QWidget(side);
    auto* pm = new QHBoxLayout(PanelMessButt);
    pm->setContentsMargins(0, 0, 0, 0);
    lbNumCountMess = new QLabel(PanelMessButt);
    lbNumCountMess->setObjectName(QStringLiteral("lbNumCountMess"));
    pm->addWidget(lbNumCountMess, 1);
    spdFlag = messageTool(PanelMessButt, "spdFlag", "", "Отметить звёздочкой", "");
    spdFirst = messageTool(PanelMessButt, "spdFirst", "", "В начало списка", "go-top");
    spdLast = messageTool(PanelMessButt, "spdLast", "", "В конец списка", "go-bottom");
    // Gives the button its first caption and tooltip. It has to follow the creation of spdFlag,
    // which setStarButton uses without a check.
    setStarButton(false);
    pm->addWidget(spdFlag);
    pm->addWidget(spdFirst);
    pm->addWidget(spdLast);
    sv->addWidget(PanelMessButt);

    // The download panel: the fill of a folder and the download of a message show their way here.
    PanelDownload = new QWidget(side);
    PanelDownload->setObjectName(QStringLiteral("PanelBar"));
    auto* dl = new QHBoxLayout(PanelDownload);
    dl->setContentsMargins(0, 0, 0, 0);
    LabelDownload = new QLabel(PanelDownload);
    LabelDownload->setObjectName(QStringLiteral("Label8"));
    LabelCounter = new QLabel(QStringLiteral("0 из 0"), PanelDownload);
    LabelCounter->setObjectName(QStringLiteral("LabelCount"));
    ProgressBarDownload = new QProgressBar(PanelDownload);
    ProgressBarDownload->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBarDownload->setTextVisible(false);
    dl->addWidget(LabelDownload);
    dl->addWidget(LabelCounter);
    dl->addWidget(ProgressBarDownload, 1);
    // Hidden until work begins; startMessageDownload shows it and the end of that download hides
    // it again.
    PanelDownload->hide();
    sv->addWidget(PanelDownload);

    auto* rowButtons = new QWidget(side);
    // The side column has a fixed width: the buttons wrap rather than cut their captions.
    auto* rb = new vort::ui::FlowLayout(rowButtons);
    btnMessReply = messageTool(rowButtons, "btnMessReply", "Ответить", "", "mail-reply-sender");
    btnMessMove = messageTool(rowButtons, "btnMessMove", "Переместить", "Переместить в папку \"Входящие\"", "go-jump");
    btnMessDelete = messageTool(rowButtons, "btnMessDelete", "Удалить", "", "edit-delete");
    rb->addWidget(btnMessReply);
    rb->addWidget(btnMessMove);
    rb->addWidget(btnMessDelete);
    sv->addWidget(rowButtons);

    GridPanelButton = new QWidget(side);
    GridPanelButton->setObjectName(QStringLiteral("GridPanelButton"));
    auto* gb = new QHBoxLayout(GridPanelButton);
    gb->setContentsMargins(0, 0, 0, 0);
    btnMessSave = messageTool(GridPanelButton, "btnMessSave", "Сохранить", "Сохранить письмо в файл", "document-save");
    btnMessPrint = messageTool(GridPanelButton, "btnMessPrint", "Печать", "", "document-print");
    RzToolButton1 = messageTool(GridPanelButton, "RzToolButton1", "Пожелание", "Пожелание на удачу", "");
    gb->addWidget(btnMessSave);
    gb->addWidget(btnMessPrint);
    gb->addWidget(RzToolButton1);
    sv->addWidget(GridPanelButton);
    sv->addStretch(1);
    head->addWidget(side);
}

// Builds the row under the message text. Each item later carries a check state for saving and,
// under Qt::UserRole, its number in the list, which attachmentIndexOf uses to find the matching
// part of the message.
void TEmail::buildAttachments(QWidget* area, QVBoxLayout* av) {
    PanelAttachment = new QWidget(area);
    PanelAttachment->setObjectName(QStringLiteral("PanelAttachment"));
    auto* pa = new QHBoxLayout(PanelAttachment);
    pa->setContentsMargins(0, 0, 0, 0);
    pa->addWidget(new QLabel(QStringLiteral("Вложения"), PanelAttachment));
    CheckListBoxAttachment = new QListWidget(PanelAttachment);
    CheckListBoxAttachment->setObjectName(QStringLiteral("CheckListBoxAttachment"));
    CheckListBoxAttachment->setFlow(QListView::LeftToRight);  // one column per attachment
    CheckListBoxAttachment->setWrapping(true);
    CheckListBoxAttachment->setMaximumHeight(60);
    connect(CheckListBoxAttachment, &QListWidget::itemDoubleClicked, this, &TEmail::btnViewAttachmentClick);
    pa->addWidget(CheckListBoxAttachment, 1);
    btnViewAttachment = messageTool(PanelAttachment, "btnViewAttachment", "Открыть файл", "", "document-open");
    btnSaveAttachment = messageTool(PanelAttachment, "btnSaveAttachment", "Сохранить", "Сохранить отмеченные вложения в папку",
                             "document-save");
    pa->addWidget(btnViewAttachment);
    pa->addWidget(btnSaveAttachment);
    PanelAttachment->hide();
    av->addWidget(PanelAttachment);
}

// The context's service wins. Otherwise one desktop shell is made at the first use and kept by the
// window, so the returned reference stays valid as long as the window does.
vort::IShellService& TEmail::shell() {
    if (ctx_.shell)
        return *ctx_.shell;
    if (!ownShell_)
        ownShell_ = std::make_unique<vort::DesktopShell>();
    return *ownShell_;
}

// Changes the button only. The flag itself lives in the list node and in the cache, and callers
// pass the state they have read from there.
void TEmail::setStarButton(bool starred) {
    spdFlag->setText(starred ? QStringLiteral("★") : QStringLiteral("☆"));
    spdFlag->setToolTip(starred ? QStringLiteral("Убрать звёздочку") : QStringLiteral("Отметить звёздочкой"));
}

// Looks the message up afresh instead of holding a row in the node, so a caller sees the cache as
// it is now. Folder, UID, message id and UID validity together identify the row. The result is
// empty for a null node and when there is no cache, and callers must test it before use.
std::optional<MessageRow> TEmail::rowOf(QTreeWidgetItem* node) {
    if (!node || !cache())
        return std::nullopt;
    return cache()->message(CurrentBox, node->data(0, RoleUid).toString(), node->data(0, RoleMessId).toString(),
                            node->data(0, RoleValidity).toString().toUInt());
}

// Empties the fields, the attachment list and the view, but leaves CurrentMessId and the list's
// choice alone. Callers that remove the chosen message reset those themselves.
void TEmail::ClearMessage() {
    lbNumCountMess->clear();
    EditHeaderFromName->clear();
    EditHeaderSubject->clear();
    EditHeaderFromMail->clear();
    EditHeaderTo->clear();
    EditHeaderTo->setToolTip(QString());
    PanelAttachment->hide();
    CheckListBoxAttachment->clear();
    view_ = MimeView();
    ViewDocument->show(view_);
}

// Shows the message of a newly chosen node. Header fields come from the cache row at once; the
// text comes from the cached body if there is one, else from a download that ends in showSource. A
// null node only resets the timer and the message id and leaves the fields as they are, so callers
// that want an empty area call ClearMessage.
void TEmail::vstMessagesChange(QTreeWidgetItem* node) {
    // The timer was started for the message being left. Stopping it first keeps it from running
    // out while another message is on show.
    TimerSetUnSeen->stop();
    lvMessages->viewport()->update();
    CurrentMessId = node ? node->data(0, RoleMessId).toString() : QString();
    if (!node)
        return;
    if (node->data(0, RoleNew).toString() == QLatin1String("1"))
        TimerSetUnSeen->start();
    setStarButton(node->data(0, RoleFlag).toString().contains(QLatin1String("Flagged")));
    const std::optional<MessageRow> row = rowOf(node);
    if (!row) {
        ClearMessage();
        return;
    }
    // Positions count from zero in the widget and from one for the reader: the first of 12
    // messages shows "Сообщение 1 из 12".
    lbNumCountMess->setText(QStringLiteral("Сообщение ") + QString::number(lvMessages->indexOfTopLevelItem(node) + 1)
                            + QStringLiteral(" из ") + QString::number(lvMessages->topLevelItemCount()));
    EditHeaderFromName->setText(row->namefrom);
    EditHeaderFromMail->setText(row->emailfrom);
    EditHeaderSubject->setText(row->subject);
    EditHeaderTo->setText(row->emailto);
    EditHeaderTo->setToolTip(row->emailto);
    // Setting text leaves the cursor at its end, which would scroll a long subject or address list
    // so that its beginning is out of sight.
    EditHeaderFromName->setCursorPosition(0);
    EditHeaderSubject->setCursorPosition(0);
    EditHeaderTo->setCursorPosition(0);
    // The cache keeps the whole source in base64. A body of nothing but white space counts as not
    // downloaded.
    if (!row->body.trimmed().isEmpty()) {
        showSource(ParseMimeMessage(DecodeBase64Bytes(row->body), false));
        return;
    }
    // Not cached yet: the list names the attachments from the folder's summary meanwhile.
    view_ = MimeView();
    ViewDocument->show(view_);
    CheckListBoxAttachment->clear();
    // The summary holds one name per line, the same form in which a finished download stores its
    // names. "a.pdf\r\nb.doc\r\n" gives two names, the empty piece after the last break being
    // skipped.
    for (const QString& n : row->attachment.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString name = CleanAttachmentName(n);
        if (name.isEmpty())
            continue;
        auto* it = new QListWidgetItem(name, CheckListBoxAttachment);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
        // The constructor has already appended the item, so count() - 1 is its own number: 0 for
        // the first. Names skipped above take no number, so this can differ from the part's place
        // in the message; attachmentIndexOf therefore compares names as well.
        it->setData(Qt::UserRole, CheckListBoxAttachment->count() - 1);
    }
    PanelAttachment->setVisible(CheckListBoxAttachment->count() > 0);
    if (!online()) {
        // The header fields and the attachment names stay visible; only the text is replaced by
        // the notice.
        ViewDocument->setPlainText(kOffline);
        return;
    }
    startMessageDownload(*row);
}

// Makes a parsed message the shown one. The argument is moved into view_, so everything after that
// reads view_ and not the parameter.
void TEmail::showSource(MimeView view) {
    view_ = std::move(view);
    ViewDocument->show(view_);
    // The tick list follows the parsed message, so that an item and the part it saves are one.
    CheckListBoxAttachment->clear();
    for (const MimeAttachment& a : view_.attachments) {
        auto* it = new QListWidgetItem(a.name, CheckListBoxAttachment);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
        it->setData(Qt::UserRole, CheckListBoxAttachment->count() - 1);
        // The tooltip appears only where cleaning changed the name, and then shows the name as the
        // message gave it.
        if (a.rawName != a.name)
            it->setToolTip(a.rawName);
    }
    PanelAttachment->setVisible(!view_.attachments.empty());
}

// Fetches an uncached message in the background and shows it if it is still the chosen one. The
// first lambda given to the job does the network work and touches no widget; the second updates
// the window and the cache. While downloading_ is set the list refuses another choice, so it is
// set before the job starts.
void TEmail::startMessageDownload(const MessageRow& row) {
    downloading_ = true;
    PanelDownload->show();
    LabelDownload->setText(QStringLiteral("Загрузка письма"));
    LabelCounter->setText(QStringLiteral("%"));
    ProgressBarDownload->setRange(0, 100);
    ProgressBarDownload->setValue(0);
    // The session is made here, but connecting is left to the job, so the window does not wait for
    // the network. Shared ownership lets the job's closure hold it until the work is done.
    const std::shared_ptr<IImapSession> s = session(ImapRole::View);
    const QByteArray box = CurrentBox;
    const QString uid = row.uId, messId = row.messId;
    // The copy without its body identifies the message twice: for the checked fetch, and later
    // when the source is stored in the cache.
    MessageRow identity = row;
    identity.body.clear();
    const QPointer<TEmail> w(this);
    // Holds a QPointer and plain numbers only, and hands each update to postTo, so a report that
    // arrives after the window has gone has no effect.
    Progress progress = [w](quint64 done, quint64 total) {
        postTo(w, [done, total](TEmail* e) {
            // The bar counts in kilobytes so that a big message stays within its range.
            e->LabelCounter->setText(ProgressText(done, total));
            // For 3,000,000 bytes the range ends at 2929, and half way the value is 1464. A
            // message under 1024 bytes would give 0, and a range of 0 to 0 turns a Qt bar into an
            // endless busy sign, hence the minimum of 1.
            e->ProgressBarDownload->setRange(0, int(std::max<quint64>(1, total / 1024)));
            e->ProgressBarDownload->setValue(int(done / 1024));
        });
    };
    // What the job hands back. With ok and stale both false the connection or the fetch failed;
    // refill means something only together with stale.
    struct Downloaded {
        bool ok = false;
        bool stale = false, refill = false;
        QByteArray source;
    };
    jobs_.run<Downloaded>(
        [s, box, identity, progress](const std::atomic<bool>*) {
            Downloaded d;
            try {
                s->connect();
                d.source = FetchCheckedSource(*s, box, identity, progress);
                d.ok = true;
            } catch (const StaleUidsError& e) {
                d.stale = true;
                d.refill = e.refill;
            } catch (const MailError&) {
                // A failed connection ends the showing silently.
            }
            // Reached after success and after either handled failure, so the connection does not
            // outlive the fetch.
            s->close();
            return d;
        },
        [this, box, uid, messId, identity](Downloaded d) {
            // Cleared before anything else here: while it is set the list puts every change of
            // choice back, which would disturb the list refresh further down.
            downloading_ = false;
            PanelDownload->hide();
            LabelCounter->clear();
            if (d.stale) {
                // The number names another message now (or none): nothing is shown or kept for it.
                QTreeWidgetItem* node = lvMessages->currentItem();
                if (node && box == CurrentBox && node->data(0, RoleUid).toString() == uid
                    && node->data(0, RoleMessId).toString() == messId)
                    ClearMessage();
                refuseStale(box, d.refill);
            }
            // The source is stored under the box and identity taken at the start, not under the
            // current choice, so the download is kept even if another folder is open by now.
            if (d.ok && cache()) {
                MimeView v = ParseMimeMessage(d.source, false);
                QString names;
                for (const MimeAttachment& a : v.attachments)
                    names += a.name + QStringLiteral("\r\n");
                try {
                    cache()->storeBody(box, identity, EncodeBase64Bytes(d.source), names);
                } catch (const vort::AppError&) {
                    // Shown anyway; the next showing downloads it again.
                }
                // The list may have been refilled or the folder changed during the download, so an
                // old node pointer is not kept. The current node is compared by box, UID and
                // message id, and the view changes only when all three agree.
                QTreeWidgetItem* node = lvMessages->currentItem();
                if (node && box == CurrentBox && node->data(0, RoleUid).toString() == uid
                    && node->data(0, RoleMessId).toString() == messId) {
                    node->setData(0, RoleAttach, names);
                    showSource(std::move(v));
                }
            }
            if (writePending_)
                WriteMessages();
            // Counted before the signal goes out, so a listener already sees this job in the
            // number.
            ++finishedJobs;
            Q_EMIT jobFinished(QStringLiteral("message"));
        });
}

// Asks once per certificate. A yes is remembered by fingerprint, so later connections pass without
// a question; a no is not remembered, and the next attempt asks again.
bool TEmail::decideCertificate(const CertificateProblem& p) {
    if (AcceptedCertificates.contains(p.fingerprint))
        return true;
    const bool accept = ctx_.messages->show(QStringLiteral("Предупреждение"),
                                            p.statusText + QStringLiteral("\n Do you wish to proceed ?"), Icon::Warning,
                                            Buttons::YesNo)
                        == Answer::Yes;
    if (accept)
        AcceptedCertificates.insert(p.fingerprint);
    return accept;
}

// Returns a session that is already connected, or null. The caller owns it and closes it when its
// command ends. On failure the user has been told unless reportFailure is false, so callers just
// return.
std::unique_ptr<IImapSession> TEmail::commandSession(ImapRole role, bool reportFailure) {
    MailServer srv = server(role);
    // A command runs on this thread, so the certificate question is asked here directly.
    srv.decide = [this](const CertificateProblem& p) { return decideCertificate(p); };
    std::unique_ptr<IImapSession> s = ctx_.makeImap(srv);
    try {
        // The cursor's scope is the try block. If connecting throws, it is restored before the
        // handler runs, and the error box appears with the normal cursor.
        WaitCursor wait;
        s->connect();
    } catch (const MailError&) {
        s->close();
        if (reportFailure)
            ctx_.messages->error(kUnavailable);
        return nullptr;
    }
    return s;
}

// Gives the raw source from the cached body, which also works offline, or else from the server. An
// empty result means the user has already been told why, so callers return without a message of
// their own. What is fetched here is not written to the cache.
std::optional<QByteArray> TEmail::messageSource(const MessageRow& row) {
    if (!row.body.trimmed().isEmpty())
        return DecodeBase64Bytes(row.body);
    if (!online()) {
        ctx_.messages->warning(kOffline);
        return std::nullopt;
    }
    std::unique_ptr<IImapSession> s = commandSession(ImapRole::Commands);
    if (!s)
        return std::nullopt;
    std::optional<QByteArray> out;
    try {
        WaitCursor wait;
        out = FetchCheckedSource(*s, CurrentBox, row);
    } catch (const StaleUidsError& e) {
        s->close();
        refuseStale(CurrentBox, e.refill);
        return std::nullopt;
    } catch (const MailError&) {
    }
    s->close();
    if (!out)
        ctx_.messages->error(kUnavailable);
    return out;
}

// Saves the chosen message as a file. The path is asked for before the source is obtained, so
// cancelling costs no download.
void TEmail::btnMessSaveClick() {
    QTreeWidgetItem* node = lvMessages->currentItem();
    const std::optional<MessageRow> row = rowOf(node);
    if (!row)
        return;
    const QString proposed = ProposedMessageFileName(row->subject, QDateTime::currentDateTime());
    QDir().mkpath(AttachFolder);  // the home folder's Temp may not exist yet
    const QString start = QDir(AttachFolder).filePath(proposed + QStringLiteral(".eml"));
    QString path;
    if (ctx_.chooseMessageFile) {
        path = ctx_.chooseMessageFile(start);
    } else {
        QFileDialog dlg(this, QStringLiteral("Сохранить"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilter(QStringLiteral("Файлы почты (*.eml)"));
        dlg.setDefaultSuffix(QStringLiteral("eml"));
        dlg.setDirectory(AttachFolder);
        dlg.selectFile(proposed + QStringLiteral(".eml"));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            path = dlg.selectedFiles().first();
    }
    if (path.isEmpty())
        return;
    // Only a name with no suffix is completed: "letter" becomes "letter.eml", while "letter.txt"
    // stays as chosen. This also covers a path from the context's own chooser, which has no
    // default suffix set here.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".eml");
    const std::optional<QByteArray> source = messageSource(*row);
    if (!source)
        return;
    // QSaveFile writes to a temporary file and puts it in place at commit. If opening, writing or
    // committing fails, a file already at that path keeps its old content.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(*source) != source->size() || !f.commit()) {
        ctx_.messages->error(QStringLiteral("Не удалось записать файл \"%1\"").arg(path));
        return;
    }
    // The next save or attachment dialog starts where this one ended. For "/home/u/mail/a.eml" the
    // folder kept is "/home/u/mail/", with the closing slash.
    AttachFolder = QFileInfo(path).absolutePath() + u'/';
}

namespace {
// The part an item of the attachment list stands for: its place in the message when the names
// agree (two attachments may share a name), else the first unused part of that name (the list of
// an uncached message comes from the folder's summary).
int attachmentIndexOf(const MimeView& v, const QListWidgetItem* item, const QSet<int>& used = {}) {
    // Suppose the message has parts "a" and "b" and the list holds only "b" with number 0. Part 0
    // is named "a", so the number is rejected and the search by name gives 1. With two parts of
    // one name, used makes the second item take the second part. The result is -1 when no free
    // part has the name.
    const int idx = item->data(Qt::UserRole).toInt();
    // The test for a negative number comes first: cast to size_t, -1 would be a huge index.
    if (idx >= 0 && size_t(idx) < v.attachments.size() && v.attachments[size_t(idx)].name == item->text()
        && !used.contains(idx))
        return idx;
    for (size_t i = 0; i < v.attachments.size(); ++i)
        if (v.attachments[i].name == item->text() && !used.contains(int(i)))
            return int(i);
    return -1;
}
} // namespace

// Saves the ticked attachments into a folder and then offers to open one of them. The source is
// obtained and parsed anew, since the shown list may come from the folder's summary and then has
// no data behind it.
void TEmail::btnSaveAttachmentClick() {
    QList<const QListWidgetItem*> ticked;
    for (int i = 0; i < CheckListBoxAttachment->count(); ++i)
        if (CheckListBoxAttachment->item(i)->checkState() == Qt::Checked)
            ticked << CheckListBoxAttachment->item(i);
    if (ticked.isEmpty()) {
        ctx_.messages->warning(QStringLiteral("Нет выбранных файлов"));
        return;
    }
    const QString folder = ctx_.chooseFolder
                               ? ctx_.chooseFolder(AttachFolder)
                               : QFileDialog::getExistingDirectory(this, QStringLiteral("Выбрать каталог"), AttachFolder);
    if (folder.isEmpty())
        return;
    const std::optional<MessageRow> row = rowOf(lvMessages->currentItem());
    if (!row) {
        ctx_.messages->error(kUnavailable);
        return;
    }
    // Remembered as soon as the folder is chosen, so the next dialog starts there even if fetching
    // the message fails.
    AttachFolder = QDir(folder).absolutePath() + u'/';
    const std::optional<QByteArray> source = messageSource(*row);
    if (!source)
        return;
    const MimeView v = ParseMimeMessage(*source);
    QList<int> which;
    // Each part that has been matched is entered here, so ticked items with the same name are
    // matched to different parts and none is saved twice.
    QSet<int> used;
    for (const QListWidgetItem* it : ticked) {
        const int i = attachmentIndexOf(v, it, used);
        if (i >= 0) {
            used.insert(i);
            which << i;
        }
    }
    if (which.isEmpty()) {
        ctx_.messages->warning(QStringLiteral("Нет выбранных файлов"));
        return;
    }
    const SavedAttachments saved = SaveAttachmentsTo(folder, v, which);
    // Failures are reported together in one box, a line for each file. If at least one file was
    // written the method goes on to offer opening it; if none was, it ends here.
    if (!saved.failed.isEmpty()) {
        QStringList lines;
        for (const QString& f : saved.failed)
            lines << QStringLiteral("Не удалось записать файл \"%1\"").arg(f);
        ctx_.messages->error(lines.join(u'\n'));
        if (saved.written.isEmpty())
            return;
    }
    const QString open = ctx_.chooseOpenFile ? ctx_.chooseOpenFile(AttachFolder)
                                             : QFileDialog::getOpenFileName(this, QString(), AttachFolder);
    if (!open.isEmpty())
        shell().open(open);
}

// Returns the message's own viewing folder, made at the first call and reused afterwards. The map
// owns it, so the path holds as long as the window does. The result is empty when the folder is
// not valid.
QString TEmail::viewFolderFor(QTreeWidgetItem* node) {
    const QString key = keyOf(CurrentBox, node->data(0, RoleUid).toString(), node->data(0, RoleMessId).toString());
    auto& folder = viewFolders_[key];
    if (!folder)
        folder = std::make_unique<MessageViewFolder>(AttachmentViewRoot(ctx_.homeDir));
    return folder->isValid() ? folder->path() : QString();
}

// Opens one attachment through the shell, first writing it to the message's viewing folder if it
// is not there yet. Opening it a second time finds the file and needs neither the cache nor the
// server.
void TEmail::btnViewAttachmentClick() {
    if (CheckListBoxAttachment->count() == 0)
        return;
    // A lone attachment needs no choice; with several the user has to pick one, or the warning
    // below is shown.
    if (!CheckListBoxAttachment->currentItem() && CheckListBoxAttachment->count() == 1)
        CheckListBoxAttachment->setCurrentRow(0);
    QListWidgetItem* item = CheckListBoxAttachment->currentItem();
    if (!item) {
        ctx_.messages->warning(QStringLiteral("Выберите имя файла"));
        return;
    }
    QTreeWidgetItem* node = lvMessages->currentItem();
    if (!node)
        return;
    // Each message opens its files from a folder of its own, where same-named attachments take
    // distinct names.
    const QString folder = viewFolderFor(node);
    QStringList listed;
    for (int i = 0; i < CheckListBoxAttachment->count(); ++i)
        listed << CheckListBoxAttachment->item(i)->text();
    // The distinct names are worked out over the whole list and not for this item alone, because
    // only then do two attachments of one name get different files. The row number picks this
    // item's name; a row outside the list would give an empty one.
    const QString path = AttachmentPathIn(folder, DistinctAttachmentNames(listed).value(CheckListBoxAttachment->row(item)));
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        const std::optional<MessageRow> row = rowOf(node);
        if (!row) {
            ctx_.messages->error(kUnavailable);
            return;
        }
        const std::optional<QByteArray> source = messageSource(*row);
        if (!source)
            return;
        const MimeView v = ParseMimeMessage(*source);
        // A single item is looked up, so no used set is passed: its number decides between parts
        // of the same name.
        const int idx = attachmentIndexOf(v, item);
        if (idx < 0)
            return;
        const MimeAttachment* found = &v.attachments[size_t(idx)];
        QSaveFile f(path);
        const QByteArray& data = found->data;
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
            ctx_.messages->error(QStringLiteral("Не удалось записать файл \"%1\"").arg(path));
            return;
        }
    }
    shell().open(path);  // a failure to open is the desktop's to show
}

// Address, name and subject are taken from the fields on show; the cache row is needed only for
// the quote. If the row is gone, the compose window still opens, just without quoted text.
void TEmail::btnMessReplyClick() {
    QTreeWidgetItem* node = lvMessages->currentItem();
    if (!node || !ctx_.openCompose)
        return;
    TComposeRequest r;
    r.toEmail = EditHeaderFromMail->text().trimmed();
    r.toName = EditHeaderFromName->text();
    r.subject = QStringLiteral("Re: ") + EditHeaderSubject->text();
    if (const std::optional<MessageRow> row = rowOf(node)) {
        // Lives only inside this block, while the quote is built, and is gone before the compose
        // window opens.
        WaitCursor wait;
        // The message shown is the one replied to; its row may have lost its body since.
        r.quote = ReplyQuote(*row, row->body.trimmed().isEmpty() ? view_ : ParseMimeMessage(DecodeBase64Bytes(row->body), false));
    }
    ctx_.openCompose(r, {});
}

void TEmail::btnMessPrintClick() {
    if (!lvMessages->currentItem())
        return;
    if (ctx_.printPreview) {
        ctx_.printPreview(*ViewDocument);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer, this);
    // The dialog raises this whenever it needs its pages, again after a change of paper or
    // orientation, so the document is printed anew each time into the printer it passes.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { ViewDocument->print(p); });
    dlg.exec();
}

void TEmail::tbnAttachMessageClick() {
    if (!ctx_.openAttachmentPackage)
        return;
    QTreeWidgetItem* it = TreeView2->currentItem();
    // Only nodes with a parent are customers. A top-level node, like no choice at all, passes an
    // empty name.
    const QString chosen = it && it->parent() ? it->text(0) : QString();
    ctx_.openAttachmentPackage(chosen, ctx_.openCompose);
}

void TEmail::RzToolButton1Click() {
    const QStringList& wishes = MailWishes();
    // bounded(n) gives 0 to n - 1, so the list of wishes must not be empty. An index from the
    // context may be anything: one outside the list falls back to the first wish.
    const int i = ctx_.randomIndex ? ctx_.randomIndex(int(wishes.size()))
                                   : int(QRandomGenerator::global()->bounded(quint32(wishes.size())));
    ctx_.messages->info(wishes.value(i, wishes.first()), QStringLiteral("Пожелание"));
}

// Scrolls only. The chosen message stays chosen, so nothing is loaded or marked.
void TEmail::spdFirstClick() {
    if (lvMessages->topLevelItemCount() > 0)
        lvMessages->scrollToItem(lvMessages->topLevelItem(0));
}

void TEmail::spdLastClick() {
    if (lvMessages->topLevelItemCount() > 0)
        lvMessages->scrollToItem(lvMessages->topLevelItem(lvMessages->topLevelItemCount() - 1));
}

// ---- commands on the server ----

void TEmail::spdFlagClick() {
    QTreeWidgetItem* node = lvMessages->currentItem();
    if (!node || !cache())
        return;
    if (!online()) {
        ctx_.messages->warning(kOffline);
        return;
    }
    std::unique_ptr<IImapSession> s = commandSession(ImapRole::Folders);
    if (!s)
        return;
    // Read after connecting, because the connection can take time and the command should work on
    // the row as it is now.
    std::optional<MessageRow> row = rowOf(node);
    if (!row) {
        s->close();
        ctx_.messages->error(QStringLiteral("Не найден номер сообщения"));
        return;
    }
    // The list's flags replace those of the row, so the toggle starts from the star the user sees.
    row->flag = node->data(0, RoleFlag).toString();
    try {
        WaitCursor wait;
        const QString flag = TMessageCommands(*s, ctx_.module->FDConnectionMail.db(), *cache()).toggleStar(CurrentBox, *row);
        node->setData(0, RoleFlag, flag);
        PaintMessageRow(node);
        setStarButton(flag.contains(QLatin1String("Flagged")));
    } catch (const StaleUidsError& e) {
        s->close();
        refuseStale(CurrentBox, e.refill);
        return;
    } catch (const MailError& e) {
        s->close();
        ctx_.messages->error(e.message());
        return;
    }
    s->close();
}

void TEmail::btnMessDeleteClick() { deleteOrMove(false); }
void TEmail::btnMessMoveClick() { deleteOrMove(true); }

// Deleting the current item would make the widget choose a neighbour, which would load that
// message. With signals blocked this does not happen and the choice is then cleared.
// vstMessagesChange does not run either, so the message id and the area are reset by hand.
void TEmail::removeNode(QTreeWidgetItem* node) {
    const QSignalBlocker block(lvMessages);
    delete node;
    lvMessages->setCurrentItem(nullptr);
    lvMessages->clearSelection();
    CurrentMessId.clear();
    ClearMessage();
}

// Shared path of deleting and of moving to the inbox. The node leaves the list only after the
// command has returned without an exception.
void TEmail::deleteOrMove(bool move) {
    QTreeWidgetItem* node = lvMessages->currentItem();
    if (!node || !cache())
        return;
    if (!online()) {
        ctx_.messages->warning(kOffline);
        return;
    }
    std::unique_ptr<IImapSession> s = commandSession(ImapRole::Commands);
    if (!s)
        return;
    const std::optional<MessageRow> row = rowOf(node);
    if (!row) {
        s->close();
        ctx_.messages->error(kUnavailable);
        return;
    }
    // Save, print and wish are off while the command runs. Every way out below has to switch them
    // on again, including the early return for stale numbers.
    GridPanelButton->setEnabled(false);
    try {
        WaitCursor wait;
        TMessageCommands cmd(*s, ctx_.module->FDConnectionMail.db(), *cache());
        if (move)
            cmd.moveToInbox(CurrentBox, *row);
        else
            cmd.deleteMessage(CurrentBox, *row, IsTrashlessAccount(MailUser, account_.trashlessDomains));
        removeNode(node);
    } catch (const StaleUidsError& e) {
        s->close();
        GridPanelButton->setEnabled(true);
        refuseStale(CurrentBox, e.refill);
        return;
    } catch (const vort::AppError& e) {
        // Nothing was changed in the cache or the list: the server did not confirm.
        ctx_.messages->error(e.message());
    }
    s->close();
    GridPanelButton->setEnabled(true);
}

// Runs before the folder menu opens and decides afresh whether clearing is offered. A folder
// qualifies by its shown name or by the server's \Trash mark, so a trash folder with an unusual
// name is still recognised. With no folder chosen the action stays hidden.
void TEmail::PopupMenuFoldersPopup() {
    QTreeWidgetItem* node = tvFolders->currentItem();
    bool show = false;
    if (tvFolders->topLevelItemCount() > 0 && node) {
        QStringList flags;
        if (trashBoxes_.contains(GetFolderName(node)))
            flags << QStringLiteral("\\Trash");
        show = IsTrashFolder(node->text(0), flags);
    }
    NClearTrash->setVisible(show);
}

void TEmail::NClearTrashClick() {
    QTreeWidgetItem* node = tvFolders->currentItem();
    if (!node || !cache() || !online())
        return;
    const QByteArray box = GetFolderName(node);
    tvFolders->setCursor(Qt::WaitCursor);
    // Nothing is reported here: a failed connection leaves the folder as it was.
    if (std::unique_ptr<IImapSession> s = commandSession(ImapRole::Folders, false)) {
        try {
            TMessageCommands cmd(*s, ctx_.module->FDConnectionMail.db(), *cache());
            // emptyTrash has to come first: with the operands exchanged, a folder that is not on
            // show would not be emptied at all. The list is cleared only when the emptied folder
            // is the one it shows.
            if (cmd.emptyTrash(box, node->text(0), *ctx_.messages) && box == CurrentBox) {
                {
                    // Clearing the list changes the current item. The blocker keeps that from
                    // reaching vstMessagesChange, and the two calls after this block reset the
                    // state instead.
                    const QSignalBlocker block(lvMessages);
                    lvMessages->clear();
                }
                CurrentMessId.clear();
                ClearMessage();
            }
        } catch (const vort::AppError&) {
        }
        s->close();
    }
    // Reached on success, on a failed connection and on a caught error alike, so the tree does not
    // keep the wait cursor.
    tvFolders->unsetCursor();
}

} // namespace vort::mail
