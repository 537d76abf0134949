#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace vort::test {

// A private MariaDB server for tests: a data folder made by mariadb-install-db in a temporary
// folder, mariadbd on 127.0.0.1 and a free port with TLS required (its CA and certificate made
// by the openssl command), one database and one user with rights on it. Stopped by pid.
class MariaDbServer {
public:
    // Null with the reason when mariadbd is not installed or does not come up.
    static std::unique_ptr<MariaDbServer> start(QString* whyNot);
    ~MariaDbServer();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    QString user() const { return QStringLiteral("vort"); }
    QString password() const { return QStringLiteral("vort-test-pass"); }
    QString database() const { return QStringLiteral("vortrates"); }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString dir() const { return dir_.path(); }

    // Runs SQL as the server's root over its socket (setup and inspection in tests).
    bool rootSql(const QString& sql, QString* output = nullptr) const;
    // Stops the server at once (a crash as the client sees it) and starts it again.
    void kill();
    bool restart(QString* whyNot = nullptr);

private:
    MariaDbServer() = default;
    bool launch(QString* whyNot);

    QTemporaryDir dir_;
    QProcess proc_;
    int port_ = 0;
};

// A test suite sharing one server: started before its first test, stopped after its last; each
// test skips with the reason when the server cannot run here.
class MariaDbSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = MariaDbServer::start(&reason_).release(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << reason_.toStdString();
    }
    static MariaDbServer* server() { return server_; }

private:
    static inline MariaDbServer* server_ = nullptr;
    static inline QString reason_;
};

} // namespace vort::test
