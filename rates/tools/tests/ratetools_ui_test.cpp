/*
 * Drives the rates toolbar end to end: a fixture builds a temporary home with filled databases, a
 * rates panel and the tools object, and the tests call click handlers and then look at tables,
 * files and messages. Dialogs are replaced by hooks and scripted answers, so a test sets the
 * answer and the chosen path before the click and clears the shown messages when it wants to count
 * afresh. Exports write a workbook named by a fixed day into Sp; imports read the chosen workbook
 * back into the list of the current tab. Some tests also need pdftotext, LibreOffice and Python
 * with openpyxl on the machine.
 */
#include "rates/tools/ui/Konverter_frame.h"
#include "rates/tools/RateNote.h"
#include "rates/tools/ui/RateTools.h"
#include "rates/tools/ui/RedPrimRas_frame.h"

#include "workbook/ui/FCustomPreview_f.h"
#include "platform/ui/FindForm_f.h"
#include "dbstore/MainState.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "dbstore/Schema.h"
#include "rates/ServerRates.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "workbook/XlsValues.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPrinter>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::rates;
using namespace vort::rates::tools;

namespace {

using vort::test::waitFor;

// The server list as the panel sees it, kept in memory.
struct FakeServer : server::IServerRateList {
    // The whole server list: read() hands out a copy whatever the filter, and write() replaces it
    // entirely.
    QVector<RateRow> rows;
    bool up = true;
    // Makes write() throw, which plays a connection lost during an import.
    bool fail = false;
    bool available() const override { return true; }
    bool connected() const override { return up; }
    RateListData read(const RasFilter&, bool) override
    {
        RateListData d;
        d.rows = rows;
        return d;
    }
    void write(const QVector<RateRow>& r, const server::Progress&) override
    {
        // The throw comes before the assignment, so a failed write leaves the earlier rows in
        // place; the server import test counts on that.
        if (fail)
            throw AppError("Соединение с сервером потеряно");
        rows = r;
    }
    void deleteRate(const QString&) override {}
    void clearList() override {}
};

// Members are destroyed in reverse order of declaration, so preview goes before panel, whose
// pointer it was given, and both go before the databases and messages they were built with.
struct ToolsFixture {
    test::TempDir home;
    SqlDb price, smeta;
    TDocGrid doc;
    TDocState docState;
    ScriptedMessages msg;
    RecordingShell shell;
    TMainState state;
    FakeServer server;
    QString chosen;
    // Start folders passed to the file dialog, one per opening, so an empty list proves the dialog
    // was not reached.
    QStringList dialogFolders;
    std::unique_ptr<TRatesPanel> panel;
    std::unique_ptr<sheet::TFCustomPreview> preview;
    TRateTools* tools = nullptr;

    ToolsFixture()
    {
        // The folder must exist before the databases are opened, because their files are created
        // in it.
        QDir(home.path()).mkpath("Sp");
        price.open(home.file("Sp/price.db"));
        for (const QString& s : schema::price())
            price.exec(s);
        smeta.open(home.file("Sp/smeta.db"));
        for (const QString& s : schema::smeta())
            smeta.exec(s);
        // Numbers without a dash are section headings with no unit or price; "1-1" is a rate under
        // section 1. The last argument is rec, the key that resources refer to.
        addRate("price1", "1", "Стены", "", "", "1");
        addRate("price1", "1-1", "Грунтовка", "м2", "50", "2");
        addRate("price1", "1-2", "Шпаклёвка", "м2", "300-350", "3");
        addRate("price1", "2", "Полы", "", "", "4");
        addRate("price1", "2-1", "Стяжка пола", "м2", "520", "5");
        // ras '2' ties this material to the rate whose rec is '2', "Грунтовка", not to its number
        // "1-1".
        price.exec("INSERT INTO resurs1 (name, edizm, cena, norma, ras) VALUES ('Грунт', 'л', '80', '0,2', '2')");
        state.setHome(home.path());
        TRatesContext ctx{price, smeta, nullptr, nullptr, doc, docState, msg};
        panel = std::make_unique<TRatesPanel>(ctx);
        panel->resize(1000, 400);
        preview = std::make_unique<sheet::TFCustomPreview>(msg, shell, panel.get());
        TRateToolsEnv env;
        // These lambdas capture the fixture's address, so the fixture must not be copied or moved
        // while the tools exist.
        env.price = [this]() -> SqlDb& { return price; };
        env.state = &state;
        env.msg = &msg;
        env.shell = &shell;
        env.preview = preview.get();
        env.chooseFile = [this](const QString& folder) {
            dialogFolders << folder;
            return chosen;
        };
        // A fixed day keeps the export's file name predictable; day() spells out the same date.
        env.today = [] { return QDate(2026, 12, 17); };
        tools = new TRateTools(*panel, env);
        // Tests start on the price1 list; those that need another list click its tab themselves.
        panel->tabMyPriceClick();
    }
    void addRate(const QString& t, const QString& n, const QString& name, const QString& unit, const QString& p,
                 const QString& rec)
    {
        // A placeholder can stand only for a value, so the table name is joined into the text
        // while the values are bound. The price goes into the rouble column.
        price.exec("INSERT INTO " + t + " (edras, nameras, edizm, rub, rec) VALUES (?,?,?,?,?)", {n, name, unit, p, rec});
    }
    // Rows in id order, joined with bars, so a comparison checks the order as well as the
    // contents: "1-1|Грунтовка|м2|50|2". Passing another col shows a different price column in the
    // same place.
    QStringList dump(const QString& t, const QString& col = "rub")
    {
        QStringList out;
        for (const auto& r : price.rows("SELECT edras, nameras, edizm, " + col + ", rec FROM " + t + " ORDER BY id"))
            out << r.join('|');
        return out;
    }
    QString day(const QString& ext) const { return home.file("Sp/Расценки 17.12.2026." + ext); }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& s : msg.shown)
            t << s.text;
        return t;
    }
};

} // namespace

