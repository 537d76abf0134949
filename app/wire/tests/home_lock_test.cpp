// One program per home, judged from outside: the built program started as real processes on an
// X server, two starts on one home reached in ways that change every path the starts could agree
// on. Exactly one program runs; the second start hands over or says why; no base of the home
// changes under the first program (read by Python's sqlite3 and compared byte for byte).
#include "app/wire/tests/StartedWindow.h"
#include "platform/tests/XServer.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vort::test::XServer;

QString tool(const char* name) { return vort::test::findTool(name); }

void editCell(TEstimatePage* page, int col, int row, const QString& text) {
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(row), col), text, Qt::EditRole);
}

// A saved estimate with one row, written by the program's own save.
void writeDocument(const QString& file, const QString& work) {
    TStartedWindow w;
    ASSERT_TRUE(w.started);
    TEstimatePage* page = w.ws.estimatePage();
    page->ToolAddRazdelClick();
    page->ToolAddRowDocClick();
    editCell(page, TDocGrid::ColName, w.ws.grid().lastRow(), work);
    editCell(page, TDocGrid::ColPrice, w.ws.grid().lastRow(), QStringLiteral("250"));
    editCell(page, TDocGrid::ColQty, w.ws.grid().lastRow(), QStringLiteral("4"));
    w.ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ASSERT_TRUE(w.ws.documentFiles().spdSaveKakClick()) << w.messages.lastText().toStdString();
}

// Every base file of the home with its bytes' hash.
QStringList basesOf(const QString& home) {
    QStringList out;
    const QDir sp(home + QStringLiteral("/Sp"));
    for (const QString& name : sp.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(sp.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << name + QLatin1Char(' ') +
                       QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(16));
    }
    return out;
}

// Every text the working base holds, read by Python's sqlite3.
QString workingBaseText(const QString& home) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3, sys\n"
                            "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                            "for (t,) in c.execute(\"SELECT name FROM sqlite_master WHERE type='table'\").fetchall():\n"
                            "    for r in c.execute('SELECT * FROM \"%s\"' % t):\n"
                            "        print(*r)\n"),
             home + QStringLiteral("/Sp/smeta.db")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool makeFolder(const QString& path, mode_t mode, uid_t owner = ::geteuid()) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0 &&
           ::chown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

constexpr uid_t kOtherUser = 65534;  // nobody

} // namespace

