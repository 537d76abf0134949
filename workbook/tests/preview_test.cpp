/*
 * Drives the preview window through its public members and checks loading, zoom, page moves,
 * printing and PDF export. Hooks answer the print and PDF dialogs, while scripted messages and a
 * recording shell take the place of message boxes and of opening files. A typical test writes a
 * book with writeBook, loads it, starts a job and then runs waitFor until the success or error
 * panel is no longer hidden; only then is the output read. Export into failing folders runs in a
 * child process, which reports its findings to the parent as step texts.
 */
#include "workbook/ui/FCustomPreview_f.h"
#include "workbook/tests/PackSheet.h"
#include "platform/tests/KillRun.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vort::sheet;

namespace {

// Rows 100 pt high, seven to an A4 page: `pages` pages, one column wide.
QString writeBook(const QString& path, int pages) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setColumnWidthPx(0, 300);
    // Seven rows take 700 pt of the 842 pt height of A4; an eighth would leave only 42 pt for both
    // margins. Page n therefore holds the texts numbered 7n - 6 to 7n, for example 8 to 14 on page
    // 2.
    for (int r = 0; r < pages * 7; ++r) {
        s.setText(0, r, QStringLiteral("Строка%1 текст").arg(r + 1));
        s.setRowHeightPt(r, 100);
    }
    wb.save(path);
    return path;
}

using vort::test::waitFor;

int pdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    // Also the result when the file doesn't exist, so comparing with an expected count fails
    // clearly.
    return -1;
}

using vort::test::pdfText;

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Delivers the key straight to the widget, so neither focus nor a visible window is needed.
// sendEvent returns after the handler has run, so callers can check the result at once, and it
// doesn't take ownership of the event on the stack.
void key(QWidget* w, Qt::Key k, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

struct PreviewFixture : ::testing::Test {
    vort::test::TempDir dir;
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    // The window works with the messages and shell objects above, so they must be declared before
    // it: members are destroyed in reverse order, and the window has to go first.
    TFCustomPreview preview{messages, shell};
    void SetUp() override {
        // The normal state comes first so that the fixed size below applies even if the window is
        // set to open maximized.
        preview.setWindowState(Qt::WindowNoState);
        preview.resize(900, 700);
    }
    // Print dialog answer: PDF output to `out`, optionally a page range.
    void printTo(const QString& out, bool range, int from, int to) {
        // The hook runs after printTo has returned, so the arguments are captured by value;
        // references to them would dangle. The answer goes back through r, f and t, and true means
        // that the dialog was accepted.
        preview.PrintDialogHook = [=, this](QPrinter& pr, int total, bool& r, int& f, int& t) {
            EXPECT_EQ(total, preview.MainPreview->totalPages());
            pr.setOutputFormat(QPrinter::PdfFormat);
            pr.setOutputFileName(out);
            r = range;
            f = from;
            t = to;
            return true;
        };
    }
};

} // namespace

TEST_F(PreviewFixture, LoadsCountsPagesZoomsAndMovesByThePageBox) {
    const QString file = writeBook(dir.file(QStringLiteral("book.tmp")), 5);
    preview.LoadFile(file);
    preview.show();
    ASSERT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_EQ(preview.MainPreview->totalPages(), 5);
    EXPECT_EQ(preview.Thumbs->totalPages(), 5);
    EXPECT_EQ(preview.lblTotalPages->text(), QStringLiteral("из 5"));
    EXPECT_EQ(preview.edPage->text(), QStringLiteral("1"));
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Предварительный просмотр:  ") + file);
    EXPECT_TRUE(preview.ActionPrint->isEnabled());
    EXPECT_TRUE(preview.tlbXLS->isEnabled());

    // Zoom is given in percent here and kept as a factor in the preview: 75 becomes 0.75. The
    // label and the slider must follow the button, and below, the preview and the label must
    // follow the slider.
    preview.zoomButtonClick(75);
    EXPECT_DOUBLE_EQ(preview.MainPreview->zoom(), 0.75);
    EXPECT_EQ(preview.ActionZoom->text(), QStringLiteral("75%"));
    EXPECT_EQ(preview.TrackBarZoom->value(), 75);
    preview.TrackBarZoom->setValue(150);
    EXPECT_DOUBLE_EQ(preview.MainPreview->zoom(), 1.5);
    EXPECT_EQ(preview.ActionZoom->text(), QStringLiteral("150%"));
    preview.zoomButtonClick(50);

    // Spaces around the number are ignored, and the box is rewritten as a plain "3".
    preview.edPage->setText(QStringLiteral(" 3 "));
    key(preview.edPage, Qt::Key_Return);
    EXPECT_EQ(preview.MainPreview->startPage(), 3);
    EXPECT_EQ(preview.edPage->text(), QStringLiteral("3"));
    // Text that is not a number leaves the page where it is and puts the current page back in the
    // box.
    preview.edPage->setText(QStringLiteral("abc"));
    key(preview.edPage, Qt::Key_Return);
    EXPECT_EQ(preview.MainPreview->startPage(), 3);
    EXPECT_EQ(preview.edPage->text(), QStringLiteral("3"));
    // Escape drops what was typed without moving.
    preview.edPage->setText(QStringLiteral("5x"));
    key(preview.edPage, Qt::Key_Escape);
    EXPECT_EQ(preview.edPage->text(), QStringLiteral("3"));
}

