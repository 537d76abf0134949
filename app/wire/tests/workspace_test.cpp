// The whole program on a fresh home folder: an estimate composed through the same calls as the
// buttons, saved, opened again, written out and closed by the question.
#include "app/AccountKeyStore.h"
#include "app/wire/tests/StartedWindow.h"
#include "estimate/files/DocFiles.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/ui/EstimatePage.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "app/Form1_f.h"
#include "app/frames/Form1Frames.h"
#include "sheetdocs/writers/ExtrasRows.h"
#include "sheetdocs/writers/ui/Form2_frame.h"
#include "sheetdocs/ks/ui/FormKS2_frame.h"
#include "sheetdocs/writers/Ks2Table.h"
#include "sheetdocs/ks/ui/KsWiring.h"
#include "workbook/Workbook.h"
#include "estimate/files/WorkingBase.h"
#include "dbstore/IniFile.h"
#include "estimate/tools/ui/BrigadeGrid.h"
#include "estimate/ui/CalcDocKolvo_frame.h"
#include "platform/Sql.h"
#include <QDoubleSpinBox>
#include <QDialog>
#include <QScrollArea>
#include <QCheckBox>
#include <QKeyEvent>
#include "estimate/tools/ui/LivePriceList.h"
#include "estimate/tools/LiveRateSearch.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "platform/RuntimeDir.h"
#include "rates/ui/RatesPanel_frame.h"
#include "estimate/tools/RowTools.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/EstimatePageWiring.h"
#include "platform/ui/ScreenFit.h"
#include "stock/cash/ui/KassaBook_frame.h"
#include "stock/cash/ui/KassaWiring.h"
#include "stock/ui/StockWiring.h"
#include "rates/RatesModel.h"
#include "stock/ui/ListMat_frame.h"
#include "platform/ui/Dynamic_Form_f.h"
#include <QListWidget>
#include <QInputDialog>
#include <QPushButton>
#include "parties/ui/PartiesWiring.h"
#include "parties/ui/PartyEnv.h"
#include "parties/ui/ZakazAndObject_frame.h"

#include <QAction>
#include <QAbstractButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QComboBox>
#include <QDateEdit>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QProcess>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using vort::test::waitFor;

void seedRates(TModuleSQL& module)
{
    vort::SqlDb& p = module.FDConnectionPrice.db();
    const QList<QStringList> rows = {{"1", "Отделка", "", "", "1"},
                                     {"1-1", "Окраска стен", "м2", "100", "11"},
                                     {"1-2", "Шпаклёвка", "м2", "50", "12"}};
    for (const QStringList& r : rows)
        p.exec("INSERT INTO price1 (edras,nameras,edizm,rub,rec) VALUES (?,?,?,?,?)", {r[0], r[1], r[2], r[3], r[4]});
    p.exec("INSERT INTO resurs1 (name,edizm,cena,ras,norma) VALUES (?,?,?,?,?)",
           {QStringLiteral("Краска"), QStringLiteral("кг"), QStringLiteral("200"), QStringLiteral("11"),
            QStringLiteral("0,5")});
    module.FDConnectionPrice.close();
}

// The rates grid row showing a rate name (view row), or -1.
int rateViewRow(QTableView* g, const QString& name)
{
    for (int r = 0; r < g->model()->rowCount(); ++r)
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (g->model()->index(r, c).data().toString() == name)
                return r;
    return -1;
}

