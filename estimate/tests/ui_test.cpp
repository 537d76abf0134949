/*
 * Drives the estimate grid, the coefficient frame and panel, the quantity calculator and the
 * estimate page through their widgets, models and click handlers, then checks what reaches the
 * grid, the document state, the database and the screen. Document cells are addressed as column,
 * then row, while model indexes take row, then column. Data begin at grid row 2 under two header
 * rows, so view row 0 is grid row 2. The widgets work on the grid, state and databases handed to
 * them, so the tests declare those first and they outlive the widget. Signal handlers are
 * connected before the step they watch, and message boxes are answered by scripted messages.
 */
#include "estimate/tests/DbFixture.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/tests/GridFixture.h"
#include "estimate/ui/KoefFrame.h"
#include "platform/Services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <gtest/gtest.h>

// The three rows stand for a section heading, a work row and a section total, because colours and
// edit rights depend on the kind of row. The view is shown so that its cells have real geometry to
// paint into.
TEST(DocGridView, ShowsDataRowsUnderTheTwoRowHeader)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"", "Работа", "0,00"}, {"ir", "Итого по разделу 1", ""}});
    TDocState st;
    TDocGridView view(g, st);
    view.resize(900, 400);
    view.show();
    TDocGridModel* m = view.docModel();
    // The two header rows are not counted as model rows; their text reaches the view through
    // headerData.
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Наименование работ"));
    EXPECT_EQ(g.cell(TDocGrid::ColWork, 1), QStringLiteral("работа"));
    // A heading lets only its name be edited here, not its quantity, and the name of a total row
    // is locked.
    EXPECT_TRUE(m->flags(m->index(0, TDocGrid::ColName)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, TDocGrid::ColQty)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(2, TDocGrid::ColName)) & Qt::ItemIsEditable);
    EXPECT_EQ(m->data(m->index(1, TDocGrid::ColSum), Qt::ForegroundRole).value<QBrush>().color(), QColor(0xC0, 0x00, 0x00));  // a red that reads on white
    EXPECT_EQ(m->data(m->index(0, TDocGrid::ColName), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0x08, 0x72, 0x72));
    EXPECT_TRUE(view.isColumnHidden(TDocGrid::ColIdRas));
    EXPECT_TRUE(view.isColumnHidden(TDocGrid::ColTotal));
    // The zero sum is painted red on screen, not only reported so by the model.
    const QImage shot = view.viewport()->grab().toImage();
    // visualRect answers in viewport coordinates, which is why the picture is grabbed from the
    // viewport and not from the whole view with its headers.
    const QRect sumCell = view.visualRect(m->index(1, TDocGrid::ColSum));
    int red = 0;
    for (int y = sumCell.top(); y <= sumCell.bottom(); ++y)
        for (int x = sumCell.left(); x <= sumCell.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Smoothed glyph edges blend the text colour with the background, so the test accepts
            // a range around 0xC00000 (192, 0, 0) and asks for a handful of such pixels, not an
            // exact count.
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                ++red;
        }
    EXPECT_GT(red, 5);
    // The other layout swaps columns: the total appears and the price goes. The header must still
    // have height for its two rows.
    view.applyLayout(true);
    EXPECT_FALSE(view.isColumnHidden(TDocGrid::ColTotal));
    EXPECT_TRUE(view.isColumnHidden(TDocGrid::ColPrice));
    EXPECT_GE(view.horizontalHeader()->height(), 44);
}

