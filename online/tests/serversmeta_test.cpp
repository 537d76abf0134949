/*
 * Drives the server files window and the services behind it with a real MariaDB server, an HTTPS
 * stub for pictures and scripted dialogs. Window tests call the click handlers directly, then
 * check the grid, the files on disk, the messages and the rows on the server. ServicesTest goes on
 * to the archive made at exit and the automatic document copies. The last group tests
 * replaceLiveBase, partly by running a child process and killing it at random moments, to show
 * that the live base is the old one or the new one and is not missing in between.
 */
#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "platform/tests/HttpsStub.h"
#include "platform/tests/KillRun.h"
#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "dbstore/SettingKeys.h"
#include "online/InternetState.h"
#include "platform/tests/MariaDbServer.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "online/ui/OnlineServices.h"
#include "online/ServerFiles.h"
#include "online/ui/ServerSmeta_frame.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "online/WebApi.h"
#include "online/tests/PySqlite.h"

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace vort;
using namespace vort::online;

namespace {

QByteArray bytesOf(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so tests can name paths in folders that do not exist yet.
void writeFile(const QString& p, const QByteArray& b) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// A real encoded image, because the window has to decode it to show a preview.
QByteArray png() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

// The MariaDB server of the suite and an HTTPS stub for the picture endpoints.
class ServerWindow : public test::MariaDbSuite {
protected:
    // These hooks hide the ones of the base class, so its server has to be started and stopped by
    // explicit calls. The stub goes first at the end, in reverse order of starting.
    static void SetUpTestSuite() {
        MariaDbSuite::SetUpTestSuite();
        QString why;
        // Ownership passes to the raw static pointer, which TearDownTestSuite deletes. It is null
        // when the stub could not start, and SetUp then skips.
        web_ = test::HttpsStub::start(&why).release();
    }
    static void TearDownTestSuite() {
        delete web_;
        web_ = nullptr;
        MariaDbSuite::TearDownTestSuite();
    }

    test::TempDir home;
    // Built over the home folder, so home has to be declared before it and outlive it.
    TModuleSQL m{home.path()};
    ScriptedMessages msg;
    QString opened;      // what the open dialog returns
    QStringList proposed;  // what the save dialog was offered
    int failures = 0;

    void SetUp() override {
        MariaDbSuite::SetUp();
        if (IsSkipped())
            return;
        if (!web_)
            GTEST_SKIP() << "HTTPS stub unavailable";
        web_->clearRoutes();
        // The stub's folder outlasts a single test, so pictures uploaded by an earlier one are
        // cleared away here.
        QDir(files()).removeRecursively();
        test::HttpsStub::Route up, get, del;
        // Upload, download and deletion work on one folder, so a picture the window posts can be
        // fetched and deleted again by the same path.
        up.uploadRoot = get.serveRoot = del.deleteRoot = files();
        web_->route(paths::postCashbase, up);
        web_->route(paths::baseRoot + "*", get);
        web_->route(paths::deleteFile, del);
        mysql::Connection c;
        c.open(settings());
        c.exec("DROP TABLE IF EXISTS `user_7`");
    }
    static QString files() { return web_->dir() + "/files"; }

    mysql::Settings settings() const {
        mysql::Settings s;
        s.host = server()->host();
        s.port = server()->port();
        s.user = server()->user();
        s.password = server()->password();
        s.database = server()->database();
        s.caFile = server()->caFile();
        return s;
    }

    // The window's surroundings with every dialog and wait replaced, so that a click handler has
    // done all its work when it returns. Tests change single members before passing it on.
    TServerSmetaEnv env() {
        TServerSmetaEnv e;
        e.module = &m;
        e.msg = &msg;
        e.homeDir = home.path();
        e.accountKey = "user_7";
        e.cashBasePath = m.FDConnectionCash.fileName();
        e.documentFolder = home.file("Sm");
        e.customers = {"Иванов", "А/Б:В"};
        // The name contains characters that cannot stand in a folder name; on the server they
        // appear as backticks, А`Б`В.
        e.currentCustomer = "А/Б:В";
        e.online = [] { return true; };
        e.serverSettings = [this] { return settings(); };
        e.http = [] {
            HttpSettings h;
            h.host = web_->host();
            h.caFile = web_->caFile();
            return h;
        };
        e.serverFailed = [this] { ++failures; };
        // Runs the work at once on the calling thread instead of waiting for a background one.
        e.wait = [](const std::function<void()>& f) { f(); };
        e.openFile = [this](const QString&) { return opened; };
        // The save dialog is confirmed with what it proposes.
        e.saveFile = [this](const QString& folder, const QString& name, const QString&) {
            proposed << QDir(folder).filePath(name);
            return QDir(folder).filePath(name);
        };
        int second = 0;
        // The counter is captured by value, so each env() starts at 12:00:00 again. Within one
        // window every call moves on by a second, which gives its uploads different times.
        e.now = [second]() mutable { return QDateTime(QDate(2024, 6, 1), QTime(12, 0, second++)); };
        e.comparePeopleToCash = e.compareCashToPeople = e.readCustomerAndObject = [] {};
        return e;
    }

    // Calls the timer handler by hand, so the server's list is already in the grid when a test
    // receives the window.
    std::unique_ptr<TServerSmeta> open() {
        auto f = std::make_unique<TServerSmeta>(env());
        f->FrameEnter();
        f->Timer1Timer();
        return f;
    }

    static QStringList gridNames(const TServerSmeta& f) {
        QStringList out;
        for (const auto& r : f.rows())
            out << r.name;
        return out;
    }

    static test::HttpsStub* stubOf() { return web_; }

private:
    static inline test::HttpsStub* web_ = nullptr;
};

} // namespace

TEST_F(ServerWindow, UploadListPreviewDownloadAndDeleteAPictureOfACustomer) {
    auto f = open();
    // The customer named as current in the environment is selected in the tree from the start.
    EXPECT_EQ(f->TreeView2->currentItem()->text(0), "А/Б:В");
    EXPECT_TRUE(f->rows().isEmpty());
    // The window filters by the customer chosen in the tree.
    f->LabelZakaz->setText("А/Б:В");
    opened = home.file("Sm/план.png");
    writeFile(opened, png());
    f->spdSaveFileServerClick();
    // Failures are reported by message and not by exception, so an empty list stands for success;
    // the text is printed if there is one.
    ASSERT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
    // A picture goes to the web folder under the account key and the customer's folder, while the
    // .sim file below is read back from the database. The grid lists both together.
    EXPECT_EQ(bytesOf(files() + "/user_7/Picture/А`Б`В/план.png"), png());
    opened = home.file("Sm/смета.sim");
    writeFile(opened, "sim bytes");
    f->spdSaveFileServerClick();
    EXPECT_EQ(gridNames(*f), (QStringList{"план.png", "смета.sim"}));

    // Listed again for every customer, the picture is previewed and downloaded by its own customer.
    f->LabelZakaz->clear();
    f->ReadServerFiles();
    ASSERT_EQ(gridNames(*f), (QStringList{"план.png", "смета.sim"}));
    // Choosing the cell is what loads the preview, and it also marks the row that the buttons act
    // on.
    f->AdvStringGrid1->setCurrentCell(0, 1);
    EXPECT_FALSE(f->Picture->pixmap().isNull());
    // With the local file gone, the bytes compared after the download can only have come from the
    // server.
    QFile::remove(home.file("Sm/план.png"));
    f->spdLoadServerClick();
    EXPECT_EQ(msg.lastText(), "Сделано");
    EXPECT_EQ(bytesOf(home.file("Sm/план.png")), png());

    f->AdvStringGrid1->setCurrentCell(1, 1);
    QFile::remove(home.file("Sm/смета.sim"));
    f->spdLoadServerClick();
    EXPECT_EQ(bytesOf(home.file("Sm/смета.sim")), "sim bytes");

    f->AdvStringGrid1->setCurrentCell(0, 1);
    // Answers the question about deleting; the answer must be set before the click.
    msg.answers = {Answer::Yes};
    f->spdDeleteFileClick();
    // The question is the last message but one, because another message follows the deletion.
    EXPECT_EQ(msg.shown[msg.shown.size() - 2].text, "Удалить файл план.png?");
    EXPECT_FALSE(QFileInfo::exists(files() + "/user_7/Picture/А`Б`В/план.png"));
    EXPECT_EQ(gridNames(*f), QStringList{"смета.sim"});
    // Reads the list from the server again, which shows that the row is gone there and not just
    // from the grid.
    f->Timer1Timer();
    EXPECT_EQ(gridNames(*f), QStringList{"смета.sim"});
}

TEST_F(ServerWindow, AnOpenBaseIsSentAsASnapshotAndLimitsAreShown) {
    auto f = open();
    // Uses the module's own connection, so the base exists and is open while it is being sent.
    m.FDConnectionPrice.db().exec("CREATE TABLE IF NOT EXISTS extra (a)");
    opened = m.FDConnectionPrice.fileName();
    f->spdSaveFileServerClick();
    EXPECT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
    // Sending must work on a snapshot and leave the user's connection open.
    EXPECT_TRUE(m.FDConnectionPrice.connected());
    EXPECT_EQ(gridNames(*f), QStringList{"price.db"});

    opened = home.file("empty.txt");
    writeFile(opened, "");
    f->spdSaveFileServerClick();
    EXPECT_EQ(msg.lastText(), "Не могу сохранить, файл повреждён");
    EXPECT_EQ(msg.shown.last().caption, "Ошибка");
    // The refused file adds no row, and the one stored before it stays.
    EXPECT_EQ(gridNames(*f), QStringList{"price.db"});
}

// With an account key the cash base is stored on the server sealed, open in the cash book or not:
// the bytes on the server decrypt with the key and are never a plain base.
TEST_F(ServerWindow, ASealedCashBaseIsStoredSealedOpenOrClosed) {
    m.setAccountKey("user_7");
    const QString cash = m.FDConnectionCash.fileName();
    for (bool openInBook : {true, false}) {
        SCOPED_TRACE(openInBook ? "open" : "closed");
        // Each round adds a row to the same base, and db() is used again after the close at the
        // end of a round.
        m.FDConnectionCash.db().exec("INSERT INTO cash (incoming, customer) VALUES ('777', 'Иванов')");
        if (!openInBook)
            m.FDConnectionCash.close();
        auto f = open();
        opened = cash;
        f->spdSaveFileServerClick();
        ASSERT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
        // The upload leaves the connection as it found it, open in the first round and closed in
        // the second.
        EXPECT_EQ(m.FDConnectionCash.connected(), openInBook);
        mysql::Connection c;
        c.open(settings());
        const auto rows = f->rows();
        ASSERT_FALSE(rows.isEmpty());
        const QString stored = home.file("stored.db");
        QFile::remove(stored);
        TServerFileStore store(c, "user_7");
        store.saveTo(rows.last().name, rows.last().data, stored);
        // Removed once it is saved, so the next round's list holds its own upload alone.
        store.remove(rows.last().name, rows.last().data);
        const QByteArray bytes = bytesOf(stored);
        // These 15 bytes begin an unencrypted SQLite file. Along with the search for the
        // customer's name, this shows that nothing readable was sent.
        EXPECT_FALSE(bytes.startsWith(QByteArray("SQLite format 3", 15)));
        EXPECT_FALSE(bytes.contains("Иванов"));
        ASSERT_TRUE(basecipher::isEncrypted(stored));
        basecipher::decryptFile(stored, "user_7");
        // The first round sees its own row; the second also sees the row the first one left in the
        // base, hence 2.
        const QString count = openInBook ? "1" : "2";
        // Read with Python's SQLite, so the result does not rest on the program's own database
        // code.
        EXPECT_EQ(test::pySqliteRows(stored, "SELECT count(*), max(customer) FROM cash WHERE incoming = '777'"),
                  (QVector<QStringList>{{count, "Иванов"}}));
    }
}

// Names in the server's table are outside input: the save dialog proposes the plain file name in
// the documents folder, and a name with nothing left of it is refused with a message.
TEST_F(ServerWindow, ServerFileNamesBecomePlainNamesInTheDocumentsFolder) {
    test::TempDir outside;
    const QString docs = home.file("Sm");
    // name is what the server's row holds, and plain is the file name the dialog should propose.
    // Folders are cut off with either kind of slash, and control characters are dropped.
    struct Case {
        QString name;
        QString plain;  // empty: refused
    } cases[] = {
        {"../../escape-dotdot.txt", "escape-dotdot.txt"},
        {outside.file("escape-abs.txt"), "escape-abs.txt"},
        {"sub/../../escape-sub.txt", "escape-sub.txt"},
        {"..\\..\\escape-win.txt", "escape-win.txt"},
        {"new\nline.txt", "newline.txt"},
        {QString("nul") + QChar(0) + "x.txt", "nulx.txt"},
        {"..", ""},
        {"sub/..", ""},
        {"dir/", ""},
        {"\n\t", ""},
    };
    const QString source = home.file("source.txt");
    writeFile(source, "server bytes");
    {
        mysql::Connection c;
        c.open(settings());
        TServerFileStore store(c, "user_7");
        store.prepareTable();
        // The rows are a second apart and the list is ordered by time, so grid row i belongs to
        // cases[i].
        int second = 0;
        for (const Case& k : cases)
            store.insertFile({dateTimeText(QDateTime(QDate(2024, 5, 1), QTime(9, 0, second++))), k.name, ".txt", "", ""},
                             source);
    }
    auto f = open();
    ASSERT_EQ(f->rows().size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name.toStdString());
        proposed.clear();
        msg.shown.clear();
        f->AdvStringGrid1->setCurrentCell(i, 1);
        f->spdLoadServerClick();
        // For a refused name the dialog must not even open, and exactly one message explains why.
        if (k.plain.isEmpty()) {
            EXPECT_TRUE(proposed.isEmpty());
            ASSERT_EQ(msg.shown.size(), 1);
            EXPECT_TRUE(msg.lastText().contains("не годится для файла на компьютере")) << msg.lastText().toStdString();
            continue;
        }
        EXPECT_EQ(proposed, QStringList{QDir(docs).filePath(k.plain)});
        EXPECT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
        EXPECT_EQ(bytesOf(QDir(docs).filePath(k.plain)), "server bytes");
    }
    // Nothing was written above the documents folder or at the absolute name.
    for (const QString& p : {QDir(docs).filePath("../../escape-dotdot.txt"), outside.file("escape-abs.txt"),
                             QDir(docs).filePath("../escape-sub.txt"), QDir(docs).filePath("../../escape-sub.txt")})
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    // The complete list of files written: one for each usable name and nothing for the four
    // refused ones.
    QStringList written = QDir(docs).entryList(QDir::Files);
    written.sort();
    EXPECT_EQ(written, (QStringList{"escape-abs.txt", "escape-dotdot.txt", "escape-sub.txt", "escape-win.txt",
                                    "newline.txt", "nulx.txt"}));
    const QStringList homeFiles = QDir(home.path()).entryList(QDir::Files);
    EXPECT_TRUE(homeFiles.filter("escape").isEmpty());
}