void doubleClick(QTableView* g, int viewRow, int col)
{
    const QPoint pos = g->visualRect(g->model()->index(viewRow, col)).center();
    QMouseEvent press(QEvent::MouseButtonPress, pos, g->viewport()->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(g->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, g->viewport()->mapToGlobal(pos), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(g->viewport(), &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, g->viewport()->mapToGlobal(pos), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(g->viewport(), &dbl);
}

void edit(TEstimatePage* page, int col, int gridRow, const QString& text)
{
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
}

} // namespace

TEST(Workspace, ComposeSaveOpenExportAndClose)
{
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    seedRates(module);
    TWorkspace ws(form, messages, shell);
    TDocGrid& g = ws.grid();
    TEstimatePage* page = ws.estimatePage();

    form.resize(1400, 900);
    form.show();
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Новый документ"));
    EXPECT_EQ(form.PageControl1->count(), 3);
    EXPECT_FALSE(form.spdSave->isEnabled());

    // A section, a rate double-clicked in the rates panel and a row typed by hand.
    page->ToolAddRazdelClick();
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. "));
    EXPECT_TRUE(form.spdSave->isEnabled());
    page->ToolAddRowDocClick();
    page->StringGridDoc->goToCell(TDocGrid::ColName, g.lastRow());
    QTableView* rg = ws.ratesPanel()->grid();
    ASSERT_TRUE(waitFor([&] { return rateViewRow(rg, QStringLiteral("Окраска стен")) >= 0; }));
    doubleClick(rg, rateViewRow(rg, QStringLiteral("Окраска стен")), 2);
    const int paint = g.lastRow();
    ASSERT_EQ(g.cell(TDocGrid::ColName, paint), QStringLiteral("Окраска стен"));
    EXPECT_EQ(g.cell(TDocGrid::ColIdRas, paint), QStringLiteral("11"));
    EXPECT_EQ(module.FDConnectionSmeta.db().scalar("SELECT count(*) FROM materials").toInt(), 1);
    edit(page, TDocGrid::ColQty, paint, QStringLiteral("4"));
    EXPECT_EQ(g.cell(TDocGrid::ColSum, paint), QStringLiteral("400,00"));

    page->ToolAddRowDocClick();
    const int hand = g.lastRow();
    edit(page, TDocGrid::ColName, hand, QStringLiteral("Уборка"));
    edit(page, TDocGrid::ColPrice, hand, QStringLiteral("50"));
    edit(page, TDocGrid::ColQty, hand, QStringLiteral("2"));
    page->StringGridDoc->goToCell(TDocGrid::ColName, g.lastRow());
    page->ToolEndRazdelClick();
    EXPECT_EQ(g.cell(TDocGrid::ColName, g.lastRow()), QStringLiteral("Итого по разделу 1"));
    // Work 400 + 100 and the paint's material 4 x 0,5 kg x 200.
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("900,00")) << ws.Edit5->text().toStdString();
    EXPECT_TRUE(ws.LabelSummaWord->text().startsWith(QStringLiteral("Девятьсот рублей")))
        << ws.LabelSummaWord->text().toStdString();

    // Delete with Yes, then undo: the row and the total come back.
    const int rowsBefore = g.rowCount();
    page->StringGridDoc->goToCell(TDocGrid::ColName, hand);
    messages.answers = {vort::Answer::Yes};
    page->ToolDeleteRowDocClick();
    EXPECT_EQ(g.rowCount(), rowsBefore - 1);
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("800,00"));
    ws.estimate().ToolReturnClick();
    EXPECT_EQ(g.rowCount(), rowsBefore);
    EXPECT_EQ(g.cell(TDocGrid::ColName, hand), QStringLiteral("Уборка"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("900,00"));

    // The extras page is made on its tab; its comment travels with the document.
    form.PageControl1->setCurrentIndex(2);
    ASSERT_NE(ws.form2(), nullptr);
    vort::writers::TExtras x = ws.form2()->values();
    x.EditKomAva = QStringLiteral("аванс наличными");
    x.CheckBoxKomVse = true;
    ws.form2()->setValues(x);
    form.PageControl1->setCurrentIndex(0);

    // A workbook of a document never saved goes to the documents folder.
    ws.exportCommands().spdExcelClick();
    ASSERT_EQ(shell.opened.size(), 1) << messages.lastText().toStdString();
    EXPECT_TRUE(shell.opened[0].startsWith(home.path() + "/Sm/")) << shell.opened[0].toStdString();
    EXPECT_TRUE(QFileInfo(shell.opened[0]).size() > 0);
    shell.opened.clear();

    // Save as: the document file, the save button off and the caption from the file.
    ws.EditNameWork->setText(QStringLiteral("Кухня"));
    const QString file = home.file("Sm/Кухня.sim");
    ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ws.docWindow().openDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << messages.lastText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(form.spdSave->isEnabled());
    EXPECT_EQ(state.document().fileName(), file);
    auto* recent = form.findChild<QMenu*>(QStringLiteral("MLastDoc"));
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_TRUE(recent->actions()[0]->text().contains(QStringLiteral("Кухня.sim")));

    // A new document empties the grid; opening the file brings the rows, totals and name back.
    ASSERT_TRUE(ws.documentFiles().spdCreateClick());
    EXPECT_EQ(g.rowCount(), TDocGrid::FirstDataRow + 1);
    EXPECT_EQ(ws.EditNameWork->text(), QString());
    EXPECT_EQ(ws.form2(), nullptr);
    ASSERT_TRUE(ws.documentFiles().spdOpenClick()) << messages.lastText().toStdString();
    EXPECT_EQ(g.rowCount(), rowsBefore);
    EXPECT_EQ(g.cell(TDocGrid::ColName, paint), QStringLiteral("Окраска стен"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("900,00"));
    EXPECT_EQ(ws.EditNameWork->text(), QStringLiteral("Кухня"));
    ASSERT_NE(ws.form2(), nullptr);
    EXPECT_EQ(ws.form2()->values().EditKomAva, QStringLiteral("аванс наличными"));
    EXPECT_TRUE(ws.form2()->values().CheckBoxKomVse);
    EXPECT_FALSE(form.spdSave->isEnabled());

    // Workbook and PDF next to the document.
    messages.shown.clear();
    ws.exportCommands().spdExcelClick();
    ASSERT_EQ(shell.opened.size(), 1) << messages.lastText().toStdString();
    EXPECT_TRUE(shell.opened[0].endsWith(".xlsx"));
    EXPECT_TRUE(QFileInfo(shell.opened[0]).size() > 0);
    const QString pdf = home.file("out.pdf");
    ws.preview()->PdfDialogHook = [&](const QString&, const QString&) { return pdf; };
    ws.exportCommands().spdPDFClick();
    EXPECT_TRUE(waitFor([&] { return QFileInfo(pdf).size() > 0; }, 20000)) << messages.lastText().toStdString();

    // A new document with unsaved changes asks first; Cancel keeps everything.
    edit(page, TDocGrid::ColQty, hand, QStringLiteral("3"));
    messages.shown.clear();
    messages.answers = {vort::Answer::Cancel};
    EXPECT_FALSE(ws.documentFiles().spdCreateClick());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(g.rowCount(), rowsBefore);

    // Autosave writes a copy while changes are pending.
    form.MAutosave->setChecked(true);
    form.autosaveTick();
    EXPECT_TRUE(waitFor([&] { return !QDir(home.file("Sm/Autosave")).entryList(QDir::Files).isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return !state.document().isAutosaveRunning(); }));

    // A change, then No at the save question: the program closes and the file stays as saved.
    edit(page, TDocGrid::ColQty, hand, QStringLiteral("3"));
    EXPECT_TRUE(form.spdSave->isEnabled());
    const qint64 savedSize = QFileInfo(file).size();
    messages.answers = {vort::Answer::No};
    EXPECT_TRUE(form.close());
    EXPECT_EQ(QFileInfo(file).size(), savedSize);
    EXPECT_FALSE(module.FDConnectionPeople.connected());
}

TEST(Workspace, LiveSearchAndBrigadePage)
{
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    seedRates(module);
    // As the program's entry makes them: the views first, the workspace destroyed before both.
    TForm1Frames frames(form, messages, shell);
    auto owned = std::make_unique<TWorkspace>(form, &frames, messages, shell);
    TWorkspace& ws = *owned;
    TDocGrid& g = ws.grid();
    TEstimatePage* page = ws.estimatePage();
    form.resize(1400, 900);
    form.show();
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));

    // "Живой поиск расценок" on: typing in a work row's name lists the rates containing the text.
    ws.estimate().optionClicked(int(vort::estimate::tools::SmetaOption::LiveSearch), true);
    auto* list = form.findChild<vort::estimate::tools::TLivePriceList*>(QStringLiteral("MemoPrice"));
    ASSERT_NE(list, nullptr);
    auto* delegate = qobject_cast<TDocCellDelegate*>(page->StringGridDoc->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const int row = g.lastRow();
    Q_EMIT delegate->editText(TDocGrid::ColName, TDocGridModel::viewRow(row), QStringLiteral("окрас"));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->names(), QStringList{QStringLiteral("Окраска стен")});

    // Taking the rate fills the row, adds its material and moves on to a new row.
    Q_EMIT list->rateChosen(QStringLiteral("Окраска стен"));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(g.cell(TDocGrid::ColName, row), QStringLiteral("Окраска стен"));
    EXPECT_EQ(g.cell(TDocGrid::ColPrice, row), QStringLiteral("100"));
    EXPECT_EQ(module.FDConnectionSmeta.db().scalar("SELECT count(*) FROM materials").toInt(), 1);
    EXPECT_TRUE(form.spdSave->isEnabled());
    edit(page, TDocGrid::ColQty, row, QStringLiteral("10"));

    // "Использовать дату для номера документа": the number word is the date.
    ws.spdDateNumericSmetaWord->trigger();
    EXPECT_EQ(ws.NumericSmetaWord->text(), ws.DateEdit->date().toString("ddMMyyyy"));
    ws.spdDateNumericSmetaWord->trigger();
    EXPECT_EQ(ws.NumericSmetaWord->text(), QString());

    // The brigade page: rows with the coefficient, its own total and the income line.
    form.PageControl1->setCurrentIndex(1);
    auto* brig = ws.brigadePage();
    ASSERT_GE(ws.brigadeRows().size(), 2);
    EXPECT_EQ(ws.brigadeRows()[row - 1][vort::estimate::tools::BName], QStringLiteral("Окраска стен"));
    EXPECT_EQ(brig->EditSumBrig->text(), QStringLiteral("700,00"));
    EXPECT_FALSE(page->ToolAddRowDoc->isEnabled());
    form.PageControl1->setCurrentIndex(0);
    EXPECT_TRUE(page->ToolAddRowDoc->isEnabled());
    // Work 1000 and the paint's material 10 x 0,5 kg x 200.
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("2 000,00"));
    EXPECT_TRUE(ws.LabelSummaWord->text().contains(QStringLiteral("рубл"))) << ws.LabelSummaWord->text().toStdString();

    // The document's currency follows the currency box; the words come from its language file.
    auto* valuta = ws.ratesPanel()->findChild<QComboBox*>(QStringLiteral("EditValuta"));
    ASSERT_NE(valuta, nullptr);
    valuta->setCurrentIndex(1);
    ws.estimate().takeHeader();
    EXPECT_EQ(ws.docState().EditValuta, 1);
    EXPECT_FALSE(ws.LabelSummaWord->text().contains(QStringLiteral("рубл"))) << ws.LabelSummaWord->text().toStdString();

    // The exit stores what the parts show: currency, brigade coefficient, live search option.
    brig->EditKoefBrig->setText(QStringLiteral("0,6500"));
    messages.answers = {vort::Answer::No};
    EXPECT_TRUE(form.close());
    TSQLiteIniFile ini(home.path() + "/IniFile.db");
    EXPECT_EQ(ini.ReadInteger("Param", "Currency", -1), 1);
    EXPECT_EQ(ini.ReadString("View", "EditKoefBrig", ""), QStringLiteral("0,6500"));
    EXPECT_TRUE(ini.ReadBool("View", "CheckBoxLiveSearch", false));
}

