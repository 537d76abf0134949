/*
 * Tests the mail cache and the jobs that fill it against a real dovecot, then header decoding and
 * folder names without a server. A job test puts messages into the maildirs, runs a job through
 * env_, which joins one session to one cache, and compares the cached rows with what the server
 * holds. The server is shared by the suite, so the message tests each use a mailbox of their own,
 * while the database is new for every test. Where the servers cannot run, the job tests are
 * skipped.
 */
#include "online/mail/MailCache.h"
#include "online/mail/tests/ImapStubs.h"
#include "online/mail/MailJobs.h"
#include "online/mail/tests/MailServers.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort::mail;
using vort::test::MailServersSuite;

namespace {

// The Message-ID joins the number with the hex of the subject's first eight bytes, so "Old" and
// "New" messages never share one, and quotes or brackets in a subject cannot break the header. The
// minute uses i % 10 to stay one digit.
QByteArray message(int i, const QByteArray& subject, const QByteArray& extraHeaders = {}) {
    return "From: =?UTF-8?B?0J/QtdGC0YA=?= <petr" + QByteArray::number(i) + "@example.com>\r\n"
           "To: Ivan <ivan@example.org>\r\n"
           "Subject: " + subject + "\r\n"
           "Date: Tue, 15 Dec 2026 10:0" + QByteArray::number(i % 10) + ":00 +0300\r\n"
           "Message-ID: <m" + QByteArray::number(i) + "." + subject.left(8).toHex() + "@example.com>\r\n" +
           extraHeaders + "\r\nBody " + QByteArray::number(i) + "\r\n";
}

// The file name stands in both Content-Type and Content-Disposition, as many mail programs send
// it; the cache must still list it once.
QByteArray withAttachment(int i) {
    return "From: a@example.com\r\nTo: ivan@example.org\r\nSubject: att\r\nMessage-ID: <att" + QByteArray::number(i) +
           "@x>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=XX\r\n\r\n--XX\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nsee attached\r\n--XX\r\n"
           "Content-Type: application/pdf; name=\"=?UTF-8?B?0KHQvNC10YLQsC5wZGY=?=\"\r\n"
           "Content-Disposition: attachment; filename=\"=?UTF-8?B?0KHQvNC10YLQsC5wZGY=?=\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--XX--\r\n";
}

// Counts connections, so the reconnect rhythm of the first fill shows.
class CountingSession : public vort::mail::test::ForwardingImapSession {
public:
    using ForwardingImapSession::ForwardingImapSession;
    int connects = 0;
    void connect() override { ++connects, ForwardingImapSession::connect(); }
};

class MailCacheJobs : public MailServersSuite {
protected:
    void SetUp() override {
        MailServersSuite::SetUp();
        // GTEST_SKIP() in the base only leaves the base's SetUp(). Without this check the code
        // would go on and use a null imap().
        if (IsSkipped())
            return;
        db_.open(dir_.file("mail.db"));
        for (const QString& sql : schema::mail())
            db_.exec(sql);
        cache_ = std::make_unique<TMailCache>(db_, imap()->user());
        MailServer s;
        s.host = imap()->host();
        s.port = imap()->imapsPort();
        s.tls = TlsMode::Implicit;
        s.timeoutMs = 20000;
        s.user = imap()->user();
        s.password = imap()->password();
        s.caFile = imap()->caFile();
        server_ = s;
        // env_ receives plain pointers, while the fixture keeps ownership of the session and the
        // cache.
        session_ = std::make_unique<CountingSession>(makeImapSession(s));
        env_.imap = session_.get();
        env_.cache = cache_.get();
        env_.pauseMs = 0;
    }