TEST_F(ServerWindow, AnOlderServerCashBaseAsksBeforeReplacing) {
    m.FDConnectionCash.db().exec("INSERT INTO cash (incoming) VALUES ('500')");
    // Closed so that the file on disk is complete before it is copied.
    m.FDConnectionCash.close();
    const QString cash = m.FDConnectionCash.fileName();
    // The server copy: an older base of the same kind.
    const QString older = home.file("old/cashbase.db");
    QDir().mkpath(home.file("old"));
    QFile::copy(cash, older);
    {
        SqlDb db;
        db.open(older);
        // The copy now has no rows while the live base has one, so the row count tells later which
        // of the two is in place.
        db.exec("DELETE FROM cash");
    }
    // 1,000,000,000 seconds after 1970 is a moment in September 2001, well before the live base
    // was written. It has to be set after the last write to the copy, which would renew the time.
    struct utimbuf t{1000000000, 1000000000};
    ::utime(QFile::encodeName(older).constData(), &t);
    {
        auto f = open();
        opened = older;
        f->spdSaveFileServerClick();
        ASSERT_EQ(gridNames(*f), QStringList{"cashbase.db"});
    }
    const QByteArray live = bytesOf(cash);
    auto f = open();
    f->AdvStringGrid1->setCurrentCell(0, 1);
    msg.answers = {Answer::No};
    f->spdLoadServerClick();
    ASSERT_FALSE(msg.shown.isEmpty());
    EXPECT_EQ(msg.shown.last().caption, "Замена кассовой книги");
    EXPECT_TRUE(msg.shown.last().text.endsWith("имеет более позднюю версию. Заменить его на старый файл?"));
    EXPECT_EQ(bytesOf(cash), live);
    // After the answer No the window goes no further: no target is proposed and the live file
    // keeps its bytes.
    EXPECT_TRUE(proposed.isEmpty());

    msg.answers = {Answer::Yes};
    f->spdLoadServerClick();
    // A cash base is proposed at the path of the live one and not in the documents folder.
    EXPECT_EQ(proposed, QStringList{cash});
    SqlDb db;
    db.open(cash, true);
    // No rows means that the server's copy is now the live base.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM cash").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(cash + ".old"));
}

