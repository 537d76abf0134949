// The print and PDF jobs of the preview give their copy of the workbook back when they end.
#include "workbook/ui/FCustomPreview_f.h"
#include "workbook/ui/PreviewJobs.h"
#include "platform/tests/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QThread>

#include <gtest/gtest.h>

using namespace vort::sheet;

namespace {

template <class F>
bool waitUntil(F cond, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return cond();
}

} // namespace

// Several silent PDF jobs in a row (as the document package starts them): each one that ends is
// freed with its workbook, not kept until the window goes.
TEST(PreviewJobs, SilentPdfJobsAreFreedWhenTheyEnd)
{
    vort::test::TempDir dir;
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    TFCustomPreview preview(messages, shell);
    Workbook wb;
    Sheet& s = wb.sheet(0);
    for (int r = 0; r < 400; ++r)
        s.setText(0, r, QStringLiteral("Строка %1").arg(r + 1));
    const QString book = dir.file(QStringLiteral("book.tmp"));
    wb.save(book);
    preview.LoadFile(book);
    preview.IsSilentPdf = [] { return true; };
    for (int i = 0; i < 4; ++i) {
        preview.PdfSaveDialog.FileName = dir.file(QStringLiteral("out%1.pdf").arg(i));
        preview.ActionPdfExecute();
    }
    ASSERT_TRUE(waitUntil([&] {
        return preview.retiredPdfJobs() == 0 && preview.pdfJob() && preview.pdfJob()->isFinished();
    })) << preview.retiredPdfJobs() << " jobs still held";
    EXPECT_FALSE(preview.pdfJob()->holdsWorkbook());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("out%1.pdf").arg(i)))) << i;
}

// A print job lets its copy go as well.
TEST(PreviewJobs, PrintJobLetsItsWorkbookGo)
{
    vort::test::TempDir dir;
    Workbook wb;
    wb.sheet(0).setText(0, 0, QStringLiteral("Строка"));
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(dir.file(QStringLiteral("print.pdf")));
    QObject context;
    TPrintingThread job(&context, wb, true, std::move(printer));
    job.TotalPages = 1;
    EXPECT_TRUE(job.holdsWorkbook());
    job.start();
    ASSERT_TRUE(job.wait(60000));
    EXPECT_FALSE(job.holdsWorkbook());
    EXPECT_EQ(job.pagesPrinted(), 1);
}
