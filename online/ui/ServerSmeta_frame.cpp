/*
 * Lists, previews, uploads, downloads and deletes a user's files kept on a server, and can swap a
 * downloaded database in for one the program has open. FrameEnter fills the customer tree and
 * starts Timer1; its handler prepares the server table, then ReadServerFiles loads rows_ and
 * showRows draws them. Grid row i stands for rows_[i], and the name and upload time of that row
 * identify the file in later store calls. Table work goes through store(), which opens the
 * connection on demand, while picture bytes travel over HTTP through env_.wait. A MySQL error in
 * these operations leads to connectionFailed, so the next call to store() connects afresh.
 */
#include "online/ui/ServerSmeta_frame.h"
#include "platform/ui/FlowLayout.h"
#include "platform/StoredName.h"

#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/RuntimeDir.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "online/WebApi.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vort::online {

namespace {

const QString kWarn = QStringLiteral("Предупреждение");
const QString kErr = QStringLiteral("Ошибка");
const QString kWrong = QStringLiteral("Что-то пошло не так");
// Upper limit handed to fetchPicture for a preview: 16 * 1024 * 1024 = 16777216 bytes. Downloads
// to disk do not use it.
constexpr qint64 kMaxPreview = 16 * 1024 * 1024;

// Table names are matched without regard to ASCII case, so asking for "Object" also finds a table
// created as "object".
bool hasTable(SqlDb& db, const QString& t) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                     {t})
               .toInt() > 0;
}

