/*
 * Runs the output side's pages and commands with real Qt widgets and checks the visible texts
 * together with what reaches the document state, the settings file and the PDF. The page tests
 * type into fields as a user would, let the signals derive the other figures, then read the result
 * back from the widgets, from TDocState and from a settings object opened on the same file. The
 * command test goes from a prepared document through the preview to a file on disk. Temporary
 * folders hold the files, and hooks stand in for the dialogs.
 */
#include "sheetdocs/writers/ui/EditFromAktSmeta_frame.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "sheetdocs/writers/ui/Form2_frame.h"
#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "dbstore/MainState.h"
#include "platform/NumText.h"
#include "sheetdocs/writers/Templates.h"
#include "platform/tests/TestSupport.h"
#include "estimate/Totals.h"
#include "sheetdocs/writers/tests/WriterFixture.h"

#include "platform/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::writers;

namespace {

using vort::test::waitFor;

QString pdfText(const QString& pdf) { return vort::test::pdfText(pdf, true); }

} // namespace

TEST(EditFromAktSmeta, OkStoresTheHeadingsAndRebuildsTheLayoutItems)
{
    // The combo box is filled and moved to index 3 before the counter is connected, so `changes`
    // counts just what the page itself causes. Rebuilding the list and going back to index 0 must
    // not look like a user's choice to whoever listens to currentIndexChanged; that is why zero is
    // expected after the index has plainly moved.
    test::TempDir dir;
    const QString ini = dir.file(QStringLiteral("IniFile.db"));
    QComboBox shablon;
    shablon.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    shablon.setCurrentIndex(3);
    int changes = 0;
    QObject::connect(&shablon, &QComboBox::currentIndexChanged, [&] { ++changes; });

    TEditFromAktSmeta page(TAppSettings::ofFile(ini), &shablon);
    EXPECT_EQ(page.EditLocal->text(), QStringLiteral("ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ"));
    EXPECT_EQ(page.EditPodryad->text(), QStringLiteral("Подрядчик"));
    page.EditLocal->setText(QStringLiteral("сметный РАСЧЁТ"));
    page.EditAktName->setText(QStringLiteral("АКТ ПРИЁМКИ"));
    page.Button1Click();

    EXPECT_EQ(changes, 0);
    EXPECT_EQ(shablon.currentIndex(), 0);
    ASSERT_EQ(shablon.count(), 4);
    EXPECT_EQ(shablon.itemText(0), QStringLiteral("Ворт"));
    // The item comes from the heading typed as "сметный РАСЧЁТ": the first letter is raised and
    // the rest lowered, while the settings below keep the text exactly as typed.
    EXPECT_EQ(shablon.itemText(2), QStringLiteral("Сметный расчёт"));
    EXPECT_EQ(shablon.itemText(3), QStringLiteral("Zadavaridazeduv"));
    const TSheetSettings s = readSheetSettings(*TAppSettings::atFile(ini));
    EXPECT_EQ(s.EditLocal, QStringLiteral("сметный РАСЧЁТ"));
    EXPECT_EQ(s.EditAktName, QStringLiteral("АКТ ПРИЁМКИ"));
    // This field was not touched on the page, so it must read back with its default after the
    // other headings are stored.
    EXPECT_EQ(s.EditSmeta, QStringLiteral("На строительно-монтажные работы"));
}

