/*
 * Runs the mail window: a folder tree, a message list and a customer tree drawn from a local
 * cache, with the server work done by background jobs. FrameEnter reads the account and starts the
 * folder list; choosing a folder sets CurrentBox, then either fills an uncached folder or shows
 * its cached rows and checks for new mail, and that check ends by starting a sync. Jobs write to
 * the cache, and their finish handlers redraw the list through WriteMessages only if their folder
 * is still CurrentBox. boxJobs_ keeps one job per folder, while foldersBusy_ and downloading_ hold
 * the folder selection in place.
 */
#include "online/mail/ui/Email_frame.h"
#include "platform/StoredName.h"
#include "online/mail/ui/Email_roles.h"

#include "online/mail/HandOff.h"
#include "online/InternetState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vort::mail {

namespace {

// Picks an icon by the first matching part of the displayed name, case-sensitively, so the order
// of the tests matters. The inbox is tested before intermediate and keeps its icon when it has
// subfolders, while "Архив" with subfolders gets the plain folder. The second icon in each call is
// the fallback for a theme that lacks the first.
QIcon folderIcon(const QString& part, bool intermediate) {
    auto has = [&](const char* w) { return part.contains(QString::fromUtf8(w)); };
    if (has("Входящие"))
        return QIcon::fromTheme(QStringLiteral("mail-inbox"), QIcon::fromTheme(QStringLiteral("folder")));
    if (intermediate)
        return QIcon::fromTheme(QStringLiteral("folder"));
    if (has("Архив"))
        return QIcon::fromTheme(QStringLiteral("folder-saved-search"), QIcon::fromTheme(QStringLiteral("folder")));
    if (has("Черновик"))
        return QIcon::fromTheme(QStringLiteral("accessories-text-editor"), QIcon::fromTheme(QStringLiteral("folder")));
    if (has("Отправленные"))
        return QIcon::fromTheme(QStringLiteral("mail-send"), QIcon::fromTheme(QStringLiteral("folder")));
    if (has("Спам"))
        return QIcon::fromTheme(QStringLiteral("mail-mark-junk"), QIcon::fromTheme(QStringLiteral("folder")));
    if (has("Удалённые") || has("Корзина"))
        return QIcon::fromTheme(QStringLiteral("user-trash"), QIcon::fromTheme(QStringLiteral("folder")));
    if (has("Исходящие"))
        return QIcon::fromTheme(QStringLiteral("mail-outbox"), QIcon::fromTheme(QStringLiteral("folder")));
    return QIcon::fromTheme(QStringLiteral("folder"));
}

// Hands small updates of the window to its thread; dropped when the window is gone.
template <typename F>
void post(const QPointer<TEmail>& w, F f) {
    // The call is queued on the application object because the window may be destroyed before the
    // event is handled; the application outlives it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [w, f]() mutable {
            // Tested on the window's own thread, where the window is also destroyed, so it can't
            // vanish between this test and the call.
            if (w)
                f(w.data());
        },
        Qt::QueuedConnection);
}
} // namespace

TEmail::TEmail(const TMailContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx), jobs_(this) {
    setObjectName(QStringLiteral("VortMail"));
    setFocusPolicy(Qt::StrongFocus);
    // Filled in once here so that session() can call the factory without a null test.
    if (!ctx_.makeImap)
        ctx_.makeImap = [](const MailServer& s) { return makeImapSession(s); };
    buildUi();
}

// Jobs are stopped before any member is destroyed, because their environments hold a raw pointer
// to the cache and a cancel flag owned by jobs_.
TEmail::~TEmail() { jobs_.stopAll(5000); }

