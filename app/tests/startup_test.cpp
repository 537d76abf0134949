// Start-up and shutdown of the main window, driven without a display.
#include "app/AccountKeyStore.h"
#include "platform/BaseCipher.h"
#include "dbstore/IniFile.h"
#include "estimate/KoefEditor.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/RuntimeDir.h"
#include "platform/Services.h"
#include "app/Startup.h"
#include "dbstore/tests/SchemaCases.h"
#include "platform/tests/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that compare
// contents with this therefore compare against bytes they know or have read before.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Maps each file's full path to its bytes, subfolders included. Comparing two such maps finds
// added, removed and changed files alike; empty folders and hidden files are not seen.
QMap<QString, QByteArray> snapshot(const QString& dir) {
    QMap<QString, QByteArray> m;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        m[p] = bytesOf(p);
    }
    return m;
}

// One run of the program: the objects main() makes, the window's calls in their order.
struct ProgramRun {
    // The home also serves as current folder, remembered home and default home, so
    // resolveStartArgs ends in it whichever rule applies. With no args, args.value(0) is a null
    // string, which means no document. FormCreate already runs here, after the hooks are set, so a
    // test must prepare its files before it constructs a ProgramRun.
    explicit ProgramRun(const QString& home, const QString& key = {}, const QStringList& args = {})
        : keys(key), module(home) {
        startup = std::make_unique<TStartup>(state, module, messages, keys);
        startup->hooks.newDocument = [this] { calls << "newDocument"; };
        // The hook marks the bases as changed, as opening a document may do. A test that finds
        // basesChanged() false afterwards thereby knows that the start-up cleared the mark after
        // the open.
        startup->hooks.openDocument = [this](const QString& f) {
            calls << "open:" + f;
            state.document().markBasesChanged();
        };
        startup->hooks.openListMat = [this] { calls << "openListMat"; };
        startup->hooks.restoreWindow = [this] { calls << "restore"; };
        startup->hooks.showContractors = [this](const QStringList& l) { contractors = l; };
        startup->hooks.showCustomersAndObjects = [this](const TCustomerAndObject& l) { parties = l; };
        startup->FormCreate(resolveStartArgs(args.value(0), home, QString(), home, home));
    }
    // The usual order: the show, then the timer, then the activation. Tests about another order
    // call the steps of startup themselves.
    void start() {
        startup->FormShow();
        startup->TimerPriceTimer();
        startup->FormActivate();
    }
    // Gives back the values the run started with, as a window the user did not touch would. Fields
    // not set here, such as Contractor, keep the defaults of TExitSettings; a test that needs them
    // fills them in on its copy.
    TExitSettings exitSettings() const {
        TExitSettings s;
        s.Smeta = state.DocumentsDir;
        s.LastDir = state.LastDir;
        s.PanelDocLeft = startup->settings().PanelDocLeft;
        s.PanelDocRight = startup->settings().PanelDocRight;
        s.PanelRasRight = startup->settings().PanelRasRight;
        s.ListMat = startup->settings().ListMat;
        return s;
    }
    // True means the window may close; false means the program stays open with its bases
    // connected.
    bool close() { return startup->FormCloseQuery(exitSettings()); }

    // The order of these members matters. startup is given keys, state, module and messages, so it
    // is declared after them and is destroyed before them.
    FixedAccountKey keys;
    TMainState state;
    TModuleSQL module;
    vort::ScriptedMessages messages;
    std::unique_ptr<TStartup> startup;
    QStringList calls;
    QStringList contractors;
    TCustomerAndObject parties;
};

} // namespace