TEST_F(ServerWindow, ANonBasePeopleFileIsRefusedAndTheLiveBaseKept) {
    m.FDConnectionPeople.db().exec("INSERT INTO customer (fio) VALUES ('Иванов')");
    const QString people = m.FDConnectionPeople.fileName();
    {
        // The upload takes the file as it is; that it is no base is found when it is about to
        // replace the live one. The block ends this window before the second one opens.
        auto f = open();
        opened = home.file("up/peoplebase.db");
        writeFile(opened, "<html>not a base</html>");
        f->spdSaveFileServerClick();
    }
    // Closed before its bytes are taken, so that nothing still pending changes the file under the
    // comparison.
    m.FDConnectionPeople.close();
    const QByteArray live = bytesOf(people);
    auto f = open();
    f->AdvStringGrid1->setCurrentCell(0, 1);
    f->spdLoadServerClick();
    EXPECT_EQ(proposed, QStringList{people});
    EXPECT_TRUE(msg.lastText().startsWith("Что-то пошло не так")) << msg.lastText().toStdString();
    EXPECT_EQ(bytesOf(people), live);
    // Opening the base again and reading the customer proves that it still works, beyond having
    // the same bytes.
    EXPECT_EQ(m.FDConnectionPeople.db().scalar("SELECT fio FROM customer").toString(), "Иванов");
}