// A document given on the command line opens once the start-up completes, every row shown.
TEST(Workspace, OpensTheDocumentGivenAtStart)
{
    vort::test::TempDir home;
    const QString file = home.file("Sm/Кухня.sim");
    {
        TMainState state;
        TModuleSQL module(home.path());
        vort::ScriptedMessages messages;
        vort::RecordingShell shell;
        FixedAccountKey keys;
        TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
        TWorkspace ws(form, messages, shell);
        form.show();
        ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
        TEstimatePage* page = ws.estimatePage();
        page->ToolAddRazdelClick();
        for (const QString& name : {QStringLiteral("Грунтовка"), QStringLiteral("Уборка")}) {
            page->ToolAddRowDocClick();
            edit(page, TDocGrid::ColName, ws.grid().lastRow(), name);
            edit(page, TDocGrid::ColPrice, ws.grid().lastRow(), QStringLiteral("10"));
            edit(page, TDocGrid::ColQty, ws.grid().lastRow(), QStringLiteral("3"));
        }
        ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
        ASSERT_TRUE(ws.documentFiles().spdSaveKakClick());
        EXPECT_TRUE(form.close());
    }
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), file});
    TForm1Frames frames(form, messages, shell);
    auto ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
    form.setWindowState(Qt::WindowMinimized);
    form.show();
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Кухня.sim"));
    EXPECT_FALSE(state.document().basesChanged());
    TDocGrid& g = ws->grid();
    ASSERT_EQ(g.rowCount(), TDocGrid::FirstDataRow + 3);
    for (int r = TDocGrid::FirstDataRow; r <= g.lastRow(); ++r) {
        const int v = TDocGridModel::viewRow(r);
        EXPECT_FALSE(ws->estimatePage()->StringGridDoc->isRowHidden(v)) << r;
        EXPECT_GT(ws->estimatePage()->StringGridDoc->rowHeight(v), 0) << r;
    }
    EXPECT_EQ(ws->Edit5->text(), QStringLiteral("60,00"));
    EXPECT_TRUE(form.close());
}

// A document opened from the file manager is shown as soon as the window is painted, before the
// start-up timer completes the rest of the start; the rest then leaves it as it was opened.
TEST(Workspace, TheStartDocumentIsShownBeforeTheStartupTimer)
{
    vort::test::TempDir dir;
    const QString file = dir.file("Ванная.sim");
    {
        TStartedWindow w;
        ASSERT_TRUE(w.started);
        TEstimatePage* page = w.ws.estimatePage();
        page->ToolAddRazdelClick();
        for (const QString& name : {QStringLiteral("Грунтовка"), QStringLiteral("Уборка")}) {
            page->ToolAddRowDocClick();
            edit(page, TDocGrid::ColName, w.ws.grid().lastRow(), name);
            edit(page, TDocGrid::ColPrice, w.ws.grid().lastRow(), QStringLiteral("10"));
            edit(page, TDocGrid::ColQty, w.ws.grid().lastRow(), QStringLiteral("3"));
        }
        // A currency of its own, other than the one the next start's settings hold.
        auto* currency = w.form.findChild<QComboBox*>(QStringLiteral("EditValuta"));
        ASSERT_TRUE(currency && currency->count() > 1);
        currency->setCurrentIndex(1);
        w.ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
        ASSERT_TRUE(w.ws.documentFiles().spdSaveKakClick());
    }
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), file});
    TForm1Frames frames(form, messages, shell);
    auto ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
    form.showAtStart();
    TDocGrid& g = ws->grid();
    auto shown = [&] {
        return g.rowCount() == TDocGrid::FirstDataRow + 3 && g.cell(TDocGrid::ColName, g.lastRow()) == QStringLiteral("Уборка")
            && form.PageControl1->tabText(0) == QStringLiteral("Ванная.sim");
    };
    ASSERT_TRUE(waitFor(shown));
    EXPECT_FALSE(state.StartupDone) << "the document waited for the start-up timer";
    EXPECT_TRUE(form.windowHandle() && form.windowHandle()->isExposed());
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
    EXPECT_TRUE(shown());
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("EditValuta"))->currentIndex(), 1);
    EXPECT_EQ(ws->Edit5->text(), QStringLiteral("60,00"));
    EXPECT_FALSE(form.spdSave->isEnabled());
    EXPECT_FALSE(state.document().basesChanged());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_TRUE(form.close());
}

