#include "estimate/files/Autosave.h"
#include "estimate/files/tests/FakeDocWindow.h"
#include "platform/FileUtil.h"
#include "platform/tests/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

using namespace docfiles_test;
using vort::Answer;
using vort::SqlDb;

namespace {

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class DocFilesTest : public ::testing::Test {
protected:
    vort::test::TempDir tmp;
    TDocEnv env{tmp.path()};

    QString docPath(const QString& name) const { return env.state.DocumentsDir + QLatin1Char('/') + name; }

    // A saved document, open in the window.
    QString openSaved(int rows = 4) {
        env.files.CreateNewDoc();
        env.win.doc = sampleDocument(rows);
        const QString path = docPath(QStringLiteral("saved.sim"));
        env.win.saveAnswers << path;
        EXPECT_TRUE(env.files.saveAs());
        return path;
    }
};

struct BadFile {
    const char* name;
    std::function<void(const QString& path, const QString& good)> make;
};

TEST_F(DocFilesTest, FilesThatAreNotDocumentsAreRefusedAndNothingChanges) {
    const QString good = openSaved();
    const std::vector<BadFile> cases{
        {"text.sim", [](const QString& p, const QString&) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("Это не документ, а просто текст.\n");
         }},
        {"truncated.sim", [](const QString& p, const QString& g) {
             QFile in(g);
             ASSERT_TRUE(in.open(QIODevice::ReadOnly));
             const QByteArray all = in.readAll();
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(all.left(all.size() / 3));
         }},
        {"nosmeta.sim", [](const QString& p, const QString&) {
             SqlDb db;
             db.open(p);
             db.exec(QStringLiteral("CREATE TABLE parametrs (_id INTEGER PRIMARY KEY, name TEXT, value TEXT)"));
         }},
        {"OLD.SME", [](const QString& p, const QString&) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[grid]\r\n1;2;3\r\n");
         }},
    };
    // Compared closed: a closed working base has everything in its file.
    env.data.FDConnectionSmeta.close();
    const QByteArray workingBefore = fileHash(env.files.workingBasePath());
    const TDocParams paramsBefore = env.win.doc.params;
    const int applied = env.win.applyCount;
    env.win.saveOn = true;  // unsaved changes stay pending
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = docPath(QString::fromUtf8(c.name));
        c.make(path, good);
        env.msg.shown.clear();
        env.msg.answers = {Answer::No};  // the save question
        env.win.openAnswers << path;
        EXPECT_FALSE(env.files.openDocument());
        ASSERT_FALSE(env.msg.shown.isEmpty());
        EXPECT_EQ(env.msg.lastText(), notADocumentMessage(path));
        EXPECT_EQ(env.msg.shown.last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(env.state.document().fileName(), good);
        EXPECT_EQ(env.win.caption, QStringLiteral("saved.sim"));
        EXPECT_TRUE(env.win.saveOn);
        EXPECT_EQ(env.win.applyCount, applied);
        EXPECT_EQ(env.win.doc.params.values, paramsBefore.values);
        EXPECT_TRUE(env.win.imported.isEmpty());  // capitals are not the grid import
        env.data.FDConnectionSmeta.close();
        EXPECT_EQ(fileHash(env.files.workingBasePath()), workingBefore);
    }
    // No temporary copy is left beside the working base.
    EXPECT_EQ(QDir(tmp.path() + QStringLiteral("/Sp")).entryList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(DocFilesTest, SaveQuestionAnswers) {
    openSaved();
    const TDocParams before = env.win.doc.params;
    // Cancel: nothing happens.
    env.win.saveOn = true;
    env.msg.answers = {Answer::Cancel};
    const int resets = env.win.resets;
    EXPECT_FALSE(env.files.createDraft());
    EXPECT_EQ(env.win.resets, resets);
    EXPECT_FALSE(env.state.document().isDraft());
    EXPECT_EQ(env.win.caption, QStringLiteral("saved.sim"));
    EXPECT_EQ(env.msg.shown.last().caption, QStringLiteral("Данные изменялись"));
    EXPECT_EQ(env.msg.shown.last().text, QStringLiteral("                 Сохранить файл?"));

    // Yes: saved first, then replaced.
    env.win.doc.params[PNameWork] = QStringLiteral("Изменено");
    env.msg.answers = {Answer::Yes};
    EXPECT_TRUE(env.files.createDocument());
    SqlDb f;
    f.open(docPath(QStringLiteral("saved.sim")), true);
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT value FROM parametrs WHERE name='Form2.ComboBoxNameWork'")).toString(),
              QStringLiteral("Изменено"));
    EXPECT_EQ(env.win.caption, QStringLiteral("Новый документ"));
    EXPECT_TRUE(env.state.document().fileName().isEmpty());
}

