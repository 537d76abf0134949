/*
 * Drives the cash book's frame and its launcher as a user would, through buttons, lists, item
 * models and mouse or key events, and checks what the widgets show against what the base holds.
 * The frame tests start from the same small home, build a frame over its environment and, where
 * rows are needed, call FrameEnter before touching the lists and grids. Edits go through the
 * view's model into the book, and the refreshed frame is read after pending events have run. The
 * launcher test covers the outer path: opening the host window, exporting the report and closing
 * the cash base again.
 */
#include "stock/cash/tests/CashFixture.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "stock/cash/ui/KassaBook_frame.h"
#include "stock/cash/ui/KassaWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>

using namespace cashtest;

namespace {

const QString kIv = QStringLiteral("Иванов");
const QString kDom = QStringLiteral("Дом");

// Both movements belong to Иванов and Дом: 1000 in and 300 for material leave 700, and the second
// carries a receipts key. Петров has two objects and no movements, for the cases where nothing can
// be taken or listed for him.
struct FrameHome : CashHome {
    FrameHome()
    {
        party(kIv, {kDom});
        party(QStringLiteral("Петров"), {QStringLiteral("Дача"), QStringLiteral("Гараж")});
        row(kIv, kDom, QDate(2026, 3, 1), 1, "1000", QStringLiteral("Аванс"));
        row(kIv, kDom, QDate(2026, 3, 31), 3, "300", {}, QStringLiteral("k1"));
        mainCustomer = kIv;
    }
};

} // namespace

TEST(KassaFrame, EntryShowsThePartyRowsTotalsAndHooksThatAreUnset)
{
    FrameHome h;
    ::TKassaBook f(h.env(), {});
    f.FrameEnter();
    EXPECT_EQ(f.ListBox1->count(), 2);
    EXPECT_EQ(f.ListBox1->currentRow(), 0);
    EXPECT_EQ(f.LabelZakaz->text(), kIv);
    // Иванов has a single object, so it is taken without a click.
    EXPECT_EQ(f.LabelObject->text(), kDom);
    ASSERT_EQ(f.GridRashod->model()->rowCount(), 2);
    EXPECT_EQ(f.GridRashod->model()->index(0, ColNote).data().toString(), "Аванс");
    // The date cell of a row with receipts is marked; the key cannot be read.
    const QModelIndex keyed = f.GridRashod->model()->index(1, ColDate);
    EXPECT_EQ(keyed.data(Qt::BackgroundRole).value<QColor>(), QColor(0xFB, 0xD5, 0xD5));
    const QModelIndex key = f.GridRashod->model()->index(1, ColKey);
    EXPECT_EQ(key.data(Qt::ForegroundRole), key.data(Qt::BackgroundRole));
    EXPECT_TRUE(f.GridRashod->isColumnHidden(ColId));
    // 1000 - 300 = 700. The days are the difference between 01.03 and 31.03, which is 30, not the
    // 31 calendar days counted with both ends.
    EXPECT_EQ(f.StrGridItigo->item(0, ItRest)->text(), "700,00");
    EXPECT_EQ(f.StrGridItigo->item(0, ItDays)->text(), "30");
    EXPECT_EQ(f.EditLastBalance->text(), "700,00");
    // The frame was given no hooks, and an action without its hook stays disabled.
    EXPECT_FALSE(f.ToolDohodMat->isEnabled());
    EXPECT_FALSE(f.ToolAndroid->isEnabled());

    // Another customer with two objects: none taken until one is clicked.
    f.ListBox1->setCurrentRow(1);
    // Changing the current row from code does not emit itemClicked, so the signal is sent by hand
    // to stand for the user's click.
    Q_EMIT f.ListBox1->itemClicked(f.ListBox1->item(1));
    EXPECT_EQ(f.LabelZakaz->text(), "Петров");
    EXPECT_EQ(f.ListBox2->count(), 2);
    EXPECT_TRUE(f.LabelObject->text().isEmpty());
    // Петров has no movements; the one row is the empty one the grid keeps when nothing is listed.
    EXPECT_EQ(f.GridRashod->model()->rowCount(), 1);
}