TEST(Startup, FirstStartOnEmptyHomeCreatesFoldersBasesAndDefaults) {
    vort::test::TempDir home;
    ProgramRun r(home.path());
    r.start();
    EXPECT_TRUE(r.messages.shown.isEmpty()) << r.messages.lastText().toStdString();
    for (const char* d : {"Sh", "Sp", "Sm", "Sm/Autosave", "Temp", "Sm/Drafts"})
        EXPECT_TRUE(QFileInfo(home.path() + "/" + d).isDir()) << d;
    for (const char* b : {"price.db", "smeta.db", "peoplebase.db", "cashbase.db", "listmat.db", "mydoc.db"})
        EXPECT_TRUE(vort::isSqliteFile(home.path() + "/Sp/" + b)) << b;
    // Every table of the bases the start-up opens, column by column.
    int checked = 0;
    // Bases that the start did not create are skipped, so the loop could pass without comparing
    // anything. The lower bound on checked after the loop rules that out.
    for (const schemacases::TableCase& tc : schemacases::cases()) {
        const QString file = home.path() + "/Sp/" + tc.base;
        if (!QFile::exists(file))
            continue;
        SCOPED_TRACE(std::string(tc.base) + " " + tc.table);
        vort::SqlDb db;
        db.open(file, true);
        const auto info = schemacases::tableInfo(db, tc.table);
        // This has to stop the test and not merely fail: the loop below uses the index of info for
        // tc.cols too, and would run past its end if the base had more columns than the case
        // lists.
        ASSERT_EQ(info.size(), tc.cols.size());
        for (size_t i = 0; i < info.size(); ++i) {
            EXPECT_EQ(info[i].name.toStdString(), tc.cols[i].name);
            EXPECT_EQ(info[i].type.toStdString(), tc.cols[i].type);
            EXPECT_EQ(info[i].pk, tc.cols[i].pk);
        }
        ++checked;
    }
    EXPECT_GT(checked, 40);
    const TStartupSettings& s = r.startup->settings();
    EXPECT_EQ(r.state.DocumentsDir, home.path() + "/Sm");
    EXPECT_EQ(r.state.CashBasePath, home.path() + "/Sp/cashbase.db");
    EXPECT_EQ(r.state.viewOptions().tableFontSize(), 9);
    EXPECT_EQ(r.state.viewOptions().storeKind(), QStringLiteral("Склад"));
    EXPECT_EQ(s.SpinAutosave, 5);
    EXPECT_EQ(s.PanelRasLeft, 300);
    EXPECT_EQ(s.PanelDocRight, 170);
    EXPECT_EQ(s.templateItems, QStringList({"Ворт", "Коммерческое предложение", "Локальный ресурсный сметный расчет",
                                            "Zadavaridazeduv"}));
    EXPECT_TRUE(s.MUpdateCheck);
    // The fallback given here is false, so true can come only from a value the first start wrote
    // to the store.
    EXPECT_TRUE(TSQLiteIniFile(home.path() + "/IniFile.db").ReadBool("View", "MUpdateCheck", false));
    // The comparison covers the order as well as the set: the document exists before the window is
    // restored, and the materials list comes last.
    EXPECT_EQ(r.calls, QStringList({"newDocument", "restore", "openListMat"}));
    EXPECT_TRUE(r.startup->caption().startsWith(QStringLiteral("Ворт-Смета ")));
    // New documents start with the ready-made coefficients, none ticked.
    vort::SqlDb people;
    people.open(home.path() + "/Sp/peoplebase.db", true);
    QStringList titles;
    // Reading by rowid makes the order of the rows part of the check, since the titles are
    // compared with readyKoefTitles() as a list.
    for (const QStringList& row : people.rows(QStringLiteral("SELECT title, checked FROM Koef ORDER BY rowid"))) {
        titles << row.value(0);
        EXPECT_EQ(row.value(1), QStringLiteral("0")) << row.value(0).toStdString();
    }
    EXPECT_EQ(titles, vort::koef::readyKoefTitles());
}

TEST(Startup, ReadyCoefficientsAlsoWhenTheWindowOpenedThePeopleBaseFirst) {
    vort::test::TempDir home;
    ProgramRun r(home.path());
    // The window's parts read the people base while they are built, before the show.
    r.module.FDConnectionPeople.db();
    r.start();
    // Equality with the size of the ready set catches both failures: 0 rows if an already open
    // base were passed over, and double the number if the set were added twice.
    EXPECT_EQ(r.module.FDConnectionPeople.db().scalar(QStringLiteral("SELECT count(*) FROM Koef")).toInt(),
              vort::koef::readyKoefs().size());
    ASSERT_TRUE(r.close());
}

TEST(Startup, CoefficientsTheUserRemovedStayRemoved) {
    vort::test::TempDir home;
    {
        ProgramRun r(home.path());
        r.start();
        // Leaves the table in place but empty. The second start must not take an empty Koef table
        // for a new base and fill it again, so the expected count there is 0.
        r.module.FDConnectionPeople.db().exec(QStringLiteral("DELETE FROM Koef"));
        ASSERT_TRUE(r.close());
    }
    ProgramRun again(home.path());
    again.start();
    EXPECT_EQ(again.module.FDConnectionPeople.db().scalar(QStringLiteral("SELECT count(*) FROM Koef")).toInt(), 0);
    ASSERT_TRUE(again.close());
}