void TEmail::buildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    // Each button has the toolbar as its parent, which setToolVisible relies on to find the
    // button's action.
    auto button = [&](const char* name, const char* hint, const char* icon) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setText(QString::fromUtf8(hint));
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
        return b;
    };
    tbnNewMessage = button("tbnNewMessage", "Новое письмо", "mail-message-new");
    tbnAttachMessage = button("tbnAttachMessage", "Отправить документы", "mail-attachment");
    tbnUpdateMess = button("tbnUpdateMess", "Обновить папку", "view-refresh");
    tbnSetting = button("tbnSetting", "Настройки почты", "preferences-system");
    // Sending the document's files is offered when the program gives the attachments package.
    setToolVisible(tbnAttachMessage, bool(ctx_.openAttachmentPackage));
    // Refreshing needs a folder, so the button stays hidden until tvFoldersChange shows it.
    setToolVisible(tbnUpdateMess, false);
    connect(tbnAttachMessage, &QToolButton::clicked, this, &TEmail::tbnAttachMessageClick);
    connect(tbnNewMessage, &QToolButton::clicked, this, &TEmail::tbnNewMessageClick);
    connect(tbnSetting, &QToolButton::clicked, this, &TEmail::tbnSettingClick);
    connect(tbnUpdateMess, &QToolButton::clicked, this, &TEmail::tbnUpdateMessClick);
    root->addWidget(bar);

    PanelUser = new QLabel(QStringLiteral("Имя пользователя:"), this);
    PanelUser->setObjectName(QStringLiteral("PanelUser"));
    root->addWidget(PanelUser);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    tvFolders = new QTreeWidget(left);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setHeaderHidden(true);
    tvFolders->setSortingEnabled(true);
    tvFolders->sortByColumn(0, Qt::AscendingOrder);
    tvFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    FolderMenu = new QMenu(this);
    QAction* upd = FolderMenu->addAction(QStringLiteral("Обновить дерево папок"));
    upd->setObjectName(QStringLiteral("NUpdateFolders"));
    connect(upd, &QAction::triggered, this, &TEmail::NUpdateFoldersClick);
    NClearTrash = FolderMenu->addAction(QStringLiteral("Очистить \"Удалённые\""));
    NClearTrash->setObjectName(QStringLiteral("NClearTrash"));
    NClearTrash->setVisible(false);
    connect(NClearTrash, &QAction::triggered, this, &TEmail::NClearTrashClick);
    // A right click first makes the item under the pointer current, because the menu commands work
    // on the current folder and not on a position.
    connect(tvFolders, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (QTreeWidgetItem* it = tvFolders->itemAt(p))
            tvFolders->setCurrentItem(it);
        PopupMenuFoldersPopup();
        FolderMenu->popup(tvFolders->viewport()->mapToGlobal(p));
    });
    connect(tvFolders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem* prev) {
        // The chosen folder stays while its first fill or the folder list holds the connection,
        // and while a message of it downloads.
        if ((foldersBusy_ > 0 || downloading_) && prev && cur != prev) {
            // Without the blocker, putting the old item back would enter this handler again and
            // reload that folder.
            QSignalBlocker block(tvFolders);
            tvFolders->setCurrentItem(prev);
            return;
        }
        tvFoldersChange(cur);
    });
    lv->addWidget(tvFolders, 2);
    PanelZakaz = new QLabel(QStringLiteral("Все заказчики"), left);
    PanelZakaz->setObjectName(QStringLiteral("PanelZakaz"));
    lv->addWidget(PanelZakaz);
    TreeView2 = new QTreeWidget(left);
    TreeView2->setObjectName(QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    // This root has to stay top-level item 0: fillCustomerTree hangs the customers under it, and
    // having no parent is what marks it as "no customer".
    auto* all = new QTreeWidgetItem(TreeView2, {QStringLiteral("Все заказчики")});
    all->setIcon(0, QIcon::fromTheme(QStringLiteral("system-users")));
    connect(TreeView2, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        const QString t = cur ? cur->text(0) : QString();
        PanelZakaz->setText(QStringLiteral("  ") + t);
        PanelZakaz->setToolTip(QStringLiteral("  ") + t);
    });
    connect(TreeView2, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        if (it && !it->parent())
            TreeView2->expandAll();
    });
    // Only a child item is a customer; a double click on the root opens no letter.
    connect(TreeView2, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        if (it && it->parent())
            tbnNewMessageClick();
    });
    lv->addWidget(TreeView2, 1);

    buildMessageArea(split);
    split->setStretchFactor(1, 3);
    root->addWidget(split, 1);

    auto* status = new QHBoxLayout;
    StatusPanel0 = new QLabel(this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    status->addWidget(StatusPanel0, 1);
    ProgressBarMix = new QProgressBar(this);
    ProgressBarMix->setObjectName(QStringLiteral("ProgressBarMix"));
    ProgressBarMix->setMaximumWidth(200);
    ProgressBarMix->hide();
    status->addWidget(ProgressBarMix);
    root->addLayout(status);

    // The label has no parent, so it can float as a window of its own at the corner of the screen.
    NoticeNewMail = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    NoticeNewMail->setObjectName(QStringLiteral("NoticeNewMail"));
    NoticeNewMail->setTextFormat(Qt::RichText);
    NoticeNewMail->setStyleSheet(QStringLiteral("QLabel { background: #fffbe6; border: 1px solid #c9b458; padding: 8px; }"));
    // No parent deletes the label, so the end of the window has to do it.
    connect(this, &QObject::destroyed, NoticeNewMail, &QObject::deleteLater);

    // Single shot: three seconds after a start the current message loses its new mark, and a
    // restart within that time begins the wait again.
    TimerSetUnSeen = new QTimer(this);
    TimerSetUnSeen->setInterval(3000);
    TimerSetUnSeen->setSingleShot(true);
    connect(TimerSetUnSeen, &QTimer::timeout, this, &TEmail::TimerSetUnSeenTimer);
    resize(1000, 640);
}