TEST_F(ServerWindow, DeleteAllEmptiesTheGridOnlyWhenTheServerDidIt) {
    auto f = open();
    opened = home.file("a.txt");
    writeFile(opened, "a");
    f->spdSaveFileServerClick();
    mysql::Connection c;
    c.open(settings());
    // Makes the server itself refuse each deletion, so the handler meets a real SQL error on a
    // working connection.
    c.exec("CREATE TRIGGER keep_rows BEFORE DELETE ON `user_7` FOR EACH ROW "
           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    msg.answers = {Answer::Yes};
    f->spdDropTableClick();
    EXPECT_EQ(gridNames(*f), QStringList{"a.txt"});
    c.exec("DROP TRIGGER keep_rows");
    msg.answers = {Answer::Yes};
    f->spdDropTableClick();
    EXPECT_TRUE(gridNames(*f).isEmpty());
    // The second reading comes from the server, so the rows have really gone.
    f->Timer1Timer();
    EXPECT_TRUE(gridNames(*f).isEmpty());
}

TEST_F(ServerWindow, AnUnreachableServerShowsThePanelAndItsHost) {
    TServerSmetaEnv e = env();
    e.serverSettings = [this] {
        mysql::Settings s = settings();
        s.port = 1;  // nobody listens there
        return s;
    };
    TServerSmeta f(e);
    f.FrameEnter();
    f.Timer1Timer();
    // The failure callback, which the main window uses for its panel, is called once for the
    // failed connection.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(msg.lastText(), "Ошибка на сервере \"127.0.0.1\"");
    EXPECT_EQ(msg.shown.last().caption, "Предупреждение");
}

namespace {

// The main window's side: settings in the home folder, the password outside it.
class ServicesTest : public ServerWindow {
protected:
    test::TempDir config;
    TMainState state;
    QAction autosaveServer;
    TFixedInternetState internet{true};
    std::unique_ptr<TOnlineServices> services;

    void SetUp() override {
        ServerWindow::SetUp();
        if (IsSkipped())
            return;
        // Set before the password is written below, so that it goes to the temporary folder and
        // not to the configuration of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        state.setHome(home.path());
        state.CashBasePath = m.FDConnectionCash.fileName();
        state.AccountKey = "user_7";
        {
            TSQLiteIniFile ini(home.file("IniFile.db"));
            const auto e = env();
            ini.WriteString("Param", "WebServer", e.http().host);
            ini.WriteString("Param", "WebServerCA", e.http().caFile);
            mysql::writeSettings(*TAppSettings::ofFile(home.file("IniFile.db")), setting::filesServer, settings());
        }
        mysql::writePassword("ServerFiles", settings().password);
        autosaveServer.setCheckable(true);
        TOnlineServicesContext c;
        c.state = &state;
        c.module = &m;
        c.messages = &msg;
        c.MAutosaveServer = &autosaveServer;
        c.internet = &internet;
        services = std::make_unique<TOnlineServices>(c);
        // As in the window's environment, the work runs directly, so calls that wait have finished
        // when they return.
        services->wait = [](const std::function<void()>& f) { f(); };
        web_()->route(paths::testInternet, 200, "1");
        // Bases of the archive.
        m.FDConnectionPeople.db();
        m.FDConnectionPrice.db();
        // The calls above bring the bases into being; closing them leaves complete files on disk
        // for the archive.
        m.closeAll();
    }
    void TearDown() override {
        // Destroyed while the state, the module and the messages it points to still exist. After a
        // skipped SetUp the pointer is null and this does nothing.
        services.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }
    QStringList serverNames() {
        mysql::Connection c;
        c.open(settings());
        TServerFileStore store(c, "user_7");
        // A test may ask before anything was stored, when the table does not exist yet; this
        // creates it.
        store.prepareTable();
        QStringList out;
        for (const auto& r : store.list(FileNode::All, {}))
            out << r.name + "|" + r.address;
        return out;
    }
    static test::HttpsStub* web_() { return stubOf(); }
};

} // namespace

TEST_F(ServicesTest, TheExitArchiveIsMadeOnlyWhenABaseChangedAndStoredOnce) {
    const QString zip = home.file("Sp/mybase.zip");
    // No base is marked as changed, so nothing is made even though the last argument is true.
    services->ThreadServerZipSave(home.file("Sh/ДОГОВОР НА РЕМОНТ.docx"), home.file("Sp"), true);
    EXPECT_FALSE(QFileInfo::exists(zip));
    state.document().markBasesChanged();
    // Now a base has changed, but the last argument is false, and that alone also prevents the
    // archive.
    services->ThreadServerZipSave(home.file("Sh/ДОГОВОР НА РЕМОНТ.docx"), home.file("Sp"), false);
    EXPECT_FALSE(QFileInfo::exists(zip));
    services->ThreadServerZipSave(home.file("Sh/ДОГОВОР НА РЕМОНТ.docx"), home.file("Sp"), true);
    EXPECT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
    ASSERT_TRUE(QFileInfo::exists(zip));
    // The settings base was written to the home folder itself, and the call leaves one in Sp as
    // well, beside the other bases.
    EXPECT_TRUE(QFileInfo::exists(home.file("Sp/IniFile.db")));
    services->ThreadServerZipSave(home.file("Sh/ДОГОВОР НА РЕМОНТ.docx"), home.file("Sp"), true);
    EXPECT_EQ(serverNames(), QStringList{"mybase.zip|"});
}

TEST_F(ServicesTest, AnUnreachableServerAtExitSaysSoAndLeavesTheArchive) {
    const QString zip = home.file("Sp/mybase.zip");
    writeFile(zip, "earlier archive");
    state.document().markBasesChanged();
    test::HttpsStub::Route drop;
    // The stub breaks the connection without an answer, which makes the reachability check fail.
    drop.drop = true;
    web_()->route(paths::testInternet, drop);
    services->ThreadServerZipSave({}, home.file("Sp"), true);
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.lastText(), "Сервер недоступен");
    EXPECT_EQ(msg.shown.last().caption, "Ошибка");
    // An earlier archive must survive a failed attempt unchanged.
    EXPECT_EQ(bytesOf(zip), "earlier archive");
}