TEST(Startup, TimerWorkRunsOnceWhateverTheOrder) {
    vort::test::TempDir home;
    ProgramRun r(home.path());
    r.startup->FormShow();
    // Here the activation comes first, the reverse of ProgramRun::start(). It returns a value the
    // first time and none the second, and the two timer calls that follow must add nothing:
    // newDocument and restore each stay at one call.
    EXPECT_TRUE(r.startup->FormActivate().has_value());  // activated before the timer fired
    EXPECT_FALSE(r.startup->FormActivate().has_value());
    r.startup->TimerPriceTimer();
    r.startup->TimerPriceTimer();
    EXPECT_EQ(r.calls.count("newDocument"), 1);
    EXPECT_EQ(r.calls.count("restore"), 1);
}

TEST(Startup, SecondStartChangesNoBase) {
    vort::test::TempDir home;
    {
        ProgramRun r(home.path());
        r.start();
        ASSERT_TRUE(r.close());
    }
    // Taken after the first run has closed and gone, so the files are at rest. It covers Sp alone;
    // IniFile.db lies beside that folder and is not part of the comparison.
    const auto before = snapshot(home.path() + "/Sp");
    {
        ProgramRun r(home.path());
        r.start();
        EXPECT_TRUE(r.messages.shown.isEmpty());
        ASSERT_TRUE(r.close());
    }
    EXPECT_EQ(snapshot(home.path() + "/Sp"), before);
}

TEST(Startup, LoadLastDocumentAndCommandLineDocument) {
    vort::test::TempDir home;
    {
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        // The option is stored before the first run because the start-up reads it from the file.
        // It stays on for all three runs below, including the one with a document on the command
        // line.
        ini.WriteBool("Param", "CheckBoxLoadLastDoc", true);
    }
    {
        // The option on and no last document: neither a new document nor an open.
        ProgramRun r(home.path());
        r.start();
        EXPECT_EQ(r.calls, QStringList({"restore", "openListMat"}));
        // Two rows show which one counts: the next start opens /a/2.sim, the row added last. No
        // file is made at either path, since the hook only records the name it gets.
        r.module.FDConnectionPeople.db().exec("INSERT INTO LastDoc (value) VALUES ('/a/1.sim'), ('/a/2.sim')");
        ASSERT_TRUE(r.close());
    }
    {
        ProgramRun r(home.path());
        r.start();
        EXPECT_TRUE(r.calls.contains("open:/a/2.sim"));
        ASSERT_TRUE(r.close());
    }
    {
        // A document named on the command line is opened last and leaves the bases unchanged.
        const QString doc = home.file("Смета 1.sim");
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. The file has to exist, or resolveStartArgs would give a notice instead
        // of a document.
        QFile(doc).open(QIODevice::WriteOnly);
        ProgramRun r(home.path(), {}, {doc});
        r.start();
        EXPECT_EQ(r.calls.last(), "open:" + QFileInfo(doc).absoluteFilePath());
        // The openDocument hook has just set this mark, so false means that the start-up reset it
        // after the open.
        EXPECT_FALSE(r.state.document().basesChanged());
    }
}

TEST(Startup, HomeFolderChoice) {
    vort::test::TempDir tmp;
    const QString doc = tmp.file("d.sim");
    QFile(doc).open(QIODevice::WriteOnly);
    // The first three fields are what goes in, the last three what must come out. In the table an
    // empty pair of braces stands for an empty string or an empty list.
    struct Case {
        QString arg, env, stored, home, document;
        QStringList notices;
    };
    // A real subfolder, different from the remembered home, so the two can be told apart in the
    // results. It also gives "../d.sim" a base: from tmp/cwd that argument leads to tmp/d.sim, the
    // same path as doc.
    const QString cwd = tmp.path() + "/cwd";
    QDir().mkpath(cwd);
    const QString stored = tmp.path();
    // Neither this folder nor the default one is created. The test ends by checking that both are
    // still absent, so choosing a home must not make any folder.
    const QString gone = tmp.path() + "/gone";
    const QString def = tmp.path() + "/default";
    const QString goneNotice = QStringLiteral("Папка программы \"%1\" не найдена. Данные программы будут в папке \"%2\".")
                                   .arg(gone, def);
    const std::vector<Case> cases{
        // Without a document: the current folder.
        {{}, {}, stored, cwd, {}, {}},
        {{}, {}, gone, cwd, {}, {}},
        // A document: the remembered home, else the default one; a deleted home is not made again.
        {doc, {}, stored, stored, doc, {}},
        {doc, {}, {}, def, doc, {}},
        {doc, {}, gone, def, doc, {goneNotice}},
        {"../d.sim", {}, stored, stored, doc, {}},
        // An argument that is no file: never the current folder, and the user is told.
        {"nofile.sim", {}, stored, stored, {}, {"Файл \"nofile.sim\" не найден."}},
        {"nofile.sim", {}, {}, def, {}, {"Файл \"nofile.sim\" не найден."}},
        {"nofile.sim", {}, gone, def, {}, {"Файл \"nofile.sim\" не найден.", goneNotice}},
        {tmp.path(), {}, stored, stored, {}, {QStringLiteral("Файл \"%1\" не найден.").arg(tmp.path())}},
        // VORT_HOME wins.
        {{}, tmp.path() + "/env/", stored, tmp.path() + "/env", {}, {}},
        {doc, tmp.path() + "/env", gone, tmp.path() + "/env", doc, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.toStdString() + " env=" + c.env.toStdString() + " stored=" + c.stored.toStdString());
        const TStartArgs a = resolveStartArgs(c.arg, cwd, c.env, c.stored, def);
        EXPECT_EQ(a.homeDir, c.home);
        EXPECT_EQ(a.documentFile, c.document);
        // The order of the notices counts too: with a missing file and a deleted home, the message
        // about the file comes first and the one about the folder second.
        EXPECT_EQ(a.notices, c.notices);
        // Every start without a document argument (VORT_HOME included) records its home for the
        // starts with one, such as a file opened from a file manager.
        EXPECT_EQ(shouldRecordHome(a, c.stored), c.arg.isEmpty() && c.home != c.stored);
    }
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_FALSE(QFileInfo::exists(def));
}