void TEmail::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Entering is put off to the event loop so that the window can appear before the account is
    // read and an error box may open. The flag is tested again inside because focusInEvent may
    // have entered in the meantime.
    if (!MailEntered)
        QTimer::singleShot(0, this, [this] {
            if (!MailEntered)
                FrameEnter();
        });
}

void TEmail::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // A second way in besides showing: when the account file was missing, each new focus tries
    // again.
    if (!MailEntered)
        FrameEnter();
}

void TEmail::setToolVisible(QToolButton* b, bool visible) {
    // A toolbar shows and hides its widgets through their actions.
    if (auto* bar = qobject_cast<QToolBar*>(b->parentWidget()))
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == b)
                a->setVisible(visible);
}

// Without an internet service the window counts as online.
bool TEmail::online() const { return !ctx_.internet || ctx_.internet->online(); }

// Creates the cache on first use and ties it to the MailUser of that moment, so MailUser must be
// set before and the cache reset when the login changes. Returns null when there is no database
// module, which callers have to test.
TMailCache* TEmail::cache() {
    if (!cache_ && ctx_.module)
        cache_ = std::make_unique<TMailCache>(ctx_.module->FDConnectionMail.db(), MailUser);
    return cache_.get();
}

void TEmail::fillCustomerTree() {
    QTreeWidgetItem* rootItem = TreeView2->topLevelItem(0);
    // Only the children go; the root item stays, and with it the index 0 used above.
    qDeleteAll(rootItem->takeChildren());
    tbnAttachMessage->setEnabled(ctx_.estimateTotalNonZero && ctx_.estimateTotalNonZero());
    const QStringList names = ctx_.customers ? ctx_.customers() : QStringList();
    for (const QString& n : names) {
        auto* it = new QTreeWidgetItem(rootItem, {n});
        it->setIcon(0, QIcon::fromTheme(QStringLiteral("contact-new")));
    }
    TreeView2->expandAll();
    const QString cur = ctx_.currentCustomer ? ctx_.currentCustomer() : QString();
    // The root is the fallback when the current customer is not in the list. The loop doesn't stop
    // at a match, so among equal names the last one is chosen.
    QTreeWidgetItem* pick = rootItem;
    for (int i = 0; i < rootItem->childCount(); ++i)
        if (rootItem->child(i)->text(0) == cur)
            pick = rootItem->child(i);
    TreeView2->setCurrentItem(pick);
}

// Reads the account and opens the mail as far as its state allows: a missing file leaves the entry
// open for another try, an unreadable file or empty login ends it, and another state short of
// Ready shows the login but starts no connection.
void TEmail::FrameEnter() {
    if (MailEntered)
        return;
    AttachFolder = ctx_.homeDir + QStringLiteral("/Temp/");
    // The tag is 1 when tbnSettingClick calls; the customer tree and its selection are then left
    // as they were.
    if (PanelUserTag != 1)
        fillCustomerTree();
    account_ = readMailAccount(*ctx_.settings, ctx_.homeDir);
    if (account_.state == AccountState::NoFile)
        return;  // the entry runs again next time
    // Set before the error box below, since focus coming back from that box would otherwise enter
    // a second time.
    MailEntered = true;
    PanelUserTag = 0;
    if (account_.state == AccountState::Unreadable) {
        ctx_.messages->error(QStringLiteral("Не удалось прочитать файл учётной записи почты \"user.txt\""));
        return;
    }
    if (account_.state == AccountState::EmptyLogin)
        return;
    MailUser = account_.login;
    PanelUser->setText(QStringLiteral("  Имя пользователя:  ") + MailUser);
    if (account_.state != AccountState::Ready)
        return;
    // The old cache may belong to the previous login; the next call of cache() makes one for the
    // new MailUser.
    cache_.reset();
    if (account_.oauth) {
        // The token comes from the authorisation of the provider; without it the login fails and
        // the job ends as any failed connection does.
        const QString token = ctx_.oauthToken ? ctx_.oauthToken(MailUser) : QString();
        // Every IMAP role has its own server entry, so the token is copied into each of them and
        // into the SMTP entry.
        for (MailServer& s : account_.imap)
            s.oauthToken = token;
        account_.smtp.oauthToken = token;
    }
    // Emptied first because startFolderList builds the tree only when it has no top-level items.
    tvFolders->clear();
    startFolderList();
}

