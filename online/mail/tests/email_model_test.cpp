// The mail window against a private dovecot while a second client (Python's imaplib) works the same
// mailbox: seeded random steps of both, each judged against the server. Commands must act on the
// message the user chose, the cache must follow the server, and nothing a command shows, stores
// or saves may belong to another message.
#include "online/mail/AccountFile.h"
#include "dbstore/Settings.h"
#include "online/mail/ui/Email_frame.h"
#include "online/mail/ui/Email_roles.h"
#include "online/mail/tests/EmailWindowSupport.h"
#include "dbstore/IniFile.h"
#include "online/InternetState.h"
#include "online/mail/MailCache.h"
#include "online/mail/tests/MailServers.h"
#include "online/mail/MailText.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>

using namespace vort::mail;

namespace {

const QString kNoNumber = QStringLiteral("Не найден номер сообщения");

// Python's imaplib as another mail client, one JSON command a line.
class OtherClient {
public:
    bool start(const vort::test::DovecotServer& s) {
        proc_.setProgram(QStringLiteral("/usr/bin/python3"));
        proc_.setArguments({QStringLiteral(MAIL_TESTS_DIR "/imap_client.py"), s.host(), QString::number(s.imapPort()),
                            s.user(), s.password(), s.caFile()});
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start();
        return proc_.waitForStarted(10000);
    }
    ~OtherClient() {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(5000))
            proc_.kill();
    }
    // Runs one command; the window's event loop keeps running meanwhile, so that a job the
    // program started goes on while the other client acts.
    QJsonObject call(QJsonObject cmd) {
        proc_.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
        QDeadlineTimer t(30000);
        while (!proc_.canReadLine() && !t.hasExpired() && proc_.state() == QProcess::Running) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            proc_.waitForReadyRead(5);
        }
        const QJsonObject r = QJsonDocument::fromJson(proc_.readLine()).object();
        EXPECT_TRUE(r.value("ok").toBool()) << QJsonDocument(cmd).toJson().toStdString() << " "
                                            << r.value("error").toString().toStdString();
        return r;
    }
    QJsonObject op(const char* name, const QByteArray& box, QJsonObject more = {}) {
        more.insert("op", QString::fromLatin1(name));
        more.insert("box", QString::fromLatin1(box));
        return call(more);
    }

private:
    QProcess proc_;
};

// One message as the server holds it.
struct OnServer {
    quint32 uid = 0;
    QString messId, token;
    bool flagged = false;
};
struct BoxState {
    bool exists = false;
    quint32 validity = 0;
    QVector<OnServer> messages;
    const OnServer* byToken(const QString& t) const {
        for (const OnServer& m : messages)
            if (m.token == t)
                return &m;
        return nullptr;
    }
};

// Readable forms of what the checks compare, so that a failure names the messages.
template <typename A, typename B>
std::string text(const std::map<QString, std::pair<A, B>>& m) {
    std::string out;
    for (const auto& [k, v] : m)
        out += k.toStdString() + "=" + QVariant(v.first).toString().toStdString() + (v.second ? "*" : "") + " ";
    return out;
}

QString tokenOf(const QString& subject) { return subject.section(QLatin1Char(' '), 0, 0); }

struct Attachment {
    QString name;
    QByteArray data;
};

class MailModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = vort::test::DovecotServer::start(&why_).release(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << why_.toStdString();
        ASSERT_TRUE(other_.start(*server_));
    }

    // A fresh home, cache and window over the boxes given, each emptied first.
    void open(const QList<QByteArray>& boxes) {
        w_.reset();
        module_.reset();
        home_ = std::make_unique<vort::test::TempDir>();
        QDir().mkpath(home_->path() + "/Sp");
        ASSERT_TRUE(vort::frames::writeAccountFile(home_->path() + "/user.txt", {server_->user(), server_->password()},
                                                   QString::fromLatin1(vort::frames::kDefaultAccountPassPhrase)));
        {
            TSQLiteIniFile ini(home_->path() + "/IniFile.db");
            ini.WriteString("Param", "EditIMAP", server_->host());
            ini.WriteInteger("Param", "SpinIMAP", server_->imapPort());
            ini.WriteString("Param", "EditSMTP", server_->host());
            ini.WriteInteger("Param", "SpinSMTP", 465);
            ini.WriteString("Param", "MailCA", server_->caFile());
        }
        for (const QString& b : other_.op("list", {}).value("boxes").toVariant().toStringList())
            if (b != "INBOX" && b != "Trash" && b != "Sent" && b != "Drafts")
                other_.op("drop", b.toLatin1());
        for (const QByteArray& b : boxes) {
            other_.op("create", b);
            other_.op("clear", b);
        }
        attachments_.clear();
        module_ = std::make_unique<TModuleSQL>(home_->path());
        TMailContext c;
        c.homeDir = home_->path();
        c.settings = TAppSettings::of(home_->path());
        c.module = module_.get();
        c.messages = &msgs_;
        c.internet = &internet_;
        c.shell = &shell_;
        c.fillPauseMs = 0;
        c.customers = [] { return QStringList(); };
        c.chooseFolder = [this](const QString&) { return saveDir_; };
        c.chooseOpenFile = [](const QString&) { return QString(); };
        w_ = std::make_unique<TEmail>(c);
        w_->FrameEnter();
        ASSERT_TRUE(test::waitForJob(*w_, "folders"));
        idle();
    }

    // A message of the other client: unique subject token, raw 8-bit text in the subject and the
    // sender's name, attachments of random bytes, and now and then no Message-ID at all.
    QByteArray makeMessage(std::mt19937& rng, const QString& token, bool withId) {
        const int n = int(rng() % 3);
        QList<Attachment> parts;
        for (int i = 0; i < n; ++i) {
            QByteArray data(int(100 + rng() % 3000), Qt::Uninitialized);
            for (char& ch : data)
                ch = char(rng());
            parts << Attachment{QStringLiteral("смета-%1-%2.bin").arg(token).arg(i), data};
        }
        attachments_[token] = parts;
        QByteArray m = "From: " + QStringLiteral("Пётр Сметчик").toUtf8() + " <petr@example.org>\r\nTo: ivan@example.org\r\n"
                       "Subject: " + token.toLatin1() + " " + QStringLiteral("Смета №%1").arg(rng() % 100).toUtf8()
                       + "\r\nDate: Mon, 14 Dec 2026 1" + QByteArray::number(rng() % 10) + ":00:00 +0300\r\n";
        if (withId)
            m += "Message-ID: <" + token.toLatin1() + "@model.example>\r\n";
        m += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n\r\nBody of " + token.toLatin1() + "\r\n";
        for (const Attachment& a : parts) {
            m += "--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"=?UTF-8?B?" + a.name.toUtf8().toBase64() + "?=\"\r\n\r\n";
            const QByteArray b = a.data.toBase64();
            for (qsizetype i = 0; i < b.size(); i += 76)
                m += b.mid(i, 76) + "\r\n";
        }
        return m + "--B--\r\n";
    }
    void append(const QByteArray& box, const QByteArray& message) {
        other_.op("append", box, {{"data", QString::fromLatin1(message.toBase64())}});
    }

    BoxState state(const QByteArray& box) {
        const QJsonObject r = other_.op("state", box);
        BoxState s;
        s.exists = r.value("exists").toBool();
        s.validity = quint32(r.value("validity").toDouble());
        for (const QJsonValue& v : r.value("messages").toArray()) {
            const QJsonObject o = v.toObject();
            s.messages.push_back({quint32(o.value("uid").toInt()), o.value("messId").toString(), o.value("token").toString(),
                                  o.value("flags").toVariant().toStringList().contains("\\Flagged")});
        }
        return s;
    }
    // token -> (mailbox, flagged) over the mailboxes a command may touch.
    std::map<QString, std::pair<QByteArray, bool>> where(const QList<QByteArray>& boxes) {
        std::map<QString, std::pair<QByteArray, bool>> out;
        for (const QByteArray& b : boxes)
            for (const OnServer& m : state(b).messages)
                out[m.token] = {b, m.flagged};
        return out;
    }

    // Until no job runs and none has an answer waiting: a job posts its answer before its thread
    // ends, so one more round of events after the last thread delivers it (and what it starts).
    void idle() {
        QDeadlineTimer t(90000);
        while (!t.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (w_->busy() || w_->downloading())
                continue;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!w_->busy() && !w_->downloading())
                break;
        }
        ASSERT_FALSE(w_->busy());
    }

    struct Row {
        QString uid, messId, token, flag, body;
        quint32 validity = 0;
    };
    QVector<Row> cached(const QByteArray& box) {
        QVector<Row> out;
        vort::SqlDb& db = module_->FDConnectionMail.db();
        // Each row's UIDVALIDITY; a base that keeps it only per folder gives the folder's.
        const QString validity = db.columns("messages").contains("uidvalidity")
                                     ? QStringLiteral("uidvalidity")
                                     : QStringLiteral("(SELECT f.uidvalidity FROM folders f WHERE f.namebox = messages.namebox)");
        for (const QStringList& r :
             db.rows("SELECT uId, messId, subject, flag, body, " + validity + " FROM messages WHERE namebox = ? ORDER BY _id",
                     {QString::fromLatin1(box)}))
            out.push_back({r[0], r[1], tokenOf(r[2]), r[3], r[4], r[5].toUInt()});
        return out;
    }

    // What holds after every step, whatever the other client did meanwhile: no row twice, no row
    // whose UID names another message on the server, every kept source that row's own, and the
    // list showing the cache.
    void checkAlways(const QByteArray& box, const std::string& where) {
        const BoxState s = state(box);
        QSet<QString> uids;
        for (const Row& r : cached(box)) {
            if (!r.uid.isEmpty()) {
                EXPECT_FALSE(uids.contains(r.uid)) << where << " duplicate UID " << r.uid.toStdString();
                uids.insert(r.uid);
            }
            if (!r.body.isEmpty())
                EXPECT_TRUE(DecodeBase64Bytes(r.body).contains("Body of " + r.token.toLatin1()))
                    << where << " row " << r.token.toStdString() << " keeps another message's source";
            if (!s.exists || r.uid.isEmpty() || r.validity != s.validity)
                continue;
            for (const OnServer& m : s.messages)
                if (QString::number(m.uid) == r.uid)
                    EXPECT_EQ(m.token, r.token) << where << " UID " << r.uid.toStdString() << " names another message";
        }
        if (w_->CurrentBox == box) {
            const QVector<Row> rows = cached(box);
            EXPECT_EQ(w_->lvMessages->topLevelItemCount(), rows.size()) << where;
        }
        // The header shows the chosen message or nothing: a refill never leaves the choice on
        // another message under the shown header.
        const QString shown = tokenOf(w_->EditHeaderSubject->text());
        if (!shown.isEmpty()) {
            EXPECT_TRUE(w_->lvMessages->currentItem()) << where << " shows " << shown.toStdString() << " with no choice";
            EXPECT_EQ(chosenToken(), shown) << where;
        }
    }

    // After a synchronisation that nothing disturbed: the cache is the server's folder.
    void checkSynced(const QByteArray& box, const std::string& where) {
        const BoxState s = state(box);
        if (!s.exists)
            return;
        std::map<QString, std::pair<QString, bool>> server, cache;
        for (const OnServer& m : s.messages)
            server[QString::number(m.uid)] = {m.messId, m.flagged};
        for (const Row& r : cached(box))
            if (!r.uid.isEmpty()) {
                cache[r.uid] = {r.messId, r.flag.contains("Flagged")};
                EXPECT_EQ(r.validity, s.validity) << where;
            }
        EXPECT_EQ(text(cache), text(server)) << where << " (UID=Message-ID, * starred)";
        // The list shows every row once.
        QMultiMap<QString, QString> listed, rows;
        for (int i = 0; i < w_->lvMessages->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = w_->lvMessages->topLevelItem(i);
            listed.insert(it->data(0, RoleUid).toString(), it->data(0, RoleMessId).toString());
        }
        for (const Row& r : cached(box))
            rows.insert(r.uid, r.messId);
        EXPECT_EQ(listed, rows) << where;
    }

    QTreeWidgetItem* node(const QString& token) {
        for (int i = 0; i < w_->lvMessages->topLevelItemCount(); ++i)
            if (tokenOf(w_->lvMessages->topLevelItem(i)->text(1)) == token)
                return w_->lvMessages->topLevelItem(i);
        return nullptr;
    }
    void choose(const QString& shown) {
        w_->tvFolders->setCurrentItem(nullptr);
        if (!test::folderItem(*w_, shown)) {
            // Listed while the other client had it renamed away: the tree is asked for again.
            w_->NUpdateFoldersClick();
            idle();
        }
        QTreeWidgetItem* f = test::folderItem(*w_, shown);
        ASSERT_TRUE(f) << shown.toStdString();
        w_->tvFolders->setCurrentItem(f);
    }
    // Clicks a message; judged: the header and the view are that message's, or it was refused.
    void click(const QString& token, const std::string& where) {
        QTreeWidgetItem* it = node(token);
        ASSERT_TRUE(it);
        msgs_.shown.clear();
        w_->lvMessages->setCurrentItem(it);
        idle();
        if (!msgs_.shown.isEmpty()) {
            EXPECT_EQ(msgs_.lastText(), kNoNumber) << where;
            EXPECT_TRUE(w_->WebBrowser1->toPlainText().trimmed().isEmpty() || w_->EditHeaderSubject->text().isEmpty()
                        || tokenOf(w_->EditHeaderSubject->text()) == token)
                << where;
            return;
        }
        if (w_->EditHeaderSubject->text().isEmpty())
            return;  // the row went with a synchronisation meanwhile
        EXPECT_EQ(tokenOf(w_->EditHeaderSubject->text()), token) << where;
        ++shownClicks_;
        EXPECT_TRUE(w_->WebBrowser1->toPlainText().contains("Body of " + token))
            << where << " shows: " << w_->WebBrowser1->toPlainText().left(80).toStdString();
    }
    QString chosenToken() {
        QTreeWidgetItem* it = w_->lvMessages->currentItem();
        return it ? tokenOf(it->text(1)) : QString();
    }

    // A command on the chosen message, judged by what changed on the server: only that message,
    // and only as the command says; after a refusal nothing.
    enum class Command { Star, Delete, Move, Save };
    void command(Command c, const QByteArray& box, const std::string& where) {
        const QString chosen = chosenToken();
        const QString shown = tokenOf(w_->EditHeaderSubject->text());
        const QList<QByteArray> boxes{box, "Trash", "INBOX"};
        const auto before = where_(boxes);
        msgs_.shown.clear();
        vort::test::TempDir saved;
        saveDir_ = saved.path();
        switch (c) {
        case Command::Star:
            w_->spdFlag->click();
            break;
        case Command::Delete:
            w_->btnMessDelete->click();
            break;
        case Command::Move:
            w_->btnMessMove->click();
            break;
        case Command::Save:
            w_->btnSaveAttachment->click();
            break;
        }
        const bool refused = !msgs_.shown.isEmpty();
        ++(refused ? refusedCommands_ : chosen.isEmpty() ? idleCommands_ : doneCommands_);
        idle();
        const auto after = where_(boxes);
        if (refused || chosen.isEmpty()) {
            EXPECT_EQ(text(after), text(before)) << where << " refused: " << msgs_.lastText().toStdString();
            if (refused && c != Command::Save)
                EXPECT_TRUE(msgs_.lastText() == kNoNumber || msgs_.lastText() == "Операция недоступна") << where;
            return;
        }
        if (!shown.isEmpty())
            EXPECT_EQ(shown, chosen) << where;
        auto expected = before;
        if (c == Command::Save) {
            // Saved from the cache or the server; the server stays as it was.
            QList<QByteArray> want, got;
            for (const Attachment& a : attachments_[chosen])
                want << a.data;
            for (const QString& name : QDir(saved.path()).entryList(QDir::Files, QDir::Name)) {
                QFile f(saved.path() + "/" + name);
                EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << where;
                got << f.readAll();
            }
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            // The files written are the chosen message's attachments, byte for byte.
            EXPECT_TRUE(got == want) << where << " saved " << got.size() << " files of " << want.size();
            EXPECT_EQ(text(after), text(before)) << where;
            return;
        }
        auto it = expected.find(chosen);
        ASSERT_TRUE(it != expected.end()) << where << " the command went ahead though the chosen message "
                                          << chosen.toStdString() << " is not on the server; now: " << text(after);
        switch (c) {
        case Command::Star:
            it->second.second = !it->second.second;
            break;
        case Command::Delete:
            if (box == "Trash")
                expected.erase(it);
            else
                it->second.first = "Trash";
            break;
        case Command::Move:
            it->second.first = "INBOX";
            break;
        case Command::Save:
            break;
        }
        EXPECT_EQ(text(after), text(expected)) << where << " command on " << chosen.toStdString()
                                               << " (message=mailbox, * starred)";
    }
    std::map<QString, std::pair<QByteArray, bool>> where_(const QList<QByteArray>& boxes) { return where(boxes); }

    static inline vort::test::DovecotServer* server_ = nullptr;
    static inline QString why_;
    OtherClient other_;
    std::unique_ptr<vort::test::TempDir> home_;
    std::unique_ptr<TModuleSQL> module_;
    std::unique_ptr<TEmail> w_;
    vort::ScriptedMessages msgs_;
    vort::RecordingShell shell_;
    vort::online::TFixedInternetState internet_{true};
    QString saveDir_;
    int refusedCommands_ = 0, idleCommands_ = 0, doneCommands_ = 0, shownClicks_ = 0;
    std::map<QString, QList<Attachment>> attachments_;
};

