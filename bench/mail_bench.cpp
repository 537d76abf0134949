// Mail cache: a 10,000-message folder filled from a local dovecot without the fill's pauses,
// a synchronisation with 10 new and 10 deleted messages, a delete in that folder on the server, the
// list of 10,000 rows drawn, and the window showing a cached 3 MB message (row read, decode, MIME
// parse, view and attachment list).
#include "online/mail/Compose.h"
#include "dbstore/Settings.h"
#include "online/mail/ui/Email_frame.h"
#include "online/mail/MailCache.h"
#include "online/mail/MailJobs.h"
#include "online/mail/tests/MailServers.h"
#include "online/mail/MailText.h"
#include "online/mail/MessageCommands.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace vort::mail;

namespace {

// Runs the mail cache against a real local IMAP server and then the mail window on cached data. A
// single World holds the server, the cache and the delivered files; the benchmarks of folder "Ten"
// use it in the order they are registered, because the first fills the cache and the later ones
// skip with an error if it is empty. The last benchmark needs no server and builds its own small
// cache. This helper reads one kB figure from the Linux process status and returns 0 if the file
// or key is not found.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // For a line such as "VmRSS:   20480 kB" the key is cut off, the rest trimmed and its first
    // word, 20480, returned. The key has to include the colon.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

// The number makes sender, subject and Message-ID unique. Lines end in CRLF, and the empty line
// separates the headers from the 1,500-byte body.
QByteArray message(int i) {
    return "From: Sender " + QByteArray::number(i) + " <s" + QByteArray::number(i) + "@example.com>\r\n"
           "To: ivan@example.org\r\nSubject: Message number " + QByteArray::number(i) + "\r\n"
           "Date: Tue, 15 Dec 2026 10:00:00 +0300\r\nMessage-ID: <b" + QByteArray::number(i) + "@x>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + QByteArray(1500, 'x') + "\r\n";
}

struct World {
    std::unique_ptr<vort::test::DovecotServer> imap;
    QTemporaryDir dir;
    vort::SqlDb db;
    std::unique_ptr<TMailCache> cache;
    // What deliver returned for each message, oldest first; removeMessage takes these values.
    QStringList files;
    MailServer server;
};

World* world() {
    // Built on the first call and shared. If the server does not start, imap and cache both stay
    // null, so callers have to test imap before they touch the cache.
    static World* w = [] {
        auto* w = new World;
        QString why;
        w->imap = vort::test::DovecotServer::start(&why);
        if (!w->imap) {
            fprintf(stderr, "dovecot: %s\n", qPrintable(why));
            return w;
        }
        for (int i = 1; i <= 10000; ++i)
            w->files << w->imap->deliver("Ten", message(i), i % 2 == 0);
        w->db.open(w->dir.filePath("mail.db"));
        for (const QString& sql : schema::mail())
            w->db.exec(sql);
        // The cache is opened for the server's own user, after its tables exist.
        w->cache = std::make_unique<TMailCache>(w->db, w->imap->user());
        w->server.host = w->imap->host();
        w->server.port = w->imap->imapsPort();
        w->server.tls = TlsMode::Implicit;
        w->server.user = w->imap->user();
        w->server.password = w->imap->password();
        w->server.caFile = w->imap->caFile();
        w->server.timeoutMs = 120000;
        return w;
    }();
    return w;
}

void BM_FirstFill10000(benchmark::State& state) {
    World* w = world();
    if (!w->imap) {
        state.SkipWithError("dovecot is not available");
        return;
    }
    // Taken after world() so that the deliveries do not count as growth.
    const long rssBefore = statusKb("VmRSS:");
    for (auto _ : state) {
        // Empties the cache so that the fill starts from nothing; the delete is inside the timed
        // part.
        w->db.exec("DELETE FROM messages");
        auto s = makeImapSession(w->server);
        JobEnv env;
        env.imap = s.get();
        env.cache = w->cache.get();
        env.pauseMs = 0;
        const FillResult r = runFill(env, "Ten");
        if (!r.completed || r.count != 10000)
            state.SkipWithError("the fill did not complete");
    }
    // VmHWM is the peak of the whole process since its start, including the setup; 204,800 kB is
    // reported as 200.
    state.counters["peak_rss_MB"] = double(statusKb("VmHWM:")) / 1024.0;
    state.counters["rss_growth_MB"] = double(statusKb("VmRSS:") - rssBefore) / 1024.0;
}
BENCHMARK(BM_FirstFill10000)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Sync10New10Deleted(benchmark::State& state) {
    World* w = world();
    // The order of the two tests matters: with no server the cache pointer is null.
    if (!w->imap || !w->cache->hasMessages("Ten")) {
        state.SkipWithError("needs the filled folder");
        return;
    }
    // Static so that message numbers stay unique between calls: round 0 delivers 20000 to 20009,
    // round 1 starts at 20010.
    static int round = 0;
    for (auto _ : state) {
        // Changing the mailbox is not timed; creating the session afterwards is.
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            // Removes the oldest and appends a new one, which keeps the folder at 10,000 and
            // leaves valid entries for later rounds.
            w->imap->removeMessage(w->files.takeFirst());
            w->files << w->imap->deliver("Ten", message(20000 + round * 10 + i));
        }
        ++round;
        state.ResumeTiming();
        auto s = makeImapSession(w->server);
        JobEnv env;
        env.imap = s.get();
        env.cache = w->cache.get();
        const SyncResult r = runSync(env, "Ten");
        // Any other count means that the cache and the folder had already drifted apart, and the
        // timing would not be comparable.
        if (r.added != 10 || r.removed != 10)
            state.SkipWithError("unexpected sync result");
    }
}
BENCHMARK(BM_Sync10New10Deleted)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Удалить" on a message of the 10,000-message folder, as the window runs it: the command's own
// connection, the move into Trash by UID on the server, the cache row removed and the folder renumbered.
void BM_DeleteIn10000FolderOnServer(benchmark::State& state) {
    World* w = world();
    if (!w->imap || !w->cache->hasMessages("Ten")) {
        state.SkipWithError("needs the filled folder");
        return;
    }
    // Read once, before the deletes: next can step through this copy from the middle while the
    // cache shrinks, and each pass meets a message that is still there.
    const QVector<MessageRow> rows = w->cache->messages("Ten");
    int next = int(rows.size()) / 2;
    for (auto _ : state) {
        const MessageRow& row = rows[next++];
        auto s = makeImapSession(w->server);
        s->connect();
        s->select("Ten");
        TMessageCommands commands(*s, w->db, *w->cache);
        commands.deleteMessage("Ten", row, false);
        s->close();
    }
    state.counters["rows_left"] = double(w->cache->messages("Ten").size());
}
BENCHMARK(BM_DeleteIn10000FolderOnServer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawList10000(benchmark::State& state) {
    World* w = world();
    if (!w->imap || !w->cache->hasMessages("Ten")) {
        state.SkipWithError("needs the filled folder");
        return;
    }
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/Sp");
    // Copied before TModuleSQL is created, so that the module finds the filled database.
    // QFile::copy does not overwrite an existing file.
    QFile::copy(w->dir.filePath("mail.db"), home.path() + "/Sp/mail.db");
    TModuleSQL module(home.path());
    vort::ScriptedMessages msgs;
    TMailContext c;
    c.homeDir = home.path();
    c.settings = TAppSettings::of(home.path());
    c.module = &module;
    c.messages = &msgs;
    TEmail frame(c);
    // User and folder must match those the cache was filled under, or the list has nothing to
    // show.
    frame.MailUser = w->imap->user();
    frame.CurrentBox = "Ten";
    frame.resize(1200, 800);
    frame.show();
    for (auto _ : state) {
        frame.WriteMessages();
        // Paints the list at once; the event pass after it handles what was posted meanwhile.
        frame.lvMessages->viewport()->grab();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = frame.lvMessages->topLevelItemCount();
}
BENCHMARK(BM_DrawList10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowShowsCachedMessage(benchmark::State& state) {
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/Sp");
    TModuleSQL module(home.path());
    ComposeMessage m;
    m.fromAddress = "petr@example.com";
    m.toAddress = "ivan@example.org";
    m.subject = QStringLiteral("Смета");
    m.plain = QStringLiteral("Добрый день!\n").repeated(2000);
    m.html = QStringLiteral("<html><body>") + QStringLiteral("<p>Добрый день!</p>").repeated(2000)
             + QStringLiteral("</body></html>");
    QFile f(home.filePath("big.pdf"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(2'000'000, 'x'));
    f.close();
    m.attachmentPaths << f.fileName();
    // Uses the module's own mail connection, so the window reads the rows inserted here.
    TMailCache cache(module.FDConnectionMail.db(), QStringLiteral("ivan@example.org"));
    MessageRow big, other;
    big.subject = m.subject;
    big.uId = "1";
    big.body = EncodeBase64Bytes(BuildMimeMessage(m));
    big.attachment = "big.pdf\r\n";
    other.subject = "other";
    other.uId = "2";
    other.body = EncodeBase64Bytes("Subject: other\r\n\r\nx\r\n");
    // The loop below takes the first list item as big and the second as other.
    cache.insertMessages("Show", {big, other});
    vort::ScriptedMessages msgs;
    TMailContext c;
    c.homeDir = home.path();
    c.settings = TAppSettings::of(home.path());
    c.module = &module;
    c.messages = &msgs;
    TEmail frame(c);
    frame.MailUser = "ivan@example.org";
    frame.CurrentBox = "Show";
    frame.resize(1300, 720);
    frame.show();
    frame.WriteMessages();
    QTreeWidgetItem* bigNode = frame.lvMessages->topLevelItem(0);
    QTreeWidgetItem* otherNode = frame.lvMessages->topLevelItem(1);
    for (auto _ : state) {
        state.PauseTiming();
        // Moves the selection away, untimed, because making the current item current again gives
        // no change signal and the message would not be loaded again.
        frame.lvMessages->setCurrentItem(otherNode);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        frame.lvMessages->setCurrentItem(bigNode);
        frame.WebBrowser1->viewport()->grab();  // laid out and painted
    }
    state.counters["source_MB"] = double(big.body.size()) / 1e6;
}
BENCHMARK(BM_WindowShowsCachedMessage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which is needed here rather than QGuiApplication because the
    // window is made of widgets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