TEST_F(ServicesTest, ADocumentCopyFollowsTheOptionAndTheKey) {
    const QString doc = home.file("Sm/Смета.sim");
    writeFile(doc, "doc");
    // The copy is made in the background. This waits up to 200 * 20 ms = 4 seconds, then handles
    // the events the finished work has queued.
    auto settle = [&] {
        for (int i = 0; i < 200 && services->busy(); ++i)
            QThread::msleep(20);
        QCoreApplication::processEvents();
    };
    services->ThreadServerSave(doc, "Иванов");
    settle();
    // The autosave option is still off, so the first call stores nothing.
    EXPECT_TRUE(serverNames().isEmpty());
    autosaveServer.setChecked(true);
    services->ThreadServerSave(doc, "Иванов");
    settle();
    services->ThreadServerSave(doc, "Иванов");
    settle();
    services->ThreadServerSave(doc, "");
    settle();
    // Three saves give two rows: the second one for "Иванов" replaces the first, and the save
    // without a customer has a row of its own.
    EXPECT_EQ(serverNames().size(), 2);
    // The value "no" stands for having no account key, so this save is passed over silently, and
    // the rows counted are still the two under "user_7".
    state.AccountKey = "no";
    services->ThreadServerSave(doc, "Петров");
    settle();
    EXPECT_EQ(serverNames().size(), 2);
    EXPECT_TRUE(msg.shown.isEmpty());
}