    // The order of these members matters, since they are destroyed from the last to the first:
    // env_ goes before the session and cache it points to, the cache before its database, and the
    // folder last, after the database in it is closed.
    vort::test::TempDir dir_;
    vort::SqlDb db_;
    std::unique_ptr<TMailCache> cache_;
    std::unique_ptr<CountingSession> session_;
    MailServer server_;
    JobEnv env_;
};

TEST_F(MailCacheJobs, FirstFillListsEveryMessageByUidWithoutMarkingItSeen) {
    const QByteArray box = "Fill120";
    const QByteArray hostile = "O'Brien'); DROP TABLE messages;--";
    // Every third message is seen, which makes 120 / 3 = 40, the count expected at the end. Number
    // 7 carries SQL in its subject and number 8 an attachment; neither is a multiple of three.
    for (int i = 1; i <= 120; ++i)
        imap()->deliver(box, i == 7 ? message(i, hostile) : i == 8 ? withAttachment(i) : message(i, "Hello"), i % 3 == 0);
    const QList<bool> seenBefore = imap()->seenFlags(box);
    ASSERT_EQ(seenBefore.size(), 120);

    const FillResult r = runFill(env_, box);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(session_->connects, 3);  // renewed after the 50th and the 100th message

    const auto rows = cache_->messages(box);
    ASSERT_EQ(rows.size(), 120);
    // The mailbox is new, so its UIDs run from 1 and row i must hold UID i + 1. Message 7 is
    // therefore rows[6].
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].numMess, i + 1);
    EXPECT_EQ(rows[6].subject, QString::fromLatin1(hostile));
    EXPECT_EQ(rows[0].namefrom, "Петр");
    EXPECT_EQ(rows[0].emailfrom, "petr1@example.com");
    EXPECT_EQ(rows[0].datecompare.size(), 14);
    EXPECT_TRUE(rows[0].newIsNull);
    // The cached list ends a name with CRLF even when it is the only one.
    EXPECT_EQ(rows[7].attachment, "Смета.pdf\r\n");
    // dovecot also reports \Recent to the first session that sees a message.
    EXPECT_TRUE(rows[2].flag.contains("\\Seen")) << rows[2].flag.toStdString();
    EXPECT_FALSE(rows[0].flag.contains("\\Seen"));
    // The fill leaves the body empty; only what the list needs is cached.
    EXPECT_TRUE(rows[0].body.isEmpty());
    // The table still stands, so the subject with DROP TABLE was stored as text and not run.
    EXPECT_TRUE(db_.tableExists("messages"));

    // The server's \Seen flags are as they were.
    QList<bool> after = imap()->seenFlags(box);
    QList<bool> before = seenBefore;
    // seenFlags() goes by file name, and dovecot may rename files, so only the number of seen and
    // unseen messages is compared, not their order.
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::count(after.begin(), after.end(), true), 40);
}

TEST_F(MailCacheJobs, NewMailThenSyncFollowExpungesAndKeepLocalSentCopies) {
    const QByteArray box = "Sync";
    QStringList files;
    for (int i = 1; i <= 5; ++i)
        files << imap()->deliver(box, message(i, "Old"));
    ASSERT_TRUE(runFill(env_, box).completed);

    // A kept copy of a sent message has no UID.
    MessageRow sentCopy;
    // numMess stays unset on purpose: the synchronisation must not take a row without a UID for a
    // message that was expunged.
    sentCopy.subject = "Local copy";
    sentCopy.messId = "<local@x>";
    cache_->insertMessages(box, {sentCopy});

    imap()->deliver(box, message(6, "Fresh news"));
    const NewMailResult nm = runNewMail(env_, box);
    ASSERT_EQ(nm.count, 1);
    EXPECT_EQ(nm.firstTen, QStringList{"Тема: Fresh news от petr6@example.com"});
    auto rows = cache_->messages(box);
    // Five old messages, the local copy and the fresh one make seven.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.last().isNew, "1");
    EXPECT_EQ(rows.last().numMess, 6);

    // Nothing new the second time.
    EXPECT_EQ(runNewMail(env_, box).count, 0);

    // Another client expunges two messages.
    imap()->removeMessage(files[1]);
    imap()->removeMessage(files[3]);
    const SyncResult s = runSync(env_, box);
    EXPECT_TRUE(s.ran);
    EXPECT_EQ(s.removed, 2);
    EXPECT_EQ(s.added, 0);
    rows = cache_->messages(box);
    QStringList subjects;
    for (const auto& r : rows)
        subjects << r.subject;
    EXPECT_EQ(rows.size(), 5);
    EXPECT_TRUE(subjects.contains("Local copy"));

    // The row is found by its Message-ID, and its mark turns from "1" into an empty string, not
    // "0".
    cache_->clearNew(box, rows.last().messId);
    EXPECT_EQ(cache_->messages(box).last().isNew, "");
}