TEST_F(PreviewFixture, PrintsPagesTwoToThreeOfFive) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_FAIL() << "poppler-utils missing";
    preview.LoadFile(writeBook(dir.file(QStringLiteral("book.tmp")), 5));
    const QString out = dir.file(QStringLiteral("printed.pdf"));
    printTo(out, true, 2, 3);
    preview.ActionPrintExecute();
    // ActionPrintExecute returns while the job is still under way; printing again and opening
    // another file are locked until it ends.
    EXPECT_FALSE(preview.ActionPrint->isEnabled());
    EXPECT_FALSE(preview.ActionOpen->isEnabled());
    // Waiting for either panel makes a failed job end the wait at once, with its error text,
    // instead of running into the timeout. isHidden is used because the window is never shown
    // here, and isVisible would be false for its children whatever their own state.
    ASSERT_TRUE(waitFor([&] { return !preview.PanelPrintingOk->isHidden() || !preview.PanelPrintingError->isHidden(); }));
    EXPECT_FALSE(preview.PanelPrintingOk->isHidden()) << preview.lblPrintingError->text().toStdString();
    EXPECT_TRUE(preview.PanelPrinting->isHidden());
    EXPECT_TRUE(preview.ActionPrint->isEnabled());
    EXPECT_TRUE(preview.ActionOpen->isEnabled());
    EXPECT_EQ(pdfPages(out), 2);
    const QString text = pdfText(out);
    EXPECT_TRUE(text.contains(QStringLiteral("Строка8 текст")));   // first row of page 2
    EXPECT_TRUE(text.contains(QStringLiteral("Строка21 текст")));  // last row of page 3
    // Rows 7 and 22 are the nearest neighbours of the range, so one page too many on either side
    // would show up.
    EXPECT_FALSE(text.contains(QStringLiteral("Строка7 текст")));
    EXPECT_FALSE(text.contains(QStringLiteral("Строка22 текст")));
}

