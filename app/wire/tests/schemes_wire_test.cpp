// Room schemes in the whole program: saved with the document, opened again, pushed into a row.
#include "estimate/ui/DocGridModel.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/EstimatePageWiring.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "rates/ui/RatesPanel_frame.h"
#include "schemes/ui/FormShem_f.h"
#include "schemes/ui/FrameL_frame.h"
#include "schemes/ui/LinkShem_frame.h"
#include "dbstore/ModuleSQL_m.h"
#include "schemes/SchemeStore.h"
#include "schemes/ui/SchemesWiring.h"
#include "platform/Services.h"
#include "app/wire/tests/StartedWindow.h"
#include "schemes/ui/ShemaFrame_frame.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vort::schemes;
using namespace vort::schemes::ui;

namespace {

// Runs the event loop in slices of up to 20 ms until the condition holds or the time is up. The
// condition is checked once more at the end, so a result that arrives in the last slice still
// counts. A timeout only returns false; the caller has to assert on it.
bool waitUntil(const std::function<bool()>& done, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// setText does not emit textEdited, which Qt keeps for user edits, so the signal is sent by hand
// to reach handlers that listen for typing.
void type(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->setText(text);
    Q_EMIT e->textEdited(text);
}

// Edits through the model with the edit role, as a cell editor would. Callers pass grid rows,
// which viewRow turns into the model's own numbering.
void cell(TEstimatePage* page, int col, int gridRow, const QString& text)
{
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
}

// Reads the scheme rows straight from the document file, past the program's own loader. Rowid
// order matters because callers compare the lists row by row, and the column order has to match
// TShemaRow::toList.
QVector<QStringList> docRows(const QString& file)
{
    vort::SqlDb db;
    db.open(file, true);
    return db.rows("SELECT number, name, stena, type, width, height, otkos, sill, bblock FROM shema ORDER BY rowid");
}

// Looks for an exact text in any column and returns the first row that has it. The -1 for no match
// also serves as the "not loaded yet" sign while waiting.
int rateRow(QTableView* g, const QString& name)
{
    for (int r = 0; r < g->model()->rowCount(); ++r)
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (g->model()->index(r, c).data().toString() == name)
                return r;
    return -1;
}

// Events go to the viewport, where item views take their mouse input. A release reports no button
// still held, so its button state differs from the other two events.
void doubleClickRow(QTableView* g, int viewRow)
{
    const QPoint pos = g->visualRect(g->model()->index(viewRow, 2)).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
        QMouseEvent e(type, pos, g->viewport()->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(g->viewport(), &e);
    }
}

} // namespace

// One long scenario in which each stage starts from what the former left: the pushed row, the
// saved file, the open schemes and the queued answers. Moving or removing a stage changes what the
// later ones check.
TEST(WorkspaceSchemes, SavedWithTheDocumentOpenedAgainAndPushedIntoARow)
{
    TStartedWindow w(QSize(1400, 900), [](TStartedWindow& w) {
        vort::SqlDb& p = w.module.FDConnectionPrice.db();
        p.exec("INSERT INTO price1 (edras,nameras,edizm,rub,rec) VALUES ('1-1','Окраска стен','м2','350','11')");
        // The norm of 0,5 sets the material check further down: a quantity of 12 needs 6 of this
        // resource.
        p.exec("INSERT INTO resurs1 (name,edizm,cena,ras,norma) VALUES ('Краска','кг','200','11','0,5')");
        w.module.FDConnectionPrice.close();
    });
    ASSERT_TRUE(w.started);
    vort::test::TempDir& home = w.home;
    TModuleSQL& module = w.module;
    vort::ScriptedMessages& messages = w.messages;
    TForm1& form = w.form;
    TWorkspace& ws = w.ws;
    TEstimatePage* page = ws.estimatePage();
    TDocGrid& g = ws.grid();
    TSchemesWiring* sw = ws.schemes();
    ASSERT_NE(sw, nullptr);
    ASSERT_NE(form.findChild<QAction*>("spdShema"), nullptr);
    EXPECT_EQ(sw->linkPanel(), nullptr);

    // Two schemes; the second is a room 4,00 x 3,00.
    TFormShem& win = sw->window();
    win.spdNewShemClick();
    win.spdNewShemClick();
    win.show();  // a scheme's editors are made as its page shows
    // Frames count from 0 and walls from 1, so this is the second scheme.
    TShemaFrame* f = win.frame(1);
    // Only walls 1 and 2 get a length; the floor of 4 x 3 = 12,00 and the length of wall 3 checked
    // after reopening follow from them.
    type(f->wallEditor(1)->LW, "4");
    type(f->wallEditor(2)->LW, "3");
    type(f->wallEditor(1)->LH, "2,7");
    EXPECT_TRUE(form.spdSave->isEnabled());
    TLinkShem* link = sw->linkPanel();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(form.PanelDocRight->isVisibleTo(&form));
    // The box has one entry more than there are schemes, so index 2 is the second scheme. No popup
    // opens here, so the close-up handler is called directly.
    link->ComboBoxGiper->setCurrentIndex(2);
    link->ComboBoxGiperCloseUp();
    EXPECT_EQ(link->edits[LSPola]->text(), "12,00");
    EXPECT_TRUE(link->buttons[LSPola]->isEnabled());
    EXPECT_FALSE(link->buttons[LSOkon]->isEnabled());

    // A section named after the scheme, then a rate row priced 350,00 with an empty quantity.
    link->spdAddRazdel->click();
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), "РАЗДЕЛ 1. СХЕМА 2");
    page->ToolAddRowDocClick();
    page->StringGridDoc->goToCell(TDocGrid::ColName, g.lastRow());
    QTableView* rg = ws.ratesPanel()->grid();
    // The rate may appear only after events have run, so the row is awaited before it is clicked.
    ASSERT_TRUE(waitUntil([&] { return rateRow(rg, "Окраска стен") >= 0; }));
    doubleClickRow(rg, rateRow(rg, "Окраска стен"));
    const int row = g.lastRow();
    ASSERT_EQ(g.cell(TDocGrid::ColName, row), "Окраска стен");
    ASSERT_EQ(g.cell(TDocGrid::ColPrice, row), "350");
    // An empty quantity is the precondition for the push, since a filled one is left alone.
    ASSERT_EQ(g.cell(TDocGrid::ColQty, row), "");
    // Resets the save state, so that the enabled button after the push can only come from the
    // later steps.
    form.DisableSave();

    // The user clicks the section row, then the rate row, and pushes.
    TDocGridView* view = page->StringGridDoc;
    auto click = [&](int gridRow) {
        const QModelIndex at = view->model()->index(TDocGridModel::viewRow(gridRow), TDocGrid::ColName);
        view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        QApplication::processEvents();
    };
    click(2);
    // With the section row current, the push must not reach the rate row below it.
    link->buttons[LSPola]->click();
    EXPECT_EQ(g.cell(TDocGrid::ColQty, row), "");
    click(row);
    link->buttons[LSPola]->click();
    EXPECT_EQ(g.cell(TDocGrid::ColQty, row), "12,00");
    // 350 x 12,00 = 4200,00, so the push recalculates the row as well as filling the quantity.
    EXPECT_EQ(g.cell(TDocGrid::ColSum, row), "4200,00");
    EXPECT_TRUE(form.spdSave->isEnabled());
    // 12 x 0,5 = 6: the materials follow the pushed quantity too.
    EXPECT_EQ(module.FDConnectionSmeta.db().scalar("SELECT kolvo FROM materials WHERE namemat = 'Краска'").toString(), "6");
    // A filled quantity is never overwritten.
    link->ComboBoxGiper->setCurrentIndex(0);
    link->ComboBoxGiperCloseUp();
    link->buttons[LPPotolka]->click();
    EXPECT_EQ(g.cell(TDocGrid::ColQty, row), "12,00");
    // Deleted and undone, the row comes back with its pushed quantity.
    page->StringGridDoc->goToCell(TDocGrid::ColName, row);
    // Answers are queued before the click that asks for them.
    messages.answers = {vort::Answer::Yes};
    page->ToolDeleteRowDocClick();
    EXPECT_NE(g.cell(TDocGrid::ColName, row), "Окраска стен");
    ws.estimate().ToolReturnClick();
    EXPECT_EQ(g.cell(TDocGrid::ColQty, row), "12,00");

    // Saved: the document carries the store's rows.
    const QString file = home.file("Sm/Комната.sim");
    // Both dialogs return the same path, so saving, opening and a later save under a chosen name
    // all work on one file.
    ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ws.docWindow().openDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << messages.lastText().toStdString();
    // The rows are copied out now because creating a new document empties the store.
    QVector<QStringList> stored;
    for (const TShemaRow& r : win.store().rows())
        stored << r.toList();
    const QVector<QStringList> saved = docRows(file);
    // Sizes are asserted first, so the loop below cannot index past the shorter list.
    ASSERT_EQ(saved.size(), stored.size());
    for (int i = 0; i < saved.size(); ++i)
        EXPECT_EQ(saved[i], stored[i]) << i;

    // A new document: no schemes, no link panel, no store.
    ASSERT_TRUE(ws.documentFiles().spdCreateClick());
    EXPECT_EQ(win.TabControl1->count(), 0);
    EXPECT_EQ(sw->linkPanel(), nullptr);
    EXPECT_FALSE(QFile::exists(module.FDConnectionShema.fileName()));
    EXPECT_FALSE(sw->hasSchemes());

    // Opened again: the same rows, the tabs, the panel, and nothing counts as a change.
    messages.shown.clear();
    ASSERT_TRUE(ws.documentFiles().spdOpenClick()) << messages.lastText().toStdString();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    EXPECT_EQ(win.captions(), QStringList({"Схема 1", "Схема 2"}));
    QVector<QStringList> reopened;
    for (const TShemaRow& r : win.store().rows())
        reopened << r.toList();
    EXPECT_EQ(reopened, saved);
    EXPECT_FALSE(form.spdSave->isEnabled());
    ASSERT_NE(sw->linkPanel(), nullptr);
    EXPECT_EQ(sw->linkPanel()->ComboBoxGiper->count(), 3);
    EXPECT_EQ(win.frame(1)->wallEditor(3)->LW->text(), "4,00");

    // Saving again keeps the rows (nothing is dropped by a save).
    ASSERT_TRUE(ws.documentFiles().spdSaveClick());
    EXPECT_EQ(docRows(file), saved);

    // Every figure of the link panel is shown whole at this size, the largest ones too.
    auto wholeFigures = [&](TLinkShem* lp) {
        // Pending layout work has to finish before widths are measured.
        QApplication::processEvents();
        for (int k = 0; k < LinkCount; ++k) {
            QLineEdit* e = lp->edits[k];
            const int text = e->fontMetrics().horizontalAdvance(e->text());
            // The text must fit with 8 pixels of the contents width to spare.
            EXPECT_GE(e->contentsRect().width() - 8, text) << k << " " << e->text().toStdString();
        }
    };
    // The earlier panel went away with the new document, so the old pointer must not be used.
    link = sw->linkPanel();
    link->ComboBoxGiper->setCurrentIndex(2);
    link->ComboBoxGiperCloseUp();
    // 2 x (4 + 3) x 2,7 = 37,80, the perimeter times the height typed for the first wall.
    ASSERT_EQ(link->edits[LSSten]->text(), "37,80");
    wholeFigures(link);
    // The real source of figures is kept and put back afterwards; the replacement gives each link
    // the same very long number.
    const auto values = link->valuesFor;
    link->valuesFor = [](int) {
        TLinkValues v;
        v.fill(999999999999.99L);
        return v;
    };
    link->ComboBoxGiperCloseUp();
    wholeFigures(link);
    link->valuesFor = values;

    // A document whose scheme rows are damaged opens without them, with a message.
    {
        vort::SqlDb db;
        db.open(file);
        // One bad value in a count row is enough for all schemes to be refused, while the opening
        // itself still succeeds.
        db.exec("UPDATE shema SET width = '100000' WHERE stena = 'count'");
    }
    const QVector<QStringList> damaged = docRows(file);
    messages.shown.clear();
    ASSERT_TRUE(ws.documentFiles().spdOpenClick());
    EXPECT_EQ(messages.lastText(), "Файл схем повреждён");
    EXPECT_EQ(win.TabControl1->count(), 0);
    EXPECT_FALSE(sw->hasSchemes());
    // Its rows are kept: a work row edited and saved, the scheme rows go back unchanged.
    cell(page, TDocGrid::ColQty, row, "3");
    EXPECT_TRUE(form.spdSave->isEnabled());
    ASSERT_TRUE(ws.documentFiles().spdSaveClick());
    EXPECT_EQ(docRows(file), damaged);
    messages.answers = {vort::Answer::Yes};  // "… уже существует. Заменить его?"
    // The dialog returns the document's own path, so this save replaces the existing file and
    // needs the answer queued above.
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick());
    EXPECT_EQ(docRows(file), damaged);
    // A new scheme replaces them only after the question.
    messages.answers = {vort::Answer::No};
    // After No, neither a tab nor a store row may appear, and the next save must still write the
    // damaged rows.
    win.spdNewShemClick();
    EXPECT_EQ(messages.shown.last().text, "Данные всех схем будут заменены. Продолжить?");
    EXPECT_EQ(win.TabControl1->count(), 0);
    ASSERT_TRUE(ws.documentFiles().spdSaveClick());
    EXPECT_EQ(docRows(file), damaged);
    messages.answers = {vort::Answer::Yes};
    win.spdNewShemClick();
    // Numbering starts again at 1, since the refused schemes were never loaded.
    EXPECT_EQ(win.captions(), QStringList{"Схема 1"});
    ASSERT_TRUE(ws.documentFiles().spdSaveClick());
    QVector<QStringList> now;
    for (const TShemaRow& r : win.store().rows())
        now << r.toList();
    EXPECT_EQ(docRows(file), now);

    // A document with more walls than the editors allow opens with them capped, and says so.
    {
        vort::SqlDb db;
        db.open(file);
        // The new scheme already has walls 1 to 4. Raising the count to 31 and adding walls 5 to
        // 31 keeps count and rows in agreement, so the file is too large but not damaged.
        db.exec("UPDATE shema SET stena = '31' WHERE type = 'countL'");
        for (int k = 5; k <= 31; ++k)
            db.exec("INSERT INTO shema (number, name, stena, type, width, height) VALUES ('1', 'Схема 1', ?1, ?2, "
                    "'1,00', '0')",
                    {wallCaption(k), "L" + QString::number(k)});
    }
    messages.shown.clear();
    ASSERT_TRUE(ws.documentFiles().spdOpenClick());
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.lastText(), cappedText());
    EXPECT_EQ(win.captions(), QStringList{"Схема 1"});
    // The cap must hold in the store as well as in the editor, or the two would disagree.
    EXPECT_EQ(win.store().read(1).wallCount, kMaxWalls);
    EXPECT_EQ(win.frame(0)->CountSten->value(), kMaxWalls);
    // Capped schemes count as loaded, so unlike the damaged ones no original rows are held aside.
    EXPECT_TRUE(sw->keptRows().isEmpty());

    // No is queued beforehand, so a question on closing cannot hold the window open.
    messages.answers = {vort::Answer::No};
    EXPECT_TRUE(form.close());
}
