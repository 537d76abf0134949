/*
 * Brings up a throwaway database server for tests. start() fills a data folder, has the
 * certificates made, lets launch() run the daemon until it answers, and then creates the test
 * database and its user through rootSql(). The data, socket, log and certificates all sit in the
 * object's temporary folder, so a server started again after kill() finds the data it had before.
 */
#include "platform/tests/MariaDbServer.h"
#include "platform/tests/TestCertificates.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace vort::test {
namespace {

// Runs one program to its end; true only for a normal exit with code 0, so a program that cannot
// start or needs more than 120 s counts as failed. The channels are merged so that out also
// carries the error text.
bool run(const QString& program, const QStringList& args, const QString& cwd, QString* out = nullptr) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    // Servers set up side by side must not share temporary tables in /tmp.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), cwd);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return false;
    // Filled before the exit code is judged, so a caller can show what a failed program said.
    // After a timeout out keeps its old content.
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The first executable candidate wins, so callers list the mariadb name before the mysql one.
QString findBinary(const QStringList& candidates) {
    for (const QString& c : candidates)
        if (QFileInfo(c).isExecutable())
            return c;
    return {};
}

} // namespace

std::unique_ptr<MariaDbServer> MariaDbServer::start(QString* whyNot) {
    auto fail = [whyNot](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return std::unique_ptr<MariaDbServer>();
    };
    const QString installDb = findBinary({"/usr/bin/mariadb-install-db", "/usr/bin/mysql_install_db"});
    if (findBinary({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"}).isEmpty() || installDb.isEmpty())
        return fail(QStringLiteral("mariadbd is not installed (mariadb-server-core)"));
    // The constructor is private, so std::make_unique cannot be used here. Each return below that
    // does not hand s over destroys it, which stops the daemon and removes the folder.
    std::unique_ptr<MariaDbServer> s(new MariaDbServer);
    const QString d = s->dir_.path();
    QString out;
    if (!run(installDb,
             {"--no-defaults", "--datadir=" + d + "/data", "--user=root", "--auth-root-authentication-method=normal",
              "--skip-test-db"},
             d, &out))
        return fail(QStringLiteral("mariadb-install-db failed: ") + out.left(1500));
    // A CA of the test and a server certificate for 127.0.0.1 signed by it.
    if (QString why; !makeTestCertificates(d, &why))
        return fail(why);
    if (!s->launch(whyNot))
        return nullptr;
    // Needs the running server, hence after launch(). REQUIRE SSL makes the server refuse this
    // user on a plain connection.
    if (!s->rootSql(QStringLiteral("CREATE DATABASE vortrates CHARACTER SET utf8mb4; "
                                   "CREATE USER 'vort'@'127.0.0.1' IDENTIFIED BY 'vort-test-pass' REQUIRE SSL; "
                                   "GRANT ALL ON vortrates.* TO 'vort'@'127.0.0.1';"),
                    &out))
        return fail(QStringLiteral("cannot create the test database: ") + out);
    return s;
}

bool MariaDbServer::launch(QString* whyNot) {
    const QString d = dir_.path();
    const QString daemon = findBinary({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"});
    // freeTcpPort() lets go of the port before the daemon binds it, so another process can take it
    // in between; each attempt picks a new one. A daemon that cannot even be started ends the
    // loop, as another port would not help.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeTcpPort();
        // A server ended by SIGKILL leaves its socket file behind. With it removed, a socket seen
        // below was made by the new daemon.
        QFile::remove(d + "/sock");
        // A test that crashes must not leave its server running.
        proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        // Appending keeps the output of earlier attempts and restarts; the failure message quotes
        // the last 600 bytes.
        proc_.setStandardOutputFile(d + "/server.log", QIODevice::Append);
        proc_.start(daemon, {"--no-defaults", "--datadir=" + d + "/data", "--user=root", "--bind-address=127.0.0.1",
                             "--port=" + QString::number(port_), "--socket=" + d + "/sock",
                             "--pid-file=" + d + "/server.pid", "--tmpdir=" + d, "--ssl-ca=" + d + "/ca.pem",
                             "--ssl-cert=" + d + "/server.pem", "--ssl-key=" + d + "/server-key.pem",
                             "--require-secure-transport=ON", "--skip-name-resolve", "--innodb-buffer-pool-size=64M",
                             "--max-allowed-packet=64M", "--skip-log-bin"});
        if (!proc_.waitForStarted(10000))
            break;
        QDeadlineTimer deadline(60000);
        // Stops early when the daemon exits, so a lost port does not cost the full minute. The
        // socket is looked for first, which spares starting a client that could not connect.
        while (!deadline.hasExpired() && proc_.state() == QProcess::Running) {
            if (QFileInfo::exists(d + "/sock") && rootSql(QStringLiteral("SELECT 1")))
                return true;
            QThread::msleep(100);
        }
        // The old process must be gone before proc_ can start another on the same data folder.
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    if (whyNot) {
        QFile log(d + "/server.log");
        log.open(QIODevice::ReadOnly);
        *whyNot = QStringLiteral("mariadbd did not come up: ") + QString::fromUtf8(log.readAll().right(600));
    }
    return false;
}

// Goes over the Unix socket, which the server accepts without TLS although secure transport is
// required. The -N and -B options leave out column names and table borders, so output holds plain
// rows.
bool MariaDbServer::rootSql(const QString& sql, QString* output) const {
    const QString client = findBinary({"/usr/bin/mariadb", "/usr/bin/mysql"});
    if (client.isEmpty()) {
        if (output)
            *output = QStringLiteral("the mariadb client is not installed");
        return false;
    }
    return run(client, {"--no-defaults", "-S", dir_.path() + "/sock", "-u", "root", "-N", "-B", "-e", sql},
               dir_.path(), output);
}

void MariaDbServer::kill() {
    if (proc_.state() != QProcess::NotRunning) {
        ::kill(pid_t(proc_.processId()), SIGKILL);
        // Waits until the process has ended, because launch() reuses proc_ right after this in
        // restart().
        proc_.waitForFinished(10000);
    }
}

// The data survives but the port is picked anew, so callers must ask port() again afterwards.
bool MariaDbServer::restart(QString* whyNot) {
    kill();
    return launch(whyNot);
}

// Runs before the members are destroyed, so the daemon is stopped before dir_ removes the files it
// uses. SIGTERM lets it shut down in order; SIGKILL follows after 20 s.
MariaDbServer::~MariaDbServer() {
    if (proc_.state() != QProcess::NotRunning) {
        ::kill(pid_t(proc_.processId()), SIGTERM);
        if (!proc_.waitForFinished(20000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
}

} // namespace vort::test