TEST(Startup, CommandLine) {
    using A = TCommandLine::Action;
    // The pairs show where the borders lie. "--version" wins even after a document, but
    // "--version=2" is refused. "-platform" alone is refused for want of its value; with
    // "offscreen" after it both words belong to Qt and "a.sim" is still the one document. Two
    // documents are refused.
    const struct {
        QStringList args;
        A action;
        QString document;
    } cases[] = {
        {{}, A::Start, {}},
        {{"Смета.sim"}, A::Start, "Смета.sim"},
        {{"--version"}, A::Version, {}},
        {{"a.sim", "--version"}, A::Version, {}},
        {{"--help"}, A::Help, {}},
        {{"-h"}, A::Help, {}},
        {{"--frobnicate"}, A::Refuse, {}},
        {{"-x", "a.sim"}, A::Refuse, {}},
        {{"--version=2"}, A::Refuse, {}},
        {{"a.sim", "b.sim"}, A::Refuse, {}},
        {{"-platform"}, A::Refuse, {}},
        // Qt's own options go to Qt.
        {{"-platform", "offscreen", "a.sim"}, A::Start, "a.sim"},
        {{"-style=fusion", "-reverse"}, A::Start, {}},
        {{"--style", "fusion"}, A::Start, {}},
        // After "--" a name may start with a dash.
        {{"--", "-смета.sim"}, A::Start, "-смета.sim"},
        {{"-"}, A::Start, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action);
        // The document is compared for Start alone, because main() leaves before using it for the
        // other actions.
        if (c.action == A::Start)
            EXPECT_EQ(cl.document, c.document);
    }
    // main() prints the usage text with its own line end, so the text itself has to be a single
    // line.
    EXPECT_FALSE(usageLine().contains('\n'));
}

// The document named at start opens before the start-up timer's work (as soon as the window is
// painted); the timer then makes no new document over it and does not open it again.
TEST(Startup, StartDocumentOpensBeforeTheTimerAndOnce) {
    vort::test::TempDir home;
    const QString doc = home.file("Смета 2.sim");
    QFile(doc).open(QIODevice::WriteOnly);
    {
        ProgramRun r(home.path(), {}, {doc});
        r.startup->FormShow();
        // Called after the show and before the timer. The exact list below shows that nothing else
        // has run by then: no new document, no restored window.
        r.startup->OpenStartDocument();
        EXPECT_EQ(r.calls, QStringList({"open:" + doc}));
        EXPECT_FALSE(r.state.document().basesChanged());
        // The second call must do nothing, and the timer then adds only "restore" and
        // "openListMat". A repeated open would also show in basesChanged(), because the hook sets
        // that mark each time.
        r.startup->OpenStartDocument();
        r.startup->TimerPriceTimer();
        EXPECT_EQ(r.calls, QStringList({"open:" + doc, "restore", "openListMat"}));
        EXPECT_FALSE(r.state.document().basesChanged());
    }
    {
        // A missing file is told once, whoever comes first; the timer then makes a new document.
        TStartArgs args = resolveStartArgs("nofile.sim", home.path(), {}, home.path(), home.path());
        ProgramRun r(home.path());
        // The constructor has already run FormCreate without a document. This second call replaces
        // those arguments with ones that hold no document and one notice about the missing file.
        r.startup->FormCreate(args);
        r.startup->FormShow();
        r.startup->TimerPriceTimer();
        // The reverse order of the first half: the timer has already shown the notice and made the
        // new document, so this late call must neither repeat the message nor open anything.
        r.startup->OpenStartDocument();
        EXPECT_EQ(r.calls, QStringList({"newDocument", "restore", "openListMat"}));
        ASSERT_EQ(r.messages.shown.size(), 1);
        EXPECT_EQ(r.messages.shown[0].text, "Файл \"nofile.sim\" не найден.");
    }
}

