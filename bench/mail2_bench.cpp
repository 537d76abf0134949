// Mail: a cached 3 MB message shown, a message with a 50 MB attachment built, a delete in a
// 10,000-message folder (server side stubbed: only our own work is measured).
#include "online/mail/Compose.h"
#include "online/mail/tests/ImapStubs.h"
#include "online/mail/MailText.h"
#include "online/mail/MessageCommands.h"
#include "online/mail/MimeView.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vort::mail;

namespace {

// Measures mail work with no server involved: decoding, parsing and showing a stored message,
// building one with a large attachment, and deleting from a full cache. Each benchmark prepares
// its own data before its loop. This function makes the stored message: text, HTML and a
// 2,000,000-byte attachment, built as MIME and then Base64 encoded as a whole, which the timed
// code has to undo first.
QString cachedThreeMb()
{
    ComposeMessage m;
    m.fromAddress = "ivan@example.org";
    m.toAddress = "petr@example.com";
    m.subject = QStringLiteral("Смета");
    m.plain = QStringLiteral("Добрый день!\n").repeated(2000);
    m.html = QStringLiteral("<html><body>") + QStringLiteral("<p>Добрый день!</p>").repeated(2000)
             + QStringLiteral("</body></html>");
    static QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("big.pdf")));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(2'000'000, 'x'));
    f.close();
    m.attachmentPaths << f.fileName();
    return EncodeBase64Bytes(BuildMimeMessage(m));
}

void BM_ShowCachedMessage(benchmark::State& state)
{
    const QString body = cachedThreeMb();
    for (auto _ : state) {
        const MimeView v = ParseMimeMessage(DecodeBase64Bytes(body));
        // A new document each pass, so nothing laid out earlier is reused.
        MessageDocument doc;
        doc.show(v);
        benchmark::DoNotOptimize(v.attachments.size());
    }
    state.counters["source_MB"] = double(body.size()) / 1e6;
}
BENCHMARK(BM_ShowCachedMessage)->Unit(benchmark::kMillisecond);

void BM_Build50MbAttachment(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("big.bin")));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(50'000'000, 'y'));
    // Closing flushes the data, which must be on disk before the build. The message holds only the
    // path, so reading the file belongs to the timed work.
    f.close();
    ComposeMessage m;
    m.fromAddress = "ivan@example.org";
    m.toAddress = "petr@example.com";
    m.plain = "x";
    m.attachmentPaths << f.fileName();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildMimeMessage(m).size());
}
BENCHMARK(BM_Build50MbAttachment)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteIn10000Folder(benchmark::State& state)
{
    QTemporaryDir dir;
    vort::SqlDb db;
    db.open(dir.filePath(QStringLiteral("mail.db")));
    // The tables must exist before the cache inserts into them.
    for (const QString& sql : schema::mail())
        db.exec(sql);
    TMailCache cache(db, QStringLiteral("ivan@example.org"));
    QVector<MessageRow> rows;
    for (int i = 1; i <= 10'000; ++i) {
        MessageRow r;
        r.uId = QString::number(i);
        r.numMess = i;
        r.subject = QStringLiteral("m%1").arg(i);
        rows << r;
    }
    cache.insertMessages("INBOX", rows);
    // The stub session offers one mailbox marked \Trash, so the delete has a Trash folder to find.
    vort::mail::test::NullImapSession s({vort::mail::test::mailbox("Trash", {QStringLiteral("\\Trash")})}, true);
    TMessageCommands cmd(s, db, cache);
    // The 20 passes take rows[1] to rows[20], each a message not yet deleted; the modulo only
    // keeps the index in range.
    int next = 1;
    for (auto _ : state)
        cmd.deleteMessage("INBOX", rows[next++ % 10'000], false);
}
BENCHMARK(BM_DeleteIn10000Folder)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Set regardless of the caller's environment, and before the application object reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