// The KS kinds: the page comes once and follows the kind, the act data travel with the document,
// a customer picked on the page leaves later edits marked, and both forms are written.
TEST(Workspace, KsActsPageDataAndOutput)
{
    TStartedWindow fixture(QSize(1400, 900));
    ASSERT_TRUE(fixture.started);
    auto& [home, state, module, messages, shell, keys, form, ws, started] = fixture;
    module.FDConnectionPeople.db().exec(
        QStringLiteral("INSERT INTO Customer (fio, address, phone) VALUES ('Иванов И.И.', 'ул. Мира, 1', '+7 900')"));
    form.ComboBoxZakaz->addItems({QStringLiteral("ООО Ромашка"), QStringLiteral("Иванов И.И.")});

    TEstimatePage* page = ws.estimatePage();
    page->ToolAddRazdelClick();
    page->ToolAddRowDocClick();
    const int row = ws.grid().lastRow();
    edit(page, TDocGrid::ColName, row, QStringLiteral("Укладка плитки"));
    edit(page, TDocGrid::ColPrice, row, QStringLiteral("1250,5"));
    edit(page, TDocGrid::ColQty, row, QStringLiteral("4"));
    page->StringGridDoc->goToCell(TDocGrid::ColName, ws.grid().lastRow());
    page->ToolEndRazdelClick();

    auto choose = [&](int kind) {
        ws.ComboBox3->setCurrentIndex(kind);
        Q_EMIT ws.ComboBox3->activated(kind);
    };
    choose(2);
    ASSERT_EQ(form.PageControl1->count(), 4);
    EXPECT_EQ(form.PageControl1->tabText(3), QStringLiteral("КС-2"));
    EXPECT_EQ(form.PageControl1->currentIndex(), 3);
    ASSERT_NE(ws.ks()->frame(), nullptr);
    choose(2);
    EXPECT_EQ(form.PageControl1->count(), 4);
    choose(3);
    EXPECT_EQ(form.PageControl1->tabText(3), QStringLiteral("КС-3"));
    choose(2);

    // Saved, then a customer picked on the page: a later grid edit still marks the document.
    const QString file = home.file("Sm/Акт.sim");
    ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ws.docWindow().openDialog = [&](const QString&, const QString&, const QString&) { return file; };
    TFormKS2* frame = ws.ks()->frame();
    // A new act's contract date is today; a date typed into the field is taken and stored.
    EXPECT_EQ(frame->DateEditContract->date(), QDate::currentDate());
    frame->DateEditContract->setFocus();
    frame->DateEditContract->setSelectedSection(QDateTimeEdit::DaySection);
    for (const QChar ch : QStringLiteral("05022026")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(frame->DateEditContract, &press);
    }
    EXPECT_EQ(frame->DateEditContract->date(), QDate(2026, 2, 5));
    frame->EditNumDoc->setText(QStringLiteral("15"));
    frame->ComboBoxZakaz->setCurrentIndex(frame->ComboBoxZakaz->findText(QStringLiteral("Иванов И.И.")));
    Q_EMIT frame->ComboBoxZakaz->activated(frame->ComboBoxZakaz->currentIndex());
    EXPECT_EQ(form.ComboBoxZakaz->currentText(), QStringLiteral("Иванов И.И."));
    EXPECT_EQ(frame->ZEditAddress->text(), QStringLiteral("ул. Мира, 1"));
    form.PageControl1->setCurrentIndex(0);
    auto stored = [&](const char* name) {
        return module.FDConnectionSmeta.db().scalar(QStringLiteral("SELECT value FROM ks2 WHERE name=?"),
                                                    {QString::fromUtf8(name)})
            .toString();
    };
    EXPECT_EQ(stored("EditNumDoc"), QStringLiteral("15"));
    EXPECT_EQ(stored("DateEditContract"), QStringLiteral("05.02.2026"));
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << messages.lastText().toStdString();
    EXPECT_FALSE(form.spdSave->isEnabled());
    form.PageControl1->setCurrentIndex(3);
    Q_EMIT frame->ComboBoxZakaz->activated(frame->ComboBoxZakaz->currentIndex());
    form.PageControl1->setCurrentIndex(0);
    ASSERT_TRUE(ws.documentFiles().spdSaveClick());
    EXPECT_FALSE(form.spdSave->isEnabled());
    edit(page, TDocGrid::ColQty, row, QStringLiteral("5"));
    EXPECT_TRUE(form.spdSave->isEnabled());
    ASSERT_TRUE(ws.documentFiles().spdSaveClick());
    ws.DateEdit->setDate(ws.DateEdit->date().addDays(1));  // its handler skips while a load runs
    EXPECT_TRUE(form.spdSave->isEnabled());
    ASSERT_TRUE(ws.documentFiles().spdSaveClick());

    // Both forms written from their templates, the total of the document on them.
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        choose(kind);
        form.PageControl1->setCurrentIndex(0);
        messages.shown.clear();
        shell.opened.clear();
        ws.exportCommands().spdExcelClick();
        ASSERT_EQ(shell.opened.size(), 1) << messages.lastText().toStdString();
        auto wb = vort::sheet::Workbook::fromFile(shell.opened[0]);
        wb.recalculate();
        bool found = false;
        const vort::sheet::Sheet& s = wb.sheet(0);
        for (int r = 0; r <= s.lastUsedRow() && !found; ++r)
            for (int c = 0; c < 53 && !found; ++c)
                found = !s.formula(c, r).isEmpty() && std::abs(s.number(c, r) - 6252.5) < 0.005;
        EXPECT_TRUE(found) << ws.Edit5->text().toStdString();
    }

    // A new estimate drops the page; opening the act brings it back with its data.
    choose(0);
    messages.answers = {vort::Answer::No};
    ASSERT_TRUE(ws.documentFiles().spdCreateClick());
    EXPECT_EQ(form.PageControl1->count(), 3);
    ASSERT_TRUE(ws.documentFiles().spdOpenClick()) << messages.lastText().toStdString();
    ASSERT_EQ(form.PageControl1->count(), 4);
    EXPECT_EQ(form.PageControl1->tabText(3), QStringLiteral("КС-2"));
    form.PageControl1->setCurrentIndex(3);
    EXPECT_EQ(ws.ks()->frame()->EditNumDoc->text(), QStringLiteral("15"));
    form.PageControl1->setCurrentIndex(0);
    messages.answers = {vort::Answer::No};
    EXPECT_TRUE(form.close());
}

// Each launcher wired here opens its window over the main window, which closes again.
TEST(Workspace, LaunchersOpenTheirWindows)
{
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    {
        // A server copy was asked for in an earlier run.
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        ini.WriteBool("Param", "CheckBoxAutosaveServer", true);
    }
    // Owned by the window this time: freed after the widgets the window made before it.
    new TWorkspace(form, messages, shell);
    form.show();
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));

    // The server copy follows its stored option.
    EXPECT_TRUE(form.MAutosaveServer->isEnabled());
    EXPECT_TRUE(form.MAutosaveServer->isChecked());

    struct Case {
        QString object;
        QString title;
    };
    const QList<Case> cases = {{"spdEditorKoef", "Коэффициенты"},
                               {"spdEditAktSmeta", "Редактирование. Замена нименований в шаблонах"},
                               {"spdSettengs", "Установки"},
                               {"spdZakazAndObject", "Заказчики и объекты"},
                               {"spdPodryad", "Данные подрядчика"},
                               {"MKassaBook", "Касса  " + QDir::toNativeSeparators(state.CashBasePath)},
                               {"spdFind", ""}};
    for (const Case& c : cases) {
        QString seen;
        bool closed = false;
        QTimer::singleShot(300, &form, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t != &form && t->isVisible() && t->inherits("QDialog"))
                        w = t;
            if (w) {
                seen = w->windowTitle();
                // The host shows its frame whole, not a default 100 x 30 box (as far as the
                // screen, 800 pixels high here, has room below a window manager's title bar).
                const QSize room = w->screen()->availableGeometry().size().shrunkBy(vort::ui::windowFrame(w));
                for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                    if (child->sizeHint().isValid()) {
                        EXPECT_GE(w->width(), std::min(child->sizeHint().width(), room.width())) << c.object.toStdString();
                        EXPECT_GE(w->height(), std::min(child->sizeHint().height(), room.height())) << c.object.toStdString();
                    }
                w->close();
            }
            closed = true;
        });
        if (QAction* a = form.findChild<QAction*>(c.object))
            a->trigger();
        else if (auto* b = form.findChild<QAbstractButton*>(c.object))
            b->click();
        else
            ADD_FAILURE() << c.object.toStdString();
        ASSERT_TRUE(waitFor([&] { return closed; })) << c.object.toStdString();
        if (!c.title.isEmpty())
            EXPECT_EQ(seen, c.title) << c.object.toStdString();
        else
            EXPECT_FALSE(seen.isNull()) << c.object.toStdString();
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_TRUE(form.close());
}

// The cash book from the main window: the people base's customers listed, "Проданный материал"
// opening the sales report over the cash book, the cash connection closed afterwards; the mobile
// exchange offered only with a usable account key.
TEST(Workspace, CashBookListsPeopleAndOpensTheSalesReport)
{
    for (const QString key : {QString(), QStringLiteral("Key_123")}) {
        SCOPED_TRACE(key.toStdString());
        vort::test::TempDir home;
        TMainState state;
        TModuleSQL module(home.path());
        vort::ScriptedMessages messages;
        vort::RecordingShell shell;
        FixedAccountKey keys(key);
        TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
        auto* ws = new TWorkspace(form, messages, shell);
        form.show();
        ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
        module.FDConnectionPeople.db().exec("INSERT INTO customer (fio) VALUES ('Петров')");

        QStringList customers;
        QString report;
        bool mobile = false;
        ws->kassa()->shown = [&](::TKassaBook* f) {
            mobile = f->ToolAndroid->isEnabled() && f->NGetMobail->isEnabled() && f->NPostAndroid->isEnabled();
            for (int i = 0; i < f->ListBox1->count(); ++i)
                customers << f->ListBox1->item(i)->text();
            QTimer::singleShot(0, f, [&, f] {
                QTimer::singleShot(200, f, [&] {
                    if (QWidget* w = QApplication::activeModalWidget()) {
                        report = w->objectName();
                        w->close();
                    }
                });
                f->ToolDohodMat->trigger();
                ws->kassa()->ActiveHost->reject();
            });
        };
        ws->kassa()->spdKassaBook->trigger();
        EXPECT_EQ(customers, QStringList{"Петров"});
        EXPECT_EQ(report, "DohodMat");
        EXPECT_EQ(mobile, !key.isEmpty());
        EXPECT_FALSE(module.FDConnectionCash.connected());
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
        EXPECT_TRUE(form.close());
    }
}