TEST(Startup, OlderBasesUpgradedAtStartKeepTheirRows) {
    vort::test::TempDir home;
    QDir().mkpath(home.path() + "/Sp");
    {
        vort::SqlDb db;
        db.open(home.path() + "/Sp/cashbase.db");
        // The tables are made without columns the program now expects: cash has no cheki, and
        // customer in the people base has no House. The start-up must add them to the existing
        // tables, because the rows inserted below have to survive.
        db.exec("CREATE TABLE cash (_id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT, incoming TEXT)");
        db.exec("CREATE TABLE customer (_id INTEGER PRIMARY KEY AUTOINCREMENT, fio TEXT, email TEXT, phone TEXT, "
                "object TEXT, note TEXT)");
        db.exec("CREATE TABLE Object (_id INTEGER PRIMARY KEY AUTOINCREMENT, object TEXT, fio TEXT, note TEXT)");
        db.exec("CREATE TABLE Requisite (ik INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, note TEXT)");
        db.exec("INSERT INTO cash (date, incoming) VALUES ('01.03.2021', '1000,00')");
        // The first row of this table gets _id 1, and so does the first customer of the people
        // base below. The two keys clash on purpose while the names differ.
        db.exec("INSERT INTO customer (fio) VALUES ('ООО `Старт`')");
        vort::SqlDb p;
        p.open(home.path() + "/Sp/peoplebase.db");
        p.exec("CREATE TABLE customer (_id INTEGER PRIMARY KEY AUTOINCREMENT, fio TEXT, email TEXT, phone TEXT, "
               "Object TEXT, note TEXT, address TEXT, fax TEXT, okpo TEXT, function TEXT, numroom TEXT)");
        p.exec("INSERT INTO customer (fio) VALUES ('Иванов')");
    }
    ProgramRun r(home.path());
    r.start();
    EXPECT_TRUE(r.messages.shown.isEmpty()) << r.messages.lastText().toStdString();
    vort::SqlDb& cash = r.module.FDConnectionCash.db();
    // The added column stands last, after the ones the table already had, and the old amount is
    // still read unchanged.
    EXPECT_EQ(cash.columns("cash").last(), QStringLiteral("cheki"));
    EXPECT_EQ(cash.scalar("SELECT incoming FROM cash").toString(), QStringLiteral("1000,00"));
    EXPECT_TRUE(r.module.FDConnectionPeople.db().columns("customer").contains("House"));
    // The cash base's customer with _id 1 is another customer than the people base's row of that
    // key: neither overwrites the other; the cash one reaches the people base under a new key
    // common to both.
    EXPECT_EQ(r.parties.customers, QStringList({"Иванов", "ООО \"Старт\""}));
    // The row was inserted as _id 1 and is now found as _id 2, since 1 belongs to "Иванов" in the
    // people base. The base keeps the backticks of the name; the list given to the window shows
    // them as double quotes.
    EXPECT_EQ(cash.scalar("SELECT fio FROM customer WHERE _id = 2").toString(), QStringLiteral("ООО `Старт`"));
    EXPECT_EQ(r.module.FDConnectionPeople.db().scalar("SELECT fio FROM customer WHERE _id = 1").toString(),
              QStringLiteral("Иванов"));
}