// Makes the connection settings of one role. The result is a copy, so the cancel flag and the
// certificate callback never get into account_.
MailServer TEmail::server(ImapRole role) {
    MailServer s = account_.role(role);
    // Closing the window ends a connection that waits on the network.
    const std::atomic<bool>* cancel = jobs_.cancelFlag();
    s.cancel = cancel;
    // The decision runs on the window's thread; an accepted certificate is remembered until the
    // window closes, a refused one is asked about again next time.
    const QPointer<QObject> guard(this);
    IMessageService* msg = ctx_.messages;
    // Called from the job that connects. It captures a guarded pointer instead of this, because
    // the window may be gone by the time the question is put.
    s.decide = [guard, msg, cancel](const CertificateProblem& p) {
        // Stays false when the hand-off doesn't run its function, so a cancelled job or a closed
        // window counts as a refusal.
        bool accept = false;
        handOffTo(guard, cancel, [&] {
            auto* w = qobject_cast<TEmail*>(guard.data());
            if (!w)
                return;
            // Folder list, fill, new mail and sync each open their own session; keying the answer
            // by fingerprint lets one "Yes" serve them all.
            if (w->AcceptedCertificates.contains(p.fingerprint)) {
                accept = true;
                return;
            }
            accept = msg->show(QStringLiteral("Предупреждение"), p.statusText + QStringLiteral("\n Do you wish to proceed ?"),
                               Icon::Warning, Buttons::YesNo)
                     == Answer::Yes;
            if (accept)
                w->AcceptedCertificates.insert(p.fingerprint);
        });
        return accept;
    };
    return s;
}

std::unique_ptr<IImapSession> TEmail::session(ImapRole role) { return ctx_.makeImap(server(role)); }

// Collects what a job needs so that it doesn't reach into the window from its thread. The session
// is passed as a raw pointer: the caller has to keep it alive until the job ends. Call it on the
// window's thread, because cache() may create the cache here.
JobEnv TEmail::jobEnv(IImapSession* s, const std::atomic<bool>* cancel) {
    JobEnv env;
    env.imap = s;
    env.cache = cache();
    env.cancel = cancel;
    auto* internet = ctx_.internet;
    // Captures the service pointer and not this, so the job can ask while the window is closing.
    env.online = [internet] { return !internet || internet->online(); };
    const QPointer<QObject> guard(this);
    env.handOff = [guard, cancel](const std::function<void()>& f) { return handOffTo(guard, cancel, f); };
    env.pauseMs = ctx_.fillPauseMs;
    return env;
}

void TEmail::buildTree(const QVector<FolderRow>& rows) {
    // The separator is read from the first row, so an empty list has to leave here.
    if (rows.isEmpty())
        return;
    tvFolders->setUpdatesEnabled(false);
    // Sorting is off while nodes are added, otherwise every insertion would order the tree again;
    // it is done once at the end.
    tvFolders->setSortingEnabled(false);
    const QString sep = rows.first().separator;
    for (const FolderRow& r : rows)
        AddFolderToList(r.nameboxrus, sep);
    tvFolders->setSortingEnabled(true);
    tvFolders->sortByColumn(0, Qt::AscendingOrder);
    tvFolders->setUpdatesEnabled(true);
}

// Places one folder by its displayed path. With "/" as separator, "Архив/2023/Счета" finds or
// creates "Архив", then "2023" under it, and adds "Счета" as the leaf. An empty separator gives a
// flat top-level list.
void TEmail::AddFolderToList(const QString& displayName, const QString& separator) {
    QString name = displayName;
    // A leading separator would otherwise yield an empty first part and a nameless parent node.
    if (!separator.isEmpty() && name.startsWith(separator))
        name.remove(0, separator.size());
    QTreeWidgetItem* parent = nullptr;
    if (!separator.isEmpty()) {
        while (name.contains(separator)) {
            const QString part = name.left(name.indexOf(separator));
            name = name.mid(name.indexOf(separator) + separator.size());
            QTreeWidgetItem* found = nullptr;
            // A null parent stands for the top level, here and wherever a node is created.
            const int n = parent ? parent->childCount() : tvFolders->topLevelItemCount();
            for (int i = 0; i < n && !found; ++i) {
                QTreeWidgetItem* c = parent ? parent->child(i) : tvFolders->topLevelItem(i);
                if (c->text(0) == part)
                    found = c;
            }
            if (!found) {
                found = parent ? new QTreeWidgetItem(parent, {part}) : new QTreeWidgetItem(tvFolders, {part});
                found->setIcon(0, folderIcon(part, true));
            }
            parent = found;
        }
    }
    // The leaf is added without looking for an existing node, so a parent has to be listed before
    // its children: "A" then "A/B" gives one "A".
    auto* leaf = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(tvFolders, {name});
    leaf->setIcon(0, folderIcon(name, false));
    if (parent)
        parent->setExpanded(true);
}