// Money in the grid reads as the total boxes write it (groups of thousands, two decimals), in a
// column wide enough for it; the editor gets the stored text.
TEST(DocGridView, MoneyReadsAsTheTotalsWriteIt)
{
    // The stored texts differ on purpose: "1055475,00" is complete, "2061037,8" lacks a decimal
    // and the price "1055475" has none. All must be shown with two decimals, so the display text
    // has to be built from the number and not by grouping the stored characters.
    TDocGrid g = makeGrid({{"", "Работа", "1055475,00"}, {"", "Доставка", "2061037,8"}});
    g.setCell(TDocGrid::ColPrice, 2, QStringLiteral("1055475"));
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("1000"));
    TDocState st;
    TDocGridView view(g, st);
    view.resize(900, 400);
    view.show();
    TDocGridModel* m = view.docModel();
    EXPECT_EQ(m->data(m->index(0, TDocGrid::ColSum), Qt::DisplayRole).toString(), QStringLiteral("1 055 475,00"));
    EXPECT_EQ(m->data(m->index(0, TDocGrid::ColPrice), Qt::DisplayRole).toString(), QStringLiteral("1 055 475,00"));
    EXPECT_EQ(m->data(m->index(1, TDocGrid::ColSum), Qt::DisplayRole).toString(), QStringLiteral("2 061 037,80"));
    // A quantity is no money.
    EXPECT_EQ(m->data(m->index(0, TDocGrid::ColQty), Qt::DisplayRole).toString(), QStringLiteral("1000"));
    // The edit role hands back the stored text without group spaces, so opening and closing an
    // editor does not rewrite the cell.
    EXPECT_EQ(m->data(m->index(0, TDocGrid::ColSum), Qt::EditRole).toString(), QStringLiteral("1055475,00"));
    const QString shown = m->data(m->index(1, TDocGrid::ColSum), Qt::DisplayRole).toString();
    // The 6 extra pixels leave room for cell margins; a column exactly as wide as the text would
    // still cut it off.
    EXPECT_GE(view.columnWidth(TDocGrid::ColSum), view.fontMetrics().horizontalAdvance(shown) + 6);
}

// A quantity pasted into the cell editor meets the same rule as a typed one: "1e30" is refused
// with the conversion message and the cell keeps what it held.
TEST(DocGridView, PastedQuantityThatIsNotANumberIsRefused)
{
    // A default grid already has a data row at grid row 2, so the cells can be set without adding
    // one.
    TDocGrid g;
    g.setCell(TDocGrid::ColName, 2, QStringLiteral("Работа"));
    g.setCell(TDocGrid::ColPrice, 2, QStringLiteral("10"));
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("2"));
    TDocState st;
    TDocGridView view(g, st);
    view.resize(900, 300);
    view.show();
    QStringList refused;
    QObject::connect(view.docModel(), &TDocGridModel::entryRefused, [&](const QString& m) { refused << m; });
    int finished = 0;
    QObject::connect(&view, &TDocGridView::editFinished, [&](int, int, const vort::estimate::EditDone&) { ++finished; });
    // The two texts are wrong in different ways: the first has an exponent, the second more than
    // one decimal comma.
    for (const QString text : {QStringLiteral("1e30"), QStringLiteral("1,2,3")}) {
        SCOPED_TRACE(text.toStdString());
        refused.clear();
        const QModelIndex qty = view.docModel()->index(0, TDocGrid::ColQty);
        view.setCurrentIndex(qty);
        view.edit(qty);
        // The open editor is a child of the viewport, so it can be found there by type as long as
        // only one line edit exists.
        auto* editor = view.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        QGuiApplication::clipboard()->setText(text);
        editor->selectAll();
        editor->paste();
        // The pasted text must arrive whole. This shows that the refusal checked below comes from
        // the commit and not from the editor dropping characters.
        ASSERT_EQ(editor->text(), text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        // The commit may be queued behind the key press, so pending events run before the results
        // are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(refused, QStringList{QStringLiteral("\"%1\" не является числом").arg(text)});
        EXPECT_EQ(g.cell(TDocGrid::ColQty, 2), QStringLiteral("2"));
        // processEvents leaves deferred deletions waiting. Without this call the next pass could
        // find the old editor in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor
    }
    // A refused entry must not announce a finished edit, in either pass.
    EXPECT_EQ(finished, 0);
}

// Goes through the model's setData, the path an editor's commit takes. The typed "2.5" is stored
// as "2,5", and 2,5 × 10 gives the sum "25,00". The signal carries the resource request, with
// recRas taken from the ColIdRas cell of the same row.
TEST(DocGridView, EditingAQuantityGivesTheSumAndAsksForResources)
{
    TDocGrid g;
    g.setCell(TDocGrid::ColPrice, 2, QStringLiteral("10"));
    g.setCell(TDocGrid::ColIdRas, 2, QStringLiteral("5"));
    g.setCell(TDocGrid::ColNamePrice, 2, QStringLiteral("resurs1"));
    TDocState st;
    TDocGridView view(g, st);
    QVector<vort::estimate::EditDone> spy;
    QObject::connect(&view, &TDocGridView::editFinished,
                     [&](int, int, const vort::estimate::EditDone& d) { spy.append(d); });
    view.docModel()->setData(view.docModel()->index(0, TDocGrid::ColQty), QStringLiteral("2.5"), Qt::EditRole);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(g.cell(TDocGrid::ColQty, 2), QStringLiteral("2,5"));
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("25,00"));
    const auto done = spy.first();
    EXPECT_TRUE(done.resources);
    EXPECT_EQ(done.recRas, QStringLiteral("5"));
}