// An empty name matches nothing, not even another empty name. Paths are compared as absolute text,
// so a relative and an absolute spelling can match, but symbolic links are not resolved.
bool sameFile(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

// All checks run before closeBases, so a rejected download leaves the open connections and the
// live file untouched. The two callbacks must be usable more than once: a failed reopen leads to a
// second close and a second open.
void replaceLiveBase(const QString& downloaded, const QString& target, const QStringList& tables, bool maySealed,
                     const QString& accountKey, const std::function<void()>& closeBases,
                     const std::function<void()>& reopenBases) {
    const QString bad = QStringLiteral("Файл с сервера не является базой данных или повреждён. "
                                       "Файл \"%1\" оставлен без изменений.")
                            .arg(QDir::toNativeSeparators(target));
    // The test goes from cheap to costly: file type, then SQLite's quick_check, which answers "ok"
    // for a sound base, then the required tables. The connection is local to the try block, so it
    // is gone before the file is moved.
    auto check = [&](const QString& file) {
        if (!isSqliteFile(file))
            throw AppError(bad);
        try {
            SqlDb db;
            db.open(file, true);
            if (db.scalar(QStringLiteral("PRAGMA quick_check")).toString() != QStringLiteral("ok"))
                throw AppError(bad);
            for (const QString& t : tables)
                if (!hasTable(db, t))
                    throw AppError(bad);
        } catch (const SqlError&) {
            // Database errors become the same message as the other rejections, which tells the
            // user that the target file was not changed.
            throw AppError(bad);
        }
    };
    // With maySealed false the download goes straight to the plain check. The cash base is passed
    // with true and the people base with false.
    if (maySealed && basecipher::isEncrypted(downloaded)) {
        // A sealed base is checked through a private opened copy; the sealed file goes in.
        if (!accountKeyPresent(accountKey))
            throw AppError(bad);
        // Opened in the private runtime folder: never in the clear in the home.
        QString plain;
        // The name is stored in plain before decrypting, so the handler can remove a half-written
        // copy; an empty name means that no copy was begun.
        try {
            plain = fileutil::tempPathFor(runtimedir::path() + QStringLiteral("/server-copy.db"));
            basecipher::decryptTo(downloaded, plain, accountKey);
            check(plain);
        } catch (...) {
            if (!plain.isEmpty())
                QFile::remove(plain);
            throw AppError(bad);
        }
        // The opened copy served only for the check; what gets swapped in below is still the
        // sealed download.
        QFile::remove(plain);
    } else {
        check(downloaded);
    }
    // The connections must be closed before the rename: an open one would go on using the old
    // file, and some systems refuse to replace a file in use.
    closeBases();
    fileutil::FileSwap swap(target);
    try {
        swap.swapIn(downloaded);
    } catch (...) {
        // The swap did not happen, so the bases are opened again on the old file before the error
        // goes on to the caller.
        reopenBases();
        throw;
    }
    // Reopening is the last test of the new file. With two bases the first may open and the second
    // fail, which is why both are closed again before undo puts the old file back.
    try {
        reopenBases();
    } catch (...) {
        // The old base comes back whole and is opened again.
        closeBases();
        swap.undo();
        // A second failure is swallowed here so that the throw below passes on the first error,
        // the one that explains why the new base was refused.
        try {
            reopenBases();
        } catch (...) {
        }
        throw;
    }
    // From here on the replacement is final; later errors in the caller do not bring the old base
    // back.
    swap.keep();
}

// Widgets get their parents here and are freed by Qt with the window. No server work is done yet:
// that waits for FrameEnter, the "Все файлы" button or a click in a tree.
TServerSmeta::TServerSmeta(TServerSmetaEnv env, QWidget* parent) : QWidget(parent), env_(std::move(env)) {
    setObjectName(QStringLiteral("ServerSmeta"));
    auto* root = new QVBoxLayout(this);
    // The commands wrap onto a second line in a narrow window rather than hide behind an arrow.
    auto* tb = new QWidget(this);
    tb->setObjectName(QStringLiteral("ToolBarServer"));
    auto* flow = new vort::ui::FlowLayout(tb, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    // Creates the action, stores it in the member passed by reference and gives it a flat text
    // button. The action belongs to the window and the button to the toolbar, so the action can be
    // triggered without the button.
    auto act = [&](QAction*& a, const char* name, const QString& text) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        auto* b = new QToolButton(tb);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        flow->addWidget(b);
    };
    act(spdDropTable, "spdDropTable", QStringLiteral("Удалить все файлы на сервере"));
    act(spdFirst, "spdFirst", QStringLiteral("Первая запись"));
    act(spdLast, "spdLast", QStringLiteral("Последняя запись"));
    act(spdDeleteFile, "spdDeleteFile", QStringLiteral("Удалить файл"));
    act(spdLoadServer, "spdLoadServer", QStringLiteral("Загрузить файл в компьютер"));
    act(spdSaveFileServer, "spdSaveFileServer", QStringLiteral("Сохранить файл на сервере"));
    root->addWidget(tb);

    auto* split = new QSplitter(this);
    auto* trees = new QSplitter(Qt::Vertical, split);
    TreeView1 = new QTreeWidget(trees);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    auto* all = new QTreeWidgetItem(TreeView1, {QStringLiteral("Все файлы")});
    // Each type node carries its FileNode number in UserRole, and the root gets FileNode::All
    // below. currentNode turns that number back into the filter, so captions can change without
    // affecting the choice.
    for (FileNode n : {FileNode::Smeta, FileNode::Excel, FileNode::Text, FileNode::Pdf, FileNode::Zip, FileNode::Rar,
                       FileNode::Db, FileNode::Images})
        (new QTreeWidgetItem(all, {nodeCaption(n)}))->setData(0, Qt::UserRole, int(n));
    all->setData(0, Qt::UserRole, int(FileNode::All));
    TreeView2 = new QTreeWidget(trees);
    TreeView2->setObjectName(QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    // This root stands for no customer filter; FrameEnter hangs the customers under it.
    new QTreeWidgetItem(TreeView2, {QStringLiteral("Все заказчики")});

    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    auto* labels = new QHBoxLayout;
    LabelZakaz = new QLabel(right);
    LabelZakaz->setObjectName(QStringLiteral("LabelZakaz"));
    LabelType = new QLabel(right);
    LabelType->setObjectName(QStringLiteral("LabelType"));
    auto* allFiles = new QPushButton(QStringLiteral("Все файлы"), right);
    labels->addWidget(LabelZakaz);
    labels->addWidget(LabelType);
    labels->addStretch();
    labels->addWidget(allFiles);
    rl->addLayout(labels);
    // The grid starts with one blank row, and showRows keeps at least one, so a row can be
    // selected even when the list is empty.
    AdvStringGrid1 = new QTableWidget(1, 3, right);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->setHorizontalHeaderLabels({QString(), QStringLiteral("Имя файла"), QStringLiteral("Загружен")});
    AdvStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setColumnWidth(0, 22);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Under this policy Qt builds the context menu from the actions added to the grid itself, here
    // popDelete and popLoad.
    AdvStringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* popDelete = new QAction(QStringLiteral("Удалить файл"), AdvStringGrid1);
    auto* popLoad = new QAction(QStringLiteral("Скачать файл"), AdvStringGrid1);
    AdvStringGrid1->addAction(popDelete);
    AdvStringGrid1->addAction(popLoad);
    rl->addWidget(AdvStringGrid1, 3);
    Picture = new QLabel(right);
    Picture->setObjectName(QStringLiteral("WebBrowser1"));
    Picture->setAlignment(Qt::AlignCenter);
    Picture->setMinimumHeight(120);
    rl->addWidget(Picture, 2);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ButtonClose);
    bottom->addStretch();
    root->addLayout(bottom);

    // Single shot: each FrameEnter leads to one delayed load, 300 ms later, from the event loop
    // rather than inside FrameEnter.
    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TServerSmeta::Timer1Timer);
    // The button shares the timer's handler, so it also clears the customer and type labels and
    // prepares the table again before listing.
    connect(allFiles, &QPushButton::clicked, this, &TServerSmeta::Timer1Timer);
    connect(spdFirst, &QAction::triggered, this, [this] {
        if (AdvStringGrid1->rowCount() > 0)
            AdvStringGrid1->selectRow(0);
    });
    connect(spdLast, &QAction::triggered, this, [this] { AdvStringGrid1->selectRow(AdvStringGrid1->rowCount() - 1); });
    connect(spdDeleteFile, &QAction::triggered, this, &TServerSmeta::spdDeleteFileClick);
    connect(popDelete, &QAction::triggered, this, &TServerSmeta::spdDeleteFileClick);
    connect(spdLoadServer, &QAction::triggered, this, &TServerSmeta::spdLoadServerClick);
    connect(popLoad, &QAction::triggered, this, &TServerSmeta::spdLoadServerClick);
    connect(spdSaveFileServer, &QAction::triggered, this, &TServerSmeta::spdSaveFileServerClick);
    connect(spdDropTable, &QAction::triggered, this, &TServerSmeta::spdDropTableClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TServerSmeta::closeRequested);
    // Selecting a row from code moves the current cell too, so showRows can set off a preview as
    // well as the user can.
    connect(AdvStringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { AdvStringGrid1SelectCell(row); });
    // Only an item with a parent gives its text to a label; a root leaves it empty. The customer
    // label is more than a caption: ReadServerFiles filters by its text and an upload takes its
    // customer from it.
    auto changed = [this] {
        QTreeWidgetItem* t = TreeView1->currentItem();
        LabelType->setText(t && t->parent() ? t->text(0) : QString());
        QTreeWidgetItem* z = TreeView2->currentItem();
        LabelZakaz->setText(z && z->parent() ? z->text(0) : QString());
        ReadServerFiles();
    };
    // itemClicked comes from the user's clicks, not from setCurrentItem, so the selections made in
    // FrameEnter and Timer1Timer do not start extra reads.
    connect(TreeView1, &QTreeWidget::itemClicked, this, changed);
    connect(TreeView2, &QTreeWidget::itemClicked, this, changed);
    resize(1000, 640);
}