// Turns a tree node back into the server's folder name by climbing to the root: "Счета" under
// "Архив" with "/" gives "Архив/Счета". CurrentSeparator must already be set for this account. A
// null node gives an empty name.
QByteArray TEmail::GetFolderName(QTreeWidgetItem* node) const {
    if (!node)
        return {};
    QString path = node->text(0);
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        path = p->text(0) + CurrentSeparator + path;
    // Through the account's folders row first: that keeps the server's own name for every account.
    if (cache_)
        if (const auto raw = cache_->serverNameOf(path))
            return *raw;
    // Used when the cache doesn't know the path: the name is then worked out from the displayed
    // path and the login.
    return encodeMailboxName(reverseFolderName(path, MailUser));
}

void TEmail::startFolderList(bool fromServer) {
    if (!cache())
        return;
    // The job's lambda shares ownership of the session, because env holds only a raw pointer to
    // it.
    const std::shared_ptr<IImapSession> s = session(ImapRole::Folders);
    JobEnv env = jobEnv(s.get(), nullptr);
    // Raised before the job starts and lowered in its finish handler; while it is above zero the
    // tree refuses a change of folder.
    ++foldersBusy_;
    jobs_.run<FolderListResult>(
        [env, s, fromServer](const std::atomic<bool>* cancel) mutable {
            // The environment was made without a flag, as the job's own flag is known only once it
            // runs.
            env.cancel = cancel;
            return runFolderList(env, fromServer);
        },
        [this](FolderListResult r) {
            --foldersBusy_;
            trashBoxes_ += r.trashBoxes;
            // A tree that already has nodes is left alone, which keeps the user's selection; a
            // forced reload clears it beforehand.
            if (tvFolders->topLevelItemCount() == 0)
                buildTree(r.rows);
            // Counted and signalled after the window is updated, so a listener sees the finished
            // state.
            ++finishedJobs;
            Q_EMIT jobFinished(QStringLiteral("folders"));
        });
}

// Switches the window to another folder. The separator has to be set before GetFolderName, which
// joins the path with it, and CurrentBox before any job, because finish handlers compare their
// folder with it.
void TEmail::tvFoldersChange(QTreeWidgetItem* node) {
    if (!node)
        return;
    setToolVisible(tbnUpdateMess, true);
    lvMessages->clear();
    ClearMessage();
    btnMessMove->setEnabled(node->text(0) != QStringLiteral("Входящие"));
    CurrentSeparator = cache() ? cache()->separator() : QStringLiteral(".");
    CurrentBox = GetFolderName(node);
    if (!cache())
        return;
    // With nothing cached there is nothing to show, so the whole folder is fetched. Otherwise the
    // cached rows appear at once and only the check for new mail goes to the server.
    if (!cache()->hasMessages(CurrentBox)) {
        PanelDownload->show();
        LabelDownload->setText(QStringLiteral("Загрузка писем"));
        LabelCounter->clear();
        ProgressBarDownload->setValue(0);
        startFill(CurrentBox);
    } else {
        WriteMessages();
        PanelDownload->show();
        LabelDownload->setText(QStringLiteral("Проверка почты"));
        LabelCounter->clear();
        ProgressBarDownload->setValue(0);
        ProgressBarMix->setValue(0);
        startNewMail(CurrentBox);
    }
}