// Covers the full editor: ticking, a refused value, an accepted value and moving rows. After each
// edit both the table widget and the database are checked, since the two must not drift apart.
TEST(KoefFrame, TickEditAndMoves)
{
    DocBases b;
    b.koef(QStringLiteral("Работы +"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("inc"),
           QStringLiteral("proc"), {}, QStringLiteral("0"));
    b.koef(QStringLiteral("Мат 1"), QStringLiteral("1,125"), QStringLiteral("2"), QStringLiteral("inc"), QStringLiteral("num"));
    b.koef(QStringLiteral("Мат 2"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("dec"));
    b.koef(QStringLiteral("НДС"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"), QStringLiteral("1"));
    vort::ScriptedMessages msgs;
    // The two flags choose the form: the first gives the compact panel, the second the editor.
    // Here it is the full editor.
    TKoefFrame frame(b.smeta, false, true, msgs);
    QVector<bool> changed;
    QObject::connect(&frame, &TKoefFrame::koefChanged, [&](bool mark, bool) { changed.append(mark); });
    ASSERT_TRUE(frame.AddNewKoef());
    QTableWidget* g = frame.grid();
    ASSERT_EQ(g->rowCount(), 4);
    // Only the display is rounded: 1,125 reads as "1,13", while the row keeps "1,125", as the
    // check after the move shows.
    EXPECT_EQ(g->item(1, 3)->text(), QStringLiteral("1,13"));
    // Four rows of 22 pixels and 5 more make 93.
    EXPECT_EQ(frame.panelHeight(), 4 * 22 + 5);

    // The tick sits in column 1. Changing the item is enough to write the record, and a ticked
    // coefficient is stored as -1, not 1.
    g->item(0, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(b.smeta.scalar(QStringLiteral("SELECT checked FROM koef WHERE title='Работы +'")).toString(),
              QStringLiteral("-1"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(changed.first());

    // Setting the item text acts as a finished edit. The bad text brings up exactly one message,
    // the cell returns to its formatted value "10,00" and the record keeps "10".
    g->item(0, 3)->setText(QStringLiteral("abc"));
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.lastText().contains(QStringLiteral("числом")));
    EXPECT_EQ(g->item(0, 3)->text(), QStringLiteral("10,00"));
    EXPECT_EQ(b.smeta.scalar(QStringLiteral("SELECT value FROM koef WHERE title='Работы +'")).toString(),
              QStringLiteral("10"));
    g->item(0, 3)->setText(QStringLiteral("15"));
    EXPECT_EQ(b.smeta.scalar(QStringLiteral("SELECT value FROM koef WHERE title='Работы +'")).toString(),
              QStringLiteral("15"));

    EXPECT_FALSE(frame.moveRow(1, 0));  // materials onto work
    // Two material rows may change places. The whole row moves, so "Мат 1" arrives at index 2 with
    // its unrounded value.
    EXPECT_TRUE(frame.moveRow(2, 1));
    EXPECT_EQ(frame.rows()[1].title, QStringLiteral("Мат 2"));
    EXPECT_EQ(frame.rows()[2].value, QStringLiteral("1,125"));
    // Reading in rowid order shows that the move reached the table too: the second record is now
    // "Мат 2", with rows set to 1.
    const auto stored = b.smeta.rows(QStringLiteral("SELECT title, rows FROM koef ORDER BY rowid"));
    EXPECT_EQ(stored[1], (QStringList{"Мат 2", "1"}));
}

// The VAT mode comes from the coefficient record, whose sixth argument is 1 here, and is sent
// while AddNewKoef loads the rows. That is why the handler is connected before the call.
TEST(KoefFrame, CompactPanelReportsTheVatMode)
{
    DocBases b;
    b.koef(QStringLiteral("НДС"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"), QStringLiteral("1"));
    vort::ScriptedMessages msgs;
    TKoefFrame frame(b.smeta, true, false, msgs);
    QVector<int> vat;
    QObject::connect(&frame, &TKoefFrame::vatModeFound, [&](int i) { vat.append(i); });
    frame.AddNewKoef();
    ASSERT_EQ(vat.size(), 1);
    EXPECT_EQ(vat.first(), 1);
    EXPECT_TRUE(frame.grid()->isColumnHidden(4));
    // In the compact form a coefficient can be seen but its text in this column cannot be edited.
    EXPECT_FALSE(frame.grid()->item(0, 2)->flags() & Qt::ItemIsEditable);
}

// Runs the same coefficients through the narrow read-only form at 250 pixels and the editor at
// 640. The long title competes with the values for width, and the value column must win.
TEST(KoefFrame, ValuesShowWholeAndTheEditorFillsItsWidth)
{
    DocBases b;
    b.koef(QStringLiteral("Накладные расходы, %"), QStringLiteral("14"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"));
    b.koef(QStringLiteral("Коэффициент"), QStringLiteral("1250,5"), QStringLiteral("0"), QStringLiteral("inc"),
           QStringLiteral("num"));
    vort::ScriptedMessages msgs;
    for (bool editor : {false, true}) {
        SCOPED_TRACE(editor);
        QWidget host;
        auto* lay = new QVBoxLayout(&host);
        // The host owns the frame through its parent, so each pass destroys its frame together
        // with the host at the end of the loop body.
        auto* frame = new TKoefFrame(b.smeta, false, editor, msgs, &host);
        lay->addWidget(frame);
        ASSERT_TRUE(frame->AddNewKoef());
        host.resize(editor ? 640 : 250, 300);
        host.show();
        // Lets the layout and resize events run first; before that the column widths do not yet
        // fit the final viewport.
        QCoreApplication::processEvents();
        QTableWidget* g = frame->grid();


        const QFontMetrics fm(g->font());
        for (int r = 0; r < g->rowCount(); ++r)
            EXPECT_GE(g->columnWidth(3), fm.horizontalAdvance(g->item(r, 3)->text()) + 6) << r;
        int used = 0;
        for (int c = 0; c < g->columnCount(); ++c)
            if (!g->isColumnHidden(c))
                used += g->columnWidth(c);
        // The columns fill the visible width: nothing cut off, no wide empty strip.
        EXPECT_LE(used, g->viewport()->width());
        // Up to 10 pixels may stay unused, which leaves room for rounding when the width is shared
        // out.
        EXPECT_GE(used, g->viewport()->width() - 10);
    }
}

// Row height follows the wrapped name. Since wrapping depends on the column width, the view gets
// its narrow size and is shown before the document is reloaded.
TEST(DocGridView, LongNamesMakeTallerRows)
{
    TDocGrid g = makeGrid({{"", "Короткая", ""},
                           {"", "Очень длинное наименование работ, которое не помещается в одну строку столбца "
                                "наименования и переносится на несколько строк при узком окне", ""}});
    TDocState st;
    TDocGridView view(g, st);
    view.resize(500, 300);
    view.show();
    view.reloadDocument();
    // A one-line row is exactly 23 pixels. The long name must give more than 2 × 19 - 1 = 37, the
    // room of at least two lines.
    EXPECT_EQ(view.rowHeight(0), 9 + 14);
    EXPECT_GT(view.rowHeight(1), 2 * (9 + 10) - 1);
}

#include "estimate/ui/CalcDocKolvo_frame.h"

#include <QDoubleSpinBox>
#include <QPushButton>

// The found quantity is 3 and the entry is added to it. OK with 2 writes 5 and the sum 5 × 10 =
// 50,00 but leaves the frame open, while Enter writes and asks to close.
TEST(CalcDocKolvo, AddsToTheQuantityAndStaysOpenOnOk)
{
    TDocGrid g = makeGrid({{"", "Окраска", ""}});
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("3"));
    g.setCell(TDocGrid::ColPrice, 2, QStringLiteral("10"));
    TDocState st;
    TCalcDocKolvo frame(g, st);
    QVector<bool> closes;
    int written = 0;
    QObject::connect(&frame, &TCalcDocKolvo::closeRequested, [&](bool a) { closes.append(a); });
    QObject::connect(&frame, &TCalcDocKolvo::quantityWritten, [&](int) { ++written; });
    // setMatch comes before the entry, because it picks the row whose quantity the entry is added
    // to.
    frame.setMatch(2);
    frame.edAddKolvo->setValue(2);
    EXPECT_DOUBLE_EQ(frame.edSumma->value(), 5.0);
    frame.BitBtn1->click();
    EXPECT_EQ(g.cell(TDocGrid::ColQty, 2), QStringLiteral("5"));
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("50,00"));
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(closes.isEmpty());
    // The second entry is added to the 3 found by setMatch, not to the 5 just written: 3 + 0,5
    // gives "3,50", not "5,50".
    frame.edAddKolvo->setValue(0.5);
    frame.edAddKolvoEnter();
    EXPECT_EQ(g.cell(TDocGrid::ColQty, 2), QStringLiteral("3,50"));  // "Имеется" stays as found
    EXPECT_EQ(closes, QVector<bool>{true});
}

#include "estimate/ui/EstimatePage.h"
#include "estimate/InWord.h"
#include "platform/NumText.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Holds what an estimate page works on and counts its calls back. A test declares the fixture
// before the page, so the page is destroyed first and never outlives the references and hooks it
// was given.
struct PageFixture {
    DocBases b;
    vort::SqlDb people;
    TDocGrid g;
    TDocState st;
    TInWord words;
    vort::ScriptedMessages msgs;
    int saves = 0, matReads = 0;

    PageFixture()
    {
        // The file is placed in the directory owned by b. b is declared before people, so it is
        // ready by now, and on the way out people is destroyed before it.
        people.open(b.dir.file(QStringLiteral("peoplebase.db")));
        st.TabSheet1Caption = QStringLiteral("Смета 1");  // a saved document: its own set
    }
    TEstimateHooks hooks()
    {
        // The hooks capture this fixture by pointer, so it must stay where it is for as long as
        // the page may call them.
        TEstimateHooks h;
        h.EnableSave = [this] { ++saves; };
        h.ReadSqlMAT = [this] { ++matReads; };
        return h;
    }
};

} // namespace

// Follows one document through the page: open a section, add a work row, enter a quantity, close
// the section, delete the row. Each step depends on the rows and totals left by the one before.
TEST(EstimatePage, CommandsEditsAndTotals)
{
    PageFixture f;
    f.b.resource(QStringLiteral("resurs1"), QStringLiteral("5"), QStringLiteral("Цемент"), QStringLiteral("2"));
    f.b.material(QStringLiteral("Цемент"), QString(), QStringLiteral("3"));
    f.b.koef(QStringLiteral("Скидка"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("dec"));
    TEstimatePage page(f.b.smeta, f.b.price, f.people, f.g, f.st, f.words, f.msgs, f.hooks());
    page.resize(900, 500);
    page.show();

    // With a section open, the same button offers a subsection, so its caption changes at once.
    page.ToolAddRazdelClick();
    EXPECT_EQ(f.g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. "));
    EXPECT_EQ(page.ToolAddRazdel->text(), QStringLiteral("Создать подраздел"));
    EXPECT_EQ(f.saves, 1);

    page.ToolAddRowDocClick();
    const int r = f.g.lastRow();
    // Writing cells straight into the grid starts no calculation. The row is prepared this way, so
    // the quantity set through the model below is the one edit that triggers the sums and the
    // materials.
    f.g.setCell(TDocGrid::ColName, r, QStringLiteral("Стяжка"));
    f.g.setCell(TDocGrid::ColPrice, r, QStringLiteral("100"));
    f.g.setCell(TDocGrid::ColIdRas, r, QStringLiteral("5"));
    f.g.setCell(TDocGrid::ColNamePrice, r, QStringLiteral("resurs1"));
    auto* m = page.StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(r), TDocGrid::ColQty), QStringLiteral("4"), Qt::EditRole);
    EXPECT_EQ(f.g.cell(TDocGrid::ColSum, r), QStringLiteral("400,00"));
    EXPECT_EQ(f.matReads, 1);
    // The resource uses 2 units of cement per unit of work, so 4 units need 8. At a price of 3
    // that makes the 24,00 shown in Edit4.
    EXPECT_EQ(f.b.smeta.scalar(QStringLiteral("SELECT kolvo FROM materials")).toString(), QStringLiteral("8"));
    EXPECT_EQ(page.Edit6->text(), QStringLiteral("400,00"));
    EXPECT_EQ(page.Edit4->text(), QStringLiteral("24,00"));
    // The discount takes 10 % of the work only: 400 - 40 + 24 = 384. Taken from work and materials
    // together it would give 381,60.
    EXPECT_EQ(vort::numtext::fmt(f.st.documentTotal), QStringLiteral("384,00"));  // 400 - 10 % + 24

    page.ToolEndRazdelClick();
    EXPECT_EQ(f.g.cell(TDocGrid::ColName, f.g.lastRow()), QStringLiteral("Итого по разделу 1"));
    EXPECT_EQ(f.g.cell(TDocGrid::ColSum, f.g.lastRow()), QStringLiteral("400,00"));

    // Delete: "No" keeps the row, "Yes" removes it with its materials.
    page.StringGridDoc->goToCell(TDocGrid::ColName, r);
    // Clearing the selection keeps the current cell, so this checks that the delete command finds
    // its row without anything selected.
    page.StringGridDoc->selectionModel()->clearSelection();
    const int rows = f.g.rowCount();
    f.msgs.answers = {vort::Answer::No};
    page.ToolDeleteRowDocClick();
    EXPECT_EQ(f.g.rowCount(), rows);
    EXPECT_EQ(f.msgs.shown.last().caption, QStringLiteral("Удаление строки"));
    f.msgs.answers = {vort::Answer::Yes};
    page.ToolDeleteRowDocClick();
    EXPECT_EQ(f.g.rowCount(), rows - 1);
    EXPECT_EQ(f.b.smeta.scalar(QStringLiteral("SELECT count(*) FROM materials")).toInt(), 0);
    // With the last work row gone the section adds up to nothing, and the materials box is hidden
    // instead of showing a zero.
    EXPECT_EQ(page.Edit6->text(), QStringLiteral("0,00"));
    EXPECT_TRUE(page.Edit4->isHidden());
}

// The first calculation sets a good total of 50,00. The coefficient "x" then makes the second one
// fail, which must show an error and leave that total in the state.
TEST(EstimatePage, BadCoefficientIsShownAndTotalsStay)
{
    PageFixture f;
    f.g.setCell(TDocGrid::ColSum, 2, QStringLiteral("50"));
    TEstimatePage page(f.b.smeta, f.b.price, f.people, f.g, f.st, f.words, f.msgs, f.hooks());
    page.Calculated();
    EXPECT_EQ(vort::numtext::fmt(f.st.documentTotal), QStringLiteral("50,00"));
    f.b.koef(QStringLiteral("bad"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("inc"));
    page.Calculated();
    ASSERT_FALSE(f.msgs.shown.isEmpty());
    EXPECT_EQ(f.msgs.shown.last().icon, vort::Icon::Error);
    EXPECT_EQ(vort::numtext::fmt(f.st.documentTotal), QStringLiteral("50,00"));
}

// The caption of the document decides which coefficient set the panel shows. The set is read in
// rebuild, so a changed caption has no effect until rebuild is called again.
TEST(KoefPanel, CompactPanelFollowsTheDocumentsSet)
{
    PageFixture f;
    f.b.koef(QStringLiteral("НДС"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
             QStringLiteral("proc"), QStringLiteral("0"));
    TKoefPanel panel(f.people, f.b.smeta, f.st, f.msgs);
    QVector<bool> changes;
    QObject::connect(&panel, &TKoefPanel::koefChanged, [&](bool mark, bool) { changes.append(mark); });
    // isVisible is true only when the parents are shown as well, so the panel has to be shown
    // before the VAT choice is checked.
    panel.show();
    panel.rebuild();
    ASSERT_NE(panel.CurrentKoefFrame, nullptr);
    EXPECT_TRUE(panel.RadioGroupNDS->isVisible());
    EXPECT_EQ(f.st.RadioGroupNDS, 0);
    panel.RadioGroupNDSClick(1);
    EXPECT_EQ(f.b.smeta.scalar(QStringLiteral("SELECT radio FROM koef")).toString(), QStringLiteral("1"));
    // Exactly one change is recorded: loading the set in rebuild reports nothing, only the user's
    // choice does.
    EXPECT_EQ(changes, QVector<bool>{true});

    // A new document shows the default set (empty here): no VAT choice.
    f.st.TabSheet1Caption = QStringLiteral("Новый документ");
    panel.rebuild();
    EXPECT_TRUE(panel.RadioGroupNDS->isHidden());
    // The estimate database still holds the "НДС" record, so an empty list proves that a new
    // document does not take its set from there.
    EXPECT_TRUE(panel.CurrentKoefFrame->rows().isEmpty());
}

// Grid rows 2 to 4 start out identical. The edits go to view row 1, which is grid row 3, so rows 2
// and 4 are the ones that can come to differ from it.
TEST(EstimatePage, RateControlListsDifferingRowsOfTheSameCode)
{
    PageFixture f;
    f.g.setDataRowCount(3);
    for (int r = 2; r <= 4; ++r) {
        f.g.setCell(TDocGrid::ColCode, r, QStringLiteral("1-5"));
        f.g.setCell(TDocGrid::ColName, r, QStringLiteral("Окраска"));
        f.g.setCell(TDocGrid::ColUnit, r, QStringLiteral("м2"));
        f.g.setCell(TDocGrid::ColPrice, r, QStringLiteral("100"));
    }
    // The rows that now differ from the edited one are marked and handed to the window that
    // lists them; the edited one is not.
    TEstimatePage page(f.b.smeta, f.b.price, f.people, f.g, f.st, f.words, f.msgs, f.hooks());
    QVector<QPair<int, QVector<int>>> handed;
    page.setRateConflictsHook([&](int n, const QVector<int>& rows) { handed.append({n, rows}); });
    auto* m = page.StringGridDoc->docModel();
    // Collects the rows painted red and turns view rows into grid rows, so the result compares
    // directly with the list given to the hook.
    auto marked = [&] {
        QVector<int> rows;
        for (int v = 0; v < m->rowCount(); ++v)
            if (m->data(m->index(v, 1), Qt::BackgroundRole).value<QBrush>().color() == QColor(Qt::red))
                rows << TDocGridModel::gridRow(v);
        return rows;
    };
    // Off: an edit marks nothing.
    m->setData(m->index(1, TDocGrid::ColPrice), QStringLiteral("110"), Qt::EditRole);
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_TRUE(handed.isEmpty());
    page.CheckBoxAllControlPrice = true;
    m->setData(m->index(1, TDocGrid::ColPrice), QStringLiteral("120"), Qt::EditRole);
    EXPECT_EQ(marked(), (QVector<int>{2, 4}));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].first, 3);
    EXPECT_EQ(handed[0].second, (QVector<int>{2, 4}));
    // Back to the price of the others: nothing differs, the window is told to close.
    m->setData(m->index(1, TDocGrid::ColPrice), QStringLiteral("100"), Qt::EditRole);
    // The hook is called with an empty list too. Skipping that call would leave the conflict
    // window open with rows that no longer differ.
    ASSERT_EQ(handed.size(), 2);
    EXPECT_TRUE(handed[1].second.isEmpty());
    EXPECT_TRUE(marked().isEmpty());
}

#include <QApplication>
#include <QKeyEvent>

// Down on the last data row appends grid row 3 and moves there; Up takes the still blank row away
// again. The second Up removes nothing, so the only remaining data row stays.
TEST(DocGridView, DownOnTheLastRowAddsAndUpRemovesIt)
{
    TDocGrid g = makeGrid({{"", "w", ""}});
    TDocState st;
    TDocGridView view(g, st);
    view.show();
    view.goToCell(TDocGrid::ColName, 2);
    QVector<int> added, removed;
    QObject::connect(&view, &TDocGridView::rowAppendedByKey, [&](int r) { added << r; });
    QObject::connect(&view, &TDocGridView::rowRemovedByKey, [&](int r) { removed << r; });
    // Sends press and release as a real key would, so the test does not depend on which of the two
    // the view reacts to. sendEvent returns after the event is handled, so checks can follow
    // directly.
    auto press = [&](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &up);
    };
    press(Qt::Key_Down);
    EXPECT_EQ(g.dataRowCount(), 2);
    EXPECT_EQ(added, QVector<int>{3});
    EXPECT_EQ(st.CurDocRow, 3);
    press(Qt::Key_Up);
    EXPECT_EQ(g.dataRowCount(), 1);
    EXPECT_EQ(removed, QVector<int>{3});
    press(Qt::Key_Up);
    EXPECT_EQ(g.dataRowCount(), 1);
}
