/*
 * Exercises the timed copies of the open document: how a copy is named, when a tick makes one,
 * what it holds, and how old copies and leftover temporaries are cleared. The first tests call the
 * naming and clean-up functions directly with fixed dates. The fixture tests start from a new
 * document in a temporary home, set the fake window's content and change flag, then call the timer
 * handlers by hand. A handler that starts work returns its thread, and the test has to wait for it
 * and then pump events, because no event loop runs here.
 */
#include "estimate/files/Autosave.h"
#include "estimate/files/tests/FakeDocWindow.h"
#include "platform/FileUtil.h"
#include "platform/tests/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

using namespace docfiles_test;
using vort::SqlDb;

namespace {

TEST(AutosaveName, NamesAsTheFolderLists) {
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 7));
    struct Case {
        const char* kind;
        const char* word;
        const char* number;
        const char* customer;
        const char* object;
        const char* expected;
    };
    // Word and number share one "№" part: "А" and "3" give "№А-3", a lone "12" gives "№12", a lone
    // "А" gives "№А", and with neither the part is dropped. A customer of blanks counts as empty.
    // Each character that file names forbid becomes a backtick, as does "%", so "a:b*c" turns into
    // "a`b`c".
    const std::vector<Case> cases{
        {"СМЕТА", "", "12", "ООО \"Ромашка\"", "", "2024-05-01  09.07 СМЕТА №12 ООО `Ромашка`.sim"},
        {"АКТ", "А", "3", "Иванов", "Дом 1/2", "2024-05-01  09.07 АКТ №А-3 Иванов Дом 1`2.sim"},
        {"АКТ КС-2", "А", "", "  ", "a:b*c?d<e>f|g\\h%", "2024-05-01  09.07 АКТ КС-2 №А a`b`c`d`e`f`g`h`.sim"},
        {"СМЕТА", "", "", "", "", "2024-05-01  09.07 СМЕТА.sim"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(autosaveFileName(at, QString::fromUtf8(c.kind), QString::fromUtf8(c.word),
                                   QString::fromUtf8(c.number), QString::fromUtf8(c.customer),
                                   QString::fromUtf8(c.object)),
                  QString::fromUtf8(c.expected));
}

TEST(AutosaveCleanup, DeletesByAgeEitherWayAndSkipsStrayNames) {
    vort::test::TempDir tmp;
    const QString dir = tmp.path();
    const QDate today(2024, 5, 10);
    const QStringList names{
        "2024-05-07  10.00 СМЕТА.sim",  // three days ago: deleted
        "2024-05-08  10.00 СМЕТА.sim",  // two days ago: kept
        "readme.txt",                   // stray: skipped, the pass goes on
        "2024-13-45  10.00 СМЕТА.sim",  // not a date: skipped
        "2024-05-13  10.00 АКТ.sim",    // three days ahead: deleted too
        "2024-05-10  08.00 АКТ.sim",    // today: kept
        "2023-01-01  00.00 АКТ.sim",    // long ago: deleted (after the stray names)
        ".2024-05-01  10.00 АКТ.sim.1x2y.tmp",  // a killed copy's temporary: by its date too
    };
    for (const QString& n : names) {
        QFile f(dir + QLatin1Char('/') + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // With a limit of 3 and today at 10 May, the distance in days counts in both directions: 7 May
    // and 13 May are exactly 3 away and go, while 8 May is 2 away and stays.
    const QStringList deleted = cleanAutosaveFolder(dir, 3, today);
    // Compared as sets, so the order in which the folder is walked does not matter.
    EXPECT_EQ(QSet<QString>(deleted.begin(), deleted.end()),
              (QSet<QString>{"2024-05-07  10.00 СМЕТА.sim", "2024-05-13  10.00 АКТ.sim", "2023-01-01  00.00 АКТ.sim",
                             ".2024-05-01  10.00 АКТ.sim.1x2y.tmp"}));
    // Four of the eight names stay. On Unix this listing leaves out dot files, so the removal of
    // the temporary shows in the returned list and not in this count.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 4);
}

// The start's clean-up of the documents tree takes what saves of ended runs left, and nothing
// else: the running program's own temporaries and a user's files that merely fit the pattern stay.
TEST(AutosaveCleanup, SaveTemporariesOnlyOfEndedRuns) {
    vort::test::TempDir tmp;
    const QString docs = tmp.path();
    QDir().mkpath(docs + "/Объект/2024");
    // The id of a process that has already ended, so temporaries named with it belong to no
    // running program.
    const qint64 gone = vort::test::endedPid();
    ASSERT_GT(gone, 0);
    const struct {
        QString path;
        bool removed;
    } cases[] = {
        {vort::fileutil::tempPathFor(docs + "/Объект/2024/смета.sim", gone), true},
        {vort::fileutil::tempPathFor(docs + "/акт.sim", gone) + "-journal", true},
        {vort::fileutil::tempPathFor(docs + "/Объект/открытая.sim"), false},  // this run's
        {docs + "/Объект/.отчёт.sim.backup.tmp", false},                      // a user's
        {docs + "/.черновик.sim.1x2y.tmp", false},
        {docs + "/Объект/2024/.копия.sim.abcdefghijklm.tmp-journal", false},
    };
    for (const auto& c : cases)
        vort::fileutil::writeAtomic(c.path, "x");
    // A minute ahead of the clock, so that none of the files just written is newer than the time
    // passed in.
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    EXPECT_EQ(removeStaleSaveTemps(docs, later, true), 2);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), !c.removed) << c.path.toStdString();
}

class AutosaveTest : public ::testing::Test {
protected:
    // Declared before env, which is built from its path; members are destroyed in reverse order,
    // so the folder outlives the environment using it.
    vort::test::TempDir tmp;
    TDocEnv env{tmp.path()};
    QDateTime at{QDate(2024, 5, 1), QTime(9, 7)};

    QString autosaveFolder() const { return autosaveDir(env.home); }
    QStringList copies() const { return QDir(autosaveFolder()).entryList(QDir::Files); }

    // Waits for the copy, then delivers what the thread left queued for the main thread. Deferred
    // deletes are sent explicitly because processEvents does not deliver them outside a running
    // event loop. The loop ends once the guard turns null, or after 20 rounds; callers must not
    // use t afterwards.
    void finish(ThreadAutosave* t) {
        QPointer<ThreadAutosave> guard(t);
        ASSERT_TRUE(t->wait(10000));
        EXPECT_TRUE(t->ok()) << t->error().toStdString();
        for (int i = 0; i < 20 && guard; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(AutosaveTest, NothingIsWrittenWhileNoChangeIsPending) {
    env.files.CreateNewDoc();
    env.win.doc = sampleDocument(4);
    env.win.saveOn = false;
    EXPECT_EQ(env.files.TimerAutosaveTimer(at), nullptr);
    EXPECT_TRUE(copies().isEmpty());
    // Another page shown: nothing either, and the next tick tries again.
    env.win.saveOn = true;
    env.win.page = 2;
    EXPECT_EQ(env.files.TimerAutosaveTimer(at), nullptr);
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_FALSE(env.state.document().isAutosaveRunning());
}

TEST_F(AutosaveTest, TickCopiesASnapshotWithoutJournalOrCoefficients) {
    env.files.CreateNewDoc();
    env.win.doc = sampleDocument(30);
    env.win.saveOn = true;
    // Coefficients of new documents changed after the new document was made stay out of it.
    env.data.FDConnectionPeople.db().exec(QStringLiteral("INSERT INTO Koef (title) values ('после')"));
    env.state.document().setFile(env.state.DocumentsDir + QStringLiteral("/x.sim"), {});

    ThreadAutosave* t = env.files.TimerAutosaveTimer(at);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(env.state.document().isAutosaveRunning());
    finish(t);
    EXPECT_FALSE(env.state.document().isAutosaveRunning());
    // The double quotes around the customer's name become backticks, but the apostrophe in the
    // object's name is allowed and stays.
    const QString name = QStringLiteral("2024-05-01  09.07 СМЕТА №12-1 ООО `Ромашка` Дом д'Артаньяна.sim");
    ASSERT_EQ(copies(), QStringList{name});
    SqlDb copy;
    copy.open(autosaveFolder() + QLatin1Char('/') + name, true);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT count(*) FROM smeta")).toInt(), 30);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT count(*) FROM koef WHERE title='после'")).toInt(), 0);
    EXPECT_EQ(env.data.FDConnectionMyDoc.db().scalar(QStringLiteral("SELECT count(*) FROM documents")).toInt(), 0);
    EXPECT_TRUE(env.win.saveOn);  // an autosave is not a save

    // A second tick in the same minute overwrites the same copy.
    env.win.doc = sampleDocument(31);
    finish(env.files.TimerAutosaveTimer(at));
    EXPECT_EQ(copies(), QStringList{name});
    SqlDb again;
    again.open(autosaveFolder() + QLatin1Char('/') + name, true);
    EXPECT_EQ(again.scalar(QStringLiteral("SELECT count(*) FROM smeta")).toInt(), 31);
}

TEST_F(AutosaveTest, UserSaveRightAfterATickKeepsTheNewerContent) {
    env.files.CreateNewDoc();
    env.state.document().setFile(env.state.DocumentsDir + QStringLiteral("/x.sim"), {});
    // 400 rows in the copy against 7 in the save, so the counts below tell which content won.
    env.win.doc = sampleDocument(400);
    env.win.saveOn = true;
    ThreadAutosave* t = env.files.TimerAutosaveTimer(at);
    ASSERT_NE(t, nullptr);
    QPointer<ThreadAutosave> guard(t);
    // The user goes on editing and saves before the copy is done.
    env.win.doc = sampleDocument(7);
    ASSERT_TRUE(env.files.save());
    // No wait comes before this check: save() itself must not return while the copy is still
    // running. The thread object still exists, as its deferred delete needs the event pumping
    // below.
    EXPECT_TRUE(t->isFinished());
    EXPECT_EQ(env.data.FDConnectionSmeta.db().scalar(QStringLiteral("SELECT count(*) FROM smeta")).toInt(), 7);
    SqlDb file;
    file.open(env.state.document().fileName(), true);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM smeta")).toInt(), 7);
    for (int i = 0; i < 20 && guard; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(env.state.document().isAutosaveRunning());
}

TEST_F(AutosaveTest, CleanupThreadUsesTheRootFolder) {
    QDir().mkpath(autosaveFolder());
    QFile f(autosaveFolder() + QStringLiteral("/2020-01-01  00.00 СМЕТА.sim"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Closed before the clean-up starts, since Windows refuses to delete a file that is still
    // open.
    f.close();
    ThreadDelAutosave* t = env.files.TimerDelAutosaveTimer(3, QDate(2024, 5, 1));
    QPointer<ThreadDelAutosave> guard(t);
    ASSERT_TRUE(t->wait(10000));
    EXPECT_TRUE(copies().isEmpty());
    for (int i = 0; i < 20 && guard; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