TEST_F(DocFilesTest, YesForANeverSavedDocumentWhoseSaveAsIsCancelledStopsTheCommand) {
    env.files.CreateNewDoc();
    env.win.doc = sampleDocument(3);
    env.files.WriteSQLparams(false);
    env.win.saveOn = true;
    const int resets = env.win.resets;
    env.msg.answers = {Answer::Yes};
    // no save-as answer: the dialog is cancelled
    EXPECT_FALSE(env.files.createDocument());
    EXPECT_EQ(env.win.resets, resets);
    EXPECT_TRUE(env.win.saveOn);
    EXPECT_EQ(env.win.doc.smeta.size(), 3);
    EXPECT_EQ(env.data.FDConnectionSmeta.db().scalar(QStringLiteral("SELECT count(*) FROM smeta")).toInt(), 3);
}

TEST_F(DocFilesTest, FailedSaveSaysSoAndKeepsTheChangesPending) {
    const QString good = openSaved();
    env.win.saveOn = true;
    // A folder that does not exist cannot take the file.
    env.win.saveAnswers << tmp.path() + QStringLiteral("/нет такой папки/x.sim");
    env.msg.shown.clear();
    EXPECT_FALSE(env.files.saveAs());
    ASSERT_EQ(env.msg.shown.size(), 1);
    EXPECT_TRUE(env.msg.lastText().startsWith(QStringLiteral("Не удалось сохранить документ")));
    EXPECT_TRUE(env.win.saveOn);
    EXPECT_EQ(env.state.document().fileName(), good);
    EXPECT_EQ(env.win.caption, QStringLiteral("saved.sim"));

    // A save over a path taken by a folder fails too, and the old name stays.
    QDir().mkpath(docPath(QStringLiteral("dir.sim")));
    env.win.saveAnswers << docPath(QStringLiteral("dir.sim"));
    EXPECT_FALSE(env.files.saveAs());
    EXPECT_TRUE(env.win.saveOn);
    EXPECT_EQ(env.state.document().fileName(), good);

    // Nor can the document be saved over the working base it lives in: the name chosen for it
    // becomes a document file of its own.
    env.win.saveAnswers << env.files.workingBasePath();
    EXPECT_TRUE(env.files.saveAs());
    EXPECT_EQ(env.state.document().fileName(), env.files.workingBasePath() + QStringLiteral(".sim"));
    EXPECT_EQ(env.data.FDConnectionSmeta.db().scalar(QStringLiteral("PRAGMA quick_check")).toString(),
              QStringLiteral("ok"));
}

TEST_F(DocFilesTest, RecentListKeepsTenNewestWithoutDuplicates) {
    SqlDb& people = env.data.FDConnectionPeople.db();
    QStringList paths;
    for (int i = 1; i <= 11; ++i)
        paths << QStringLiteral("/docs/%1.sim").arg(i);
    QStringList shown;
    for (const QString& p : paths)
        shown = LastDoc(people, p);
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), paths[10]);
    EXPECT_FALSE(shown.contains(paths[0]));  // the oldest went
    // A listed path moves to the top without a second entry.
    shown = LastDoc(people, paths[4]);
    EXPECT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), paths[4]);
    EXPECT_EQ(shown.count(paths[4]), 1);
    EXPECT_EQ(shown[1], paths[10]);
    // An empty path only reads the list.
    EXPECT_EQ(LastDoc(people, QString()), shown);
}

TEST_F(DocFilesTest, RecentEntryOfAMissingFileWarnsAndStays) {
    const QString good = openSaved();
    EXPECT_EQ(env.win.recent.value(0), good);
    EXPECT_FALSE(env.files.openRecent(QStringLiteral("/нет/&файла.sim")));
    EXPECT_EQ(env.msg.lastText(), QStringLiteral("Файл не найден"));
    EXPECT_EQ(env.msg.shown.last().caption, QStringLiteral("Сообщение"));
    // A listed file opens; the "&" the menu adds is dropped.
    env.files.CreateNewDoc();
    EXPECT_TRUE(env.files.openRecent(QStringLiteral("&") + good));
    EXPECT_EQ(env.state.document().fileName(), good);
}

