// PDF of a large estimate workbook, ours beside LibreOffice headless: the same 5,000- and
// 10,000-row workbook (written by the estimate writer, layout 0) read from its file and exported
// to PDF, and converted by `soffice --headless --convert-to pdf` with a profile of its own made
// fresh for the run (its first conversion, which fills the profile, is not counted).
//
// As a benchmark: build/bench/pdf_office_bench (wall time; the office conversion's CPU time is
// the counter child_cpu_s). As single commands, for timing whole processes with other tools:
//   pdf_office_bench --make ROWS LAYOUT out.xlsx   writes the workbook
//   pdf_office_bench --pdf in.xlsx out.pdf         our PDF of a workbook file
#include "bench/LargeEstimate.h"
#include "workbook/SheetPages.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "sheetdocs/writers/Templates.h"
#include "workbook/Workbook.h"

#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace vort;
using namespace vort::writers;

namespace {

// The estimate workbook of `rows` item rows in sections of 250, as the export command writes it.
void makeWorkbook(int rows, int layout, const QString& out)
{
    QTemporaryDir dir;
    SqlDb working;
    TExportSources src;
    vort::bench::fillLargeEstimate(src, working, dir.filePath(QStringLiteral("smeta.db")), rows, layout);
    ScriptedMessages msgs;
    TFrameExcel fx(buildTemplate(DocLayout(layout)));
    fx.ExportExcel(src, msgs);
    if (!msgs.shown.isEmpty())
        throw AppError(msgs.lastText());
    fx.XSS.save(out);
}

// What the preview does with a workbook file: read it, export every sheet to PDF.
void ourPdf(const QString& xlsx, const QString& pdf)
{
    const sheet::Workbook wb = sheet::Workbook::fromFile(xlsx);
    sheet::exportPdf(wb, true, pdf, {});
}

double childCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Fixture {
    QTemporaryDir dir;
    QString profileUrl;
    std::map<int, QString> books;

    Fixture()
    {
        profileUrl = QStringLiteral("file://") + dir.filePath(QStringLiteral("office-profile"));
        for (int rows : {5000, 10000}) {
            const QString path = dir.filePath(QStringLiteral("estimate-%1.xlsx").arg(rows));
            makeWorkbook(rows, 0, path);
            books[rows] = path;
        }
    }
    // One conversion by LibreOffice; false when it could not run.
    bool office(const QString& xlsx, QString* error = nullptr)
    {
        const QString outDir = dir.filePath(QStringLiteral("office-out"));
        QDir().mkpath(outDir);
        QProcess p;
        p.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + profileUrl,
                                            QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                            QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                            QStringLiteral("--outdir"), outDir, xlsx});
        if (!p.waitForStarted(30000) || !p.waitForFinished(600000) || p.exitCode() != 0) {
            if (error)
                *error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        return QFileInfo::exists(QDir(outDir).filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".pdf")));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OurPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString pdf = f.dir.filePath(QStringLiteral("ours.pdf"));
    for (auto _ : state)
        ourPdf(f.books.at(int(state.range(0))), pdf);
    state.counters["pdf_kb"] = double(QFileInfo(pdf).size()) / 1024;
}
BENCHMARK(BM_OurPdf)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OfficePdf(benchmark::State& state)
{
    Fixture& f = fixture();
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        state.SkipWithError("soffice is not installed");
        return;
    }
    const QString xlsx = f.books.at(int(state.range(0)));
    static bool warmed = false;
    QString error;
    if (!warmed && !f.office(xlsx, &error)) {  // fills the fresh profile
        state.SkipWithError(("soffice failed: " + error).toStdString().c_str());
        return;
    }
    warmed = true;
    const double cpu0 = childCpuSeconds();
    for (auto _ : state)
        if (!f.office(xlsx, &error)) {
            state.SkipWithError(("soffice failed: " + error).toStdString().c_str());
            return;
        }
    state.counters["child_cpu_s"] = (childCpuSeconds() - cpu0) / double(state.iterations());
}
BENCHMARK(BM_OfficePdf)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && args[1] == QLatin1String("--make")) {
            makeWorkbook(args[2].toInt(), args[3].toInt(), args[4]);
            return 0;
        }
        if (args.size() == 4 && args[1] == QLatin1String("--pdf")) {
            ourPdf(args[2], args[3]);
            return 0;
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