TEST(Startup, DamagedSettingsStoreReportedStartContinues) {
    vort::test::TempDir home;
    {
        QFile f(home.file("IniFile.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage, not a base");
    }
    ProgramRun r(home.path());
    // False reports that the show met a problem, but it does not end the start: the timer's work
    // still runs and restores the window.
    EXPECT_FALSE(r.startup->FormShow());
    ASSERT_EQ(r.messages.shown.size(), 1);
    EXPECT_TRUE(r.messages.lastText().contains("IniFile.db"));
    r.startup->TimerPriceTimer();
    EXPECT_TRUE(r.calls.contains("restore"));
    // The unreadable file is left byte for byte as it was, not replaced by a new store, so its
    // contents are still there for the user.
    EXPECT_EQ(bytesOf(home.file("IniFile.db")), QByteArray("garbage, not a base"));
}

TEST(Shutdown, CancelKeepsRunningAndWritesNothing) {
    vort::test::TempDir home;
    ProgramRun r(home.path());
    r.start();
    r.startup->EnableSave();
    // Covers the whole home, the settings store included, and not just Sp. A refused close must
    // therefore write no exit settings either.
    const auto before = snapshot(home.path());
    r.messages.answers = {vort::Answer::Cancel};
    bool saveCalled = false;
    // The hook would report a successful save, so if Cancel led to a save by mistake the close
    // would go through and the flag would show why.
    r.startup->hooks.saveDocument = [&] {
        saveCalled = true;
        return true;
    };
    EXPECT_FALSE(r.close());
    ASSERT_EQ(r.messages.shown.size(), 1);
    EXPECT_EQ(r.messages.shown[0].caption, QStringLiteral("Данные изменялись"));
    EXPECT_EQ(r.messages.shown[0].text, QStringLiteral("Сохранить файл?"));
    EXPECT_EQ(r.messages.shown[0].buttons, vort::Buttons::YesNoCancel);
    EXPECT_FALSE(saveCalled);
    EXPECT_TRUE(r.module.FDConnectionPeople.connected());
    EXPECT_TRUE(r.module.FDConnectionCash.connected());
    EXPECT_EQ(snapshot(home.path()), before);
}

TEST(Shutdown, NoClosesWithoutSavingAndWritesSettings) {
    vort::test::TempDir home;
    ProgramRun r(home.path());
    r.start();
    r.startup->EnableSave();
    r.messages.answers = {vort::Answer::No};
    bool saveCalled = false;
    r.startup->hooks.saveDocument = [&] {
        saveCalled = true;
        return true;
    };
    TExitSettings s = r.exitSettings();
    // A width of 0 is what a fully collapsed panel gives. It is stored through the normal close so
    // that the next start has to deal with it: that run reads 5.
    s.PanelDocLeft = 0;
    // The double quotes inside the name check that the value passes through the store unharmed; it
    // is read back below exactly as written.
    s.Contractor = QStringLiteral("ИП \"Мастер\"");
    EXPECT_TRUE(r.startup->FormCloseQuery(s));
    EXPECT_FALSE(saveCalled);
    // Goes through the module's own list, so a connection in that list which the close leaves open
    // is reported by its name.
    for (TSqlConnection* c : r.module.connectionsInCloseOrder())
        EXPECT_FALSE(c->connected()) << c->name().toStdString();
    TSQLiteIniFile ini(home.path() + "/IniFile.db");
    EXPECT_EQ(ini.ReadString("Param", "Contractor", ""), QStringLiteral("ИП \"Мастер\""));
    EXPECT_EQ(ini.ReadString("Path", "Smeta", ""), home.path() + "/Sm");
    // A stored width of 0 comes back as 5.
    ProgramRun again(home.path());
    again.start();
    EXPECT_EQ(again.startup->settings().PanelDocLeft, 5);
}

TEST(Shutdown, YesWithAFailedOrMissingSaveKeepsTheProgramOpen) {
    vort::test::TempDir home;
    ProgramRun r(home.path());
    r.start();
    r.startup->EnableSave();
    // With no queued answers this one serves each question, so all four closes below answer Yes
    // and differ only in what the save does.
    r.messages.defaultAnswer = vort::Answer::Yes;
    EXPECT_FALSE(r.close());  // no save wired yet
    r.startup->hooks.saveDocument = [] { return false; };
    EXPECT_FALSE(r.close());
    // An exception from the save must not leave FormCloseQuery. It becomes a message with the
    // error's text, and the close is refused just as when the hook returns false.
    r.startup->hooks.saveDocument = []() -> bool { throw vort::AppError("Диск заполнен"); };
    EXPECT_FALSE(r.close());
    EXPECT_EQ(r.messages.lastText(), QStringLiteral("Диск заполнен"));
    EXPECT_TRUE(r.module.FDConnectionPeople.connected());
    int saves = 0;
    // The increment makes the first call return true, so the hook both succeeds and counts. One
    // save for one close shows that the document is not written twice.
    r.startup->hooks.saveDocument = [&] { return ++saves > 0; };
    EXPECT_TRUE(r.close());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(r.module.FDConnectionPeople.connected());
}

TEST(Shutdown, UnchangedDocumentClosesWithoutQuestion) {
    vort::test::TempDir home;
    ProgramRun r(home.path());
    r.start();
    // The close has no answer prepared and needs none: the start-up did not enable saving, and the
    // newDocument hook only records its call.
    EXPECT_TRUE(r.close());
    EXPECT_TRUE(r.messages.shown.isEmpty());
}

TEST(Shutdown, CashBasesEncryptedWithKeyAndReadAtNextStart) {
    vort::test::TempDir home;
    const QString cash = home.path() + "/Sp/cashbase.db";
    {
        ProgramRun r(home.path(), "ключ-1");
        r.start();
        r.module.FDConnectionCash.db().exec("INSERT INTO customer (fio) VALUES ('Клиент кассы')");
        // The second cash base is opened explicitly so that it exists when the run closes. Both
        // files must then be found encrypted.
        r.module.FDConnectionCashMobail.open();
        ASSERT_TRUE(r.close());
    }
    EXPECT_TRUE(vort::basecipher::isEncrypted(cash));
    EXPECT_TRUE(vort::basecipher::isEncrypted(home.path() + "/Sp/cashbasemobail.db"));
    {
        ProgramRun r(home.path(), "ключ-1");
        r.start();
        EXPECT_TRUE(r.messages.shown.isEmpty()) << r.messages.lastText().toStdString();
        // The customer was written in the first run, sealed at its close and read through the key
        // here. Finding the name in the list proves the whole way and not just that the file
        // opened.
        EXPECT_TRUE(r.parties.customers.contains("Клиент кассы"));
        ASSERT_TRUE(r.close());
    }
    // The sealed bytes are kept for comparison with the state after a run with another key. That
    // run cannot read the base, and its close must not seal or rewrite it under the wrong key.
    const QByteArray sealed = bytesOf(cash);
    {
        ProgramRun r(home.path(), "чужой");
        r.start();
        ASSERT_FALSE(r.messages.shown.isEmpty());
        EXPECT_TRUE(r.messages.shown[0].text.contains("cashbase.db"));
        // The message names the file that failed, but no message may show a key, neither the one
        // that was tried nor the right one.
        for (const auto& m : r.messages.shown)
            EXPECT_FALSE(m.text.contains("чужой") || m.text.contains("ключ-1"));
        ASSERT_TRUE(r.close());
    }
    EXPECT_EQ(bytesOf(cash), sealed);
}

// A run killed with the cash book open left its plain working copy in the runtime folder, and an
// older version left the mail base plain in the home: the next start seals both back, the copy
// before any base opens.
TEST(Startup, PlainCopiesLeftByAKilledRunAreSealedBackFirst) {
    vort::test::TempDir home;
    const QString cash = home.path() + "/Sp/cashbase.db", mail = home.path() + "/Sp/mail.db";
    {
        ProgramRun r(home.path(), "ключ-1");
        r.start();
        ASSERT_TRUE(r.close());
    }
    // The path comes from the same function the program uses, so the copy made here lies where the
    // start-up looks for it. The first run has already created the sealed base it is decrypted
    // from.
    const QString work = vort::runtimedir::workCopyFor(cash);
    vort::basecipher::decryptTo(cash, work, "ключ-1");
    {
        vort::SqlDb db;
        db.open(work);
        // This row exists in the working copy alone. If the start deleted the copy without sealing
        // it back, the customer would be missing from the list at the end.
        db.exec("INSERT INTO customer (fio) VALUES ('Записан перед сбоем')");
        // The marker beside the copy holds the path of the base it belongs to, as UTF-8. The
        // start-up removes both files once the copy is back in its place.
        QFile marker(work + ".target");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(cash.toUtf8());
    }
    {
        vort::SqlDb db;
        db.open(mail);
        db.exec("CREATE TABLE IF NOT EXISTS folders (_id INTEGER PRIMARY KEY)");
        QFile journal(mail + "-journal");  // what a killed older version left beside it
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(512, '\0') + "строка письма в открытом виде");
    }
    // The constructor runs FormCreate and nothing later, so the checks right below show that the
    // working copy is handled before FormShow. The mail base is checked after start(), when it
    // must be sealed and its journal gone.
    ProgramRun r(home.path(), "ключ-1");
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(work + ".target"));
    EXPECT_TRUE(vort::basecipher::isEncrypted(cash));
    r.start();
    EXPECT_TRUE(r.messages.shown.isEmpty()) << r.messages.lastText().toStdString();
    EXPECT_TRUE(vort::basecipher::isEncrypted(mail));
    EXPECT_FALSE(QFileInfo::exists(mail + "-journal"));
    EXPECT_TRUE(r.parties.customers.contains("Записан перед сбоем"));
    ASSERT_TRUE(r.close());
}

