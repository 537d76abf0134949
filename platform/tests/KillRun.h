#pragma once
// Crash tests: one test of this binary runs as a child process that announces the steps it
// reaches, and the parent kills it with SIGKILL at a chosen moment.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>

namespace vort::test {

// In the child: says that the step has been reached, at once (stdout, flushed). The first
// call starts the child's clock; each line carries the milliseconds since then.
void announceStep(const char* step);

struct ChildRun {
    QStringList steps;     // the steps the child announced before it ended, in order
    QList<int> stepMs;     // when it announced each, since the first
    bool finished = false; // ended by itself with exit code 0
    QString lastStep() const { return steps.isEmpty() ? QString() : steps.last(); }
    int msOf(const QString& step) const { return stepMs.value(int(steps.indexOf(step)), -1); }
};

// Runs --gtest_filter=<test> of this binary with env added to the environment. With
// killAfterMs >= 0 the child is sent the signal (SIGKILL unless said) that long after its first
// announced step. A wrapper command, when given, starts the binary (its arguments follow the
// wrapper's) and must exec it, so that the signal reaches the child itself.
ChildRun runChildTest(const QString& test, const QProcessEnvironment& env, int killAfterMs = -1, int signal = 9,
                      const QStringList& wrapper = {});

// A wrapper for runChildTest: a private mount namespace (unshare -m, as root) in which the shell
// script runs first (e.g. a tmpfs mounted over /dev/shm) and then execs the binary.
QStringList inMountNamespace(const QString& script);

// Shell lines for inMountNamespace that make folders failing as a machine's do, each a small
// tmpfs mounted on a folder of that name below root and given the files of root/seed first:
// "full" (no space left, a file can still be made), "readonly" (mounted read-only). The folder
// "gone" is not made at all.
QString faultyFoldersScript(const QString& root);

// Looks for a file without pause on a thread of its own, from construction to destruction, and
// counts the looks that did not find it: a file replaced in one step is never missed.
class ExistenceWatch {
public:
    explicit ExistenceWatch(const QString& path);
    ~ExistenceWatch();
    ExistenceWatch(const ExistenceWatch&) = delete;
    ExistenceWatch& operator=(const ExistenceWatch&) = delete;
    long long missed() const;
    long long looks() const;

private:
    struct State;
    State* s_;
};

} // namespace vort::test