TEST_F(MailCacheJobs, TwoJobsThatFetchedTheSameMessagesCacheThemOnce) {
    const QByteArray box = "Race";
    for (int i = 1; i <= 3; ++i)
        imap()->deliver(box, message(i, "Old"));
    ASSERT_TRUE(runFill(env_, box).completed);
    for (int i = 4; i <= 43; ++i)
        imap()->deliver(box, message(i, "New"));

    // The synchronisation writes the forty new messages while the new-mail check, which has
    // fetched them too, waits for its hand-off.
    auto other = makeImapSession(server_);
    int handOffs = 0;
    // The second hand-off of the new-mail check is held up while a whole synchronisation runs;
    // only then does f() go on, with rows the cache already has. This gives the overlap of two
    // jobs the same way each time, without threads.
    env_.handOff = [&](const std::function<void()>& f) {
        if (++handOffs == 2) {
            // The inner job needs its own session, because the first one is still in the middle of
            // the new-mail check. Its own handOff keeps its calls out of the count above.
            JobEnv syncEnv = env_;
            syncEnv.imap = other.get();
            syncEnv.handOff = [](const std::function<void()>& g) {
                g();
                return true;
            };
            EXPECT_EQ(runSync(syncEnv, box).added, 40);
        }
        f();
        return true;
    };
    runNewMail(env_, box);
    // Three old messages plus forty new ones; with duplicates it would be 83.
    EXPECT_EQ(cache_->messages(box).size(), 43);
    EXPECT_EQ(cache_->cachedUids(box).size(), 43u);

    // The same rows handed in twice, or twice in one batch, stay one row each.
    const QVector<MessageRow> rows = cache_->messages(box);
    // This batch has 86 rows: each is cached already and also appears twice in the batch.
    cache_->insertMessages(box, rows + rows);
    EXPECT_EQ(cache_->messages(box).size(), 43);
}

TEST_F(MailCacheJobs, RecreatedMailboxIsFilledAnew) {
    const QByteArray box = "Again";
    for (int i = 1; i <= 3; ++i)
        imap()->deliver(box, message(i, "First life"));
    ASSERT_TRUE(runFill(env_, box).completed);
    const quint32 v1 = cache_->uidValidity(box);
    // A zero here would let the later comparison pass without proving that a value had been
    // stored.
    ASSERT_NE(v1, 0u);

    imap()->recreateMailbox(box);
    imap()->deliver(box, message(10, "Second life"));
    imap()->deliver(box, message(11, "Second life"));
    const SyncResult s = runSync(env_, box);
    // The new mailbox may give out UIDs 1 and 2 again, so UIDs alone would make the old rows look
    // current. The changed UIDVALIDITY is what calls for a complete refill.
    EXPECT_TRUE(s.refilled);
    EXPECT_NE(cache_->uidValidity(box), v1);
    const auto rows = cache_->messages(box);
    ASSERT_EQ(rows.size(), 2);
    for (const auto& r : rows)
        EXPECT_EQ(r.subject, "Second life");
}

TEST_F(MailCacheJobs, StoppedFillWritesNothing) {
    const QByteArray box = "Stopped";
    for (int i = 1; i <= 30; ++i)
        imap()->deliver(box, message(i, "x"));
    std::atomic<bool> cancel{false};
    env_.cancel = &cancel;
    env_.fillBatch = 10;
    // The stop comes at message 15 of 30, in the middle of the second batch of ten. The cache must
    // stay empty even though the first batch was already complete.
    env_.progress = [&](quint64 done, quint64) {
        if (done == 15)
            cancel = true;
    };
    EXPECT_FALSE(runFill(env_, box).completed);
    EXPECT_FALSE(cache_->hasMessages(box));
}

TEST_F(MailCacheJobs, FolderListSubscribesAndMapsNamesBothWays) {
    // createMailbox() takes the name as the server spells it, so the Cyrillic one is encoded
    // first.
    imap()->createMailbox(encodeMailboxName("Работа"));
    imap()->createMailbox("INBOX/Sub");
    const FolderListResult r = runFolderList(env_);
    ASSERT_TRUE(r.fromServer);
    QStringList shown;
    for (const FolderRow& f : r.rows)
        shown << f.nameboxrus;
    EXPECT_EQ(r.rows.first().numPos, 1);
    EXPECT_TRUE(shown.contains("Входящие"));
    EXPECT_TRUE(shown.contains("Входящие/Sub"));
    EXPECT_TRUE(shown.contains("Работа")) << shown.join(",").toStdString();
    EXPECT_TRUE(shown.contains("Отправленные"));
    EXPECT_TRUE(shown.contains("Корзина"));
    EXPECT_EQ(cache_->serverNameOf("Работа"), encodeMailboxName("Работа"));
    EXPECT_EQ(cache_->serverNameOf("Отправленные"), QByteArray("Sent"));
    EXPECT_EQ(cache_->separator(), "/");

    // Every mailbox is now subscribed.
    session_->connect();
    for (const ImapMailbox& b : session_->list())
        EXPECT_TRUE(b.subscribed) << b.name.constData();
    session_->close();

    // The cached rows are used the next time.
    EXPECT_FALSE(runFolderList(env_).fromServer);
}

