/*
 * Drives the IMAP and SMTP sessions against local test servers, over implicit TLS and STARTTLS.
 * The fixture turns a server's host, ports and login into a MailServer record; a test changes one
 * or two of its fields and then connects a session made from it. The cases cover certificate
 * decisions, failed logins, sending with a password or a token, and the wording of failures. The
 * last test checks the compact text form of UID lists.
 */
#include "online/mail/tests/MailServers.h"
#include "online/mail/MailSession.h"

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>

using namespace vort::mail;
using vort::test::MailServersSuite;

namespace {

class Sessions : public MailServersSuite {
protected:
    // STARTTLS begins on the plain port and implicit TLS has a port of its own, so the port must
    // follow the mode. With trustCa false the CA file stays empty, and the server's certificate
    // then fails the check.
    MailServer imapServer(TlsMode mode, bool trustCa) const {
        MailServer s;
        s.host = imap()->host();
        s.port = mode == TlsMode::StartTls ? imap()->imapPort() : imap()->imapsPort();
        s.tls = mode;
        s.timeoutMs = 10000;
        s.user = imap()->user();
        s.password = imap()->password();
        if (trustCa)
            s.caFile = imap()->caFile();
        return s;
    }
    MailServer smtpServer(TlsMode mode) const {
        MailServer s;
        s.host = smtp()->host();
        s.port = mode == TlsMode::StartTls ? smtp()->startTlsPort() : smtp()->tlsPort();
        s.tls = mode;
        s.timeoutMs = 10000;
        s.user = smtp()->user();
        s.password = smtp()->password();
        s.caFile = smtp()->caFile();
        return s;
    }
};

TEST_F(Sessions, ImapOverImplicitTlsAndStartTlsListsSpecialUseMailboxes) {
    for (TlsMode mode : {TlsMode::Implicit, TlsMode::StartTls}) {
        auto s = makeImapSession(imapServer(mode, true));
        s->connect();
        ASSERT_TRUE(s->connected());
        EXPECT_TRUE(s->hasCapability("MOVE"));
        const auto boxes = s->list();
        QStringList names;
        bool sentFlag = false;
        for (const auto& b : boxes) {
            // Names are gathered for the failure text, and the Sent mailbox is judged as a whole:
            // its special-use flag, its subscription and its separator must all be right in the
            // same entry.
            names << QString::fromLatin1(b.name);
            if (b.name == "Sent")
                sentFlag = b.flags.contains("\\Sent") && b.subscribed && b.separator == "/";
        }
        EXPECT_TRUE(names.contains("INBOX")) << names.join(",").toStdString();
        EXPECT_TRUE(sentFlag);
        s->close();
        EXPECT_FALSE(s->connected());
    }
}

TEST_F(Sessions, UntrustedCertificateIsPutToTheDecisionAndRefusalFails) {
    int asked = 0;
    MailServer srv = imapServer(TlsMode::Implicit, false);
    // Called when the certificate fails the check; the returned value decides whether the
    // connection goes on. The fingerprint is 32 raw bytes, the length of SHA-256, and not hex
    // text, which would take 64.
    srv.decide = [&](const CertificateProblem& p) {
        ++asked;
        EXPECT_EQ(p.host, "127.0.0.1");
        EXPECT_FALSE(p.statusText.isEmpty());
        EXPECT_EQ(p.fingerprint.size(), 32);
        return false;
    };
    auto refused = makeImapSession(srv);
    EXPECT_THROW(refused->connect(), MailError);
    EXPECT_EQ(asked, 1);

    srv.decide = [&](const CertificateProblem&) { return ++asked, true; };
    auto accepted = makeImapSession(srv);
    accepted->connect();
    EXPECT_TRUE(accepted->connected());
    EXPECT_EQ(asked, 2);

    // Without a decision a failing certificate simply fails (the SMTP rule).
    srv.decide = nullptr;
    EXPECT_THROW(makeImapSession(srv)->connect(), MailError);

    // A trusted CA asks nothing.
    MailServer trusted = imapServer(TlsMode::Implicit, true);
    // This decision would refuse, so the connection succeeds only if it is not consulted, and
    // asked stays at 2.
    trusted.decide = [&](const CertificateProblem&) { return ++asked, false; };
    makeImapSession(trusted)->connect();
    EXPECT_EQ(asked, 2);
}

TEST_F(Sessions, WrongPasswordFailsWithoutShowingIt) {
    MailServer srv = imapServer(TlsMode::Implicit, true);
    srv.password = "wrong-secret-xyz";
    try {
        makeImapSession(srv)->connect();
        // FAIL() records the failure and leaves the test, so a login that wrongly succeeds cannot
        // pass unnoticed.
        FAIL() << "login with a wrong password succeeded";
    } catch (const MailError& e) {
        EXPECT_FALSE(e.message().contains("wrong-secret-xyz"));
    }
}

TEST_F(Sessions, SmtpSendsOverBothTlsModesWithPasswordAndXoauth2) {
    // The server's list may already hold messages from other tests, so the check is for growth:
    // two TLS modes times two ways to log in make 4 new messages.
    const int before = smtp()->received().size();
    for (TlsMode mode : {TlsMode::Implicit, TlsMode::StartTls}) {
        for (bool oauth : {false, true}) {
            MailServer srv = smtpServer(mode);
            if (oauth) {
                // With the password gone, a login can succeed through the token alone.
                srv.password.clear();
                srv.oauthToken = smtp()->token();
            }
            auto s = makeSmtpSession(srv);
            s->connect();
            quint64 last = 0;
            s->send("ivan@example.org", {"petr@example.com"},
                    "From: ivan@example.org\r\nTo: petr@example.com\r\nSubject: test\r\n\r\nHello\r\n",
                    [&](quint64 done, quint64) { last = done; });
            s->close();
            EXPECT_GT(last, 0u);
        }
    }
    const auto got = smtp()->received();
    ASSERT_EQ(got.size(), before + 4);
    // This header is not in the text that was sent, so it shows the recipient from the SMTP
    // envelope and not the one in the To line.
    EXPECT_TRUE(got.last().contains("X-Envelope-To: petr@example.com"));
    EXPECT_TRUE(got.last().contains("Hello"));
}

TEST_F(Sessions, SmtpNeverAsksAboutAFailingCertificate) {
    MailServer srv = smtpServer(TlsMode::Implicit);
    // Without the CA file the certificate fails and no decision is set, so connecting throws. The
    // second server keeps its CA file and fails for another reason, the wrong token.
    srv.caFile.clear();
    auto s = makeSmtpSession(srv);
    EXPECT_THROW(s->connect(), MailError);
    MailServer bad = smtpServer(TlsMode::StartTls);
    bad.oauthToken = "not-the-token";
    bad.password.clear();
    EXPECT_THROW(makeSmtpSession(bad)->connect(), MailError);
}

TEST_F(Sessions, FailedSmtpConnectionsSayWhyInRussian) {
    QTcpServer silent;  // accepts and never greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Each case spoils one thing in a working setup, so the reason in the message can come from
    // that change alone. The silent server's connection is accepted by the system but TLS gets no
    // answer; the 1.5 second limit keeps that wait short. Names under .invalid are reserved and do
    // not resolve.
    const struct {
        const char* name;
        std::function<void(MailServer&)> arrange;
        const char* reason;
    } cases[] = {
        {"refused", [](MailServer& s) { s.port = vort::test::freeTcpPort(); }, "сервер отклонил подключение"},
        {"timed out",
         [&](MailServer& s) {
             s.port = silent.serverPort();
             s.timeoutMs = 1500;
         },
         "сервер не ответил за отведённое время"},
        {"name not found", [](MailServer& s) { s.host = "no-such-host.invalid"; }, "имя сервера не найдено"},
        {"certificate", [](MailServer& s) { s.caFile.clear(); }, "сертификат сервера не прошёл проверку"},
        {"login", [](MailServer& s) { s.password = "wrong-secret-xyz"; }, "сервер не принял имя пользователя или пароль"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailServer srv = smtpServer(TlsMode::Implicit);
        c.arrange(srv);
        try {
            makeSmtpSession(srv)->connect();
            // ADD_FAILURE() does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "connected";
        } catch (const MailError& e) {
            EXPECT_TRUE(e.message().startsWith("Не удалось подключиться к серверу SMTP ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral(": ") + QString::fromUtf8(c.reason))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains("wrong-secret-xyz"));
        }
    }
    // An unknown cause keeps the library's text.
    EXPECT_EQ(MailFailureReason("Something else", false, false, false), "Something else");
}

TEST(UidSet, CompactsRuns) {
    // The input is put in order first, then neighbours are joined: 1, 2, 3 become 1:3, and even a
    // pair such as 9, 10 becomes a range. An empty list gives empty text.
    EXPECT_EQ(uidSetText({5, 1, 2, 3, 9, 10, 12}), "1:3,5,9:10,12");
    EXPECT_EQ(uidSetText({7}), "7");
    EXPECT_EQ(uidSetText({}), "");
}

} // namespace