TEST(RateTools, ExportWritesTheDayFileAndOpensIt)
{
    ToolsFixture f;
    // Installed with the tools.
    ASSERT_TRUE(QFileInfo::exists(f.home.file("Sh/Шаблон Расценки.xlsx")));
    f.tools->ToolXlsRasClick();
    EXPECT_TRUE(f.msg.shown.isEmpty()) << f.msg.lastText().toStdString();
    ASSERT_EQ(f.shell.opened, QStringList({f.day("xlsx")}));
    EXPECT_EQ(f.state.document().baseName(), f.day("xlsx"));
    const sheet::Workbook wb = sheet::readValues(f.day("xlsx"));
    // text() takes column, then row, both from zero. Two rows precede the list, so "Стены" is row
    // 2 and "Грунтовка" row 3; its material follows in row 4, marked "м" in the first column.
    EXPECT_EQ(wb.sheet(0).text(1, 3), "Грунтовка");
    EXPECT_EQ(wb.sheet(0).text(0, 4), "м");

    // The same day again: the file is replaced.
    f.price.exec("UPDATE price1 SET nameras = 'Грунтовка в два слоя' WHERE rec = '2'");
    f.tools->ToolXlsRasClick();
    EXPECT_EQ(sheet::readValues(f.day("xlsx")).sheet(0).text(1, 3), "Грунтовка в два слоя");
    // The name depends on the day alone, so the second export must land on the same path and not
    // add a numbered copy.
    EXPECT_EQ(QDir(f.home.file("Sp")).entryList({"Расценки*"}).size(), 1);

    // The print preview's Excel button runs it again under code 2.
    f.preview->setExcelCode(2);
    f.preview->tlbXLSClick();
    EXPECT_EQ(f.shell.opened.size(), 3);

    // Without the template: said, nothing written.
    QFile::remove(f.home.file("Sh/Шаблон Расценки.xlsx"));
    // The day file goes too, so that its absence at the end proves neither the export nor the
    // preview wrote one.
    QFile::remove(f.day("xlsx"));
    f.tools->ToolXlsRasClick();
    EXPECT_EQ(f.msg.lastText(), "Отсутствует шаблон " + f.home.file("Sh/Шаблон Расценки.xlsx"));
    f.tools->ToolPreViewClick();
    EXPECT_EQ(f.msg.shown.last().caption, "Предупреждение");
    EXPECT_FALSE(QFileInfo::exists(f.day("xlsx")));
}

TEST(RateTools, EmptyListWritesNothing)
{
    ToolsFixture f;
    // The fixture puts no rows into this list. Both exports must then end silently, with no file
    // and no message.
    f.panel->tabPrice2Click();
    f.tools->ToolXlsRasClick();
    f.tools->ToolPDFClick();
    EXPECT_TRUE(f.shell.opened.isEmpty());
    EXPECT_TRUE(f.msg.shown.isEmpty());
    EXPECT_TRUE(QDir(f.home.file("Sp")).entryList({"Расценки*"}).isEmpty());
}