TEST(KassaFrame, CategoryRadioAndEditorsByCell)
{
    FrameHome h;
    ::TKassaBook f(h.env(), {});
    f.FrameEnter();
    // Button 3 is the material category: of the two movements only the 300 is left. Button 0 below
    // brings both back.
    qobject_cast<QRadioButton*>(f.FiltrCategory->button(3))->click();
    ASSERT_EQ(f.GridRashod->model()->rowCount(), 1);
    // Amounts read as the totals write them; the editor gets the stored text.
    EXPECT_EQ(f.GridRashod->model()->index(0, ColMaterial).data().toString(), "300,00");
    EXPECT_EQ(f.GridRashod->model()->index(0, ColMaterial).data(Qt::EditRole).toString(), "300");
    f.FiltrCategory->button(0)->click();

    auto* delegate = f.GridRashod->itemDelegate();
    QStyleOptionViewItem opt;
    QWidget parent;
    // The editors are declared after parent and so are deleted first; a deleted child leaves its
    // parent's list, and nothing is deleted twice.
    std::unique_ptr<QWidget> dateEditor(delegate->createEditor(&parent, opt, f.GridRashod->model()->index(0, ColDate)));
    EXPECT_TRUE(qobject_cast<QDateEdit*>(dateEditor.get()));
    std::unique_ptr<QWidget> amount(delegate->createEditor(&parent, opt, f.GridRashod->model()->index(0, ColIncoming)));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(amount.get()));
    // Row 0 already has its amount in the income column, so the other amount columns of that row
    // are closed.
    EXPECT_FALSE(f.GridRashod->model()->flags(f.GridRashod->model()->index(0, ColMaterial)) & Qt::ItemIsEditable);

    // An amount typed through the view is written and the totals follow.
    ASSERT_TRUE(f.GridRashod->model()->setData(f.GridRashod->model()->index(0, ColIncoming), "1500.5"));
    // The totals are refreshed from the event loop, after the edit has returned. The same number
    // then reads three ways: typed 1500.5, stored 1500,5 and shown with grouping and two decimals.
    QApplication::processEvents();
    EXPECT_EQ(h.cash().scalar("SELECT incoming FROM cash WHERE note='Аванс'").toString(), "1500,5");
    EXPECT_EQ(f.StrGridItigo->item(0, ItIncoming)->text(), "1 500,50");
    EXPECT_EQ(f.GridRashod->model()->index(0, ColIncoming).data().toString(), f.StrGridItigo->item(0, ItIncoming)->text());

    // A second amount typed or double-clicked into the row is refused with a word that says what
    // to do; the row keeps its one amount.
    f.resize(1200, 700);
    // The view has to be laid out before visualRect below can give a place to click.
    f.show();
    QApplication::processEvents();
    h.msgs.shown.clear();
    // Taken after the events have run, since a plain model index must not be kept across a refresh
    // of the model.
    const QModelIndex second = f.GridRashod->model()->index(0, ColMaterial);
    f.GridRashod->setCurrentIndex(second);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(f.GridRashod, &key);
    ASSERT_EQ(h.msgs.shown.size(), 1);
    EXPECT_EQ(h.msgs.shown[0].text, QStringLiteral("В этой записи уже есть сумма («Приход»): в записи одна сумма. "
                                                   "Для суммы «Материал» нажмите «Добавить запись»."));
    const QPoint at = f.GridRashod->visualRect(second).center();
    const QPoint global = f.GridRashod->viewport()->mapToGlobal(at);
    // The order in which Qt delivers a double click: press, release, double click, release. The
    // whole series may add one refusal to the one the key press caused, hence the count of 2.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        QMouseEvent click(t, at, global, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(f.GridRashod->viewport(), &click);
    }
    EXPECT_EQ(h.msgs.shown.size(), 2);
    EXPECT_TRUE(second.data().toString().isEmpty());
    // The amount's own cell and the note take their edits.
    EXPECT_TRUE(f.book().secondAmountRefusal(0, ColIncoming).isEmpty());
    EXPECT_TRUE(f.book().secondAmountRefusal(0, ColNote).isEmpty());
}

