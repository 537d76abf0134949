// The update downloader over loopback: 100 MB streamed to disk, then its signature checked.
#include "platform/tests/HttpsStub.h"
#include "dbstore/IniFile.h"
#include "online/NewsUpdate.h"
#include "updater/PullkitCore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Times the update downloader, signature check included, against a local HTTPS stub. The set-up
// writes a 100 MB file, makes a new P-256 key pair, signs the file with the openssl command and
// publishes file and signature on two routes. The downloader gets the public key and the stub's CA
// file through its settings, and each pass must end in the Ready state. Memory growth is the rise
// of the process's own peak, which never falls.
long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool openssl(const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral("openssl"), args);
    // False also when openssl could not be started or ran past two minutes.
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

void BM_Download100MB(benchmark::State& state) {
    QString why;
    auto stub = vort::test::HttpsStub::start(&why);
    if (!stub) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    QTemporaryDir keys, home;
    {
        QFile f(keys.filePath("installer"));
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < 100; ++i) {
            // Touches every 64th byte and shifts the values with i, so neighbouring pieces differ:
            // i = 1, j = 64 gives 95.
            for (int j = 0; j < chunk.size(); j += 64)
                chunk[j] = char(i * 31 + j);
            f.write(chunk);
        }
    }
    // Each step needs the file the one before it made, and || stops at the first failure. The bare
    // file names resolve in the keys directory.
    if (!openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "key.pem"}, keys.path())
        || !openssl({"pkey", "-in", "key.pem", "-pubout", "-out", "pub.pem"}, keys.path())
        || !openssl({"dgst", "-sha256", "-sign", "key.pem", "-out", "installer.sig", "installer"}, keys.path())) {
        state.SkipWithError("openssl failed");
        return;
    }
    vort::test::HttpsStub::Route r;
    r.bodyFile = keys.filePath("installer");
    stub->route(vort::online::paths::installer, r);
    QFile sig(keys.filePath("installer.sig"));
    sig.open(QIODevice::ReadOnly);
    stub->route(vort::online::paths::installerSignature, 200, sig.readAll());
    QFile pub(keys.filePath("pub.pem"));
    pub.open(QIODevice::ReadOnly);

    vort::pullkit::DownloadSettings s;
    s.http.host = stub->host();
    s.http.caFile = stub->caFile();
    s.publicKeyPem = QString::fromLatin1(pub.readAll());
    // Read after the set-up, so an earlier peak is not counted as growth.
    const long before = maxRssKb();
    for (auto _ : state) {
        const auto out = vort::pullkit::downloadInstaller(s, home.path(), {}, nullptr);
        if (out.kind != vort::pullkit::DownloadOutcome::Kind::Ready)
            state.SkipWithError(out.message.toStdString().c_str());
        // Removed so that the next pass does not find the earlier download.
        QFile::remove(out.file);
    }
    state.counters["peak_growth_MB"] = double(maxRssKb() - before) / 1024.0;
    // Equals the 100 pieces of 1 MiB written above; the library turns it into a rate.
    state.SetBytesProcessed(state.iterations() * 100LL * 1024 * 1024);
}
BENCHMARK(BM_Download100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