TEST(Form2, DerivedFiguresSignOffMirrorAndTotals)
{
    test::TempDir dir;
    TDocState st;
    int totals = 0, saves = 0;
    TForm2Env env;
    env.st = &st;
    env.settings = TAppSettings::ofFile(dir.file(QStringLiteral("IniFile.db")));
    // The page does no remainder arithmetic of its own here: it calls back, CalcOstatok works on
    // the shared TDocState, and the page then shows the result. `st` therefore has to outlive the
    // page, which the order of declarations ensures.
    env.Calculated1 = [&] {
        ++totals;
        estimate::CalcOstatok(st);
    };
    env.EnableSave = [&] { ++saves; };
    TForm2 page(env);

    // The percentage shows and takes the decimal comma, whatever the system's locale.
    EXPECT_EQ(page.SpinEditZakupka->text(), QStringLiteral("5,0"));
    EXPECT_EQ(page.SpinEditZakupka->valueFromText(QStringLiteral("7,5")), 7.5);

    // Receipts 1000, "Включить", spin 5: the purchase becomes 50,00 and stays when unticked.
    page.CheckBoxCheckBoxZakupkaAuto->setChecked(true);
    // 5 % of 1000 is 50,00. The box is ticked before the receipts are typed, so the amount follows
    // from the text change alone.
    page.EditCheki->setText(QStringLiteral("1000"));
    EXPECT_EQ(page.EditZakupka->text(), QStringLiteral("50,00"));
    EXPECT_EQ(page.LabelCheki->text(), QStringLiteral("1000"));
    page.CheckBoxCheckBoxZakupkaAuto->click();
    EXPECT_EQ(page.EditZakupka->text(), QStringLiteral("50,00"));

    // Lifting: 2 tonnes at 150 over 3 floors; floors set to 0 keep the amount.
    page.EditPodTonn->setText(QStringLiteral("2"));
    // 2 x 150 x 3 = 900,00. With a zero factor the product would be 0, yet the amount already
    // there must survive, because it may also be entered by hand as a plain sum.
    page.EditPodCena->setText(QStringLiteral("150"));
    page.EditPodEtazh->setText(QStringLiteral("3"));
    EXPECT_EQ(page.EditPodem->text(), QStringLiteral("900,00"));
    page.EditPodEtazh->setText(QStringLiteral("0"));
    EXPECT_EQ(page.EditPodem->text(), QStringLiteral("900,00"));

    // Remainder follows the totals.
    page.EditPrihod->setText(QStringLiteral("10000"));
    // 10000 - (500 + 3000 + 2000 + 500) = 4000. The purchase of 50 and the lifting of 900 take no
    // part in it. Receipts rise to 2000 with the automatic purchase off, so the purchase stays
    // 50,00 instead of becoming 100,00; the check of `x.EditZakupka` below relies on that.
    page.EditDostavka->setText(QStringLiteral("500"));
    page.EditZarplata->setText(QStringLiteral("3000"));
    page.EditCheki->setText(QStringLiteral("2000"));
    page.EditProchii->setText(QStringLiteral("500"));
    EXPECT_EQ(page.EditOstatok->text(), QStringLiteral("4000,00"));
    EXPECT_GT(totals, 0);
    EXPECT_EQ(st.EditPodem, QStringLiteral("900,00"));
    EXPECT_TRUE(st.Form2Exists);

    // Ticking "Проверил" ticks "Составил" and stores both.
    page.CheckBoxProveril->click();
    EXPECT_TRUE(page.CheckBoxSostavil->isChecked());
    EXPECT_GT(saves, 0);
    // A second settings object on the same file shows that the tick was really written, under the
    // key "CheckBoxSost", which differs from the widget's name.
    TSQLiteIniFile ini(dir.file(QStringLiteral("IniFile.db")));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Param"), QStringLiteral("CheckBoxSost"), false));
    const TExtras x = page.values();
    EXPECT_TRUE(x.CheckBoxSostavil && x.CheckBoxProveril);
    EXPECT_EQ(x.EditZakupka, QStringLiteral("50,00"));

    // An estimate cannot carry the act footer.
    page.CheckBoxFooter->setChecked(true);
    // The flag is raised by hand so that the last check of this block can show FrameEnter lowering
    // it again.
    st.DocLoading = true;
    page.FrameEnter();
    EXPECT_FALSE(page.CheckBoxFooter->isChecked());
    EXPECT_FALSE(page.CheckBoxFooter->isEnabled());
    EXPECT_FALSE(st.DocLoading);

    // An act, never saved: the footer choices come from the settings.
    ini.WriteBool(QStringLiteral("Param"), QStringLiteral("CheckBoxFooter"), true);
    ini.WriteString(QStringLiteral("Param"), QStringLiteral("ComboBoxZakazFooter"), QStringLiteral("[Руководитель]"));
    st.kind = DocKind::Act;
    page.FrameEnter();
    EXPECT_TRUE(page.CheckBoxFooter->isEnabled());
    EXPECT_TRUE(page.CheckBoxFooter->isChecked());
    EXPECT_EQ(page.ComboBoxZakazFooter->currentText(), QStringLiteral("[Руководитель]"));
}

namespace {

// Members are destroyed in reverse order: the commands go before the preview they point to, and
// both go before the messages, the shell, the state and the folder. Keep that order when adding
// members.
struct CommandsFixture : ::testing::Test {
    test::TempDir dir;
    TMainState state;
    ScriptedMessages msgs;
    RecordingShell shell;
    std::unique_ptr<TestDoc> doc;
    std::unique_ptr<vort::sheet::TFCustomPreview> preview;
    std::unique_ptr<TExportCommands> commands;