TEST(CacheRows, RawEightBitHeadersAreUtf8WhenValidElseWindows1251) {
    const QByteArray utf8Subject = QStringLiteral("Счёт за ремонт").toUtf8();
    const QByteArray cp1251Name("\xCF\xE5\xF2\xF0 \xC8\xE2\xE0\xED\xEE\xE2");  // "Петр Иванов"
    // One header mixes both encodings, so each field has to be judged by itself. In the sender's
    // name 0xCF opens a two-byte UTF-8 sequence, but 0xE5 cannot continue it, so this field falls
    // back to Windows-1251 while To and Subject stay UTF-8.
    const MessageRow r = rowFromHeader("From: " + cp1251Name + " <petr@example.com>\r\nTo: " +
                                       QStringLiteral("Иван").toUtf8() + " <ivan@example.org>\r\nSubject: " +
                                       utf8Subject + "\r\nMessage-ID: <raw@x>\r\n\r\n");
    EXPECT_EQ(r.subject, "Счёт за ремонт");
    EXPECT_EQ(r.namefrom, "Петр Иванов");
    EXPECT_EQ(r.emailfrom, "petr@example.com");
    EXPECT_EQ(r.emailto, "Иван <ivan@example.org>");
    // Encoded words keep their own charset.
    EXPECT_EQ(rowFromHeader("Subject: =?windows-1251?B?" + QByteArray("\xD1\xEC\xE5\xF2\xE0").toBase64() +
                            "?=\r\n\r\n").subject,
              "Смета");
}

TEST(FolderNames, ModifiedUtf7BothWays) {
    // Each row is checked in both directions, so raw must be exactly what the encoder writes.
    // Between "&" and "-" stands UTF-16 in base64: "BCAE" begins with the bytes 04 20, the letter
    // "Р". A plain "&" is written "&-", and "," takes the place of base64's "/".
    struct Case {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"INBOX", "INBOX"},
        {"&BCAEMAQxBD4EQgQw-", "Работа"},
        {"Tom &- Jerry", "Tom & Jerry"},
        {"INBOX/&BB8EQAQ+BDUEOgRC-", "INBOX/Проект"},
        {"~peter/mail/&U,BTFw-/&ZeVnLIqe-", "~peter/mail/台北/日本語"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeMailboxName(c.raw), QString::fromUtf8(c.shown)) << c.raw;
        EXPECT_EQ(encodeMailboxName(QString::fromUtf8(c.shown)), QByteArray(c.raw)) << c.raw;
    }
}

TEST(FolderNames, DisplayNamesAndPlaces) {
    // "SentBox" has to be replaced whole, not as "Sent" with "Box" left over, while "Sent Items"
    // keeps its second word. A subfolder of INBOX shares its place 1, and an unknown name keeps
    // its text and goes to 99.
    struct Case {
        const char* server;
        const char* shown;
        int pos;
    } cases[] = {
        {"INBOX", "Входящие", 1},         {"INBOX/Sub", "Входящие/Sub", 1}, {"SentBox", "Отправленные", 2},
        {"Sent", "Отправленные", 2},      {"Sent Items", "Отправленные Items", 2},
        {"Drafts", "Черновики", 4},       {"DraftBox", "Черновики", 4},    {"Trash", "Корзина", 7},
        {"Spam", "Спам", 6},              {"Archives", "Архивы", 5},       {"Outbox", "Исходящие", 3},
        {"Работа", "Работа", 99},
    };
    for (const Case& c : cases) {
        const FolderDisplay d = displayFolderName(QString::fromUtf8(c.server));
        EXPECT_EQ(d.name, QString::fromUtf8(c.shown)) << c.server;
        EXPECT_EQ(d.numPos, c.pos) << c.server;
    }
}

TEST(FolderNames, ReverseTableByLoginFamily) {
    // The same shown name leads to different folders by login: "Отправленные" is "Sent" for a
    // login without a domain, "SentBox" for one at mail.ru, and stays as it is at example.org. The
    // inbox prefix is turned back at example.org too.
    struct Case {
        const char* shown;
        const char* login;
        const char* server;
    } cases[] = {
        {"Входящие/Sub", "ivan@example.org", "INBOX/Sub"},
        {"Отправленные", "ivan@mail.ru", "SentBox"},
        {"Отправленные", "ivan", "Sent"},
        {"Отправленные", "ivan@example.org", "Отправленные"},
        // A look-alike domain is not of the family.
        {"Отправленные", "ivan@mail.ru.evil.com", "Отправленные"},
        {"Корзина", "ivan", "Trash"},
        {"Черновики", "ivan@bk.ru", "DraftBox"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reverseFolderName(QString::fromUtf8(c.shown), QString::fromUtf8(c.login)), QString::fromUtf8(c.server))
            << c.shown << " " << c.login;
}

} // namespace