void TEmail::startFill(const QByteArray& box) {
    // One job per folder at a time: the running one fills the list when it ends.
    if (boxJobs_.contains(box))
        return;
    const std::shared_ptr<IImapSession> s = session(ImapRole::Folders);
    JobEnv env = jobEnv(s.get(), nullptr);
    const QPointer<TEmail> w(this);
    // Called from the job's thread, so labels and bars are touched only through post.
    env.progress = [w](quint64 done, quint64 total) {
        post(w, [done, total](TEmail* e) {
            // The text counts the messages before the current one while the bar includes it: done
            // 5 of 20 reads "4 из 20" with the bar at 5.
            e->LabelCounter->setText(QString::number(done - 1) + QStringLiteral(" из ") + QString::number(total));
            e->ProgressBarDownload->setMaximum(int(total));
            e->ProgressBarDownload->setValue(int(done));
        });
    };
    // A fill holds the folder selection as well; the new-mail and sync jobs don't raise this
    // counter, so the user can move on while they run.
    ++foldersBusy_;
    boxJobs_.insert(box);
    jobs_.run<FillResult>(
        [env, s, box](const std::atomic<bool>* cancel) mutable {
            env.cancel = cancel;
            return runFill(env, box);
        },
        [this, box](FillResult r) {
            --foldersBusy_;
            boxJobs_.remove(box);
            LabelCounter->clear();
            PanelDownload->hide();
            // An incomplete fill leaves the list as it is.
            if (r.completed && box == CurrentBox)
                WriteMessages();
            ++finishedJobs;
            Q_EMIT jobFinished(QStringLiteral("fill"));
        });
}

void TEmail::startNewMail(const QByteArray& box) {
    if (!online() || boxJobs_.contains(box)) {
        // The panel is shared with the download of a message, so it is hidden only when no
        // download is using it.
        if (!downloading_)
            PanelDownload->hide();
        return;
    }
    const std::shared_ptr<IImapSession> s = session(ImapRole::NewMail);
    JobEnv env = jobEnv(s.get(), nullptr);
    const QPointer<TEmail> w(this);
    env.progress = [w](quint64 done, quint64 total) {
        post(w, [done, total](TEmail* e) {
            e->ProgressBarDownload->setMaximum(int(total));
            e->ProgressBarDownload->setValue(int(done));
        });
    };
    boxJobs_.insert(box);
    jobs_.run<NewMailResult>(
        [env, s, box](const std::atomic<bool>* cancel) mutable {
            env.cancel = cancel;
            return runNewMail(env, box);
        },
        [this, box](NewMailResult r) {
            boxJobs_.remove(box);
            // The user may have opened another folder meanwhile; its list must not be redrawn or
            // announced for this one.
            if (r.count > 0 && box == CurrentBox) {
                QString html = QStringLiteral("&#9993; Новых сообщений: ") + QString::number(r.count)
                               + QStringLiteral("<br><br><hr>");
                // The notice is a rich-text label, so text taken from messages is escaped to keep
                // "<" from being read as markup.
                for (const QString& line : r.firstTen)
                    html += QStringLiteral("<br>") + line.toHtmlEscaped() + QStringLiteral("<br>");
                WriteMessages();
                // The list runs from oldest to newest, so the new messages are at the bottom.
                lvMessages->scrollToBottom();
                showNotice(html);
            }
            if (!downloading_)
                PanelDownload->hide();
            // Hidden while the sync below runs; the end of that sync shows it again.
            setToolVisible(tbnUpdateMess, false);
            ++finishedJobs;
            Q_EMIT jobFinished(QStringLiteral("newmail"));
            // Possible only because the folder was taken out of boxJobs_ above; startSync turns
            // away a folder that is still listed there.
            startSync(box);
        });
}

// Compares a folder with the server in the background. It reports in the status line with its own
// bar, so it doesn't disturb the download panel. Offline, or with a job already on the folder, the
// call does nothing.
void TEmail::startSync(const QByteArray& box) {
    if (!online() || boxJobs_.contains(box))
        return;
    StatusPanel0->setText(QStringLiteral("Обновление папки \"") + decodeMailboxName(box) + QStringLiteral("\" "));
    ProgressBarMix->setValue(0);
    ProgressBarMix->show();
    const std::shared_ptr<IImapSession> s = session(ImapRole::Sync);
    JobEnv env = jobEnv(s.get(), nullptr);
    const QPointer<TEmail> w(this);
    env.progress = [w](quint64 done, quint64 total) {
        post(w, [done, total](TEmail* e) {
            e->ProgressBarMix->setMaximum(int(total));
            e->ProgressBarMix->setValue(int(done));
        });
    };
    boxJobs_.insert(box);
    jobs_.run<SyncResult>(
        [env, s, box](const std::atomic<bool>* cancel) mutable {
            env.cancel = cancel;
            return runSync(env, box);
        },
        [this, box](SyncResult r) {
            boxJobs_.remove(box);
            StatusPanel0->clear();
            ProgressBarMix->hide();
            setToolVisible(tbnUpdateMess, true);
            // Redrawn only if the sync changed something, which spares the user a rebuilt list and
            // a moved scroll position.
            if ((r.added || r.removed || r.refilled) && box == CurrentBox)
                WriteMessages();
            ++finishedJobs;
            Q_EMIT jobFinished(QStringLiteral("sync"));
            // A request that arrived during the run gets a sync of its own now. The set holds a
            // folder once, so several requests lead to a single extra run.
            if (syncPending_.remove(box))
                startSync(box);
        });
}