TEST(KassaFrame, ReceiptsPageLocksTheFiltersAndHooksRun)
{
    FrameHome h;
    int sold = 0, got = 0;
    TKassaFrameHooks hooks;
    hooks.soldMaterials = [&] { ++sold; };
    // The hook receives the frame's own book and may change it; the frame has to show the change
    // afterwards, here the emptied customer label.
    hooks.getMobile = [&](vort::stock::cash::TCashBook& b) {
        ++got;
        b.clearPartyFilter();
    };
    ::TKassaBook f(h.env(), hooks);
    f.FrameEnter();
    // Receipts belong to one movement, so a row must be current before the button is pressed.
    f.GridRashod->setCurrentIndex(f.GridRashod->model()->index(0, ColIncoming));
    f.ButtonAddCheki->click();
    EXPECT_EQ(f.PageControl1->currentIndex(), 1);
    EXPECT_FALSE(f.PanelFilter->isEnabled());
    EXPECT_FALSE(f.ButtonAddCheki->isEnabled());
    f.PageControl1->setCurrentIndex(0);
    EXPECT_TRUE(f.PanelFilter->isEnabled());

    EXPECT_TRUE(f.ToolDohodMat->isEnabled());
    f.ToolDohodMat->trigger();
    EXPECT_EQ(sold, 1);
    EXPECT_TRUE(f.NGetMobail->isEnabled());
    // This action's hook was left unset while its neighbour's was given: the hooks enable their
    // actions one by one.
    EXPECT_FALSE(f.NPostAndroid->isEnabled());
    f.NGetMobail->trigger();
    EXPECT_EQ(got, 1);
    EXPECT_TRUE(f.LabelZakaz->text().isEmpty());
    // Still two rows with the filter cleared, because both movements of the home are Иванов's.
    EXPECT_EQ(f.GridRashod->model()->rowCount(), 2);
}

// The receipts grid through its view's model: the empty row waits for "Добавить запись", typed
// cells go to the book and come back summed, the key column stays unreadable.
TEST(KassaFrame, ReceiptsAreTypedIntoTheirGridAndShownSummed)
{
    FrameHome h;
    ::TKassaBook f(h.env(), {});
    f.FrameEnter();
    f.GridRashod->setCurrentIndex(f.GridRashod->model()->index(0, ColIncoming));
    f.ButtonAddCheki->click();
    ASSERT_EQ(f.PageControl1->currentIndex(), 1);
    QAbstractItemModel* m = f.GridCheki->model();
    EXPECT_EQ(m->columnCount(), int(ChekColCount));
    EXPECT_EQ(m->headerData(ChkName, Qt::Horizontal).toString(), chekHeaders().value(ChkName));
    EXPECT_FALSE(m->flags(m->index(0, ChkName)) & Qt::ItemIsEditable);

    f.spdAddRow->click();
    ASSERT_TRUE(m->flags(m->index(0, ChkName)) & Qt::ItemIsEditable);
    const QStringList typed{"Цемент", "мешок", "4", "2.5"};
    // Name, unit, quantity and price stand in neighbouring columns from ChkName on, so the typed
    // list maps to them by offset. The sum is not typed: 4 x 2.5 gives the 10,00 checked below.
    for (int c = 0; c < typed.size(); ++c)
        ASSERT_TRUE(m->setData(m->index(0, ChkName + c), typed[c]));
    QApplication::processEvents();  // the frame is shown again once the editor has committed
    EXPECT_EQ(m->index(0, ChkSum).data().toString(), "10,00");
    EXPECT_EQ(f.EditCheki->text(), "10,00");
    EXPECT_EQ(int(m->index(0, ChkSum).data(Qt::TextAlignmentRole).toInt()), int(Qt::AlignRight | Qt::AlignVCenter));
    const QModelIndex key = m->index(0, ChkKey);
    EXPECT_EQ(key.data(Qt::ForegroundRole), key.data(Qt::BackgroundRole));
}