TServerSmeta::~TServerSmeta() {
    // The connection lives while the window does.
    store_.reset();
    if (env_.module)
        env_.module->FDConnectionServerFile.close();
}

// Shows the warning itself, so callers just return on true. Without an online callback the network
// counts as present.
bool TServerSmeta::offline() {
    if (env_.online && !env_.online()) {
        env_.msg->warning(QStringLiteral("Отсутствует подключение к интернету"));
        return true;
    }
    return false;
}

// Dropping the store together with the connection makes the next store() start from nothing
// instead of reusing a broken session. The caller still shows its own message.
void TServerSmeta::connectionFailed() {
    store_.reset();
    env_.module->FDConnectionServerFile.close();
    if (env_.serverFailed)
        env_.serverFailed();
}

// An existing store is reused only while its connection is open. The new one is put into store_
// after open succeeds; if open throws, store_ stays empty and the next call tries again.
TServerFileStore& TServerSmeta::store() {
    mysql::Connection& c = env_.module->FDConnectionServerFile;
    if (!store_ || !c.isOpen()) {
        store_.reset();
        auto s = std::make_unique<TServerFileStore>(c, env_.accountKey);  // a bad key stops before SQL
        mysql::Settings st = env_.serverSettings ? env_.serverSettings() : mysql::Settings{};
        // These limits replace whatever timeouts the settings carry, because the connection is
        // opened on the calling thread and not through env_.wait.
        st.connectTimeoutS = st.readTimeoutS = st.writeTimeoutS = 5;
        c.open(st);  // a failure reaches the caller, which shows the panel
        store_ = std::move(s);
    }
    return *store_;
}