TEST_F(PreviewFixture, CancelStopsALongJobBetweenPagesAndSaysSo) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_FAIL() << "poppler-utils missing";
    // 400 pages, or 2800 rows, keep the job busy long enough for the cancel to arrive before the
    // end.
    preview.LoadFile(writeBook(dir.file(QStringLiteral("long.tmp")), 400));
    ASSERT_EQ(preview.MainPreview->totalPages(), 400);
    const QString out = dir.file(QStringLiteral("long.pdf"));
    printTo(out, false, 0, 0);
    preview.ActionPrintExecute();
    // The cancel must hit a job that has really started, so this waits for a printed page or for
    // the page label.
    ASSERT_TRUE(waitFor([&] { return preview.PrintingThread()->pagesPrinted() > 0 || preview.lblPrintPage->text().startsWith(QStringLiteral("Страница")); }));
    preview.btnPrintCancelClick();
    EXPECT_EQ(preview.btnPrintCancel->text(), QStringLiteral("Прерывание..."));
    ASSERT_TRUE(waitFor([&] { return !preview.PanelPrintingError->isHidden() || !preview.PanelPrintingOk->isHidden(); }));
    EXPECT_EQ(preview.lblPrintingError->text(), QStringLiteral("Ошибка при печати: прервано пользователем."));
    // A cancelled print keeps the pages finished so far, so the file is readable but short. The
    // PDF export below has the opposite rule and leaves no file.
    const int pages = pdfPages(out);
    EXPECT_GE(pages, 1);
    EXPECT_LT(pages, 400);

    // The PDF export stops too and leaves no half-written file.
    const QString pdf = dir.file(QStringLiteral("export.pdf"));
    preview.PdfDialogHook = [&](const QString&, const QString&) { return pdf; };
    preview.ActionPdfExecute();
    // Cancelled right after the start, without waiting for a page, so an early request must not be
    // lost.
    preview.btnPdfCancelClick();
    ASSERT_TRUE(waitFor([&] { return !preview.PanelPdfError->isHidden() || !preview.PanelPdfOk->isHidden(); }));
    EXPECT_EQ(preview.lblPdfError->text(), QStringLiteral("Ошибка экспорта в PDF: прервано пользователем."));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(preview.ActionOpen->isEnabled());
}

TEST_F(PreviewFixture, PdfExportWithoutShowingOpensTheFileUnlessSilent) {
    preview.LoadFile(writeBook(dir.file(QStringLiteral("book.tmp")), 2));
    preview.PdfSaveDialog.InitialDir = dir.path();
    preview.PdfSaveDialog.FileName = QStringLiteral("смета.pdf");
    QString proposed;
    preview.PdfDialogHook = [&](const QString& initial, const QString& name) {
        // Joining both arguments shows that the folder and the name set above reach the dialog
        // unchanged.
        proposed = initial + u'/' + name;
        return proposed;
    };
    preview.ActionPdfExecute();
    ASSERT_TRUE(waitFor([&] { return !preview.PanelPdfOk->isHidden() || !preview.PanelPdfError->isHidden(); }));
    EXPECT_FALSE(preview.PanelPdfOk->isHidden()) << preview.lblPdfError->text().toStdString();
    EXPECT_EQ(proposed, dir.file(QStringLiteral("смета.pdf")));
    EXPECT_TRUE(QFile::exists(proposed));
    // A finished export outside silent mode hands the file to the shell exactly once.
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened.first(), proposed);

    // Silent mode: no dialog, nothing opened.
    preview.IsSilentPdf = [] { return true; };
    // In silent mode any call of this hook fails the test.
    preview.PdfDialogHook = [&](const QString&, const QString&) {
        ADD_FAILURE() << "dialog shown in silent mode";
        return QString();
    };
    // With no dialog to supply the folder, FileName has to hold the full path.
    preview.PdfSaveDialog.FileName = dir.file(QStringLiteral("тихо.pdf"));
    // The panel is still showing from the first export; left so, the wait below would succeed
    // before the second one was done.
    preview.PanelPdfOk->hide();
    preview.ActionPdfExecute();
    ASSERT_TRUE(waitFor([&] { return !preview.PanelPdfOk->isHidden() || !preview.PanelPdfError->isHidden(); }));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("тихо.pdf"))));
    // The count stays at 1 from the first export, so the silent one opened nothing.
    EXPECT_EQ(shell.opened.size(), 1);
}

