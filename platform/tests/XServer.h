#pragma once
// Real X servers for tests that start the built program as a process and look at its windows
// from outside.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vort::test {

// The full path of a program on PATH; a missing one fails the test (never skips it).
QString findTool(const char* name);

// An Xvfb on a free display (1366 x 768), stopped with the test or, if the test program dies,
// with it. `display` is empty when the server did not come up.
struct XServer {
    QProcess xvfb;
    QString display;
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
};

// The titles of the mapped top-level windows an X server shows, sorted.
QStringList shownWindowTitles(const QProcessEnvironment& env);

} // namespace vort::test