const QByteArray kClients = encodeMailboxName(QStringLiteral("Клиенты"));

// The folder is renamed away and made again with its messages in the other order; after both
// tree refreshes "Удалить" moves only the clicked message into the trash.
TEST_F(MailModel, FolderMadeAgainUnderItsNameIsFilledAnewAndDeleteTakesTheClickedMessage) {
    open({kClients});
    std::mt19937 rng(7);
    const QStringList tokens{"MOPS-102-10", "MOPS-102-11", "MOPS-102-12", "MOPS-102-13", "MOPS-102-14"};
    QMap<QString, QByteArray> messages;
    for (const QString& t : tokens) {
        messages[t] = makeMessage(rng, t, true);
        append(kClients, messages[t]);
    }
    choose("Клиенты");
    idle();
    ASSERT_EQ(w_->lvMessages->topLevelItemCount(), 5);

    other_.op("rename", kClients, {{"to", QString::fromLatin1(encodeMailboxName("Клиенты-архив"))}});
    w_->NUpdateFoldersClick();
    idle();
    other_.op("create", kClients);
    for (auto t = tokens.rbegin(); t != tokens.rend(); ++t)
        append(kClients, messages[*t]);
    w_->NUpdateFoldersClick();
    idle();

    choose("Клиенты");
    idle();
    checkSynced(kClients, "after the second tree refresh");
    click("MOPS-102-10", "click");
    msgs_.shown.clear();
    const auto before = where({kClients, "Trash"});
    w_->btnMessDelete->click();
    idle();
    EXPECT_TRUE(msgs_.shown.isEmpty()) << msgs_.lastText().toStdString();
    auto expected = before;
    expected["MOPS-102-10"].first = "Trash";
    EXPECT_EQ(text(where({kClients, "Trash"})), text(expected));
    checkSynced(kClients, "after the delete");
}