// With nothing selected the answer is FileNode::All, the same as for the root item.
FileNode TServerSmeta::currentNode() const {
    QTreeWidgetItem* t = TreeView1->currentItem();
    return t ? FileNode(t->data(0, Qt::UserRole).toInt()) : FileNode::All;
}

// Can be called repeatedly: the old customer items are taken out and deleted before the list is
// built anew. The labels are cleared, so the first listing covers all customers even though the
// current one is highlighted.
void TServerSmeta::FrameEnter() {
    LabelZakaz->clear();
    LabelType->clear();
    QTreeWidgetItem* root = TreeView2->topLevelItem(0);
    qDeleteAll(root->takeChildren());
    // The root stays selected when currentCustomer is not in the list. If the name occurs twice,
    // the later item wins.
    QTreeWidgetItem* current = root;
    for (const QString& c : env_.customers) {
        auto* item = new QTreeWidgetItem(root, {c});
        if (c == env_.currentCustomer)
            current = item;
    }
    TreeView1->expandAll();
    TreeView2->expandAll();
    TreeView2->setCurrentItem(current);
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    Timer1->start();
}

void TServerSmeta::Timer1Timer() {
    // The "Все файлы" button can arrive here while the timer is still pending; stopping it avoids
    // a second load right after this one.
    Timer1->stop();
    LabelZakaz->clear();
    LabelType->clear();
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    try {
        if (offline())
            return;
        // The table is prepared before the first listing. Connecting happens inside store(), so
        // its errors land in the same handlers.
        store().prepareTable();
    } catch (const mysql::MySqlError&) {
        // Handled ahead of AppError, because only a MySQL failure calls for dropping the
        // connection; other errors bring their own text and caption.
        connectionFailed();
        env_.msg->warning(QStringLiteral("Ошибка на сервере \"%1\"").arg(env_.serverSettings().host));
        return;
    } catch (const AppError& e) {
        env_.msg->warning(e.message(), e.caption());
        return;
    }
    ReadServerFiles();
}

// Reads the rows for the chosen type and the customer in LabelZakaz. When offline it returns early
// and the old rows stay on screen; when the read fails the list is emptied.
void TServerSmeta::ReadServerFiles() {
    if (currentNode() == FileNode::All)
        TreeView1->expandAll();
    if (offline())
        return;
    try {
        rows_ = store().list(currentNode(), LabelZakaz->text());
    } catch (const AppError& e) {
        if (dynamic_cast<const mysql::MySqlError*>(&e))
            connectionFailed();
        // The grid is redrawn from the emptied list, so no rows from the previous filter remain
        // under the new labels.
        rows_.clear();
        showRows();
        env_.msg->warning(QStringLiteral("Ошибка на сервере \"%1\"").arg(env_.serverSettings().host));
        return;
    }
    showRows();
}