// Answers the case of a row that no longer names its message: the user is told and the folder is
// compared with the server again. With refill the cached rows are invalidated first, so that the
// next sync doesn't start from them.
void TEmail::refuseStale(const QByteArray& box, bool refill) {
    if (refill && cache())
        cache()->invalidateRows(box);
    ctx_.messages->error(QStringLiteral("Не найден номер сообщения"));
    if (boxJobs_.contains(box))
        syncPending_.insert(box);  // the running job may have read the rows before
    else
        startSync(box);
}

void TEmail::showNotice(const QString& html) {
    lastNotice = html;
    NoticeNewMail->setText(html);
    // The position below depends on the label's size, so it has to fit its new text first.
    NoticeNewMail->adjustSize();
    if (QScreen* sc = QGuiApplication::primaryScreen()) {
        const QRect a = sc->availableGeometry();
        // Places the notice 16 pixels from the lower right corner of the usable area: with right()
        // at 1919 and a label 300 wide, x is 1919 - 300 - 16 = 1603.
        NoticeNewMail->move(a.right() - NoticeNewMail->width() - 16, a.bottom() - NoticeNewMail->height() - 16);
    }
    NoticeNewMail->show();
    // The label is the timer's context, so the call is dropped if the label is deleted first.
    QTimer::singleShot(7000, NoticeNewMail, &QWidget::hide);
}

// Rebuilds the message list from the cache for CurrentBox while keeping the chosen message and the
// text shown for it.
void TEmail::WriteMessages() {
    if (downloading_) {
        writePending_ = true;  // the focused node stays until the message has come
        return;
    }
    writePending_ = false;
    // The message shown stays chosen: by its row (UID, UIDVALIDITY and Message-ID) while that row
    // is there, else by its Message-ID; a UID that names another message now never keeps it.
    QTreeWidgetItem* was = lvMessages->currentItem();
    // The keys are copied now because clear() deletes the item; after that the old pointer is only
    // tested for null.
    const QString keepUid = was ? was->data(0, RoleUid).toString() : QString();
    const QString keepId = was ? was->data(0, RoleMessId).toString() : QString();
    const QString keepValidity = was ? was->data(0, RoleValidity).toString() : QString();
    QTreeWidgetItem* keep = nullptr;
    QTreeWidgetItem* sameId = nullptr;
    {
        // Clearing the list and choosing a row again would otherwise look like the user picking
        // messages. The block ends with this scope.
        const QSignalBlocker block(lvMessages);
        lvMessages->setUpdatesEnabled(false);
        lvMessages->setSortingEnabled(false);
        lvMessages->clear();
        if (cache()) {
            const QVector<MessageRow> rows = cache()->messages(CurrentBox);
            QList<QTreeWidgetItem*> items;
            items.reserve(rows.size());
            for (const MessageRow& r : rows) {
                auto* it = new QTreeWidgetItem({QString(), r.subject, r.namefrom.trimmed().isEmpty() ? r.emailfrom : r.namefrom,
                                                r.date});
                if (!r.attachment.trimmed().isEmpty()) {
                    it->setIcon(0, QIcon::fromTheme(QStringLiteral("mail-attachment")));
                    // Names are stored one per line: "a.pdf" and "b.doc" become "a.pdf; b.doc" in
                    // the hint.
                    it->setToolTip(0, QString(r.attachment).trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("; ")));
                }
                it->setData(0, RoleNew, r.isNew);
                it->setData(0, RoleMessId, r.messId);
                it->setData(0, RoleUid, r.uId);
                it->setData(0, RoleFlag, r.flag);
                it->setData(0, RoleAttach, r.attachment);
                // Zero is stored as an empty string, so a missing validity equals only another
                // missing one.
                it->setData(0, RoleValidity, r.uidValidity ? QString::number(r.uidValidity) : QString());
                // The numeric key sits beside the visible date in column 3, since the displayed
                // text need not sort by time. A key that isn't a number becomes 0.
                it->setData(3, Qt::UserRole, r.datecompare.toLongLong());
                PaintMessageRow(it);
                // A UID counts only together with its validity: if UID 17 was chosen under
                // validity 5 and the folder now has validity 6, the row is no exact match and can
                // be kept only by its Message-ID. A row without a UID needs no validity.
                if (was && !keep && r.messId == keepId && r.uId == keepUid
                    && (r.uId.isEmpty() || it->data(0, RoleValidity).toString() == keepValidity))
                    keep = it;
                else if (was && !sameId && !keepId.trimmed().isEmpty() && r.messId == keepId)
                    sameId = it;
                items << it;
            }
            // The list sorts by the date key.
            std::stable_sort(items.begin(), items.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
                return a->data(3, Qt::UserRole).toLongLong() < b->data(3, Qt::UserRole).toLongLong();
            });
            lvMessages->addTopLevelItems(items);
        }
        // The exact row wins even when another row with the same Message-ID was met earlier.
        if (!keep)
            keep = sameId;
        if (keep)
            lvMessages->setCurrentItem(keep);
        lvMessages->setUpdatesEnabled(true);
    }
    // Signals were blocked during the rebuild, so nothing else has reacted to the loss of the
    // chosen row; the message area is emptied by hand.
    if (was && !keep) {
        CurrentMessId.clear();
        ClearMessage();  // the message shown has gone from the folder
    }
    if (keep) {
        lvMessages->scrollToItem(keep);
        // Indexes start at 0, so row 2 of 40 reads "Сообщение 3 из 40". An empty label means no
        // position is being shown, and it stays empty.
        if (!lbNumCountMess->text().isEmpty())
            lbNumCountMess->setText(QStringLiteral("Сообщение ") + QString::number(lvMessages->indexOfTopLevelItem(keep) + 1)
                                    + QStringLiteral(" из ") + QString::number(lvMessages->topLevelItemCount()));
    } else {
        lvMessages->scrollToBottom();
    }
}