TEST_F(DocFilesTest, TypedNameOfAMissingFileGivesAnEmptyDocumentUnderThatName) {
    const QString path = docPath(QStringLiteral("новый.sim"));
    env.win.openAnswers << path;
    EXPECT_TRUE(env.files.openDocument());
    EXPECT_EQ(env.state.document().fileName(), path);
    EXPECT_EQ(env.win.caption, QStringLiteral("новый.sim"));
    env.win.doc = sampleDocument(2);
    env.win.saveOn = true;
    EXPECT_TRUE(env.files.save());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(DocFilesTest, DialogsStartInTheDocumentsFolderNotTheWorkingDirectory) {
    // A fresh start without a customer: nothing has set the dialogs' folders yet.
    env.state.LastDir.clear();
    EXPECT_FALSE(env.files.openDocument());  // cancelled
    EXPECT_EQ(env.win.lastOpenFolder, env.state.DocumentsDir);
    env.win.doc = sampleDocument(2);
    EXPECT_FALSE(env.files.saveAs());  // cancelled
    EXPECT_EQ(env.win.lastSaveFolder, env.state.DocumentsDir);

    // The folder the last session's open dialog was in comes first, and an open moves it.
    TDocEnv again{tmp.path()};
    again.state.LastDir = tmp.path();
    EXPECT_FALSE(again.files.openDocument());
    EXPECT_EQ(again.win.lastOpenFolder, tmp.path());
    const QString other = tmp.path() + QStringLiteral("/Другая папка");
    ASSERT_TRUE(QDir().mkpath(other));
    again.win.openAnswers << other + QStringLiteral("/новый.sim");
    EXPECT_TRUE(again.files.openDocument());
    EXPECT_EQ(again.state.LastDir, other);
}

TEST_F(DocFilesTest, ViewsSeeTheOpenedFileWhileItsDocumentIsApplied) {
    // A new document was on screen: the views built during the open (coefficient panel,
    // totals) must already treat the window as holding a file, so they read its own set.
    const QString path = openSaved();
    env.files.CreateNewDoc();
    ASSERT_EQ(env.win.caption, QStringLiteral("Новый документ"));
    env.win.openAnswers << path;
    ASSERT_TRUE(env.files.openDocument());
    EXPECT_EQ(env.win.captionAtApply, QStringLiteral("saved.sim"));
    EXPECT_EQ(env.win.caption, QStringLiteral("saved.sim"));
}

TEST_F(DocFilesTest, OlderGridFileIsRefusedAndChangesNothing) {
    const QString good = openSaved();
    const QString path = docPath(QStringLiteral("old.sme"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02grid");
    f.close();
    const int applied = env.win.applyCount;
    env.msg.shown.clear();
    env.win.openAnswers << path;
    EXPECT_FALSE(env.files.openDocument());
    ASSERT_FALSE(env.msg.shown.isEmpty());
    EXPECT_EQ(env.msg.lastText(), QStringLiteral("Файл повреждён или имеет неверный формат:\nold.sme"));
    EXPECT_EQ(env.msg.shown.last().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(env.win.imported.isEmpty());
    EXPECT_EQ(env.state.document().fileName(), good);
    EXPECT_EQ(env.win.applyCount, applied);
}

// Reads a saved document and checks that it is one whole generation: every row carries the
// generation in the header.
int generationOf(const QString& path) {
    SqlDb db;
    db.open(path, true);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    const QString gen = db.scalar(QStringLiteral("SELECT value FROM parametrs WHERE name='NumericSmeta'")).toString();
    const int rows = db.scalar(QStringLiteral("SELECT count(*) FROM smeta")).toInt();
    const int matching = db.scalar(QStringLiteral("SELECT count(*) FROM smeta WHERE nameras LIKE ?"),
                                   {QStringLiteral("% ") + gen + QStringLiteral(" #%")})
                             .toInt();
    const int expectedRows = 200 + gen.toInt() % 7;
    EXPECT_EQ(rows, expectedRows) << "generation " << gen.toStdString();
    EXPECT_EQ(matching, rows - (rows + 49) / 50) << "generation " << gen.toStdString();
    return gen.toInt();
}

TEST_F(DocFilesTest, SaveKilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
    const QString home = tmp.file(QStringLiteral("child"));
    const QString target = tmp.file(QStringLiteral("child/Documents/crash.sim"));
    QDir().mkpath(home);
    int lastGen = 0, kills = 0, withFile = 0;
    for (int i = 0; i < 60; ++i) {
        QProcess child;
        child.start(QStringLiteral(DOCFILES_CRASH_CHILD), {home, target, QString::number(lastGen + 1)});
        ASSERT_TRUE(child.waitForStarted());
        // Killed at a random moment of the save loop, once it runs (start-up time varies with load).
        ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
        QThread::msleep(QRandomGenerator::global()->bounded(0, 120));
        child.kill();
        child.waitForFinished();
        ++kills;
        if (!QFile::exists(target))
            continue;
        ++withFile;
        const int gen = generationOf(target);
        EXPECT_GE(gen, lastGen);  // never older than what was there
        lastGen = gen;
        // The working base itself survives the kill too.
        SqlDb wb;
        wb.open(home + QStringLiteral("/Sp/smeta.db"));
        EXPECT_EQ(wb.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }
    EXPECT_GE(kills, 50);
    EXPECT_GT(withFile, 40);
    EXPECT_GT(lastGen, 1);

    // The next start's clean-up takes every hidden temporary the kills left, in the documents
    // tree and the autosave folder, whichever document it belonged to.
    const QRegularExpression temporary(QStringLiteral("^\\..*\\.sim\\.~[0-9]+-[0-9a-z]+\\.tmp"));
    auto temporaries = [&] {
        QStringList found;
        QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (temporary.match(QFileInfo(it.next()).fileName()).hasMatch())
                found << it.filePath();
        return found;
    };
    const int leftByKills = int(temporaries().size());
    {
        TDocEnv start(home);
        ThreadDelAutosave* t = start.files.TimerDelAutosaveTimer(3, QDate::currentDate());
        ASSERT_TRUE(t->wait(30000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QStringList left = temporaries();
    EXPECT_TRUE(left.isEmpty()) << left.size() << " left, e.g. " << left.value(0).toStdString();
    RecordProperty("temporaries_left_by_kills", leftByKills);

    // What the kills left beside the document goes with its next save.
    TDocEnv after(home);
    after.files.CreateNewDoc();
    after.state.document().setFile(target, {});
    after.win.doc = sampleDocument(3);
    after.win.saveOn = true;
    ASSERT_TRUE(after.files.save()) << after.msg.lastText().toStdString();
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath())
                  .entryList({QStringLiteral(".crash.sim.*")}, QDir::Files | QDir::Hidden)
                  .join(QLatin1Char(' '))
                  .toStdString(),
              "");
}

} // namespace

namespace {

// Save as confirmed with the name the dialog proposes: always a ".sim" file the open dialog lists,
// short enough for the file system, with the journal and spreadsheet names taken whole.
TEST_F(DocFilesTest, SaveAsWithTheProposedNameWritesADocumentFile) {
    const QString longText = QString(QStringLiteral("Очень длинное наименование ")).repeated(8);
    struct Case {
        const char* what;
        QString nameWork, customer, object;
    };
    const std::vector<Case> cases{
        {"date ends the name", QString(), QStringLiteral("Иванов"), QStringLiteral("Баня")},
        {"long name of works", longText, QStringLiteral("Иванов"), QStringLiteral("Баня")},
        {"long parties", QStringLiteral("Кухня"), longText, longText},
    };
    env.state.viewOptions().setSuggestDocFolder(true);
    env.win.options.bossDir = true;
    env.win.answerProposed = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.files.CreateNewDoc();
        env.win.doc = sampleDocument(3);
        TDocParams& p = env.win.doc.params;
        p[PNumericSmetaWord].clear();
        p[PNumericSmeta] = QStringLiteral("1");
        p[PDateEdit] = QStringLiteral("17.12.2026");
        p[PNameWork] = c.nameWork;
        p[PZakaz] = c.customer;
        p[PObject] = c.object;
        env.win.saveOn = true;
        ASSERT_TRUE(env.files.saveAs()) << env.msg.lastText().toStdString();
        const QString saved = env.state.document().fileName();
        const QFileInfo fi(saved);
        EXPECT_TRUE(saved.endsWith(QStringLiteral(".sim"))) << saved.toStdString();
        EXPECT_TRUE(fi.exists()) << saved.toStdString();
        EXPECT_LE(fi.fileName().toUtf8().size(), 255);
        EXPECT_TRUE(fi.fileName().startsWith(QStringLiteral("Смета №1 от 17.12.2026"))) << saved.toStdString();
        EXPECT_TRUE(QDir(fi.absolutePath()).entryList({QStringLiteral("*.sim")}).contains(fi.fileName()));
        EXPECT_EQ(env.state.document().baseName(), fi.absolutePath() + QLatin1Char('/') + env.win.lastSaveName + ".xlsx");
        EXPECT_EQ(env.data.FDConnectionMyDoc.db()
                      .scalar(QStringLiteral("SELECT name FROM documents WHERE filename=?"), {saved})
                      .toString(),
                  env.win.lastSaveName);

        // An autosave of the same document is written too.
        QDir(env.home + QStringLiteral("/Sm/Autosave")).removeRecursively();
        env.win.saveOn = true;
        ThreadAutosave* t = env.files.TimerAutosaveTimer(QDateTime(QDate(2026, 12, 17), QTime(9, 7)));
        ASSERT_NE(t, nullptr);
        t->wait();
        QCoreApplication::processEvents();
        EXPECT_EQ(QDir(env.home + QStringLiteral("/Sm/Autosave")).entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(env.msg.shown.isEmpty()) << env.msg.lastText().toStdString();
    }
}

// What a killed save left beside a document goes with its next save or open; copies of other
// documents stay.
TEST_F(DocFilesTest, LeftoversOfKilledSavesGoWithTheNextSaveOrOpen) {
    const QString path = openSaved();
    const QString dir = QFileInfo(path).absolutePath();
    // Left by a run that has ended (its pid runs no more); a user's files that merely look alike
    // and another document's stay.
    const qint64 gone = vort::test::endedPid();
    ASSERT_GT(gone, 0);
    const QString killed = QFileInfo(vort::fileutil::tempPathFor(path, gone)).fileName();
    const QStringList own{killed, killed + QStringLiteral("-journal")};
    const QStringList foreign{QFileInfo(vort::fileutil::tempPathFor(dir + QStringLiteral("/other.sim"), gone)).fileName(),
                              QStringLiteral(".saved.sim.abc.tmp"), QStringLiteral(".saved.sim.1x2y3z.tmp-journal"),
                              QStringLiteral("saved.sim.abc.tmp")};
    auto make = [&](const QStringList& names) {
        for (const QString& n : names) {
            QFile f(dir + QLatin1Char('/') + n);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    };
    auto exists = [&](const QString& n) { return QFileInfo::exists(dir + QLatin1Char('/') + n); };
    for (bool byOpen : {false, true}) {
        SCOPED_TRACE(byOpen ? "open" : "save");
        make(own);
        make(foreign);
        if (byOpen) {
            env.win.openAnswers << path;
            ASSERT_TRUE(env.files.openDocument()) << env.msg.lastText().toStdString();
        } else {
            env.win.saveOn = true;
            ASSERT_TRUE(env.files.save()) << env.msg.lastText().toStdString();
        }
        for (const QString& n : own)
            EXPECT_FALSE(exists(n)) << n.toStdString();
        for (const QString& n : foreign)
            EXPECT_TRUE(exists(n)) << n.toStdString();
    }
}

// An autosave that cannot write says so once, not at every tick, and again after it worked.
TEST_F(DocFilesTest, FailingAutosaveIsReportedOnce) {
    openSaved();
    const QString folder = env.home + QStringLiteral("/Sm/Autosave");
    QDir(folder).removeRecursively();
    QDir().mkpath(env.home + QStringLiteral("/Sm"));
    {
        QFile blocker(folder);  // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto tick = [&](int minute) {
        env.win.saveOn = true;
        ThreadAutosave* t = env.files.TimerAutosaveTimer(QDateTime(QDate(2026, 12, 17), QTime(9, minute)));
        ASSERT_NE(t, nullptr);
        t->wait();
        QCoreApplication::processEvents();
    };
    tick(1);
    tick(2);
    ASSERT_EQ(env.msg.shown.size(), 1);
    EXPECT_TRUE(env.msg.lastText().contains(QStringLiteral("Автосохранение"))) << env.msg.lastText().toStdString();
    QFile::remove(folder);
    tick(3);
    EXPECT_EQ(env.msg.shown.size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

} // namespace

namespace {

// Bytes 18 and 19 of an SQLite header: 1 rollback journal, 2 write-ahead log.
QByteArray journalVersion(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(20).mid(18, 2);
}

// The working copy and the undo journal do not wait for the disk at every edit; what is written
// out of them (the document, an autosave copy) is one file that another program reads alone.
TEST_F(DocFilesTest, ScratchBasesUseALogWhileWrittenFilesAreOneFile) {
    const QString path = openSaved();
    for (TSqlConnection* c : {&env.data.FDConnectionSmeta, &env.data.FDConnectionReturnAction}) {
        SCOPED_TRACE(c->name().toStdString());
        EXPECT_EQ(c->db().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(c->db().scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1);  // NORMAL
    }
    env.win.doc = sampleDocument(7);
    env.win.saveOn = true;
    ASSERT_TRUE(env.files.save()) << env.msg.lastText().toStdString();
    const QString autosave = tmp.file(QStringLiteral("copy.sim"));
    vort::docfiles::snapshotBase(env.files.workingBasePath(), autosave);

    for (const QString& file : {path, autosave}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(journalVersion(file), QByteArray("\x01\x01", 2));
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
        // Read alone, read-only, by another program.
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3,sys; c=sqlite3.connect('file:'+sys.argv[1]+'?mode=ro', uri=True); "
                                 "print(c.execute('pragma journal_mode').fetchone()[0], "
                                 "c.execute('select count(*) from smeta').fetchone()[0])"),
                  file});
        ASSERT_TRUE(py.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                  QStringLiteral("delete ") +
                      env.data.FDConnectionSmeta.db().scalar(QStringLiteral("SELECT count(*) FROM smeta")).toString())
            << py.readAllStandardError().toStdString();
    }
}

} // namespace

namespace {

// The entries of one journal table as (filename, allsum), in id order.
QVector<QStringList> entries(TDocEnv& env, const QString& table = QStringLiteral("documents")) {
    return env.data.FDConnectionMyDoc.db().rows(QStringLiteral("SELECT filename, allsum FROM ") + table +
                                                 QStringLiteral(" ORDER BY id"));
}

QString docTotalIn(const QString& file) {
    SqlDb f;
    f.open(file, true);
    return f.scalar(QStringLiteral("SELECT value FROM parametrs WHERE name='Edit5'")).toString();
}

// A save as over a file that exists asks about the name that is really written, whatever the
// dialog made of it (it adds its suffix only to names without a dot), and only a Yes replaces it;
// the file then keeps one journal entry, describing what it now holds.
TEST_F(DocFilesTest, SaveAsOverAnExistingFileAsksAndKeepsOneEntry) {
    struct Case {
        const char* what;
        QString answer;  // what the dialog returns
        QString file;    // what is written
    };
    const QList<Case> cases{
        {"the proposal holds the date's dots", QStringLiteral("Смета №1 от 17.12.2026"),
         QStringLiteral("Смета №1 от 17.12.2026.sim")},
        {"a typed version number", QStringLiteral("v1.2"), QStringLiteral("v1.2.sim")},
        {"the dialog added the suffix", QStringLiteral("Объект.sim"), QStringLiteral("Объект.sim")},
        {"suffix in capitals", QStringLiteral("ОБЪЕКТ.SIM"), QStringLiteral("ОБЪЕКТ.SIM")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vort::test::TempDir home;
        TDocEnv e{home.path()};
        const QString target = e.state.DocumentsDir + QLatin1Char('/') + c.file;
        e.files.CreateNewDoc();
        e.win.doc = sampleDocument(3, QStringLiteral("1"));
        e.win.doc.params[PDocumentTotal] = QStringLiteral("30");
        e.win.saveAnswers << e.state.DocumentsDir + QLatin1Char('/') + c.answer;
        ASSERT_TRUE(e.files.saveAs());
        ASSERT_TRUE(QFileInfo::exists(target));
        e.msg.shown.clear();

        // A second document, saved as the same name: No keeps the first file and the journal.
        e.files.CreateNewDoc();
        e.win.doc = sampleDocument(5, QStringLiteral("2"));
        e.win.doc.params[PDocumentTotal] = QStringLiteral("60");
        e.win.saveOn = true;
        const QByteArray before = fileHash(target);
        e.msg.answers = {Answer::No};
        e.win.saveAnswers << e.state.DocumentsDir + QLatin1Char('/') + c.answer;
        EXPECT_FALSE(e.files.saveAs());
        ASSERT_EQ(e.msg.shown.size(), 1);
        EXPECT_EQ(e.msg.shown[0].text, replaceQuestion(target));
        EXPECT_TRUE(e.msg.shown[0].text.contains(c.file));
        EXPECT_EQ(e.msg.shown[0].buttons, vort::Buttons::YesNo);
        EXPECT_EQ(fileHash(target), before);
        EXPECT_TRUE(e.state.document().fileName().isEmpty());
        EXPECT_TRUE(e.win.saveOn);
        EXPECT_EQ(entries(e), (QVector<QStringList>{{target, QStringLiteral("30")}}));

        // Yes replaces it: one entry, the new document's.
        e.msg.answers = {Answer::Yes};
        e.win.saveAnswers << e.state.DocumentsDir + QLatin1Char('/') + c.answer;
        EXPECT_TRUE(e.files.saveAs());
        EXPECT_EQ(docTotalIn(target), QStringLiteral("60"));
        EXPECT_EQ(entries(e), (QVector<QStringList>{{target, QStringLiteral("60")}}));
        SqlDb f;
        f.open(target, true);
        EXPECT_EQ(f.rows(QStringLiteral("SELECT iddoc, note FROM mydoc")),
                  (QVector<QStringList>{{e.data.FDConnectionMyDoc.db()
                                             .scalar(QStringLiteral("SELECT id FROM documents"))
                                             .toString(),
                                         QStringLiteral("doc")}}));
    }
}

// A save as that fails leaves the journal and the document's link as they were: the file is
// there first. A name that cannot take the save's temporary is refused before anything is written.
TEST_F(DocFilesTest, FailedSaveAsWritesNoJournalEntry) {
    const QString longName = QString(120, QChar(0x0416));  // 240 bytes: the file fits, its temporary not
    struct Case {
        const char* what;
        QString answer;
        QString message;
    };
    const QList<Case> cases{
        {"name too long once the temporary's suffix is added", longName, QStringLiteral("Слишком длинное имя файла")},
        {"folder that does not exist", QStringLiteral("sub/inner"), QStringLiteral("Не удалось сохранить документ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vort::test::TempDir home;
        TDocEnv e{home.path()};
        const QString d = e.state.DocumentsDir + QStringLiteral("/D.sim");
        e.files.CreateNewDoc();
        e.win.doc = sampleDocument(3);
        e.win.doc.params[PDocumentTotal] = QStringLiteral("30");
        e.win.saveAnswers << d;
        ASSERT_TRUE(e.files.saveAs());
        const auto journalBefore = entries(e);
        const auto linkBefore =
            e.data.FDConnectionSmeta.db().rows(QStringLiteral("SELECT iddoc, note FROM mydoc ORDER BY rowid"));

        e.win.doc.params[PDocumentTotal] = QStringLiteral("45");
        e.win.saveOn = true;
        e.msg.shown.clear();
        e.win.saveAnswers << e.state.DocumentsDir + QLatin1Char('/') + c.answer;
        EXPECT_FALSE(e.files.saveAs());
        ASSERT_EQ(e.msg.shown.size(), 1);
        EXPECT_TRUE(e.msg.lastText().contains(c.message)) << e.msg.lastText().toStdString();
        EXPECT_EQ(e.state.document().fileName(), d);
        EXPECT_TRUE(e.win.saveOn);
        EXPECT_EQ(entries(e), journalBefore);
        EXPECT_EQ(e.data.FDConnectionSmeta.db().rows(QStringLiteral("SELECT iddoc, note FROM mydoc ORDER BY rowid")),
                  linkBefore);
        EXPECT_EQ(QDir(e.state.DocumentsDir).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("D.sim")});

        // The next save of D updates its one entry.
        EXPECT_TRUE(e.files.save());
        EXPECT_EQ(entries(e), (QVector<QStringList>{{d, QStringLiteral("45")}}));
    }
}

} // namespace

namespace {

// Another program: Python's sqlite3 on the document file. With hold, it keeps its write
// transaction open until told to end (a line on its input), then commits.
struct OtherProgram {
    QProcess py;
    bool start(const QString& path, const QString& value, bool hold) {
        static const char* script = R"PY(
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN IMMEDIATE")
c.execute("UPDATE parametrs SET value=? WHERE rowid=(SELECT min(rowid) FROM parametrs)", (sys.argv[2],))
print("holding" if sys.argv[3] == "1" else "done", flush=True)
if sys.argv[3] == "1":
    sys.stdin.readline()
c.execute("COMMIT")
c.close()
print("ended", flush=True)
)PY";
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path, value, hold ? QStringLiteral("1") : QStringLiteral("0")});
        if (!py.waitForStarted(10000))
            return false;
        return vort::test::waitFor([&] {
            py.waitForReadyRead(50);
            return py.canReadLine() || py.state() != QProcess::Running;
        }, 20000) && py.readLine().startsWith(hold ? "holding" : "done");
    }
    bool end() {
        py.write("\n");
        py.closeWriteChannel();
        const bool ok = (py.state() == QProcess::NotRunning || py.waitForFinished(20000)) &&
                        py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << py.readAllStandardError().toStdString();
        return ok;
    }
    ~OtherProgram() {
        if (py.state() != QProcess::NotRunning) {
            py.kill();
            py.waitForFinished(5000);
        }
    }
};

} // namespace

// Another program changed the open document's file since it was opened or saved: "Сохранить"
// asks before replacing it; No keeps that file and the window's edits, Yes writes the window.
// A file another program is writing now is not replaced at all.
TEST_F(DocFilesTest, AFileChangedOrHeldByAnotherProgramIsNotReplacedUnasked) {
    const QString path = openSaved();
    struct Case {
        const char* what;
        bool reopen;  // judged after an open rather than after a save
        Answer answer;
    };
    for (const Case c : {Case{"after a save, No", false, Answer::No}, Case{"after a save, Yes", false, Answer::Yes},
                         Case{"after an open, No", true, Answer::No}, Case{"after an open, Yes", true, Answer::Yes}}) {
        SCOPED_TRACE(c.what);
        if (c.reopen) {
            env.win.saveOn = false;
            ASSERT_TRUE(env.files.OpenMyFile(path, false));
        }
        OtherProgram other;
        const QString theirValue = QStringLiteral("чужая правка: ") + QString::fromUtf8(c.what);
        ASSERT_TRUE(other.start(path, theirValue, false));
        ASSERT_TRUE(other.end());
        const QByteArray theirs = fileHash(path);
        env.win.saveOn = true;  // edits of the window
        env.msg.shown.clear();
        env.msg.answers = {c.answer};
        EXPECT_EQ(env.files.save(), c.answer == Answer::Yes);
        ASSERT_EQ(env.msg.shown.size(), 1);
        EXPECT_EQ(env.msg.shown.first().text, QStringLiteral("Файл «saved.sim» изменён другой программой. Заменить его?"));
        EXPECT_EQ(env.msg.shown.first().buttons, vort::Buttons::YesNo);
        if (c.answer == Answer::No) {
            EXPECT_EQ(fileHash(path), theirs);
            EXPECT_TRUE(env.win.saveOn);
            EXPECT_EQ(env.state.document().fileName(), path);
        } else {
            EXPECT_NE(fileHash(path), theirs);
            EXPECT_FALSE(env.win.saveOn);
            SqlDb db;
            db.open(path);
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM parametrs WHERE value=?"), {theirValue}).toInt(), 0);
        }
    }
    // Unchanged since the last save: no question.
    env.win.saveOn = true;
    env.msg.shown.clear();
    EXPECT_TRUE(env.files.save());
    EXPECT_TRUE(env.msg.shown.isEmpty());

    // Held: refused with a box naming the cause, edits kept; once the other program is done its
    // change counts as a change.
    OtherProgram holder;
    ASSERT_TRUE(holder.start(path, QStringLiteral("держит"), true));
    const QByteArray before = fileHash(path);
    env.win.saveOn = true;
    env.msg.shown.clear();
    env.msg.answers = {Answer::Yes};
    EXPECT_FALSE(env.files.save());
    ASSERT_EQ(env.msg.shown.size(), 1);
    EXPECT_EQ(env.msg.shown.first().text, heldMessage(path));
    EXPECT_TRUE(env.msg.shown.first().text.startsWith(QStringLiteral("Файл «saved.sim» занят другой программой")));
    EXPECT_EQ(env.msg.shown.first().icon, vort::Icon::Error);
    EXPECT_TRUE(env.win.saveOn);
    EXPECT_EQ(fileHash(path), before);
    ASSERT_TRUE(holder.end());
    env.msg.shown.clear();
    env.msg.answers = {Answer::Yes};
    EXPECT_TRUE(env.files.save());
    ASSERT_EQ(env.msg.shown.size(), 1);
    EXPECT_EQ(env.msg.shown.first().text, changedOnDiskQuestion(path));
}