TEST_F(PreviewFixture, BadFilesGiveTheOpenErrorAndKeepOnlyOpenUsable) {
    struct BadFile {
        const char* name;
        QByteArray data;
    };
    QFile good(writeBook(dir.file(QStringLiteral("good.tmp")), 1));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray goodData = good.readAll();
    QByteArray noSheet = goodData;
    // A ZIP archive stores entry names as plain text in the local header and again in the central
    // directory, so every occurrence is replaced. The new name also has 24 characters, which keeps
    // the lengths and offsets in the archive valid.
    for (qsizetype i = noSheet.indexOf("xl/worksheets/sheet1.xml"); i >= 0; i = noSheet.indexOf("xl/worksheets/sheet1.xml", i + 1))
        noSheet.replace(i, 24, "xl/worksheets/sheetX.xml");
    const std::string head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // The files fail at different depths: no archive at all, an archive cut before the directory
    // at its end, no bytes, a missing sheet part, a row beyond the format's limit of 1048576, and
    // a formula without its closing bracket.
    const BadFile bad[] = {
        {"text.xlsx", QByteArray("not a workbook at all")},
        {"half.xlsx", goodData.left(goodData.size() / 2)},
        {"empty.xlsx", QByteArray()},
        {"nosheet.xlsx", noSheet},
        {"absurd.xlsx", sheettest::packSheet(head + "<row r=\"2000000\"><c r=\"A2000000\"><v>1</v></c></row></sheetData></worksheet>")},
        {"paren.xlsx", sheettest::packSheet(head + "<row r=\"1\"><c r=\"A1\"><f>SUM(B1:B2</f></c></row></sheetData></worksheet>")},
    };
    for (const BadFile& b : bad) {
        const QString path = dir.file(QString::fromUtf8(b.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b.data);
        f.close();
        // Emptied for each file, so that the count below proves exactly one message per failure.
        messages.shown.clear();
        preview.LoadFile(path);
        ASSERT_EQ(messages.shown.size(), 1) << b.name;
        EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("Ошибка при открытии файла: "))) << b.name;
        EXPECT_FALSE(preview.ActionPrint->isEnabled());
        EXPECT_FALSE(preview.ActionPdf->isEnabled());
        EXPECT_FALSE(preview.tlbXLS->isEnabled());
        EXPECT_TRUE(preview.ActionOpen->isEnabled());
        // The title loses the file name, and the workbook falls back to a single sheet, so nothing
        // of a failed file remains on display.
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Предварительный просмотр:  "));
        EXPECT_EQ(preview.Xls().sheetCount(), 1);
    }
    preview.LoadFile(dir.file(QStringLiteral("missing.xlsx")));
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("Ошибка при открытии файла: ")));
    // A good file after failures makes everything usable again, also after a job.
    preview.LoadFile(good.fileName());
    EXPECT_TRUE(preview.ActionPrint->isEnabled());
    const QString out = dir.file(QStringLiteral("p.pdf"));
    printTo(out, false, 0, 0);
    preview.ActionPrintExecute();
    ASSERT_TRUE(waitFor([&] { return !preview.PanelPrintingOk->isHidden() || !preview.PanelPrintingError->isHidden(); }));
    EXPECT_TRUE(preview.ActionOpen->isEnabled());
}

TEST_F(PreviewFixture, ExcelButtonClosesAndRunsTheExportOfItsCode) {
    preview.LoadFile(writeBook(dir.file(QStringLiteral("book.tmp")), 1));
    int ran = 0;
    preview.setExcelAction(1, [&] { ran = 1; });
    preview.setExcelAction(5, [&] { ran = 5; });
    // The code selects which of the registered actions the button runs; the action for code 1 must
    // stay untouched.
    preview.setExcelCode(5);
    preview.show();
    preview.tlbXLSClick();
    EXPECT_EQ(ran, 5);
    EXPECT_FALSE(preview.isVisible());
}

TEST_F(PreviewFixture, ScreenshotForManualCheck) {
    // Runs only on request, since its result is a picture to be looked at and nothing in it is
    // asserted.
    if (!qEnvironmentVariableIsSet("SHEET_PREVIEW_SHOT")) GTEST_SKIP() << "set SHEET_PREVIEW_SHOT=file.png to look at the window";
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setText(0, 0, QStringLiteral("Смета на ремонт"));
    s.merge({0, 0, 3, 0});
    s.setHAlign({0, 0, 3, 0}, HAlign::Center);
    s.setFontStyle({0, 0, 3, 0}, FontStyle::Bold);
    s.setColumnWidthPx(1, 250);
    for (int r = 1; r < 120; ++r) {
        s.setNumber(0, r, r);
        s.setText(1, r, QStringLiteral("Работа %1").arg(r));
        s.setNumber(2, r, r * 10.5);
        s.setFormula(3, r, QStringLiteral("C%1*1,15").arg(r + 1));
    }
    s.setOutline({0, 1, 3, 119}, Border::Thin);
    s.setInsideVertical({0, 1, 3, 119}, Border::Thin);
    const QString path = dir.file(QStringLiteral("shot.xlsx"));
    wb.save(path);
    preview.LoadFile(path);
    preview.resize(1000, 800);
    preview.show();
    preview.zoomButtonClick(75);
    // Lets pending layout and paint events run before the window is captured.
    QCoreApplication::processEvents();
    preview.grab().save(qEnvironmentVariable("SHEET_PREVIEW_SHOT"));
}