// The extras page travels in the header rows of the document: every field comes back, the unit of
// the lifting amount as its item, and the currency row inside the block is left alone.
TEST(ExtrasRows, RoundTripKeepsTheCurrencyRow)
{
    using namespace vort::docfiles;
    QStringList rows;
    for (int r = PEditProveril; r <= PComboBoxZakazFooter; ++r)
        rows << QString();
    rows[PEditValuta - PEditProveril] = QStringLiteral("3");
    vort::writers::TExtras x;
    x.EditKomAva = QStringLiteral("аванс");
    x.EditPodTonn = QStringLiteral("2,5");
    x.ComboBoxTonn = QStringLiteral("Меш.");
    x.CheckBoxOstatok = true;
    x.CheckBoxCheckBoxZakupkaAuto = true;
    x.SpinEditZakupka = QStringLiteral("7");
    x.ComboBoxZakazFooter = QStringLiteral("[Руководитель]");
    vort::wire::extrasIntoRows(x, rows);
    EXPECT_EQ(rows[PEditValuta - PEditProveril], QStringLiteral("3"));
    EXPECT_EQ(rows[PComboBoxTonn - PEditProveril], QStringLiteral("1"));
    EXPECT_EQ(rows[PCheckBoxOstatok - PEditProveril], QStringLiteral("-1"));
    const vort::writers::TExtras y = vort::wire::extrasFromRows(rows);
    EXPECT_EQ(y.EditKomAva, x.EditKomAva);
    EXPECT_EQ(y.EditPodTonn, x.EditPodTonn);
    EXPECT_EQ(y.ComboBoxTonn, x.ComboBoxTonn);
    EXPECT_TRUE(y.CheckBoxOstatok);
    EXPECT_TRUE(y.CheckBoxCheckBoxZakupkaAuto);
    EXPECT_FALSE(y.CheckBoxKomVse);
    EXPECT_EQ(y.SpinEditZakupka, QStringLiteral("7"));
    EXPECT_EQ(y.ComboBoxZakazFooter, QStringLiteral("[Руководитель]"));
    // Rows of a document without the page: the page's own defaults.
    const vort::writers::TExtras d = vort::wire::extrasFromRows({});
    EXPECT_EQ(d.ComboBoxTonn, QStringLiteral("Тонн"));
    EXPECT_EQ(d.SpinEditZakupka, QStringLiteral("5"));
    EXPECT_EQ(d.ComboBoxPodryadFooter, QStringLiteral("[Подрядчик]"));
}

namespace {

// A started workspace on a fresh home folder.
struct StartedWorkspace {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form{state, module, messages, keys, TStartArgs{home.path(), {}}};
    std::unique_ptr<TWorkspace> ws;

    StartedWorkspace()
    {
        seedRates(module);
        ws = std::make_unique<TWorkspace>(form, messages, shell);
        form.resize(1400, 900);
        form.showAtStart();
        EXPECT_TRUE(waitFor([&] { return state.StartupDone; }));
    }
    ~StartedWorkspace()
    {
        messages.answers = {vort::Answer::No};
        form.close();
    }
    void type(QWidget* w, const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &press);
        }
    }
    void key(QWidget* w, int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }
};

} // namespace

// Choosing the kind proposes the next number of that kind for the customer and object.
TEST(Workspace, KindChoiceProposesTheNextNumber)
{
    StartedWorkspace w;
    TForm1& form = w.form;
    w.module.FDConnectionPeople.db().exec(
        "INSERT INTO NumDoc (Client, Object, Smeta, Act) VALUES ('Петров', 'Дом', NULL, '7')");
    w.module.FDConnectionPeople.db().exec(
        "INSERT INTO NumDoc (Client, Object, Smeta, Act) VALUES ('Петров', 'Баня', '4', NULL)");
    struct Case {
        const char* object;
        int kind;
        const char* number;
    };
    const Case cases[] = {{"Дом", 1, "8"}, {"Дом", 0, "1"}, {"Баня", 0, "5"}, {"Баня", 1, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.kind));
        form.ComboBoxZakaz->setEditText(QStringLiteral("Петров"));
        form.ComboBoxObject->setEditText(QString::fromUtf8(c.object));
        w.ws->ComboBox3->setCurrentIndex(c.kind);
        Q_EMIT w.ws->ComboBox3->activated(c.kind);
        EXPECT_EQ(w.ws->NumericSmeta->text(), QString::fromUtf8(c.number));
    }
}