// Redraws the whole grid from rows_ in the same order, which lets the other methods use a grid row
// number as an index into rows_.
void TServerSmeta::showRows() {
    AdvStringGrid1->clearContents();
    // With no files the grid still has max(1, 0) = 1 blank row; with three files it has 3, and the
    // selection below goes to row 2, the last.
    AdvStringGrid1->setRowCount(std::max<int>(1, int(rows_.size())));
    for (int i = 0; i < rows_.size(); ++i) {
        AdvStringGrid1->setItem(i, 0, new QTableWidgetItem(QString::number(iconOfType(rows_[i].type))));
        AdvStringGrid1->setItem(i, 1, new QTableWidgetItem(rows_[i].name));
        AdvStringGrid1->setItem(i, 2, new QTableWidgetItem(rows_[i].data));
    }
    AdvStringGrid1->selectRow(AdvStringGrid1->rowCount() - 1);
}

// The new row is last in rows_, so showRows leaves it selected.
void TServerSmeta::addRow(const ServerFileRow& r) {
    rows_.push_back(r);
    showRows();
}

// Gives -1 for no selection and for the blank row of an empty list: there the current row is 0 but
// rows_.size() is 0 too.
int TServerSmeta::selectedRow() const {
    const int row = AdvStringGrid1->currentRow();
    return row >= 0 && row < rows_.size() ? row : -1;
}

// The old preview is cleared first, so a row that is no picture, or one whose picture fails to
// load, shows an empty area and no message.
void TServerSmeta::AdvStringGrid1SelectCell(int row) {
    Picture->clear();
    if (row < 0 || row >= rows_.size() || !isPictureType(typeOfName(rows_[row].name)))
        return;
    // Asks env_.online directly instead of offline(), so moving through the rows without a network
    // raises no warnings.
    if (env_.online && !env_.online())
        return;
    // The bytes come to the window and are shown scaled; no page with the key is written anywhere.
    const ServerFileRow r = rows_[row];
    QByteArray bytes;
    WebOutcome o;
    const TWebApi api(env_.http());
    // The lambda writes to o and bytes by reference; this holds because wait returns only after
    // the work is done. The pixmap is then made back on the calling thread.
    env_.wait([&] { o = api.fetchPicture(picturePath(env_.accountKey, r.address, r.name), kMaxPreview, &bytes); });
    QPixmap pm;
    // The width becomes 250 and the height follows: 1000x800 turns into 250x200, and a small
    // 100x50 picture grows to 250x125.
    if (o.ok && pm.loadFromData(bytes))
        Picture->setPixmap(pm.scaledToWidth(250, Qt::SmoothTransformation));
}

// Posts the file into the folder formed from the account key and the customer label. Each false
// result has already been reported to the user, so the caller only has to stop.
bool TServerSmeta::PictureSaveServer(const QString& filePath) {
    if (offline())
        return false;
    WebOutcome o;
    const TWebApi api(env_.http());
    const QString folder = pictureFolder(env_.accountKey, LabelZakaz->text());
    env_.wait([&] { o = api.postFile(folder, filePath); });
    if (o.ok)
        return true;
    // Tells a server that replied but did not accept the picture from a transfer that got no
    // answer.
    if (o.answered)
        env_.msg->error(QStringLiteral("Проблема с сервером. Изображение не загружено"));
    else
        env_.msg->error(QStringLiteral("Ошибка отправки файла"));
    return false;
}

