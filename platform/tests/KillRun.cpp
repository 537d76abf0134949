/*
 * Runs one test of the current executable again in a child process, can kill it part-way and
 * reports which steps it reached. The child prints marked lines through announceStep, and
 * runChildTest picks them out of its output. The script helpers build a wrapper command that gives
 * the child its own mounts, including a full and a read-only folder. Separately, ExistenceWatch
 * polls a path from a thread to see whether it ever disappears.
 */
#include "platform/tests/KillRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace vort::test {

namespace {
const QByteArray kMark("@@step ");
}

void announceStep(const char* step)
{
    // The clock starts at the first step, so that one reads about 0 ms and later ones count from
    // it.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // The leading newline puts the mark at the start of a line even after unfinished output; the
    // parser accepts it nowhere else.
    std::printf("\n%s%s %lld\n", kMark.constData(), step, static_cast<long long>(clock.elapsed()));
    // Output to a pipe is buffered, so without the flush a kill would lose steps and the parent
    // would not see the first one in time.
    std::fflush(stdout);
}

QStringList inMountNamespace(const QString& script)
{
    // sh takes the first word after the script as $0 and the rest as $@, which together are the
    // wrapped command. exec keeps the process id, so a signal sent to it reaches the test and not
    // a shell.
    return {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("sh"),
            QStringLiteral("-c"), script + QStringLiteral("\nexec \"$0\" \"$@\"")};
}

QString faultyFoldersScript(const QString& root)
{
    // Exit codes tell the failures apart: 96 for folders, 97 for mounts, 98 for copying. The seed
    // files are copied before dd uses up the space and before the remount forbids writing. root
    // stands in single quotes and must not contain one.
    return QStringLiteral(
               "cd '%1' || exit 96\n"
               "mkdir -p seed full readonly || exit 96\n"
               "mount -t tmpfs -o size=1m tmpfs full || exit 97\n"
               "mount -t tmpfs -o size=1m tmpfs readonly || exit 97\n"
               "cp -a seed/. full/ && cp -a seed/. readonly/ || exit 98\n"
               "dd if=/dev/zero of=full/.filler bs=4096 2>/dev/null\n"
               "mount -o remount,ro readonly || exit 97\n")
        .arg(root);
}

// A negative killAfterMs lets the child run to its end. Otherwise the delay counts from the first
// announced step, so start-up time does not shift the moment of the kill.
ChildRun runChildTest(const QString& test, const QProcessEnvironment& env, int killAfterMs, int signal,
                      const QStringList& wrapper)
{
    QProcess p;
    // The given variables are added to the inherited ones and win where names clash.
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    for (const QString& k : env.keys())
        all.insert(k, env.value(k));
    p.setProcessEnvironment(all);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList args{QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + test};
    if (wrapper.isEmpty())
        p.start(args[0], args.mid(1));
    else
        p.start(wrapper[0], wrapper.mid(1) + args);
    ChildRun run;
    if (!p.waitForStarted(10000))
        return run;
    QByteArray out;
    if (killAfterMs >= 0) {
        // Wait for the first step, then give the child its time and kill it.
        QElapsedTimer t;
        t.start();
        while (!out.contains(kMark) && p.state() == QProcess::Running && t.elapsed() < 30000) {
            p.waitForReadyRead(5);
            out += p.readAllStandardOutput();
        }
        if (p.state() == QProcess::Running) {
            QThread::usleep(ulong(killAfterMs) * 1000);
            ::kill(pid_t(p.processId()), signal);
        }
    }
    p.waitForFinished(120000);
    out += p.readAllStandardOutput();
    // A killed child, a crash and a failed test all leave this false.
    run.finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.startsWith(kMark))
            continue;
        const QList<QByteArray> parts = line.mid(kMark.size()).trimmed().split(' ');
        // "copy 12" gives step copy at 12 ms. A name with a space, or a line cut off before its
        // time, does not have two parts and is skipped.
        if (parts.size() != 2)
            continue;
        run.steps << QString::fromUtf8(parts[0]);
        run.stepMs << parts[1].toInt();
    }
    return run;
}

struct ExistenceWatch::State {
    QByteArray path;
    std::atomic<bool> stop{false};
    std::atomic<long long> missed{0}, looks{0};
    std::thread thread;
};

ExistenceWatch::ExistenceWatch(const QString& path) : s_(new State)
{
    s_->path = QFile::encodeName(path);
    // The thread gets the state pointer, not the watch object, and starts after the path is set.
    // It polls without sleeping to catch short gaps.
    s_->thread = std::thread([s = s_] {
        while (!s->stop.load()) {
            if (::access(s->path.constData(), F_OK) != 0)
                ++s->missed;
            ++s->looks;
        }
    });
}

ExistenceWatch::~ExistenceWatch()
{
    s_->stop = true;
    // The thread still uses the state until it ends, so the join has to come before the delete.
    s_->thread.join();
    delete s_;
}

// Zero means that no look found the path absent; looks() tells how many there were.
long long ExistenceWatch::missed() const { return s_->missed.load(); }
long long ExistenceWatch::looks() const { return s_->looks.load(); }

} // namespace vort::test
