#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "platform/tests/TestCertificates.h"

namespace vort::test {

// A private dovecot: configuration, maildirs and users in a temporary folder, implicit TLS and
// STARTTLS listeners on 127.0.0.1 and free ports, Sent/Trash/Drafts with SPECIAL-USE. Messages
// are put into and taken out of the maildirs directly, as another client or a delivery would.
class DovecotServer {
public:
    static std::unique_ptr<DovecotServer> start(QString* whyNot);
    ~DovecotServer();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int imapsPort() const { return imapsPort_; }
    int imapPort() const { return imapPort_; }  // STARTTLS
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString user() const { return QStringLiteral("ivan@example.org"); }
    QString password() const { return QStringLiteral("imap-test-pass"); }

    // The maildir of a mailbox ("INBOX", "Sent", "Работа" as the server names it).
    QString maildir(const QByteArray& mailbox) const;
    // Puts a message into a mailbox; seen sets the \Seen flag. Returns the file's path.
    QString deliver(const QByteArray& mailbox, const QByteArray& message, bool seen = false);
    // Per message file of a mailbox, whether it carries \Seen.
    QList<bool> seenFlags(const QByteArray& mailbox) const;
    // Removes a message file (an expunge by another client); index in name order of cur+new.
    void removeMessage(const QString& path);
    // Deletes a mailbox folder wholly and makes it anew (new UIDVALIDITY).
    void recreateMailbox(const QByteArray& mailbox);
    void createMailbox(const QByteArray& mailbox);

private:
    DovecotServer() = default;
    bool launch(QString* whyNot);
    void fixOwner(const QString& path) const;

    QTemporaryDir dir_;
    QProcess proc_;
    int imapsPort_ = 0, imapPort_ = 0;
    int seq_ = 0;
};

// aiosmtpd with implicit TLS and STARTTLS, AUTH PLAIN/LOGIN and XOAUTH2.
class SmtpServer {
public:
    // dataLimit: the largest message accepted, in bytes (0: aiosmtpd's 32 MiB).
    static std::unique_ptr<SmtpServer> start(QString* whyNot, qint64 dataLimit = 0);
    ~SmtpServer();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int tlsPort() const { return tlsPort_; }
    int startTlsPort() const { return startTlsPort_; }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString user() const { return QStringLiteral("ivan@example.org"); }
    QString password() const { return QStringLiteral("smtp-test-pass"); }
    QString token() const { return QStringLiteral("ya29.test-access-token"); }
    // Messages received so far, each with its envelope lines in front.
    QList<QByteArray> received() const;

private:
    SmtpServer() = default;
    QTemporaryDir dir_;
    QProcess proc_;
    int tlsPort_ = 0, startTlsPort_ = 0;
};

// A message as Python's email package reads it (an independent reader): subject, from, to, the
// first text/plain and text/html contents, the inline pictures' Content-IDs, the attachments
// (name, bytes as hex) and the number of defects it found.
QJsonObject parsedByPythonEmail(const QByteArray& source);

// A suite sharing one dovecot and one SMTP server; each test skips with the reason when they
// cannot run here.
class MailServersSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        imap_ = DovecotServer::start(&imapWhy_).release();
        smtp_ = SmtpServer::start(&smtpWhy_).release();
    }
    static void TearDownTestSuite() {
        delete imap_;
        imap_ = nullptr;
        delete smtp_;
        smtp_ = nullptr;
    }
    void SetUp() override {
        if (!imap_)
            GTEST_SKIP() << imapWhy_.toStdString();
        if (!smtp_)
            GTEST_SKIP() << smtpWhy_.toStdString();
    }
    static DovecotServer* imap() { return imap_; }
    static SmtpServer* smtp() { return smtp_; }

private:
    static inline DovecotServer* imap_ = nullptr;
    static inline SmtpServer* smtp_ = nullptr;
    static inline QString imapWhy_, smtpWhy_;
};

} // namespace vort::test