namespace {

// A people base of the given generation, about 8 MB, so that a kill lands inside its replacement.
void makePeople(const QString& path, const QString& gen) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Built under another name and renamed at the end, so the path itself never holds a half-made
    // base. The inner block closes the database before the rename.
    const QString tmp = path + ".making";
    QFile::remove(tmp);
    {
        SqlDb db;
        db.open(tmp);
        db.exec("CREATE TABLE customer (fio TEXT); CREATE TABLE Object (object TEXT); CREATE TABLE filler (t TEXT);");
        db.exec("INSERT INTO customer (fio) VALUES (?)", {gen});
        // One transaction for all the rows; committing 30000 inserts singly would be very slow.
        SqlTransaction tr(db);
        SqlStmt ins = db.prepare("INSERT INTO filler VALUES (?)");
        // With the number added, a row holds 251 to 255 characters, and 30000 of them come to
        // about 7.6 million bytes.
        const QString pad(250, QLatin1Char('x'));
        for (int i = 0; i < 30000; ++i) {
            ins.bind(1, pad + QString::number(i));
            ins.exec();
            ins.reset();
        }
        tr.commit();
    }
    ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()), 0);
}

// Puts the state of the base in one word: the name stored by makePeople, "missing" without a file,
// or "broken" when it cannot be opened or read.
QString generationOf(const QString& path) {
    if (!QFileInfo::exists(path))
        return "missing";
    try {
        // Read-write, as the next start opens it: a reopen that was killed rolls back.
        SqlDb db;
        db.open(path);
        return db.scalar("SELECT fio FROM customer").toString();
    } catch (const std::exception&) {
        return "broken";
    }
}

} // namespace

