/*
 * Runs the commands that delete, move, star and empty the trash against the suite's IMAP server,
 * and checks both sides of each: what the server's folder holds and what the cached rows say. The
 * fixture keeps one database, shared by the commands and the cache, and clears it together with
 * three mailboxes in reset(). A test opens a session, lets prepare() fill a folder and cache its
 * rows, builds a TMessageCommands over that session, database and cache, then reads the outcome
 * through subjects() and cache_->messages(). The rows given to the commands come from prepare(),
 * some of them altered to be incomplete or stale.
 */
#include "online/mail/tests/MailServers.h"
#include "online/mail/tests/ImapStubs.h"
#include "online/mail/MessageCommands.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace vort::mail;
using vort::test::MailServersSuite;

namespace {

// A session that hides capabilities, to take the older servers' paths.
class Limited : public vort::mail::test::ForwardingImapSession {
public:
    Limited(std::unique_ptr<IImapSession> s, QStringList hidden)
        : ForwardingImapSession(std::move(s)), hidden_(std::move(hidden)) {}
    // A hidden name is reported as absent even when the server has it. The match is exact and
    // case-sensitive, so it must be spelled as the caller asks for it.
    bool hasCapability(const QString& c) override { return !hidden_.contains(c) && ForwardingImapSession::hasCapability(c); }
    void uidStore(const std::vector<quint32>& u, char m, const QStringList& f) override
    {
        // Counted before the call goes on, so a store that throws is counted too.
        ++stores;
        ForwardingImapSession::uidStore(u, m, f);
    }
    void uidMove(const std::vector<quint32>& u, const QByteArray& d) override
    {
        ++moves;
        ForwardingImapSession::uidMove(u, d);
    }
    int stores = 0, moves = 0;

private:
    QStringList hidden_;
};

// The single arg(n) replaces every %1, so subject, Message-ID and body carry the same number: m4
// in a listing is the message with the id <m4@t>.
QByteArray message(int n)
{
    return QStringLiteral("From: a@example.org\r\nTo: ivan@example.org\r\nSubject: m%1\r\nMessage-ID: <m%1@t>\r\n\r\nbody %1\r\n")
        .arg(n)
        .toUtf8();
}

class Commands : public MailServersSuite {
protected:
    void SetUp() override
    {
        MailServersSuite::SetUp();
        // A skip in the base SetUp() only leaves that function; without this return the code below
        // would go on to use servers that are not there.
        if (IsSkipped())
            return;
        db_.open(dir_.file("mail.db"));
        for (const QString& sql : schema::mail())
            db_.exec(sql);
        cache_ = std::make_unique<TMailCache>(db_, imap()->user());
        reset();
    }
    void reset()
    {
        for (const QByteArray box : {"INBOX", "Trash", "Projects"})
            imap()->recreateMailbox(box);
        // The rows go together with the mailboxes: the delete test calls this twice on one
        // database, and rows of its first pass would upset the counts of the second.
        db_.exec(QStringLiteral("DELETE FROM messages"));
    }
    std::unique_ptr<Limited> session(QStringList hidden = {})
    {
        MailServer s;
        s.host = imap()->host();
        s.port = imap()->imapsPort();
        s.tls = TlsMode::Implicit;
        s.timeoutMs = 10000;
        s.user = imap()->user();
        s.password = imap()->password();
        s.caFile = imap()->caFile();
        auto l = std::make_unique<Limited>(makeImapSession(s), hidden);
        l->connect();
        return l;
    }
    // Delivers n messages, lets another client expunge the first two, caches the rest.
    QVector<MessageRow> prepare(IImapSession& s, const QByteArray& box, int n)
    {
        // n must be at least 2, since the first two paths are removed unconditionally. With n = 6
        // the result is four rows, m3 to m6, numbered 1 to 4.
        QStringList paths;
        for (int i = 1; i <= n; ++i)
            paths << imap()->deliver(box, message(i));
        // Selected while all n messages are there, so the session has seen the folder before the
        // removal. Afterwards m4 is second by position while its UID is unchanged, which tells a
        // command that works by UID from one that works by position.
        s.select(box);
        imap()->removeMessage(paths[0]);
        imap()->removeMessage(paths[1]);
        const quint32 validity = s.select(box).uidValidity;
        QVector<MessageRow> rows;
        qint64 num = 0;
        for (const ImapSummary& sum : s.fetchSummaries(s.uidSearchAll())) {
            rows << rowFromSummary(sum, ++num);
            // The summary does not fill this in here, and the commands need it: the stale cases
            // below show that a row with another validity is refused.
            rows.back().uidValidity = validity;
        }
        cache_->insertMessages(box, rows);
        return rows;
    }
    // Asks the server, not the cache. It leaves this folder selected, so a test that goes on with
    // another one must select that first.
    QStringList subjects(IImapSession& s, const QByteArray& box)
    {
        s.select(box);
        QStringList out;
        for (const ImapSummary& sum : s.fetchSummaries(s.uidSearchAll()))
            out << rowFromHeader(sum.header).subject;
        return out;
    }