    // Templates are installed first and the totals are recomputed after the last row. The context
    // holds plain pointers into the fixture, and `sources` is a callback, so the commands ask for
    // the document's data when they need it instead of getting a copy made here.
    void SetUp() override
    {
        installTemplates(dir.path());
        doc = std::make_unique<TestDoc>(dir.path());
        doc->section(QStringLiteral("1. Кухня"));
        doc->work(QStringLiteral("Укладка ламината"), QStringLiteral("14"), QStringLiteral("450"));
        doc->work(QStringLiteral("Монтаж плинтуса"), QStringLiteral("16"), QStringLiteral("120"));
        doc->sectionTotal(QStringLiteral("1. Кухня"));
        doc->recompute();
        state.document().setBaseName(dir.file(QStringLiteral("Смета Кухня.xls")));
        preview = std::make_unique<vort::sheet::TFCustomPreview>(msgs, shell);
        TExportContext ctx;
        ctx.homeDir = dir.path();
        ctx.document = &state.document();
        ctx.msgs = &msgs;
        ctx.shell = &shell;
        ctx.sources = [this] { return doc->sources(); };
        commands = std::make_unique<TExportCommands>(ctx, doc->grid, preview.get());
    }
};

} // namespace

TEST_F(CommandsFixture, PdfAndPrintThroughThePreviewHoldTheRows)
{
    const QString pdf = dir.file(QStringLiteral("out.pdf"));
    // Replaces the save dialog. The proposed name is the document's base name with .xls turned
    // into .pdf, and the folder is the home folder.
    preview->PdfDialogHook = [&](const QString& folder, const QString& name) {
        EXPECT_EQ(folder, dir.path());
        EXPECT_EQ(name, QStringLiteral("Смета Кухня.pdf"));
        return pdf;
    };
    commands->spdPDFClick();
    // Waiting for either panel lets a failure end the wait at once; the next assertion then tells
    // which one came and prints the last message.
    ASSERT_TRUE(waitFor([&] { return !preview->PanelPdfOk->isHidden() || !preview->PanelPdfError->isHidden(); }));
    ASSERT_FALSE(preview->PanelPdfOk->isHidden()) << msgs.lastText().toStdString();
    QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Укладка ламината")));
    EXPECT_TRUE(text.contains(numtext::fmt(doc->st.documentTotal, 2))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("Смета Кухня.tmp"))));

    const QString printed = dir.file(QStringLiteral("printed.pdf"));
    // Sends the print job into a PDF file, so no printer is needed and the printed rows can be
    // read back as text. Returning true stands for the dialog being accepted.
    preview->PrintDialogHook = [&](QPrinter& pr, int, bool& range, int&, int&) {
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(printed);
        range = false;
        return true;
    };
    commands->spdPrintClick();
    ASSERT_TRUE(waitFor([&] {
        return !preview->PanelPrintingOk->isHidden() || !preview->PanelPrintingError->isHidden();
    }));
    ASSERT_FALSE(preview->PanelPrintingOk->isHidden());
    text = pdfText(printed);
    EXPECT_TRUE(text.contains(QStringLiteral("Монтаж плинтуса")));

    // Preview: shown modally with the written file; closed here.
    QTimer::singleShot(200, preview.get(), [&] { preview->ActionCloseExecute(); });
    commands->spdPreViewClick();
    EXPECT_EQ(preview->excelCode(), 1);
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
}

TEST(Form2, RowsKeepTheirHeightInALowHostingScrollBox)
{
    test::TempDir dir;
    TDocState st;
    TForm2Env env;
    env.st = &st;
    env.settings = TAppSettings::ofFile(dir.file(QStringLiteral("IniFile.db")));
    env.Calculated1 = [] {};
    env.EnableSave = [] {};
    QScrollArea box;
    box.setWidgetResizable(true);
    // setWidget() hands the page over to the scroll area, which deletes it; `st` is declared
    // earlier and so is still alive at that moment.
    auto* page = new TForm2(env);
    page->setMinimumHeight(470);  // as the main window hosts it
    box.setWidget(page);
    box.resize(1200, 480);
    box.show();
    // Lets the pending layout work run, since the heights are not final straight after show().
    QCoreApplication::processEvents();
    for (QWidget* w : std::initializer_list<QWidget*>{page->EditPrihod, page->EditZakupka, page->EditOstatok})
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
}