// Checks the choice, makes an open base fit to send, uploads, and only then adds the row to the
// grid. A failure at any step leaves the grid as it was.
void TServerSmeta::spdSaveFileServerClick() {
    if (offline())
        return;
    const QString chosen = env_.openFile(env_.documentFolder);
    if (chosen.isEmpty())
        return;
    const QString customer = LabelZakaz->text();
    try {
        TServerFileStore::checkUpload(chosen, customer);
    } catch (const AppError& e) {
        // The caption of the thrown error picks the kind of message: "Ошибка" is shown as an
        // error, other captions as a warning.
        e.caption() == kErr ? env_.msg->error(e.message()) : env_.msg->warning(e.message(), e.caption());
        return;
    }
    const QString name = QFileInfo(chosen).fileName();
    const QString type = typeOfName(name);
    QString source = chosen;
    // The folder and the snapshot in it vanish when this object goes out of scope, so it has to
    // outlive the insertFile call below.
    QTemporaryDir snaps;
    // An open base of the program goes as a consistent snapshot; it stays open. A sealed base
    // goes as its sealed file, brought up to date first: its working copy is plain.
    TModuleSQL& m = *env_.module;
    for (TSqlConnection* c : {&m.FDConnectionSmeta, &m.FDConnectionPrice, &m.FDConnectionPeople, &m.FDConnectionCash,
                              &m.FDConnectionCashMobail, &m.FDConnectionMail})
        if (c->connected() && sameFile(c->fileName(), chosen)) {
            try {
                if (c->sealedBase()) {
                    c->sealNow();
                } else {
                    // Only the path to read from changes. The snapshot keeps the chosen file's
                    // name, and the row below still takes its name and date from the chosen file.
                    source = snaps.filePath(name);
                    c->db().backupTo(source);
                }
            } catch (const AppError&) {
                env_.msg->error(QStringLiteral("Не могу сохранить, возможно файл повреждён"));
                return;
            }
        }
    // The upload time set here is, with the name, what find, saveTo and remove later receive. The
    // file's own date is what downloadLiveBase compares for the cash book.
    ServerFileRow row{dateTimeText(env_.now ? env_.now() : QDateTime::currentDateTime()), name, type, customer,
                      FileDateText(chosen)};
    try {
        if (isPictureType(type)) {
            // The picture goes to the web server before its row is inserted, so a failed upload
            // leaves no row pointing to a missing picture. The row itself is stored without file
            // contents.
            if (!PictureSaveServer(source))
                return;
            store().insertFile(row, {});
        } else {
            store().insertFile(row, source);
        }
    } catch (const AppError& e) {
        if (dynamic_cast<const mysql::MySqlError*>(&e))
            connectionFailed();
        env_.msg->error(QStringLiteral("Не могу сохранить, возможно файл повреждён"));
        return;
    }
    // The address is converted before addRow because selecting the new row may at once build a
    // picture path from it.
    row.address = vort::storedName(row.address);
    addRow(row);
}