// Kinds chosen in every order on a saved and on a new document: the kind the document was saved as
// (or made as) keeps its number, any other kind draws its number once and keeps it (a number typed
// for it too), and the save dialog and the workbook are named, and the sheet printed, with the
// number the window shows.
TEST(Workspace, EachKindKeepsItsNumberWhileTheDocumentIsOpen)
{
    StartedWorkspace w;
    TForm1& form = w.form;
    TWorkspace& ws = *w.ws;
    w.module.FDConnectionPeople.db().exec(
        "INSERT INTO NumDoc (Client, Object, Smeta, Act) VALUES ('Петров', 'Дом', '4', NULL)");
    form.ComboBoxZakaz->setEditText(QStringLiteral("Петров"));
    form.ComboBoxObject->setEditText(QStringLiteral("Дом"));
    ASSERT_TRUE(ws.documentFiles().spdCreateClick());
    ASSERT_EQ(ws.NumericSmeta->text(), QStringLiteral("5"));
    // Saved under the name the dialog proposes, as a user does.
    QString file, proposed;
    ws.docWindow().saveDialog = [&](const QString& folder, const QString& name, const QString&) {
        proposed = name;
        return file = QDir(folder).filePath(name + QStringLiteral(".sim"));
    };
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << w.messages.lastText().toStdString();
    ws.docWindow().saveDialog = [&](const QString&, const QString& name, const QString&) {
        proposed = name;
        return QString();
    };
    ws.docWindow().openDialog = [&](const QString&, const QString&, const QString&) { return file; };
    const QString date = ws.DateEdit->date().toString(QStringLiteral("dd.MM.yyyy"));
    const char* prefixes[] = {"Смета №", "Акт №", "Акт КС-2 №", "Акт КС-3 №"};
    auto choose = [&](int kind) {
        ws.ComboBox3->setCurrentIndex(kind);
        Q_EMIT ws.ComboBox3->activated(kind);
    };

    struct Printed {
        QString file, number;
    };
    QVector<Printed> printed;
    for (const bool saved : {true, false}) {
        std::array<int, 3> order{1, 2, 3};
        int perm = 0;
        do {
            SCOPED_TRACE((saved ? "saved, order " : "new, order ") + std::to_string(order[0]) +
                         std::to_string(order[1]) + std::to_string(order[2]));
            w.messages.answers = {vort::Answer::No};
            if (saved)
                ASSERT_TRUE(ws.documentFiles().spdOpenClick()) << w.messages.lastText().toStdString();
            else
                ASSERT_TRUE(ws.documentFiles().spdCreateClick());
            // The model: the number the document starts with, and each other kind's draw (acts
            // after an estimate row: 1; the KS forms: 1), replaced by what is typed for it.
            QMap<int, QString> model{{0, ws.NumericSmeta->text()}};
            ASSERT_EQ(model[0], saved ? QStringLiteral("5") : QStringLiteral("6"));
            // Every kind, then back to the first, then every kind once more, in the same order.
            QVector<int> steps;
            for (int k : order)
                steps << k;
            steps << 0;
            for (int k : order)
                steps << k;
            steps << 0;
            for (int k : steps) {
                SCOPED_TRACE(k);
                choose(k);
                if (!model.contains(k)) {
                    model[k] = QStringLiteral("1");
                    EXPECT_EQ(ws.NumericSmeta->text(), model[k]) << "the first choice draws the next number";
                    // A number typed for the kind stays with it.
                    model[k] = QString::number(40 + 10 * k + perm);
                    ws.NumericSmeta->setText(model[k]);
                    Q_EMIT ws.NumericSmeta->textEdited(model[k]);
                }
                EXPECT_EQ(ws.NumericSmeta->text(), model[k]);
                proposed.clear();
                EXPECT_FALSE(ws.documentFiles().spdSaveKakClick());
                EXPECT_EQ(proposed, QString::fromUtf8(prefixes[k]) + model[k] + QStringLiteral(" от ") + date);
                if (perm == 0 && k < 2) {
                    w.shell.opened.clear();
                    // An earlier round's workbook of the same name: the user lets it be replaced.
                    const int before = int(w.messages.shown.size());
                    w.messages.answers.prepend(vort::Answer::Yes);
                    ws.exportCommands().spdExcelClick();
                    if (w.messages.shown.size() == before)
                        w.messages.answers.removeFirst();  // nothing was there to replace
                    for (int m = before; m < w.messages.shown.size(); ++m)
                        EXPECT_TRUE(w.messages.shown[m].text.endsWith(QStringLiteral("уже существует. Заменить его?")))
                            << w.messages.shown[m].text.toStdString();
                    ASSERT_EQ(w.shell.opened.size(), 1) << w.messages.lastText().toStdString();
                    // A saved document's workbooks are named after its file, a new one's after
                    // the kind and number shown.
                    if (!saved || k == 0)
                        EXPECT_EQ(QFileInfo(w.shell.opened[0]).fileName(),
                                  QString::fromUtf8(prefixes[k]) + model[k] + QStringLiteral(" от ") + date +
                                      QStringLiteral(".xlsx"));
                    // Kept aside: a later workbook of the same document may take its name.
                    const QString copy = w.home.file(QStringLiteral("printed%1.xlsx").arg(printed.size()));
                    ASSERT_TRUE(QFile::copy(w.shell.opened[0], copy));
                    printed.append({copy, model[k]});
                }
            }
            ++perm;
        } while (std::next_permutation(order.begin(), order.end()));
    }

    // The printed number, read by openpyxl: "№ <number>  от <date>" stands in the sheet.
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys,openpyxl\n"
                                    "for f in sys.argv[1:]:\n"
                                    "  ws=openpyxl.load_workbook(f).worksheets[0]\n"
                                    "  print(' | '.join(str(c.value) for r in ws.iter_rows() for c in r\n"
                                    "                   if isinstance(c.value,str) and '№' in c.value))\n")};
    for (const Printed& p : printed)
        args << p.file;
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), args);
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), printed.size());
    for (int i = 0; i < printed.size(); ++i)
        EXPECT_TRUE(lines[i].contains(QStringLiteral("№ ") + printed[i].number + QStringLiteral("  от  ") + date))
            << printed[i].file.toStdString() << ": " << lines[i].toStdString();
}

// The preview of an act is titled with the act's name and proposes its PDF beside the document;
// the workbook it shows is written into the program's private folder, never beside the document,
// and is gone when the preview closes.
TEST(Workspace, PreviewShowsTheDocumentsNameAndLeavesNothingBesideIt)
{
    StartedWorkspace w;
    TWorkspace& ws = *w.ws;
    TEstimatePage* page = ws.estimatePage();
    page->ToolAddRazdelClick();
    page->ToolAddRowDocClick();
    const int row = ws.grid().lastRow();
    edit(page, TDocGrid::ColName, row, QStringLiteral("Укладка плитки"));
    edit(page, TDocGrid::ColPrice, row, QStringLiteral("1250,5"));
    edit(page, TDocGrid::ColQty, row, QStringLiteral("4"));
    page->StringGridDoc->goToCell(TDocGrid::ColName, ws.grid().lastRow());
    page->ToolEndRazdelClick();
    ws.docWindow().saveDialog = [&](const QString& folder, const QString& name, const QString&) {
        return QDir(folder).filePath(name + QStringLiteral(".sim"));
    };
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << w.messages.lastText().toStdString();
    ws.ComboBox3->setCurrentIndex(2);
    Q_EMIT ws.ComboBox3->activated(2);
    w.form.PageControl1->setCurrentIndex(0);

    const QString name = QStringLiteral("Акт КС-2 №%1 от %2")
                             .arg(ws.NumericSmeta->text(), ws.DateEdit->date().toString(QStringLiteral("dd.MM.yyyy")));
    const QString privateDir = vort::runtimedir::subFolder(QStringLiteral("preview"));
    auto filesIn = [](const QString& dir) {
        QStringList out;
        for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            out << it.next();
        return out;
    };
    const QStringList before = filesIn(w.home.file(QStringLiteral("Sm")));
    QString title;
    QStringList besideDocument, inPrivate;
    bool shown = false;
    QTimer::singleShot(300, &w.form, [&] {
        if (ws.preview()->isVisible()) {
            shown = true;
            title = ws.preview()->windowTitle();
            besideDocument = filesIn(w.home.file(QStringLiteral("Sm")));
            inPrivate = filesIn(privateDir);
        }
        ws.preview()->reject();
    });
    ws.exportCommands().spdPreViewClick();
    ASSERT_TRUE(shown) << w.messages.lastText().toStdString();
    EXPECT_EQ(title, QStringLiteral("Предварительный просмотр:  ") + name);
    EXPECT_EQ(besideDocument, before) << "nothing is written beside the document while the preview is open";
    EXPECT_EQ(inPrivate.size(), 1) << inPrivate.join(u' ').toStdString();
    EXPECT_EQ(ws.preview()->PdfSaveDialog.FileName, name + QStringLiteral(".pdf"));
    EXPECT_EQ(QDir(ws.preview()->PdfSaveDialog.InitialDir).canonicalPath(),
              QDir(w.home.file(QStringLiteral("Sm"))).canonicalPath());
    EXPECT_TRUE(filesIn(privateDir).isEmpty()) << "the preview's copy is gone once it is closed";
}

// A title typed right after "Создать раздел" lands after the heading's number, in every section.
TEST(Workspace, SectionTitleTypedAfterCreatingItIsKept)
{
    StartedWorkspace w;
    TEstimatePage* page = w.ws->estimatePage();
    TDocGrid& g = w.ws->grid();
    for (const QString& title : {QStringLiteral("Кухня"), QStringLiteral("Стены")}) {
        SCOPED_TRACE(title.toStdString());
        page->ToolAddRazdel->trigger();
        const int row = w.ws->docState().CurDocRow;
        const QModelIndex i = page->StringGridDoc->model()->index(TDocGridModel::viewRow(row), TDocGrid::ColName);
        auto* editor = qobject_cast<QLineEdit*>(page->StringGridDoc->indexWidget(i));
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->hasSelectedText());
        EXPECT_EQ(editor->cursorPosition(), editor->text().size());
        w.type(editor, title);
        w.key(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the delegate commits on a queued call
        EXPECT_TRUE(g.cell(TDocGrid::ColName, row).endsWith(QStringLiteral(". ") + title.toUpper()))
            << g.cell(TDocGrid::ColName, row).toStdString();
        page->ToolAddRowDocClick();
        edit(page, TDocGrid::ColName, g.lastRow(), QStringLiteral("Работа"));
        page->StringGridDoc->goToCell(TDocGrid::ColName, g.lastRow());
        page->ToolEndRazdelClick();
    }
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. КУХНЯ"));
    EXPECT_EQ(g.cell(TDocGrid::ColName, g.lastRow() - 2), QStringLiteral("РАЗДЕЛ 2. СТЕНЫ"));
}

