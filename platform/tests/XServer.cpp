/*
 * Starts a virtual X server for a test and reads from outside which windows it shows. XServer lets
 * Xvfb choose the display and publishes its name; a test puts that into the environment it gives
 * to shownWindowTitles(), which asks xwininfo and xprop.
 */
#include "platform/tests/XServer.h"

#include "platform/tests/TestSupport.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace vort::test {

// The failure does not end the test, so callers go on with an empty path.
QString findTool(const char* name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is missing: run scripts/deps.sh";
    return path;
}

XServer::XServer() {
    xvfb.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // With -displayfd 1 Xvfb takes a free display and writes its number to stdout once it is up:
    // "99" and a newline become ":99".
    xvfb.start(findTool("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000))
        return;
    QByteArray number;
    // The number can come in pieces, so reading goes on until the newline. A server that exits
    // ends the wait early.
    waitFor([&] {
        xvfb.waitForReadyRead(100);
        number += xvfb.readAllStandardOutput();
        return number.contains('\n') || xvfb.state() == QProcess::NotRunning;
    }, 20000);
    if (!number.trimmed().isEmpty())
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

XServer::~XServer() {
    if (xvfb.state() != QProcess::NotRunning) {
        ::kill(pid_t(xvfb.processId()), SIGTERM);
        xvfb.waitForFinished(10000);
    }
}

namespace {

// A tool that fails gives little or no text, which the patterns below simply do not match.
QString output(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QStringList shownWindowTitles(const QProcessEnvironment& env) {
    // Takes only lines that start with an indented id, which are the child windows; the header
    // lines have words before theirs.
    static const QRegularExpression idRe(QStringLiteral("^\\s+(0x[0-9a-f]+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression nameRe(QStringLiteral("_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\""));
    const QString xwininfo = findTool("xwininfo");
    const QString xprop = findTool("xprop");
    QStringList titles;
    const QString tree = output(xwininfo, {QStringLiteral("-root"), QStringLiteral("-children")}, env);
    for (auto it = idRe.globalMatch(tree); it.hasNext();) {
        const QString id = it.next().captured(1);
        const QRegularExpressionMatch m = nameRe.match(output(xprop, {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")}, env));
        // Windows without a UTF-8 title are left out, and so are those that are not mapped.
        if (m.hasMatch() && output(xwininfo, {QStringLiteral("-id"), id}, env).contains(QStringLiteral("IsViewable")))
            titles << m.captured(1);
    }
    // xwininfo lists windows by stacking order, which can change from run to run.
    titles.sort();
    return titles;
}

} // namespace vort::test