// Two starts on one home, each case setting up what three ordinary machines (and one the second
// start cannot reach) do to the paths involved.
TEST(OneProgramPerHome, SecondStartHandsOverOrSaysWhyAndNoBaseChanges) {
    ASSERT_EQ(::geteuid(), 0u) << "planting another user's folders needs root";
    vort::test::TempDir dir;
    const QString program = vort::test::binaryDir() + QStringLiteral("/app/vort_8");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    const QString first = dir.file(QStringLiteral("Смета кухни.sim"));
    const QString second = dir.file(QStringLiteral("Смета ванной.sim"));
    writeDocument(first, QStringLiteral("Шпаклёвка откосов"));
    writeDocument(second, QStringLiteral("Укладка плитки"));
    XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);

    struct Starts {
        QProcessEnvironment first, second;
        QProcessEnvironment withDocument;  // a later start with a document; none: as the second
        QString home;                      // the home as the test reads it
    };
    const struct Case {
        const char* name;
        bool handsOver;  // else the second start says in a box that it cannot reach the first
        std::function<bool(const QString& root, Starts&)> prepare;
    } cases[] = {
        // /home links to another disk and the home folder does not exist before the first start.
        {"home through a link, first start", true,
         [](const QString& root, Starts& s) {
             const QString disk = root + QStringLiteral("/disk");
             if (!QDir().mkpath(disk + QStringLiteral("/user")) || !QFile::link(disk, root + QStringLiteral("/home")))
                 return false;
             // A document opened from the file manager: the home is ~/Ворт-Смета.
             s.first.insert(QStringLiteral("HOME"), root + QStringLiteral("/home/user"));
             s.first.remove(QStringLiteral("VORT_HOME"));
             s.second = s.first;
             s.second.insert(QStringLiteral("VORT_HOME"), disk + QStringLiteral("/user/Ворт-Смета"));
             s.withDocument = s.first;
             s.home = disk + QStringLiteral("/user/Ворт-Смета");
             return true;
         }},
        // No runtime folder (cron, ssh, su), and another user has made the one Qt would fall back
        // to, and the one of ours in the same temporary folder.
        {"no runtime folder, another user's planted", true,
         [&user](const QString& root, Starts& s) {
             const QString tmp = root + QStringLiteral("/tmp");
             if (!makeFolder(tmp, 01777) || !makeFolder(tmp + QStringLiteral("/runtime-") + user, 0700, kOtherUser) ||
                 !makeFolder(tmp + QStringLiteral("/vort-8-%1").arg(::geteuid()), 0777, kOtherUser))
                 return false;
             s.first.remove(QStringLiteral("XDG_RUNTIME_DIR"));
             s.first.insert(QStringLiteral("TMPDIR"), tmp);
             s.second = s.first;
             return true;
         }},
        // A runtime folder whose path leaves no room for a socket's name within 107 bytes.
        {"long runtime folder", true,
         [](const QString& root, Starts& s) {
             const QString runtime = root + QLatin1Char('/') + QString(100, QLatin1Char('r'));
             if (!makeFolder(runtime, 0700))
                 return false;
             s.first.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
             s.second = s.first;
             return true;
         }},
        // The two starts share no place for the socket (two sessions of the user): the second
        // cannot reach the first.
        {"starts that share no socket folder", false,
         [](const QString& root, Starts& s) {
             if (!makeFolder(root + QStringLiteral("/rt-a"), 0700) || !makeFolder(root + QStringLiteral("/rt-b"), 0700))
                 return false;
             s.first.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/rt-a"));
             s.second = s.first;
             s.second.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/rt-b"));
             return true;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.file(QStringLiteral("case-%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/user")));
        Starts s;
        s.first = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "WAYLAND_DISPLAY", "TMPDIR"})
            s.first.remove(QString::fromLatin1(v));
        s.first.insert(QStringLiteral("HOME"), root + QStringLiteral("/user"));
        s.first.insert(QStringLiteral("VORT_HOME"), root + QStringLiteral("/Ворт-Смета"));
        s.first.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        s.first.insert(QStringLiteral("DISPLAY"), x.display);
        s.first.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        s.first.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        s.home = root + QStringLiteral("/Ворт-Смета");
        ASSERT_TRUE(makeFolder(root + QStringLiteral("/runtime"), 0700));
        ASSERT_TRUE(c.prepare(root, s));

        QProcess running;
        running.setProcessEnvironment(s.first);
        running.start(program, {first});
        ASSERT_TRUE(running.waitForStarted(10000));
        const QString firstTitle = QStringLiteral("Смета кухни — Ворт-Смета " VORT_VERSION);
        QStringList titles;
        EXPECT_TRUE(vort::test::waitFor([&] {
            titles = vort::test::shownWindowTitles(s.first);
            return titles == QStringList{firstTitle} || running.state() == QProcess::NotRunning;
        }, 60000)) << titles.join(u'|').toStdString() << running.readAllStandardError().toStdString();
        ASSERT_EQ(running.state(), QProcess::Running);
        ASSERT_TRUE(workingBaseText(s.home).contains(QStringLiteral("Шпаклёвка откосов")));
        // The bases once the first program has finished its start (it opens some after its
        // window is up): the same for two seconds.
        QStringList bases = basesOf(s.home);
        for (int same = 0, looks = 0; same < 4 && looks < 120; ++looks) {
            vort::test::waitFor([] { return false; }, 500);
            const QStringList now = basesOf(s.home);
            same = now == bases ? same + 1 : 0;
            bases = now;
        }
        ASSERT_TRUE(bases.join(u'|').contains(QStringLiteral("mydoc.db"))) << bases.join(u'|').toStdString();

        QProcess again;
        again.setProcessEnvironment(s.second);
        again.start(program, {});
        ASSERT_TRUE(again.waitForStarted(10000));
        if (c.handsOver) {
            EXPECT_TRUE(again.waitForFinished(30000));
            EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
        } else {
            // The box, beside the first program's window, and no second main window.
            EXPECT_TRUE(vort::test::waitFor([&] {
                titles = vort::test::shownWindowTitles(s.first);
                return titles == QStringList{QStringLiteral("Ворт-Смета"), firstTitle} || again.state() == QProcess::NotRunning;
            }, 60000)) << titles.join(u'|').toStdString();
            EXPECT_EQ(again.state(), QProcess::Running);
            EXPECT_TRUE(QString::fromLocal8Bit(again.readAllStandardError()).contains(QStringLiteral("не отвечает")));
        }
        if (again.state() != QProcess::NotRunning) {
            again.kill();
            again.waitForFinished(10000);
        }
        // Time for a wrongly running second program to reach the bases.
        vort::test::waitFor([] { return false; }, 3000);
        EXPECT_EQ(vort::test::shownWindowTitles(s.first), QStringList{firstTitle});
        EXPECT_EQ(running.state(), QProcess::Running);
        EXPECT_TRUE(workingBaseText(s.home).contains(QStringLiteral("Шпаклёвка откосов")));
        EXPECT_EQ(basesOf(s.home).join(u'|').toStdString(), bases.join(u'|').toStdString());

        if (c.handsOver) {
            // The messenger reaches the first program: a document handed to it is shown there.
            QProcess withDocument;
            withDocument.setProcessEnvironment(s.withDocument.isEmpty() ? s.second : s.withDocument);
            withDocument.start(program, {second});
            EXPECT_TRUE(withDocument.waitForFinished(30000));
            EXPECT_EQ(withDocument.exitCode(), 0);
            const QString secondTitle = QStringLiteral("Смета ванной — Ворт-Смета " VORT_VERSION);
            EXPECT_TRUE(vort::test::waitFor([&] {
                titles = vort::test::shownWindowTitles(s.first);
                return titles == QStringList{secondTitle};
            }, 30000)) << titles.join(u'|').toStdString();
        }
        running.kill();
        running.waitForFinished(10000);
        // Nothing was put into folders another user made.
        for (const QString& planted : QDir(root + QStringLiteral("/tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_TRUE(QDir(root + QStringLiteral("/tmp/") + planted).isEmpty()) << planted.toStdString();
    }
}

// Two starts at the same moment on a home that does not exist yet, one through a link and one
// through the folder it points to: one program runs, the other hands over to it and ends.
TEST(OneProgramPerHome, RacingFirstStartsThroughALinkGiveOneProgram) {
    vort::test::TempDir dir;
    const QString program = vort::test::binaryDir() + QStringLiteral("/app/vort_8");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QString root = dir.file(QStringLiteral("round-%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/disk")));
        ASSERT_TRUE(makeFolder(root + QStringLiteral("/runtime"), 0700));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/disk"), root + QStringLiteral("/link")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess starts[2];
        const QString homes[2] = {root + QStringLiteral("/link/Ворт-Смета"), root + QStringLiteral("/disk/Ворт-Смета")};
        for (int i = 0; i < 2; ++i) {
            env.insert(QStringLiteral("VORT_HOME"), homes[(round + i) % 2]);
            starts[i].setProcessEnvironment(env);
        }
        for (QProcess& p : starts)
            p.start(program, {});
        // The one that hands over ends; the other keeps running.
        const bool oneEnded = vort::test::waitFor([&] {
            return starts[0].state() == QProcess::NotRunning || starts[1].state() == QProcess::NotRunning;
        }, 60000);
        vort::test::waitFor([] { return false; }, 3000);
        int running = 0;
        for (QProcess& p : starts) {
            if (p.state() != QProcess::NotRunning) {
                ++running;
                p.kill();
                p.waitForFinished(10000);
            } else {
                EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            }
        }
        EXPECT_TRUE(oneEnded);
        EXPECT_EQ(running, 1);
    }
}