// The top-up of a rate already in the document recomputes that rate's materials.
TEST(Workspace, QuantityTopUpRecomputesTheRatesMaterials)
{
    StartedWorkspace w;
    TEstimatePage* page = w.ws->estimatePage();
    TDocGrid& g = w.ws->grid();
    w.ws->estimate().optionClicked(int(vort::estimate::tools::SmetaOption::ControlPrice), true);
    QTableView* rg = w.ws->ratesPanel()->grid();
    ASSERT_TRUE(waitFor([&] { return rateViewRow(rg, QStringLiteral("Окраска стен")) >= 0; }));
    doubleClick(rg, rateViewRow(rg, QStringLiteral("Окраска стен")), 2);
    const int row = g.lastRow();
    edit(page, TDocGrid::ColQty, row, QStringLiteral("4"));
    vort::SqlDb& smeta = w.module.FDConnectionSmeta.db();
    ASSERT_EQ(smeta.scalar("SELECT kolvo FROM materials WHERE namemat='Краска'").toString(), QStringLiteral("2"));

    // The rate again: the top-up window adds 6 to the 4 in the document.
    bool seen = false;
    QTimer::singleShot(200, &w.form, [&] {
        auto* f = w.form.findChild<TCalcDocKolvo*>();
        if (f) {
            seen = true;
            f->edAddKolvo->setValue(6);
            f->BitBtn1Click();
            Q_EMIT f->closeRequested(false);
        }
    });
    doubleClick(rg, rateViewRow(rg, QStringLiteral("Окраска стен")), 2);
    ASSERT_TRUE(waitFor([&] { return seen; }));
    EXPECT_EQ(g.cell(TDocGrid::ColQty, row), QStringLiteral("10"));
    EXPECT_EQ(smeta.scalar("SELECT kolvo FROM materials WHERE namemat='Краска'").toString(), QStringLiteral("5"));
    EXPECT_TRUE(w.form.spdSave->isEnabled());
}

// With the live list open, Enter in the name cell takes the highlighted rate; rates added to the
// list since it was opened are candidates after the list's next load.
TEST(Workspace, EnterInTheNameCellTakesTheHighlightedRate)
{
    StartedWorkspace w;
    TEstimatePage* page = w.ws->estimatePage();
    TDocGrid& g = w.ws->grid();
    w.ws->estimate().optionClicked(int(vort::estimate::tools::SmetaOption::LiveSearch), true);
    auto* list = w.form.findChild<vort::estimate::tools::TLivePriceList*>(QStringLiteral("MemoPrice"));
    ASSERT_NE(list, nullptr);
    w.module.FDConnectionPrice.db().exec(
        "INSERT INTO price1 (edras,nameras,edizm,rub,rec) VALUES ('1-3','Грунтовка','м2','30','13')");
    w.ws->ratesPanel()->ReadSqlRAS();

    struct Case {
        const char* typed;
        const char* rate;
    };
    const Case cases[] = {{"окрас", "Окраска стен"}, {"грунт", "Грунтовка"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int row = g.lastRow();
        page->StringGridDoc->editAtEnd(TDocGrid::ColName, row);
        const QModelIndex i = page->StringGridDoc->model()->index(TDocGridModel::viewRow(row), TDocGrid::ColName);
        auto* editor = qobject_cast<QLineEdit*>(page->StringGridDoc->indexWidget(i));
        ASSERT_NE(editor, nullptr);
        w.type(editor, QString::fromUtf8(c.typed));
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(list->highlighted(), QString::fromUtf8(c.rate));
        w.key(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(g.cell(TDocGrid::ColName, row), QString::fromUtf8(c.rate));
        EXPECT_FALSE(g.cell(TDocGrid::ColPrice, row).isEmpty());
        if (g.lastRow() == row)
            page->ToolAddRowDocClick();
    }
}

// The extras page: its sign-off boxes read as the kind says, leaving the page keeps the sign-off
// choices for the next document, and its window opens from the button beside the kind.
TEST(Workspace, ExtrasPageFollowsTheKindAndKeepsTheSignOff)
{
    StartedWorkspace w;
    TForm1& form = w.form;
    struct Case {
        int kind;
        const char* checked;
        const char* made;
    };
    const Case cases[] = {{1, "Принял", "Сдал"}, {0, "Проверил", "Составил"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        w.ws->ComboBox3->setCurrentIndex(c.kind);
        Q_EMIT w.ws->ComboBox3->activated(c.kind);
        form.PageControl1->setCurrentIndex(2);
        ASSERT_NE(w.ws->form2(), nullptr);
        EXPECT_EQ(w.ws->form2()->CheckBoxProveril->text(), QString::fromUtf8(c.checked));
        EXPECT_EQ(w.ws->form2()->CheckBoxSostavil->text(), QString::fromUtf8(c.made));
        form.PageControl1->setCurrentIndex(0);
    }

    form.PageControl1->setCurrentIndex(2);
    w.ws->form2()->EditSostavil->setEditText(QStringLiteral("Иванов И.И."));
    w.ws->form2()->CheckBoxSostavil->setChecked(true);
    form.PageControl1->setCurrentIndex(0);
    {
        TSQLiteIniFile ini(w.home.path() + "/IniFile.db");
        EXPECT_EQ(ini.ReadString("Param", "EditSostavil", ""), QStringLiteral("Иванов И.И."));
        EXPECT_TRUE(ini.ReadBool("Param", "CheckBoxSost", false));
    }

    TForm2* page = w.ws->form2();
    bool shown = false;
    QTimer::singleShot(200, &form, [&] {
        auto* host = form.findChild<QDialog*>(QStringLiteral("Parametrs"));
        if (host && host->isVisible()) {
            shown = host->isAncestorOf(page);
            host->reject();
        }
    });
    auto* button = form.findChild<QAction*>(QStringLiteral("spdDopOptions"));
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_TRUE(shown);
    // Back on its tab afterwards.
    auto* box = form.findChild<QScrollArea*>(QStringLiteral("ScrollBoxForm2"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->widget(), page);
}

// The list's warehouse sheet follows every stock move of the estimate's materials tab: a quantity
// typed over, a row deleted, and a sold-out row made again.
TEST(Workspace, WarehouseSheetFollowsTheMaterialsTab)
{
    StartedWorkspace w;
    vort::SqlDb& listmat = w.module.FDConnectionMat.db();
    listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price,summa) values('Цемент','кг','10','100','1000')");
    vort::stock::TStockWiring* stock = w.ws->stock();
    ASSERT_NE(stock, nullptr);
    stock->open();
    vort::stock::TListMat* list = stock->frame();
    ASSERT_NE(list, nullptr);
    list->tabSkladClick();
    auto listQty = [&] {
        QStringList out;
        for (const auto& r : list->model()->rows())
            out << r.name + u'=' + r.num;
        return out.join(u';');
    };
    QString answer = QStringLiteral("4");
    stock->askQuantityHook = [&](const QString&) { return std::optional<QString>(answer); };
    list->grid()->setCurrentIndex(list->model()->index(0, 0));
    Q_EMIT list->materialChosen();
    ASSERT_EQ(listQty(), "Цемент=6");

    TRatesPanel* rp = w.ws->ratesPanel();
    ASSERT_TRUE(rp->materialsShown());
    ASSERT_EQ(rp->model()->materials().size(), 1);
    rp->model()->setData(rp->model()->index(0, 3), QStringLiteral("7"), Qt::EditRole);
    EXPECT_EQ(listmat.scalar("SELECT kolvo FROM storage").toString(), "3");
    EXPECT_EQ(listQty(), "Цемент=3");

    w.messages.answers = {vort::Answer::Yes};
    rp->selectCell(0, 1);
    rp->ToolRasDelRowClick();
    EXPECT_EQ(listQty(), "Цемент=10");

    // Sold out, then deleted: the stock row comes back and the sheet shows it again.
    answer = QStringLiteral("10");
    list->grid()->setCurrentIndex(list->model()->index(0, 0));
    Q_EMIT list->materialChosen();
    EXPECT_EQ(listmat.scalar("SELECT count(*) FROM storage").toInt(), 0);
    w.messages.answers = {vort::Answer::Yes};
    rp->selectCell(0, 1);
    rp->ToolRasDelRowClick();
    EXPECT_EQ(listQty(), "Цемент=10");
    EXPECT_EQ(list->model()->rows().first().id, listmat.scalar("SELECT id FROM storage").toLongLong());
}

// The KS page's "Заказчики и объекты" opens the older customer card; an object renamed there
// reaches the main window's object list and the page's own object box once the card closes.
// "Данные подрядчика" opens the contractor directory.
TEST(Workspace, KsPageOpensTheCustomerCardAndTheContractorDirectory)
{
    TStartedWindow fixture(QSize(1400, 900));
    ASSERT_TRUE(fixture.started);
    auto& [home, state, module, messages, shell, keys, form, ws, started] = fixture;
    module.FDConnectionPeople.db().exec(QStringLiteral("INSERT INTO Customer (fio) VALUES ('Иванов')"));
    module.FDConnectionPeople.db().exec(QStringLiteral("INSERT INTO Object (object, fio) VALUES ('Кухня', 'Иванов')"));
    ws.parties()->env().WriteCustomerAndObject();
    form.ComboBoxZakaz->setEditText(QStringLiteral("Иванов"));

    ws.ComboBox3->setCurrentIndex(2);
    Q_EMIT ws.ComboBox3->activated(2);
    TFormKS2* frame = ws.ks()->frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->spdZakazAndObject->isVisibleTo(&form));
    ASSERT_TRUE(frame->spdZakazAndObject->isEnabled());
    ASSERT_TRUE(frame->spdPodryad->isVisibleTo(&form));
    ASSERT_TRUE(frame->spdPodryad->isEnabled());
    EXPECT_EQ(frame->spdPodryad->text(), QStringLiteral("Данные подрядчика"));

    bool renamed = false;
    QTimer::singleShot(0, &form, [&] {
        auto* card = qobject_cast<TZakazAndObject*>(
            QApplication::activeModalWidget() ? QApplication::activeModalWidget()->findChild<TZakazAndObject*>() : nullptr);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->window()->windowTitle(), QStringLiteral("Заказчики и объекты"));
        const auto found = card->ListBoxZakaz->findItems(QStringLiteral("Иванов"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        card->ListBoxZakaz->setCurrentItem(found[0]);
        card->ListBoxZakazClick();
        ASSERT_EQ(card->ListBoxObject->count(), 1);
        card->ListBoxObject->setCurrentRow(0);
        // The program's own input box, answered with the new name.
        QTimer::singleShot(0, &form, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->textValue(), QStringLiteral("Кухня"));
            box->setTextValue(QStringLiteral("Кухня-столовая"));
            box->accept();
        });
        card->spdEditObjectClick();
        renamed = true;
        card->btnClose->click();
    });
    frame->spdZakazAndObject->click();
    EXPECT_TRUE(renamed);
    for (const auto& m : messages.shown)
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    auto items = [](QComboBox* b) {
        QStringList out;
        for (int i = 0; i < b->count(); ++i)
            out << b->itemText(i);
        return out;
    };
    EXPECT_EQ(items(form.ComboBoxObject), QStringList{QStringLiteral("Кухня-столовая")});
    EXPECT_EQ(items(frame->ComboBoxObject), QStringList{QStringLiteral("Кухня-столовая")});

    bool directory = false;
    QTimer::singleShot(0, &form, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        directory = w->windowTitle() == QStringLiteral("Данные подрядчика");
        w->close();
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    });
    frame->spdPodryad->click();
    EXPECT_TRUE(directory);
    form.PageControl1->setCurrentIndex(0);
    messages.answers = {vort::Answer::No};
    EXPECT_TRUE(form.close());
}