TEST(Shutdown, NoKeyNoEncryption) {
    vort::test::TempDir home;
    {
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        ini.WriteBool("Param", "CheckBoxCopyZipToServer", true);
    }
    // The key "no" counts as having no key: after the close the cash base is still a plain SQLite
    // file.
    ProgramRun r(home.path(), "no");
    r.start();
    // The mark is set by hand because no document is opened in this test. After the close
    // exitPaths() must still give the stored option and the folder of the bases, here Sp.
    r.state.document().markBasesChanged();
    ASSERT_TRUE(r.close());
    EXPECT_TRUE(vort::isSqliteFile(home.path() + "/Sp/cashbase.db"));
    EXPECT_TRUE(r.startup->exitPaths().CheckBoxCopyZipToServer);
    EXPECT_EQ(r.startup->exitPaths().ZipBase, home.path() + "/Sp");
}

TEST(Startup, DamagedBaseReportedByNameOthersOpenFileKept) {
    vort::test::TempDir home;
    QDir().mkpath(home.path() + "/Sp");
    const QString price = home.path() + "/Sp/price.db";
    {
        QFile f(price);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 not a base");
    }
    // Read before the run, for the comparison after the close. The damaged base must come through
    // both the start and the shutdown without being replaced or repaired in place.
    const QByteArray before = bytesOf(price);
    ProgramRun r(home.path());
    r.start();
    ASSERT_FALSE(r.messages.shown.isEmpty());
    // The first message has to name the file. The checks after it show that one unreadable base
    // stops neither the people base nor the timer's work.
    EXPECT_TRUE(r.messages.shown[0].text.contains("price.db")) << r.messages.shown[0].text.toStdString();
    EXPECT_TRUE(r.module.FDConnectionPeople.connected());
    EXPECT_TRUE(r.calls.contains("restore"));
    ASSERT_TRUE(r.close());
    EXPECT_EQ(bytesOf(price), before);
}