TEST(KassaWiring, LauncherOpensTheHostAndThePreviewButtonWritesTheReport)
{
    FrameHome h;
    h.mainCustomer = QStringLiteral("Новый из людей");
    // Written to the people base alone; the cash base learns of this customer when the launcher
    // opens the book.
    h.module.FDConnectionPeople.db().exec("INSERT INTO customer (_id, fio) VALUES (77, 'Новый из людей')");
    FakeDocumentWindow doc;
    QWidget& main = *doc.window();
    vort::sheet::TFCustomPreview preview(h.msgs, h.shell, &main);
    TKassaPlaces p;
    p.doc = &doc;
    p.module = &h.module;
    p.state = &h.state;
    p.msgs = &h.msgs;
    p.shell = &h.shell;
    p.preview = &preview;
    p.mainCustomer = [&] { return h.mainCustomer; };
    p.docDate = [] { return QDate(2026, 12, 15); };
    p.saveFolder = [&] { return h.dir.file("Docs"); };
    TKassaWiring w(p);
    ASSERT_TRUE(w.spdKassaBook);
    EXPECT_EQ(w.MKassaBook->text(), QStringLiteral("Кассовая книга"));
    QString caption;
    QStringList customers;
    // The trigger below does not return until the host window is closed, so whatever has to be
    // seen while it is open is collected here and compared afterwards.
    w.shown = [&](::TKassaBook* f) {
        caption = w.ActiveHost->windowTitle();
        for (int i = 0; i < f->ListBox1->count(); ++i)
            customers << f->ListBox1->item(i)->text();
        // The new customer has no movements; without the filter the rows of Иванов are listed for
        // the report.
        f->book().clearPartyFilter();
        // Runs once the host's event loop is going. The reject at its end is what lets the trigger
        // return; without it the test would wait forever.
        QTimer::singleShot(0, w.ActiveHost.data(), [&] {
            preview.ExcelActions[5]();  // the preview's Excel button with the cash book open
            w.ActiveHost->reject();
        });
    };
    w.spdKassaBook->trigger();
    EXPECT_EQ(caption, QStringLiteral("Касса  ") + QDir::toNativeSeparators(h.state.CashBasePath));
    EXPECT_TRUE(customers.contains(QStringLiteral("Новый из людей")));  // the people base came in first
    ASSERT_EQ(h.shell.opened.size(), 1) << h.msgs.lastText().toStdString();
    EXPECT_TRUE(h.shell.opened[0].endsWith(QStringLiteral("Движение средств    от 15.12.2026.xlsx")));
    // Closing the host also closes the cash connection and destroys the frame, which the guarded
    // pointer shows as null.
    EXPECT_FALSE(h.module.FDConnectionCash.connected());
    EXPECT_FALSE(w.ActiveFrame);
}

// The row commands read on every desktop: the first and last buttons carry icons of the program's
// own theme, and no caption needs a glyph the window's font lacks.
TEST(KassaFrame, RowButtonsShowTheProgramsIconsAndReadableCaptions)
{
    FrameHome h;
    ::TKassaBook f(h.env(), {});
    for (auto [b, icon] : {std::pair{f.ButtonFirst, "go-top"}, std::pair{f.ButtonLast, "go-bottom"}}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->icon().name().toStdString(), icon);
        // The name alone does not prove that a picture was found for it, so a pixmap is drawn as
        // well.
        EXPECT_FALSE(b->icon().pixmap(16, 16).isNull());
        EXPECT_FALSE(b->toolTip().isEmpty());
    }
    for (QAbstractButton* b : f.findChildren<QAbstractButton*>()) {
        const QFontMetrics fm(b->font());
        // Goes by whole code points, so a symbol stored as a surrogate pair is looked up as one
        // character and not as two halves.
        for (const char32_t c : b->text().toUcs4())
            EXPECT_TRUE(fm.inFontUcs4(c)) << b->objectName().toStdString() << " U+" << std::hex << uint32_t(c);
    }
}