// Fetches the people or cash base into a temporary file, then either saves it as an ordinary copy
// or swaps it in for the open base, depending on the path the user picks.
void TServerSmeta::downloadLiveBase(const ServerFileRow& r, bool cash) {
    TModuleSQL& m = *env_.module;
    QString target;
    if (cash) {
        // An older copy than the local cash book replaces it only when the user says so.
        const auto server = parseDateTimeText(r.datefile);
        const QFileInfo local(env_.cashBasePath);
        // The question comes up only if the server's date can be read and is strictly earlier:
        // server 10 May against local 12 May asks, equal dates do not. Anything but Yes ends the
        // download, though the cash comparison still runs.
        if (server && local.exists() && *server < local.lastModified() &&
            env_.msg->ask(QStringLiteral("Замена кассовой книги"),
                          QStringLiteral("Файл %1 имеет более позднюю версию. Заменить его на старый файл?")
                              .arg(QDir::toNativeSeparators(env_.cashBasePath))) != Answer::Yes) {
            if (env_.compareCashToPeople)
                env_.compareCashToPeople();
            return;
        }
        target = env_.saveFile(QFileInfo(env_.cashBasePath).absolutePath(), QFileInfo(env_.cashBasePath).fileName(),
                               QStringLiteral("|*") + r.type);
    } else {
        // The live people base under its own name ("PeopleBase.db", as the server copies name it, is
        // the same file only on a case-blind file system).
        const QFileInfo live(m.FDConnectionPeople.fileName());
        target = env_.saveFile(live.absolutePath(), live.fileName(), QStringLiteral("|*") + r.type);
    }
    if (target.isEmpty()) {
        if (cash && env_.compareCashToPeople)
            env_.compareCashToPeople();
        return;
    }
    // Downloads a killed run left beside the target go first.
    fileutil::removeStaleTemps(target);
    // The temporary file is made for this target because replaceLiveBase expects the download in
    // the target's folder, where it can be renamed into place.
    const QString temp = fileutil::tempPathFor(target);
    try {
        store().saveTo(r.name, r.data, temp);
        // The chosen path decides, not the server's file name: any other path gets a plain copy,
        // without table checks and without closing a connection.
        const bool live = cash ? sameFile(target, m.FDConnectionCash.fileName())
                               : sameFile(target, m.FDConnectionPeople.fileName());
        if (!live) {
            fileutil::commitAtomic(temp, target);
        } else if (cash) {
            // Both connections are closed for the cash base and reopened with people first. If
            // cash then fails to open, replaceLiveBase closes both again before restoring the old
            // file.
            replaceLiveBase(temp, target, {QStringLiteral("cash"), QStringLiteral("customer")}, true,
                            env_.accountKey, [&] {
                                m.FDConnectionPeople.close();
                                m.FDConnectionCash.close();
                            },
                            [&] {
                                m.FDConnectionPeople.open();
                                m.FDConnectionCash.open();
                            });
        } else {
            replaceLiveBase(temp, target, {QStringLiteral("customer"), QStringLiteral("Object")}, false, {},
                            [&] { m.FDConnectionPeople.close(); }, [&] { m.FDConnectionPeople.open(); });
            SqlDb& people = m.FDConnectionPeople.db();
            // Pairs each column name with the type TEXT: {"fax", "okpo"} becomes {("fax", "TEXT"),
            // ("okpo", "TEXT")}.
            auto text = [](const QStringList& names) {
                QList<QPair<QString, QString>> out;
                for (const QString& n : names)
                    out.append({n, QStringLiteral("TEXT")});
                return out;
            };
            // Runs on the base just reopened and before the callbacks below, so they meet it with
            // its columns already dealt with.
            columnUpgrade(people, QStringLiteral("customer"),
                          text({QStringLiteral("address"), QStringLiteral("fax"), QStringLiteral("okpo"),
                                QStringLiteral("function"), QStringLiteral("numroom")}));
            columnUpgrade(people, QStringLiteral("Object"),
                          text({QStringLiteral("namebuild"), QStringLiteral("addressbuild")}));
            if (env_.comparePeopleToCash)
                env_.comparePeopleToCash();
            if (env_.readCustomerAndObject)
                env_.readCustomerAndObject();
        }
    } catch (const std::exception& e) {
        // Does nothing if the file has already been renamed into place. An error raised after
        // replaceLiveBase returned, such as one from columnUpgrade, leaves the new base in use.
        QFile::remove(temp);
        if (dynamic_cast<const mysql::MySqlError*>(&e))
            connectionFailed();
        const auto* app = dynamic_cast<const AppError*>(&e);
        env_.msg->error(kWrong + (app ? QStringLiteral("\n") + app->message() : QString()));
    }
    // Reached after a failed download as well as a good one. It has its own handler because the
    // one above no longer covers it.
    if (cash && env_.compareCashToPeople) {
        try {
            env_.compareCashToPeople();
        } catch (const AppError& e) {
            env_.msg->error(e.message(), e.caption());
        }
    }
}