// A first start shows the window before it writes the templates and language files into the
// home folder; they are there before the start-up completes.
TEST(Workspace, FirstStartWritesTheHomeFilesAfterTheWindowIsShown)
{
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    TWorkspace ws(form, messages, shell);
    const QString tpl = home.file(QStringLiteral("Sh/Шаблон Смета.xlsx"));
    EXPECT_FALSE(QFileInfo::exists(tpl));
    form.showAtStart();
    ASSERT_TRUE(waitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
    EXPECT_TRUE(QFileInfo::exists(tpl));
    EXPECT_FALSE(QDir(home.file(QStringLiteral("Language"))).entryList(QDir::Files).isEmpty());
    messages.answers = {vort::Answer::No};
    form.close();
}

// The window's title names the open document and marks unsaved changes before the name, as the
// desktop does; the question at close asks about that document. The document is saved under the
// name the program proposes.
TEST(WindowTitle, NamesTheOpenDocumentAndTheCloseQuestionAsksAboutIt)
{
    TStartedWindow w;
    ASSERT_TRUE(w.started);
    TForm1& form = w.form;
    ASSERT_TRUE(form.windowHandle());
    // What the title bar shows.
    const auto bar = [&] { return form.windowHandle()->title(); };
    EXPECT_EQ(bar(), QStringLiteral("Новый документ — Ворт-Смета " VORT_VERSION));
    TEstimatePage* page = w.ws.estimatePage();
    page->ToolAddRowDocClick();
    edit(page, TDocGrid::ColName, w.ws.grid().lastRow(), QStringLiteral("Уборка"));
    EXPECT_EQ(bar(), QStringLiteral("*Новый документ — Ворт-Смета " VORT_VERSION));
    QString proposed;
    w.ws.docWindow().saveDialog = [&](const QString& folder, const QString& name, const QString&) {
        proposed = name;
        // The file dialog adds the document's type to the proposed name.
        return QDir(folder).filePath(name + QStringLiteral(".sim"));
    };
    ASSERT_TRUE(w.ws.documentFiles().spdSaveKakClick());
    ASSERT_TRUE(proposed.startsWith(QStringLiteral("Смета №"))) << proposed.toStdString();
    const QString name = proposed;
    EXPECT_EQ(bar(), name + QStringLiteral(" — Ворт-Смета " VORT_VERSION));

    edit(page, TDocGrid::ColName, w.ws.grid().lastRow(), QStringLiteral("Уборка помещений"));
    ASSERT_TRUE(form.spdSave->isEnabled());
    EXPECT_EQ(bar(), u'*' + name + QStringLiteral(" — Ворт-Смета " VORT_VERSION));
    w.messages.answers = {vort::Answer::Cancel};
    EXPECT_FALSE(form.close());
    ASSERT_EQ(w.messages.shown.size(), 1);
    EXPECT_EQ(w.messages.shown[0].caption, QStringLiteral("Данные изменялись"));
    EXPECT_EQ(w.messages.shown[0].text, QStringLiteral("Сохранить файл «%1»?").arg(name));
    EXPECT_TRUE(form.isVisible());
}