    vort::test::TempDir dir_;
    vort::SqlDb db_;
    std::unique_ptr<TMailCache> cache_;
};

TEST_F(Commands, DeleteByUidAfterAnotherClientExpungedMovesOnlyThatMessage)
{
    // Both passes expect the same result: the first with MOVE, the second with MOVE hidden, so
    // that the delete has to manage without it.
    for (bool withMove : {true, false}) {
        reset();
        auto s = session(withMove ? QStringList{} : QStringList{QStringLiteral("MOVE")});
        const auto rows = prepare(*s, "INBOX", 6);  // m3..m6 left
        ASSERT_EQ(rows.size(), 4);
        // Another client marks m5 deleted without expunging: it must survive our delete.
        s->select("INBOX");
        // rows[2] is m5. A plain EXPUNGE removes every message marked \Deleted in the folder, so
        // it would take m5 along with m4.
        s->uidStore({rows[2].uId.toUInt()}, '+', {QStringLiteral("\\Deleted")});
        TMessageCommands cmd(*s, db_, *cache_);
        MessageRow target = rows[1];  // m4, found by Message-ID
        target.uId.clear();
        cmd.deleteMessage("INBOX", target, false);
        EXPECT_EQ(s->moves, withMove ? 1 : 0);
        EXPECT_EQ(subjects(*s, "INBOX"), (QStringList{"m3", "m5", "m6"})) << withMove;
        EXPECT_EQ(subjects(*s, "Trash"), QStringList{"m4"});
        const auto left = cache_->messages("INBOX");
        ASSERT_EQ(left.size(), 3);
        EXPECT_EQ(left[0].subject, "m3");
        EXPECT_EQ(left[1].subject, "m5");
        // With the row numbered 2 gone, m6 goes from 4 to 3: the cached numbers stay without gaps.
        EXPECT_EQ(left[2].numMess, 3);
    }
}

TEST_F(Commands, StarMoveAndNotFound)
{
    auto s = session();
    const auto rows = prepare(*s, "Projects", 4);  // m3, m4
    TMessageCommands cmd(*s, db_, *cache_);
    const QString on = cmd.toggleStar("Projects", rows[0]);
    EXPECT_TRUE(on.contains("\\Flagged"));
    s->select("Projects");
    EXPECT_TRUE(s->fetchSummaries({rows[0].uId.toUInt()}).at(0).flags.contains("\\Flagged"));
    EXPECT_EQ(cache_->messages("Projects")[0].flag, on);
    // rows[0] still has the flags from before the first toggle, so the second one gets a copy with
    // the text that toggleStar() returned.
    MessageRow starred = rows[0];
    starred.flag = on;
    EXPECT_FALSE(cmd.toggleStar("Projects", starred).contains("Flagged"));
    s->select("Projects");
    EXPECT_FALSE(s->fetchSummaries({rows[0].uId.toUInt()}).at(0).flags.contains("\\Flagged"));

    // Neither a UID nor a Message-ID that exists in the folder: the lookup has nothing to find and
    // must throw, leaving both cached rows.
    MessageRow ghost = rows[1];
    ghost.uId.clear();
    ghost.messId = "<nowhere@t>";
    try {
        cmd.deleteMessage("Projects", ghost, false);
        FAIL();
    } catch (const MailError& e) {
        EXPECT_EQ(e.message(), "Не найден номер сообщения");
    }
    EXPECT_EQ(cache_->messages("Projects").size(), 2);

    // A row whose UID names another message now, or whose UIDVALIDITY is not the folder's, or whose
    // message is gone: refused before anything changes on the server or in the cache.
    struct Stale {
        const char* what;
        MessageRow row;
        // The value expected in StaleUidsError::refill: true where the row contradicts the folder,
        // false where only the message is absent.
        bool refill;
    };
    MessageRow impostor = rows[0];
    impostor.messId = rows[1].messId;
    MessageRow recreated = rows[0];
    recreated.uidValidity += 1;
    MessageRow unknown = rows[0];
    // A UIDVALIDITY in IMAP is never zero, so 0 matches no folder.
    unknown.uidValidity = 0;
    MessageRow gone = rows[0];
    // rows[1] has the highest UID in the folder, so 100 more names a message that is not there.
    gone.uId = QString::number(rows[1].uId.toUInt() + 100);
    for (const Stale& c : {Stale{"impostor", impostor, true}, Stale{"recreated", recreated, true},
                           Stale{"unknown", unknown, true}, Stale{"gone", gone, false}}) {
        for (int command = 0; command < 3; ++command) {
            try {
                if (command == 0)
                    cmd.deleteMessage("Projects", c.row, false);
                else if (command == 1)
                    cmd.moveToInbox("Projects", c.row);
                else
                    cmd.toggleStar("Projects", c.row);
                // ADD_FAILURE lets the loop go on, so one run reports each of the twelve
                // combinations that was not refused.
                ADD_FAILURE() << c.what << " " << command;
            } catch (const StaleUidsError& e) {
                EXPECT_EQ(e.message(), "Не найден номер сообщения");
                EXPECT_EQ(e.refill, c.refill) << c.what;
            }
        }
        EXPECT_EQ(subjects(*s, "Projects"), (QStringList{"m3", "m4"})) << c.what;
        EXPECT_EQ(cache_->messages("Projects").size(), 2);
        s->select("Projects");
        for (const ImapSummary& m : s->fetchSummaries(s->uidSearchAll()))
            EXPECT_FALSE(m.flags.contains("\\Flagged")) << c.what;
    }
    EXPECT_TRUE(subjects(*s, "INBOX").isEmpty());

    // The same session and command object still work after the refusals, with a row that was not
    // altered.
    cmd.moveToInbox("Projects", rows[1]);
    EXPECT_EQ(subjects(*s, "Projects"), QStringList{"m3"});
    EXPECT_TRUE(subjects(*s, "INBOX").contains("m4"));
    EXPECT_EQ(cache_->messages("Projects").size(), 1);
}

namespace {
struct Answering : vort::IMessageService {
    vort::Answer answer;
    QStringList asked;
    explicit Answering(vort::Answer a) : answer(a) {}
    vort::Answer show(const QString& caption, const QString& text, vort::Icon, vort::Buttons) override
    {
        // Caption and text are joined by '|' so that one comparison checks both, and the list
        // length shows how often the user was asked.
        asked << caption + u'|' + text;
        return answer;
    }
};
} // namespace

TEST_F(Commands, EmptyTheTrashOnlyAfterYes)
{
    auto s = session();
    prepare(*s, "Trash", 5);
    TMessageCommands cmd(*s, db_, *cache_);
    EXPECT_EQ(cmd.trashMailbox(), "Trash");
    Answering no(vort::Answer::No);
    EXPECT_FALSE(cmd.emptyTrash("Trash", QStringLiteral("Корзина"), no));
    EXPECT_EQ(no.asked, QStringList{QStringLiteral("Удаление|Удалить все письма в папке \"Корзина\"?")});
    EXPECT_EQ(subjects(*s, "Trash").size(), 3);
    Answering yes(vort::Answer::Yes);
    // Cleared so that only the emptying counts. The 1 expected below means that the three messages
    // are flagged by one call and not by one call each.
    s->stores = 0;
    EXPECT_TRUE(cmd.emptyTrash("Trash", QStringLiteral("Корзина"), yes));
    EXPECT_EQ(s->stores, 1);
    EXPECT_TRUE(subjects(*s, "Trash").isEmpty());
    EXPECT_TRUE(cache_->messages("Trash").isEmpty());
}

// A folder counts as trash by its name, with or without a parent path, or with the \Trash flag
// given as the second argument.
TEST(MessageCommands, TrashFolderNames)
{
    EXPECT_TRUE(IsTrashFolder(QStringLiteral("Удалённые")));
    EXPECT_TRUE(IsTrashFolder(QStringLiteral("Корзина")));
    EXPECT_TRUE(IsTrashFolder(QStringLiteral("INBOX/Trash")));
    EXPECT_TRUE(IsTrashFolder(QStringLiteral("Мусор"), {QStringLiteral("\\Trash")}));
    EXPECT_FALSE(IsTrashFolder(QStringLiteral("Входящие")));
}

} // namespace