void TServerSmeta::spdLoadServerClick() {
    if (offline())
        return;
    const int i = selectedRow();
    if (i < 0)
        return;
    std::optional<ServerFileRow> r;
    try {
        // The row is looked up again on the server by name and upload time, since the grid may be
        // out of date. If it is gone, the method ends without a message.
        r = store().find(rows_[i].name, rows_[i].data);
    } catch (const AppError& e) {
        if (dynamic_cast<const mysql::MySqlError*>(&e))
            connectionFailed();
        env_.msg->error(kWrong);
        return;
    }
    if (!r)
        return;
    // The two base names are recognised in any letter case, before the general path, because they
    // may have to replace a base that is open.
    if (r->name.compare(QStringLiteral("peoplebase.db"), Qt::CaseInsensitive) == 0)
        return downloadLiveBase(*r, false);
    if (r->name.compare(QStringLiteral("cashbase.db"), Qt::CaseInsensitive) == 0)
        return downloadLiveBase(*r, true);
    // The server's name only proposes a plain file name inside the documents folder.
    const QString plain = fileutil::plainFileName(r->name);
    if (plain.isEmpty()) {
        QString shown = r->name;
        // Control characters are masked for display only: a name made of a line feed alone is
        // shown as "?", so it cannot break up the message.
        for (QChar& c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char('?');
        env_.msg->error(QStringLiteral("Имя файла на сервере \"%1\" не годится для файла на компьютере: "
                                       "в нём нет имени файла")
                            .arg(shown));
        return;
    }
    QDir().mkpath(env_.documentFolder);
    const QString target = env_.saveFile(env_.documentFolder, plain, QStringLiteral("|*") + typeOfName(plain));
    if (target.isEmpty())
        return;
    if (isPictureType(r->type)) {
        // The picture is written to a temporary file and moved over the target only when complete,
        // so a broken transfer does not spoil an existing file.
        const QString temp = fileutil::tempPathFor(target);
        WebOutcome o;
        const TWebApi api(env_.http());
        env_.wait([&] { o = api.downloadPicture(picturePath(env_.accountKey, r->address, r->name), temp); });
        try {
            // Thrown only to share the cleanup below; the user sees the general message, not this
            // text.
            if (!o.ok)
                throw AppError(o.error);
            fileutil::commitAtomic(temp, target);
        } catch (const AppError&) {
            QFile::remove(temp);
            env_.msg->error(kWrong);
            return;
        }
        env_.msg->info(QStringLiteral("Сделано"), QStringLiteral("Сообщаю:"));
        return;
    }
    try {
        store().saveTo(r->name, r->data, target);
    } catch (const AppError& e) {
        if (dynamic_cast<const mysql::MySqlError*>(&e))
            connectionFailed();
        env_.msg->error(kWrong);
    }
}

// For a picture the web copy is deleted first, then the table row. A failed picture delete is
// reported but does not stop the removal of the row.
void TServerSmeta::spdDeleteFileClick() {
    const int i = selectedRow();
    if (i < 0)
        return;
    if (offline())
        return;
    // Copied because the values are needed after the question and the network call, apart from
    // rows_.
    const ServerFileRow r = rows_[i];
    if (env_.msg->ask(QStringLiteral("Удаление"), QStringLiteral("Удалить файл ") + r.name + QLatin1Char('?')) !=
        Answer::Yes)
        return;
    if (isPictureType(r.type)) {
        WebOutcome o;
        const TWebApi api(env_.http());
        env_.wait([&] { o = api.deletePicture(picturePath(env_.accountKey, r.address, r.name)); });
        if (o.ok)
            env_.msg->info(QStringLiteral("Сделано"), QStringLiteral("Сообщаю:"));
        else
            env_.msg->error(kWrong);
    }
    try {
        store().remove(r.name, r.data);
    } catch (const AppError& e) {
        if (dynamic_cast<const mysql::MySqlError*>(&e))
            connectionFailed();
        env_.msg->error(kWrong);
        return;
    }
    // Reached only after the server removed the row, so the grid does not lose a file that is
    // still stored there.
    rows_.remove(i);
    showRows();
}

void TServerSmeta::spdDropTableClick() {
    if (offline())
        return;
    if (env_.msg->ask(QStringLiteral("Удаление"), QStringLiteral("Удалить все файлы на сервере?")) != Answer::Yes)
        return;
    try {
        store().removeAll();
    } catch (const AppError& e) {
        // The grid keeps what is still on the server.
        if (dynamic_cast<const mysql::MySqlError*>(&e))
            connectionFailed();
        env_.msg->error(kWrong);
        return;
    }
    // The list is emptied only after removeAll has returned without an error; showRows then leaves
    // the single blank row.
    rows_.clear();
    showRows();
}

} // namespace vort::online