TEST(Startup, StoredSettingsApplied) {
    vort::test::TempDir home;
    const QString cashDir = home.path() + "/Касса";
    {
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        // The folder of this path is not created by the test, so the start-up has to make it
        // together with the base. The mobile cash base follows along: it is expected in the same
        // folder, not in Sp.
        ini.WriteString("Path", "Cashbook", cashDir + "/cashbase.db");
        ini.WriteString("Path", "Smeta", home.path() + "/Документы");
        // The odd capitals test the clean-up of the name: it comes back as "Смета на ремонт",
        // first letter large and the rest small. It takes the third place of the template list,
        // where a first start has "Локальный ресурсный сметный расчет".
        ini.WriteString("View", "EditLocal", "сМЕТА нА рЕМОНТ");
        ini.WriteInteger("View", "FontSizeTable", 12);
        // A stored width of 0 is read back as 5, here for another panel than in the shutdown test
        // and without a close that wrote it.
        ini.WriteInteger("View", "PanelRasRight", 0);
        ini.WriteString("Param", "TypeStore", "Магазин");
        ini.WriteBool("View", "ListMat", true);
    }
    ProgramRun r(home.path());
    r.start();
    EXPECT_TRUE(r.messages.shown.isEmpty()) << r.messages.lastText().toStdString();
    EXPECT_EQ(r.state.CashBasePath, cashDir + "/cashbase.db");
    EXPECT_EQ(r.module.FDConnectionCash.fileName(), cashDir + "/cashbase.db");
    EXPECT_EQ(r.module.FDConnectionCashMobail.fileName(), cashDir + "/cashbasemobail.db");
    EXPECT_TRUE(vort::isSqliteFile(cashDir + "/cashbase.db"));
    EXPECT_TRUE(QFileInfo(home.path() + "/Документы/Drafts").isDir());
    // With no other folder stored, the last used folder starts as the documents folder from the
    // settings, not as Sm in the home.
    EXPECT_EQ(r.state.LastDir, home.path() + "/Документы");
    EXPECT_EQ(r.startup->settings().templateItems[2], QStringLiteral("Смета на ремонт"));
    EXPECT_EQ(r.state.viewOptions().tableFontSize(), 12);
    EXPECT_EQ(r.startup->settings().PanelRasRight, 5);
    EXPECT_EQ(r.state.viewOptions().storeKind(), QStringLiteral("Магазин"));
    // The materials list button is visible: the list is not opened at start.
    EXPECT_FALSE(r.calls.contains("openListMat"));
}