// Run in a child by the test below: "Загрузить" of the people base over the live one, from the
// download the parent left in the home folder.
TEST(ServerDownload, ChildReplacesThePeopleBase) {
    // The parent sets this variable for its children. In an ordinary run of all the tests it is
    // absent, and the test skips itself.
    const QString home = qEnvironmentVariable("VORT_SWAP_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by AKilledReplacementLeavesTheOldBaseOrTheNew";
    TModuleSQL m(home);
    const QString target = m.FDConnectionPeople.fileName();
    // Held open on purpose, as in the running program, so the replacement has to close it first
    // and open it again afterwards.
    m.FDConnectionPeople.open();
    const QString temp = fileutil::tempPathFor(target);
    // Works on a copy, so download.db remains for the many later runs.
    ASSERT_TRUE(QFile::copy(home + "/download.db", temp));
    // The parent reads these steps: a killed child whose last step is "replace" was stopped inside
    // the replacement.
    test::announceStep("replace");
    replaceLiveBase(temp, target, {"customer", "Object"}, false, {}, [&] { m.FDConnectionPeople.close(); },
                    [&] { m.FDConnectionPeople.open(); });
    test::announceStep("done");
}

TEST(ServerDownload, AKilledReplacementLeavesTheOldBaseOrTheNew) {
    test::TempDir home;
    const QString people = home.file("Sp/peoplebase.db");
    makePeople(home.file("download.db"), "new");
    QProcessEnvironment env;
    env.insert("VORT_SWAP_CHILD_HOME", home.path());
    const QString child = "ServerDownload.ChildReplacesThePeopleBase";
    // Three undisturbed runs measure how long a child takes and prove that the replacement
    // succeeds at all before any kill is tried.
    QList<int> times;
    for (int i = 0; i < 3; ++i) {
        makePeople(people, "old");
        const test::ChildRun whole = test::runChildTest(child, env);
        ASSERT_TRUE(whole.finished);
        ASSERT_EQ(generationOf(people), "new");
        times << whole.msOf("done");
    }
    // Puts the shortest time first. Nine tenths of it bound the kills: with 200 ms, bounded(180)
    // picks moments from 0 to 179, before the child is likely to be done.
    std::sort(times.begin(), times.end());
    // The quickest whole run: a loaded machine only makes the later ones slower.
    const int replaceMs = qMax(1, times[0] * 9 / 10);
    int inside = 0;
    // Besides the kills, the file is watched while the children run: it never goes missing.
    long long missed = 0, looks = 0;
    QStringList seen;
    for (int i = 0; i < 40; ++i) {
        // Puts the old generation back, so each kill starts from the same state and "new" can only
        // come from this run.
        makePeople(people, "old");
        const int at = int(QRandomGenerator::global()->bounded(replaceMs));
        test::ChildRun run;
        {
            const test::ExistenceWatch watch(people);
            run = test::runChildTest(child, env, at);
            missed += watch.missed();
            looks += watch.looks();
        }
        // Kills before the replacement began prove nothing about it, so they are counted apart.
        if (!run.finished && run.lastStep() == "replace")
            ++inside;
        const QString gen = generationOf(people);
        seen << gen;
        EXPECT_TRUE(gen == "old" || gen == "new") << "kill at " << at << " ms: the base is " << gen.toStdString();
    }
    EXPECT_EQ(missed, 0) << "missing in " << missed << " of " << looks << " looks";
    // 24 of the 40 kills are required; with fewer, the test would pass without having tried the
    // critical moments often enough.
    EXPECT_GE(inside, 24) << "most kills must land inside the replacement";
    // The next replacement drops the backup a killed one left; the downloads left are temporaries
    // of the base that the next download removes.
    ASSERT_TRUE(test::runChildTest(child, env).finished);
    // An undisturbed run after all the kills must still succeed, whatever they left behind.
    EXPECT_EQ(generationOf(people), "new");
    EXPECT_FALSE(QFileInfo::exists(fileutil::FileSwap::backupPathFor(people)));
    EXPECT_FALSE(QFileInfo::exists(people + ".old"));
    // Recorded in the test report, to show how the kills were spread between the old and the new
    // base.
    RecordProperty("replace_ms", replaceMs);
    RecordProperty("kills_inside", inside);
    RecordProperty("kept_old", int(seen.count("old")));
}

TEST(ServerDownload, ASealedCashBaseGoesInOnlyWhenItOpensWithTheAccountKey) {
    test::TempDir home;
    const QString live = home.file("Sp/cashbase.db");
    {
        SqlDb db;
        QDir().mkpath(home.file("Sp"));
        db.open(live);
        db.exec("CREATE TABLE cash (note TEXT); CREATE TABLE customer (fio TEXT); INSERT INTO cash VALUES ('live');");
    }
    // Taken after the block has closed the base; these bytes are both the payload of the cases and
    // what must remain after a refusal.
    const QByteArray liveBytes = bytesOf(live);
    QByteArray noise(5000, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    // taken says whether the download should become the live base when opened with key.
    struct Case {
        const char* what;
        QByteArray download;
        const char* key;
        bool taken;
    };
    const QByteArray good = basecipher::encrypt(liveBytes, "k1");
    // The cases get further step by step: a right beginning with noise behind it, a good seal
    // under another key, a good seal without a key, a seal that opens on something that is no
    // base, and finally a proper base.
    const std::vector<Case> cases{
        {"magic and noise", QByteArray("VORTENC1") + noise, "k1", false},
        {"another key", basecipher::encrypt(liveBytes, "k2"), "k1", false},
        {"no key", good, "no", false},
        {"sealed noise", basecipher::encrypt(noise, "k1"), "k1", false},
        {"sealed base", good, "k1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString temp = fileutil::tempPathFor(live);
        writeFile(temp, c.download);
        int closed = 0, reopened = 0;
        auto replace = [&] {
            replaceLiveBase(temp, live, {"cash", "customer"}, true, c.key, [&] { ++closed; }, [&] { ++reopened; });
        };
        if (c.taken) {
            EXPECT_NO_THROW(replace());
            // The live file equals the download byte for byte, so the base goes in still sealed
            // and is not stored decrypted.
            EXPECT_EQ(bytesOf(live), c.download);
        } else {
            EXPECT_THROW(replace(), AppError);
            EXPECT_EQ(bytesOf(live), liveBytes);
            // The download is checked before the live base is closed, so a refusal does not
            // disturb the running program.
            EXPECT_EQ(closed, 0);
            // After a refusal the temporary file is still the caller's to remove.
            QFile::remove(temp);
        }
        // Hidden files are listed too, so a leftover temporary or backup beside the base would be
        // noticed.
        EXPECT_EQ(QDir(home.file("Sp")).entryList(QDir::Files | QDir::Hidden), QStringList{"cashbase.db"});
    }
}