TEST(RateTools, PdfAndPreviewOfTheSameWorkbookLeaveNoTemporaryFile)
{
    ToolsFixture f;
    QString proposed;
    // Takes the place of the save dialog: it records the proposed folder and name and accepts them
    // as the target.
    f.preview->PdfDialogHook = [&](const QString& dir, const QString& name) {
        proposed = QDir(dir).filePath(name);
        return proposed;
    };
    f.tools->ToolPDFClick();
    EXPECT_EQ(proposed, f.day("pdf"));
    // The PDF is made on a thread, so the files can be checked only after it finishes. The pointer
    // is tested first because the thread may not have been created yet.
    ASSERT_TRUE(waitFor([&] { return f.preview->PdfThread() && f.preview->PdfThread()->isFinished(); }));
    EXPECT_FALSE(QFileInfo::exists(f.day("tmp")));
    ASSERT_TRUE(QFileInfo::exists(f.day("pdf")));
    QProcess p;
    // The dash sends the extracted text to standard output, where the test reads it.
    p.start(QStringLiteral("pdftotext"), {f.day("pdf"), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& s : {"Грунтовка", "Стяжка пола", "300-350", "Примечание:", "Данные расценки действуют"})
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();

    // The preview holds control until it is closed, so its checks are queued beforehand and run
    // from its event loop. Without reject() the click below would not return.
    QTimer::singleShot(0, f.preview.get(), [&] {
        EXPECT_EQ(f.preview->excelCode(), 2);
        // Row 7 is two leading rows, then "Стены", "Грунтовка", its material, "Шпаклёвка" and
        // "Полы" ahead of it.
        EXPECT_EQ(f.preview->Xls().sheet(0).text(1, 7), "Стяжка пола");
        f.preview->reject();
    });
    f.tools->ToolPreViewClick();
    EXPECT_FALSE(QFileInfo::exists(f.day("tmp")));

    // A print the user cancels leaves no file either.
    f.preview->PrintDialogHook = [](QPrinter&, int, bool&, int&, int&) { return false; };
    f.tools->ToolPrintRasClick();
    EXPECT_FALSE(QFileInfo::exists(f.day("tmp")));
}

TEST(RateTools, ImportReplacesTheListAfterTheQuestion)
{
    ToolsFixture f;
    f.tools->ToolXlsRasClick();
    const QString file = f.day("xlsx");
    // Also the expected content of price2 later: the fixture's rec values already run 1 to 5 in
    // list order, so a round trip must give identical rows.
    const QStringList before = f.dump("price1");
    f.chosen = file;

    f.msg.answers = {Answer::No};
    f.tools->ToolOpenRasClick();
    EXPECT_EQ(f.texts(), QStringList({"Заменить Мои расценки и ресурсы, привязанные к расценкам?"}));
    // The question comes before the file dialog, so No ends the import without opening it.
    EXPECT_TRUE(f.dialogFolders.isEmpty());

    // Into "Расценки 2", empty: no question; the file's rows and resources arrive.
    f.msg.shown.clear();
    f.panel->tabPrice2Click();
    f.tools->ToolOpenRasClick();
    EXPECT_EQ(f.texts(), QStringList({"Импорт завершён"}));
    EXPECT_EQ(f.dialogFolders.value(0), f.home.file("Sp"));
    EXPECT_EQ(f.dump("price2"), before);
    // The material still points at rec 2, which is "Грунтовка" in the new list as well.
    EXPECT_EQ(f.price.rows("SELECT name, cena, norma, ras FROM resurs2").value(0),
              QStringList({"Грунт", "80", "0,2", "2"}));
    EXPECT_EQ(f.panel->model()->rowCount(), 5);
    EXPECT_TRUE(f.state.document().basesChanged());
    EXPECT_EQ(f.state.document().baseName(), file);

    // A file that is no workbook: named with the reason, the list stays.
    f.msg.shown.clear();
    // The list now holds rows, so from here on each import asks first and needs its Yes.
    f.msg.answers = {Answer::Yes};
    QFile bad(f.home.file("Sp/не книга.xlsx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("просто текст");
    bad.close();
    f.chosen = bad.fileName();
    f.tools->ToolOpenRasClick();
    // The question and the error, with no completion message.
    ASSERT_EQ(f.msg.shown.size(), 2);
    EXPECT_TRUE(f.msg.lastText().startsWith("Не загружен файл " + bad.fileName() + "\n")) << f.msg.lastText().toStdString();
    EXPECT_EQ(f.dump("price2"), before);

    // An old .xls whose reading ends the reader process, as a fault of libfreexl on a crafted file
    // does: said unreadable, the list and the panel stay; the same file read normally imports.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) makes the .xls twin";
    QProcess lo;
    // A profile inside the temporary home keeps this run apart from the user's own LibreOffice
    // settings and from an instance already open.
    lo.start(soffice, {"--headless", "--norestore", "-env:UserInstallation=file://" + f.home.file("lo-profile"),
                       "--convert-to", "xls:MS Excel 97", "--outdir", f.home.file("out"), file});
    ASSERT_TRUE(lo.waitForFinished(180000));
    const QString crafted = f.home.file("out/Расценки 17.12.2026.xls");
    {
        QFile x(crafted);
        ASSERT_TRUE(x.open(QIODevice::Append)) << lo.readAllStandardError().toStdString();
        x.write("@@end-the-reader@@");
    }
    f.msg.shown.clear();
    f.msg.answers = {Answer::Yes};
    f.chosen = crafted;
    // Child processes inherit the environment, so the variable reaches the reader. It is set for
    // this one import only and removed before the next.
    qputenv("VORT_XLS_READER_TEST_ABORT", "@@end-the-reader@@");
    f.tools->ToolOpenRasClick();
    qunsetenv("VORT_XLS_READER_TEST_ABORT");
    EXPECT_EQ(f.msg.lastText(), "Не загружен файл " + crafted + "\nНе удаётся прочитать книгу Excel: " + crafted);
    EXPECT_EQ(f.dump("price2"), before);
    EXPECT_EQ(f.panel->model()->rowCount(), 5);
    f.msg.shown.clear();
    f.msg.answers = {Answer::Yes};
    // The added bytes are still in the file, so this success shows that the failure above came
    // from the reader ending and not from the contents.
    f.tools->ToolOpenRasClick();
    EXPECT_EQ(f.msg.lastText(), "Импорт завершён");
    EXPECT_EQ(f.dump("price2"), before);

    // A sheet without rows says so.
    f.msg.shown.clear();
    f.msg.answers = {Answer::Yes};
    sheet::Workbook empty;
    empty.save(f.home.file("Sp/пустая.xlsx"));
    f.chosen = f.home.file("Sp/пустая.xlsx");
    f.tools->ToolOpenRasClick();
    EXPECT_EQ(f.msg.lastText(), "В файле " + f.chosen + " нет расценок");
    EXPECT_EQ(f.dump("price2"), before);

    // Cancelled dialog: nothing.
    f.msg.shown.clear();
    f.msg.answers = {Answer::Yes};
    f.chosen.clear();
    f.tools->ToolOpenRasClick();
    // Only the replace question was shown; an empty path adds neither an error nor a completion
    // message.
    EXPECT_EQ(f.msg.shown.size(), 1);
}

TEST(RateTools, BrigadeAndServerImports)
{
    ToolsFixture f;
    sheet::Workbook sheetFile;
    sheet::Sheet& s = sheetFile.sheet(0);
    const QList<QStringList> rows = {{"1", "Стены"}, {"1-1", "Грунтовка", "м2", "35"}, {"1-2", "Шпаклёвка", "м2", "200"}};
    // Two rows are left blank above the list, as in the exported layout, and the price is in the
    // fourth column. Heading rows have just two cells, hence the inner loop's own bound.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            s.setText(c, r + 2, rows[r][c]);
    f.chosen = f.home.file("Sp/бригада.xlsx");
    sheetFile.save(f.chosen);
    const QStringList before = f.dump("price1");

    f.panel->setBrigadeMode(true);
    f.panel->tabPrice2Click();
    EXPECT_FALSE(f.tools->ToolCalcRas->isEnabled());
    f.msg.answers = {Answer::Yes};
    f.tools->ToolOpenRasClick();
    EXPECT_EQ(f.texts().value(0), "Заменить Расценки для бригады и ресурсы, привязанные к расценкам?");
    EXPECT_EQ(f.msg.lastText(), "Импорт завершён");
    // In brigade mode the import goes to the link column of price1, although the second tab was
    // clicked, so the rouble prices must not change.
    EXPECT_EQ(f.dump("price1"), before);
    // Rates absent from the sheet, "2" and "2-1", stay in the list with an empty link; the mode
    // fills prices in and does not replace rows.
    EXPECT_EQ(f.dump("price1", "link"), QStringList({"1|Стены|||1", "1-1|Грунтовка|м2|35|2", "1-2|Шпаклёвка|м2|200|3",
                                                     "2|Полы|||4", "2-1|Стяжка пола|м2||5"}));
    EXPECT_EQ(f.price.scalar("SELECT COUNT(*) FROM resurs1").toInt(), 1);

    // The server list: swapped whole, its resources here emptied only after that worked.
    f.panel->setBrigadeMode(false);
    f.panel->setServerList(&f.server);
    f.server.rows = {RateRow{"1", "Старое", "", "", "1"}};
    f.price.exec("INSERT INTO resurs_s (name, cena, ras) VALUES ('Старый ресурс', '1', '1')");
    f.panel->tabPriceServerClick();
    EXPECT_FALSE(f.tools->ToolCalcRas->isEnabled());
    f.msg.shown.clear();
    // Both the server list and the local resources must survive the failed write, so each is
    // seeded with one row to count.
    f.server.fail = true;
    f.msg.answers = {Answer::Yes};
    f.tools->ToolOpenRasClick();
    EXPECT_EQ(f.texts().value(0), "Заменить Расценки на сервере Ворт и ресурсы, привязанные к расценкам?");
    // The exception from write() is caught and shown under the module's name instead of escaping
    // the click handler.
    EXPECT_TRUE(f.msg.lastText().startsWith("Ошибка в модуле \"ImportRasExcel\".\n"));
    EXPECT_EQ(f.server.rows.size(), 1);
    EXPECT_EQ(f.price.scalar("SELECT COUNT(*) FROM resurs_s").toInt(), 1);

    f.server.fail = false;
    f.msg.answers = {Answer::Yes};
    f.tools->ToolOpenRasClick();
    EXPECT_EQ(f.msg.lastText(), "Импорт завершён");
    // The old single row is gone and the sheet's three are there, heading included.
    ASSERT_EQ(f.server.rows.size(), 3);
    EXPECT_EQ(f.server.rows[1].number, "1-1");
    EXPECT_EQ(f.server.rows[1].price, "35");
    EXPECT_EQ(f.price.scalar("SELECT COUNT(*) FROM resurs_s").toInt(), 0);
}

TEST(RateTools, ConversionFillsTheChosenCurrencyAndShowsIt)
{
    ToolsFixture f;
    EXPECT_TRUE(f.tools->ToolCalcRas->isEnabled());
    TKonverter k(*f.panel, [&]() -> SqlDb& { return f.price; }, f.msg, "Пересчитать \"Мои расценки\"");
    EXPECT_EQ(k.SourceRas->checkedId(), 0);
    // The rate is shown and typed with a decimal comma, so "0,5" below means one half.
    EXPECT_EQ(k.EditKurs->text(), "1,00");
    k.EditKurs->setText("0,5");
    k.DestanationRas->button(1)->setChecked(true);
    f.msg.answers = {Answer::Yes};
    EXPECT_TRUE(k.BitBtn1Click());
    EXPECT_EQ(f.texts(), QStringList({"Пересчитать Рубль РФ  в  Доллар США?", "Готово"}));
    // Both ends of a range are converted: 300-350 times 0,5 gives 150-175.
    EXPECT_EQ(f.dump("price1", "dol").value(2), "1-2|Шпаклёвка|м2|150-175|3");
    EXPECT_EQ(f.panel->currencyBox()->currentIndex(), 1);
    // Row 1 is "Грунтовка": 50 times 0,5 is 25. The conversion also switches the panel's currency,
    // so the model reloads from the dollar column.
    EXPECT_EQ(f.panel->model()->rates().value(1).price, "25");  // the list shows dollars now

    // Answered No: nothing.
    f.msg.shown.clear();
    f.msg.answers = {Answer::No};
    k.DestanationRas->button(2)->setChecked(true);
    EXPECT_FALSE(k.BitBtn1Click());
    // The column was never filled, so a count of zero proves that No stopped the conversion before
    // it wrote.
    EXPECT_EQ(f.price.scalar("SELECT COUNT(*) FROM price1 WHERE grn IS NOT NULL").toInt(), 0);
}

TEST(RateTools, NoteFrameLoadsDefaultsAndSaves)
{
    ToolsFixture f;
    TRedPrimRas r(f.home.path(), f.msg);
    // With no note saved in this home the editor shows the default lines.
    EXPECT_EQ(r.Memo1->toPlainText().split('\n'), defaultNoteLines());
    r.Memo1->setPlainText("Цены без НДС");
    EXPECT_TRUE(r.BitBtn1Click());
    EXPECT_EQ(readNote(f.home.path()), "Цены без НДС");
    f.tools->ToolXlsRasClick();
    const sheet::Workbook wb = sheet::readValues(f.day("xlsx"));
    // The export reads the note from the same home and puts it below the list, so it is the last
    // row with a value.
    EXPECT_EQ(wb.sheet(0).text(1, wb.sheet(0).lastValueRow()), "Цены без НДС");
}

TEST(RateTools, SearchFindsARateInTheNameColumn)
{
    ToolsFixture f;
    QWidget main;
    TFindForm ff(&main, f.msg);
    f.panel->show();
    f.tools->ToolFindClick();
    EXPECT_TRUE(ff.isVisible());
    ff.Edit1->setText("стяжка");
    ff.Button2Click();
    // Lower-case "стяжка" has to match "Стяжка пола", so the search ignores case; row 4 is the
    // fifth and last row.
    EXPECT_EQ(f.panel->grid()->currentIndex().row(), 4);
    ff.close();
}

// Brigade prices exported after rows were moved and inserted come back to their own rates; a row
// of the sheet whose rate is gone is named and changes nothing.
TEST(RateTools, BrigadeSheetComesBackToItsOwnRates)
{
    ToolsFixture f;
    // CASE has no ELSE, so the headings, rec 1 and 4, get NULL while the three rates get distinct
    // prices that show up a mix-up.
    f.price.exec("UPDATE price1 SET link = CASE rec WHEN '2' THEN '70' WHEN '3' THEN '250' WHEN '5' THEN '560' END");
    // Edit mode covers the move, the insertion and the cell edits, and is switched off before the
    // table is read.
    f.panel->ToolEditRasRightClick(true);
    f.panel->grid()->verticalHeader()->moveSection(4, 0);  // "Стяжка пола" to the top
    f.panel->selectCell(2, 1);
    f.panel->ToolRasInsRowClick();
    f.panel->model()->setData(f.panel->model()->index(2, 1), QString("Новая"), Qt::EditRole);
    f.panel->model()->setData(f.panel->model()->index(2, 2), QString("м2"), Qt::EditRole);
    f.panel->model()->setData(f.panel->model()->index(2, 3), QString("10"), Qt::EditRole);
    f.panel->ToolEditRasRightClick(false);
    const auto links = [&] {
        QStringList out;
        for (const auto& r : f.price.rows("SELECT nameras, link FROM price1 ORDER BY id"))
            out << r.join('=');
        return out;
    };
    f.panel->spdRasBrigClick(true);  // fills the link of "Новая"
    // Taken after the brigade view has filled the missing link, so it holds the values the export
    // is about to write.
    const QStringList before = links();
    f.tools->ToolXlsRasClick();
    ASSERT_EQ(f.shell.opened.size(), 1);
    // Links are blanked after the export, so whatever is there after the import came from the
    // sheet. Deleting "Новая" leaves one sheet row without a rate.
    f.price.exec("UPDATE price1 SET link = ''");
    f.price.exec("DELETE FROM price1 WHERE nameras = 'Новая'");
    f.chosen = f.day("xlsx");
    f.msg.shown.clear();
    f.msg.answers = {Answer::Yes};
    f.tools->ToolOpenRasClick();
    QStringList expected = before;
    // The equals sign is part of the prefix, so only the rate with exactly this name is dropped.
    expected.removeIf([](const QString& s) { return s.startsWith("Новая="); });
    EXPECT_EQ(links(), expected);
    // The replace question, the warning about the unmatched row, then completion.
    ASSERT_EQ(f.msg.shown.size(), 3);
    EXPECT_EQ(f.msg.shown[1].caption, "Импорт расценок");
    // Rows are counted from 1, as a spreadsheet shows them: "Новая" is list row 2, with two rows
    // above the list, so 2 + 2 + 1 = 5.
    EXPECT_TRUE(f.msg.shown[1].text.endsWith("\nстрока 5: Новая")) << f.msg.shown[1].text.toStdString();
    EXPECT_EQ(f.msg.lastText(), "Импорт завершён");
}

// A supplier's rate list made by openpyxl, whose prices are formulas saved without their results
// (as openpyxl saves them): imported with the values LibreOffice computes for them; a formula
// the program cannot compute leaves its price empty and is named in the import's warning.
TEST(RateTools, FormulaPricesImportAsLibreOfficeComputesThem)
{
    ToolsFixture f;
    f.panel->tabPrice2Click();
    const QString file = f.home.file("Sp/Поставщик.xlsx");
    // The title is row 1 and the headings row 2, so "Кладка кирпича" is row 4 and "Уборка" row 10.
    // The formulas cover arithmetic, references to other cells, functions, another sheet and an IF
    // that the importer is expected not to compute.
    static const char* script = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Расценки'
ws['A1'] = 'Прайс на 2027 год'
ws.append(['№', 'Наименование работ', 'Ед. изм.', 'Цена', 'Материал'])
ws.append([None, 'Стены'])
ws.append([None, 'Кладка кирпича', 'м2', '=300+120'])
ws.append([None, 'Штукатурка', 'м2', '=D4*1.5', '=D4/10'])
ws.append(['м', 'Смесь', 'кг', '=12.4*2', 0.5])
ws.append([None, 'Откосы', 'м.п.', '=SUM(D4:D5)-ROUND(D4/3,2)'])
ws.append([None, 'Демонтаж', 'м2', "='Курс'!B1*2"])
ws.append([None, 'Разметка', 'м2', '=IF(D4>100,D4,0)'])
ws.append([None, 'Уборка', 'м2', 75])
k = wb.create_sheet('Курс')
k['B1'] = '=40+2.5'
wb.save(sys.argv[1])
)";
    // With -c, the argument after the script becomes sys.argv[1], the path the workbook is saved
    // to.
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {"-c", QString::fromUtf8(script), file}), 0) << "openpyxl is needed";
    QString why;
    const QVariantMap lo = test::libreOfficeValues(file, &why);
    ASSERT_FALSE(lo.isEmpty()) << "LibreOffice recalculation is needed: " << why.toStdString();
    // Formats LibreOffice's number through the program's own valueText, so the comparison is about
    // values and not about how they are written.
    const auto loPrice = [&](const char* cell) { return sheet::valueText(lo.value(cell).toDouble()); };

    f.chosen = file;
    f.tools->ToolOpenRasClick();
    // The list was empty, so there is no question: just the warning and the completion.
    ASSERT_EQ(f.texts().size(), 2) << f.texts().join('\n').toStdString();
    EXPECT_EQ(f.texts().value(0), "Цены этих строк файла не прочитаны (ошибка или формула, которую не удалось "
                                  "вычислить), они оставлены пустыми:\nстрока 9: Разметка");
    EXPECT_EQ(f.texts().value(1), "Импорт завершён");
    // The sheet has no rate numbers, so the import assigns them: a row with only a name becomes
    // section 1 and the rest follow as 1-1, 1-2. The "м" row takes neither a number nor a rec, so
    // "Откосы" is 1-3 with rec 4, worth 420 + 630 - 140 = 910.
    EXPECT_EQ(f.dump("price2"),
              QStringList({"1|Стены|||1", QString("1-1|Кладка кирпича|м2|") + loPrice("D4") + "|2",
                           QString("1-2|Штукатурка|м2|") + loPrice("D5") + "|3", QString("1-3|Откосы|м.п.|") + loPrice("D7") + "|4",
                           QString("1-4|Демонтаж|м2|") + loPrice("D8") + "|5", "1-5|Разметка|м2||6", "1-6|Уборка|м2|75|7"}));
    // Pins one computed value to a literal, so the comparisons above cannot agree merely because
    // both sides are wrong alike.
    EXPECT_EQ(loPrice("D4"), "420");
    // Both materials belong to "Штукатурка", rec 3. In a rate's row the fifth column is a material
    // price, 420 / 10 = 42, stored without name or norm; in an "м" row the same column is the
    // norm, 0.5, stored with a comma.
    EXPECT_EQ(f.price.rows("SELECT name, cena, norma, ras FROM resurs2 ORDER BY id"),
              (QVector<QStringList>{{QString(), loPrice("E5"), QString(), "3"}, {"Смесь", loPrice("D6"), "0,5", "3"}}));
}