// Seeded random steps of the window and of the other client. A failure names its seed and step.
// Each command opens its own connection, so a run takes about five seconds a seed: the suite runs
// seeds 1 to 12 of 40 steps; VORT_MAIL_MODEL_FIRST (seeds after it), VORT_MAIL_MODEL_SEEDS and
// VORT_MAIL_MODEL_STEPS run others or more.
TEST_F(MailModel, RandomStepsOfBothClientsKeepEveryCommandOnTheChosenMessage) {
    auto setting = [](const char* name, int fallback) {
        const int v = qEnvironmentVariableIntValue(name);
        return v > 0 ? v : fallback;
    };
    const int seeds = setting("VORT_MAIL_MODEL_SEEDS", 12);
    const int steps = setting("VORT_MAIL_MODEL_STEPS", 40);
    const int first = qEnvironmentVariableIntValue("VORT_MAIL_MODEL_FIRST");
    const QList<QByteArray> mine{kClients, "Work"};
    const QMap<QByteArray, QString> shownName{{kClients, "Клиенты"}, {"Work", "Work"}, {"INBOX", "Входящие"}, {"Trash", "Корзина"}};
    for (int seed = first + 1; seed <= first + seeds && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        open({kClients, "Work", "INBOX", "Trash"});
        std::mt19937 rng{unsigned(seed)};
        int made = 0;
        auto fresh = [&](const QByteArray& box) {
            const QString t = QStringLiteral("MOPS-%1-%2").arg(seed).arg(++made);
            append(box, makeMessage(rng, t, rng() % 8 != 0));
        };
        for (const QByteArray& b : mine)
            for (int i = 0; i < 5; ++i)
                fresh(b);
        QByteArray box = mine[rng() % 2];
        choose(shownName[box]);
        idle();
        int renamed = 0;
        // The other client's moves; during: while a job of the window runs.
        auto otherAct = [&]() {
            const QByteArray b = rng() % 3 ? box : mine[rng() % 2];
            const BoxState s = state(b);
            const QString some = s.messages.isEmpty() ? QString() : s.messages[int(rng() % s.messages.size())].token;
            switch (rng() % 8) {
            case 0:
            case 1:
            case 7:
                fresh(b);
                break;
            case 2:
                if (!some.isEmpty())
                    other_.op("delete", b, {{"token", some}});
                break;
            case 3:
                if (!some.isEmpty())
                    other_.op("move", b, {{"token", some}, {"dest", QString::fromLatin1(b == "Work" ? kClients : QByteArray("Work"))}});
                break;
            case 4:
                if (!some.isEmpty())
                    other_.op("mark", b, {{"token", some}});
                if (rng() % 2)
                    other_.op("expunge", b);
                break;
            case 5: {
                // Renamed away and made again, its messages appended anew in another order.
                other_.op("rename", b, {{"to", QString::fromLatin1(b) + "-old" + QString::number(++renamed)}});
                other_.op("create", b);
                QVector<OnServer> moved = s.messages;
                std::shuffle(moved.begin(), moved.end(), rng);
                const QByteArray old = b + "-old" + QByteArray::number(renamed);
                for (const OnServer& m : moved)
                    other_.op("move", old, {{"token", m.token}, {"dest", QString::fromLatin1(b)}});
                other_.op("drop", old);
                break;
            }
            case 6:
                other_.op("drop", b);
                other_.op("create", b);
                fresh(b);
                break;
            }
        };
        // A user chooses a message before acting on it.
        auto chooseAny = [&](const std::string& where) {
            if (!w_->lvMessages->currentItem() && w_->lvMessages->topLevelItemCount() > 0)
                click(tokenOf(w_->lvMessages->topLevelItem(int(rng() % w_->lvMessages->topLevelItemCount()))->text(1)), where);
        };
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const int kind = int(rng() % 12);
            const bool during = rng() % 2;
            switch (kind) {
            case 0:  // "Обновить папку"
                w_->tbnUpdateMess->click();
                if (during)
                    otherAct();
                idle();
                if (!during)
                    checkSynced(box, where + " refresh");
                break;
            case 1:  // another folder or the same again: the new-mail check and the synchronisation
                if (rng() % 3 == 0)
                    box = mine[rng() % 2];
                choose(shownName[box]);
                if (during)
                    otherAct();
                idle();
                if (!during)
                    checkSynced(box, where + " choose");
                break;
            case 2:  // "Обновить дерево папок"
                w_->NUpdateFoldersClick();
                if (during)
                    otherAct();
                idle();
                choose(shownName[box]);
                idle();
                break;
            case 3:
            case 4:
            case 5:
                if (w_->lvMessages->topLevelItemCount() > 0)
                    click(tokenOf(w_->lvMessages->topLevelItem(int(rng() % w_->lvMessages->topLevelItemCount()))->text(1)),
                          where + " click");
                break;
            case 6:
                chooseAny(where + " click");
                command(Command::Star, box, where + " star");
                break;
            case 7:
                chooseAny(where + " click");
                command(Command::Delete, box, where + " delete");
                break;
            case 8:
                chooseAny(where + " click");
                command(Command::Move, box, where + " move");
                break;
            case 9:
                if (w_->CheckListBoxAttachment->count() > 0)
                    command(Command::Save, box, where + " save");
                break;
            default:
                otherAct();
                break;
            }
            checkAlways(box, where);
        }
    }
    std::cout << "commands done " << doneCommands_ << ", refused " << refusedCommands_ << ", without a choice "
              << idleCommands_ << "; messages shown " << shownClicks_ << "\n";
}

} // namespace
