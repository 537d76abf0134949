// Mail: a message with a 50 MB attachment sent from the compose window over loopback to the SMTP
// test server (implicit TLS): wall time from "Отправить" to the end of the transfer, and the
// process's peak memory.
#include "online/mail/AccountFile.h"
#include "dbstore/Settings.h"
#include "online/mail/ui/EmailNew_frame.h"
#include "dbstore/IniFile.h"
#include "online/mail/tests/MailServers.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vort::mail;

namespace {

// Measures one send of a 50 MB attachment through the compose frame to a local SMTP server and
// reports the time, the received size and the memory. The account file and the settings database
// go into a temporary home first, then the attachment is written, and only then is the context
// built that the compose frame works from. After the send click a loop pumps Qt events until the
// frame signals its outcome or two minutes pass. Memory is read from /proc/self/status, so it
// covers the whole process.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Trimming drops the padding after the key and the split drops the unit: "VmHWM:   20480 kB"
    // gives 20480.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

void BM_Send50MbAttachment(benchmark::State& state) {
    QString why;
    // The Base64 form of 50 MB is about 68 MB.
    auto smtp = vort::test::SmtpServer::start(&why, 200'000'000);
    if (!smtp) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    QTemporaryDir home;
    QDir().mkpath(home.filePath("Temp"));
    vort::frames::writeAccountFile(home.filePath("user.txt"), {smtp->user(), smtp->password()},
                                   QString::fromLatin1(vort::frames::kDefaultAccountPassPhrase));
    {
        // Scoped so that this handle is gone before TAppSettings is asked for the same home below.
        TSQLiteIniFile ini(home.filePath("IniFile.db"));
        ini.WriteString("Param", "Email", smtp->user());
        ini.WriteString("Param", "EditSMTP", smtp->host());
        ini.WriteInteger("Param", "SpinSMTP", smtp->tlsPort());
        ini.WriteString("Param", "MailCA", smtp->caFile());
        ini.WriteBool("Param", "CheckBoxCopyMail", false);
    }
    const QString big = home.filePath("Смета.pdf");
    {
        // Written in pieces: the file must not inflate the peak it is measured by.
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        // 50,000,000 bytes take 48 pieces: 47 full ones of 1,048,576 bytes and a last one of
        // 716,928, which the min() cuts.
        for (qint64 left = 50'000'000; left > 0; left -= chunk.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            f.write(chunk.constData(), std::min<qint64>(chunk.size(), left));
        }
    }
    vort::ScriptedMessages msgs;
    TComposeContext ctx;
    ctx.homeDir = home.path();
    ctx.settings = TAppSettings::of(home.path());
    ctx.messages = &msgs;
    const long rssBefore = statusKb("VmRSS:");
    double seconds = 0;
    for (auto _ : state) {
        TEmailNew f(ctx);
        f.FrameEnter();
        f.EditTo->setText("petr@example.com");
        f.addAttachment(big);
        bool done = false, sent = false;
        // Connected before the click, so an outcome signalled during the click itself is not
        // missed.
        QObject::connect(&f, &TEmailNew::sendFinished, [&](bool ok) {
            done = true;
            sent = ok;
        });
        // Started after the attachment is added, so only the send is timed.
        QElapsedTimer t;
        t.start();
        f.btnSendClick();
        QDeadlineTimer limit(120000);
        // On a timeout sent stays false, and the run is reported as an error.
        while (!done && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        seconds = t.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        if (!sent)
            state.SkipWithError(("not sent: " + msgs.lastText()).toStdString().c_str());
    }
    const auto got = smtp->received();
    state.counters["received_MB"] = got.isEmpty() ? 0.0 : double(got.last().size()) / 1e6;
    // The highest resident size since the process started, so the set-up counts in it too.
    state.counters["peak_rss_MB"] = double(statusKb("VmHWM:")) / 1024.0;
    state.counters["rss_before_MB"] = double(rssBefore) / 1024.0;
}
BENCHMARK(BM_Send50MbAttachment)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