void TEmail::tbnUpdateMessClick() {
    QTreeWidgetItem* node = tvFolders->currentItem();
    if (!node) {
        ctx_.messages->warning(QStringLiteral("Выберите папку"));
        return;
    }
    // Looked up again because the folder rows behind the name may have been reloaded since the
    // folder was chosen.
    CurrentBox = GetFolderName(node);
    startSync(CurrentBox);
}

void TEmail::NUpdateFoldersClick() {
    // A running list or fill keeps the reload out, since its finish handler would work on the tree
    // and list being cleared here.
    if (!online() || foldersBusy_ > 0 || account_.state != AccountState::Ready)
        return;
    lvMessages->clear();
    // The tree is read from the server again; the cached rows are replaced only when it answers,
    // and each folder still listed keeps its stored UIDVALIDITY.
    tvFolders->clear();
    // The tree has to be empty at this point, otherwise the finish handler would not build it from
    // the new rows.
    startFolderList(true);
}

// Takes the new mark off the row that is current when the timer fires, in the list and in the
// cache, so the next redraw doesn't bring it back.
void TEmail::TimerSetUnSeenTimer() {
    TimerSetUnSeen->stop();
    QTreeWidgetItem* it = lvMessages->currentItem();
    if (!it || !cache())
        return;
    it->setData(0, RoleNew, QString());
    PaintMessageRow(it);
    cache()->clearNew(CurrentBox, it->data(0, RoleMessId).toString());
}

// After the settings the account may be a different one, so the entry is opened again and the old
// messages are removed. The tag tells FrameEnter to keep the customer tree.
void TEmail::tbnSettingClick() {
    if (ctx_.openSettings)
        ctx_.openSettings(QString());
    MailEntered = false;
    PanelUserTag = 1;
    lvMessages->clear();
    ClearMessage();
    FrameEnter();
}

void TEmail::tbnNewMessageClick() {
    QString email, name;
    QTreeWidgetItem* it = TreeView2->currentItem();
    // The root has no parent and stands for all customers; the letter then opens without a
    // recipient.
    if (it && it->parent()) {
        const QString key = vort::storedName(it->text(0));
        if (ctx_.customerEmail) {
            email = ctx_.customerEmail(key);
            // The name is passed only together with an address, so the letter never shows a
            // recipient it can't be sent to.
            if (!email.isEmpty())
                name = it->text(0);
        }
    }
    if (ctx_.openCompose) {
        TComposeRequest r;
        r.toEmail = email;
        r.toName = name;
        ctx_.openCompose(r, {});
    }
}

} // namespace vort::mail