TEST_F(PreviewFixture, SecondPdfExportWaitsForTheFirstToFinish) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_FAIL() << "poppler-utils missing";
    preview.LoadFile(writeBook(dir.file(QStringLiteral("book.tmp")), 60));
    const QString first = dir.file(QStringLiteral("first.pdf")), second = dir.file(QStringLiteral("second.pdf"));
    preview.PdfDialogHook = [&](const QString&, const QString&) { return first; };
    preview.ActionPdfExecute();
    preview.PdfDialogHook = [&](const QString&, const QString&) { return second; };
    // The second export is requested while the first may still be running. Each call asks the hook
    // current at that moment, so the two jobs get different paths.
    preview.ActionPdfExecute();
    ASSERT_TRUE(waitFor([&] { return !preview.PanelPdfOk->isHidden() || !preview.PanelPdfError->isHidden(); }));
    EXPECT_FALSE(preview.PanelPdfOk->isHidden()) << preview.lblPdfError->text().toStdString();
    EXPECT_EQ(pdfPages(first), 60);
    // Reading the second file straight after the wait requires the success panel to appear only
    // when both exports are complete, not after the first.
    EXPECT_EQ(pdfPages(second), 60);
    // The result is not used: on a timeout the check below reports the failure.
    waitFor([&] { return preview.ActionOpen->isEnabled(); }, 5000);
    EXPECT_TRUE(preview.ActionOpen->isEnabled());
    EXPECT_TRUE(preview.ActionPdf->isEnabled());
}

// Each document loaded proposes a PDF of its own name: a name an earlier document left is not
// proposed again (an act would replace the estimate's PDF); the silent mode keeps the caller's.
TEST_F(PreviewFixture, PdfIsProposedUnderTheLoadedDocumentsName) {
    preview.LoadFile(writeBook(dir.file(QStringLiteral("Смета №1 от 14.03.2026.tmp")), 1));
    // Only the last suffix is replaced. The name contains dots of its own, and cutting at the
    // first one would leave "Смета №1 от 14".
    EXPECT_EQ(preview.PdfSaveDialog.FileName, QStringLiteral("Смета №1 от 14.03.2026.pdf"));
    preview.LoadFile(writeBook(dir.file(QStringLiteral("Акт КС-2 №1 от 14.03.2026.tmp")), 1));
    QString proposed;
    preview.PdfDialogHook = [&](const QString& initial, const QString& name) {
        proposed = initial + u'/' + name;
        // An empty path counts as a cancelled dialog, so this test sees the proposal without
        // starting an export.
        return QString();  // cancelled
    };
    preview.ActionPdfExecute();
    // The test never sets InitialDir, so the folder proposed is that of the loaded file.
    EXPECT_EQ(proposed, dir.file(QStringLiteral("Акт КС-2 №1 от 14.03.2026.pdf")));

    preview.IsSilentPdf = [] { return true; };
    // Silent mode is on before the load, so LoadFile must leave this full path alone.
    preview.PdfSaveDialog.FileName = dir.file(QStringLiteral("пакет.pdf"));
    preview.LoadFile(writeBook(dir.file(QStringLiteral("Счет на оплату №1.tmp")), 1));
    EXPECT_EQ(preview.PdfSaveDialog.FileName, dir.file(QStringLiteral("пакет.pdf")));
}

// Run by the test below in a mount namespace of its own, where VORT_FAULTY_ROOT holds the folders
// of faultyFoldersScript, each with a good "смета.pdf" from before.
TEST_F(PreviewFixture, ChildPdfIntoAFailingFolder) {
    const QString root = qEnvironmentVariable("VORT_FAULTY_ROOT");
    if (root.isEmpty()) GTEST_SKIP() << "run by PdfIntoAFullReadOnlyOrRemovedFolderKeepsTheOldFileAndSaysSo";
    // The book lies in the test's own folder, so loading works and only the export meets the
    // fault. Its name makes the proposed file "смета.pdf", the same as the old one.
    preview.LoadFile(writeBook(dir.file(QStringLiteral("смета.tmp")), 3));
    const QByteArray good = bytesOf(root + QStringLiteral("/seed/смета.pdf"));
    for (const char* folder : {"full", "readonly", "gone"}) {
        const QString where = root + u'/' + QString::fromUtf8(folder);
        // Hidden entries are listed too, so a leftover temporary file with a leading dot is
        // noticed.
        const QStringList before = QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        messages.shown.clear();
        shell.opened.clear();
        preview.PdfSaveDialog.InitialDir = where;  // the document's folder, as the export sets it
        preview.PdfDialogHook = [](const QString& initial, const QString& name) { return initial + u'/' + name; };
        const int jobs = preview.pdfJobsStarted();
        bool ended = false;
        // Only a job started after this point counts: with jobs at 1, a late signal from job 1 is
        // ignored and job 2 ends the wait.
        auto c = QObject::connect(&preview, &TFCustomPreview::pdfJobFinished, [&](int job, bool, const QString&) {
            ended = job > jobs;
        });
        preview.ActionPdfExecute();
        // The message may follow the finished signal, so it gets two more seconds. If the job
        // never ends, the second wait is skipped.
        const bool finished = waitFor([&] { return ended; }) && waitFor([&] { return !messages.shown.isEmpty(); }, 2000);
        // The lambda refers to locals of this loop pass, so it must be disconnected before they go
        // out of scope.
        QObject::disconnect(c);
        const bool told = messages.shown.size() == 1 &&
                          messages.shown.first().text.startsWith(QStringLiteral("Ошибка экспорта в PDF: ")) &&
                          messages.shown.first().icon == vort::Icon::Error;
        // In the "gone" case the old file went with its folder, so there is nothing to compare.
        const bool kept = QString::fromUtf8(folder) == u"gone" ||
                          bytesOf(where + QStringLiteral("/смета.pdf")) == good;
        const bool clean = QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) == before;
        // A good result is the bare folder name with a colon, such as "full:"; each broken rule
        // adds a word, as in "full:-untold-leftover".
        vort::test::announceStep(qPrintable(QStringLiteral("%1:%2%3%4%5%6").arg(QString::fromUtf8(folder))
                                                .arg(finished ? "" : "-unfinished")
                                                .arg(told ? "" : "-untold")
                                                .arg(shell.opened.isEmpty() ? "" : "-opened")
                                                .arg(kept ? "" : "-replaced")
                                                .arg(clean ? "" : "-leftover")));
    }
}

// A full disk, a read-only disk, a folder that is gone: the PDF started without the window on
// screen keeps the old file whole, leaves nothing beside it, opens nothing and says so in a box.
TEST(PreviewFaults, PdfIntoAFullReadOnlyOrRemovedFolderKeepsTheOldFileAndSaysSo) {
    vort::test::TempDir root;
    QDir().mkpath(root.file(QStringLiteral("seed")));
    {
        // A good PDF of the same name from before.
        Workbook wb;
        wb.sheet(0).setText(0, 0, QStringLiteral("старый"));
        // The export gets an empty progress callback, so nothing can cancel it.
        ASSERT_TRUE(exportPdf(wb, true, root.file(QStringLiteral("seed/смета.pdf")), {}));
    }
    QProcessEnvironment env;
    // The child test skips itself without this variable, which also keeps it idle in an ordinary
    // run.
    env.insert(QStringLiteral("VORT_FAULTY_ROOT"), root.path());
    const vort::test::ChildRun run =
        vort::test::runChildTest(QStringLiteral("PreviewFixture.ChildPdfIntoAFailingFolder"), env, -1, 9,
                                 vort::test::inMountNamespace(vort::test::faultyFoldersScript(root.path())));
    EXPECT_TRUE(run.finished);
    // The exact text proves that all three folders were tried in order and no rule was broken; a
    // child that skipped or died early would give a shorter one.
    EXPECT_EQ(run.steps.join(u' ').toStdString(), "full: readonly: gone:");
}
