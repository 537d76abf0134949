// The figures the window shows follow the open document: the coefficient panel before and after
// the first save, the header after brigade edits, the words of the amount, the layout choice, the
// materials views, and bad input refused where it is typed.
#include "estimate/tools/ui/BrigadeGrid.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "estimate/ui/KoefFrame.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "rates/ui/RatesPanel_frame.h"
#include "platform/Services.h"
#include "app/wire/tests/StartedWindow.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/EstimatePageWiring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

void edit(TEstimatePage* page, int col, int gridRow, const QString& text)
{
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
}

// A work row typed by hand into the last row.
int typedRow(TWorkspace& ws, const QString& name, const QString& price, const QString& qty)
{
    TEstimatePage* page = ws.estimatePage();
    TDocGrid& g = ws.grid();
    if (!g.cell(TDocGrid::ColName, g.lastRow()).isEmpty())
        page->ToolAddRowDocClick();
    const int r = g.lastRow();
    edit(page, TDocGrid::ColName, r, name);
    edit(page, TDocGrid::ColPrice, r, price);
    edit(page, TDocGrid::ColQty, r, qty);
    return r;
}

// The save dialog answered with the folder and name it proposes, completed with the suffix the
// program's file dialog adds to a name without one.
void answerSaveWithProposal(TWorkspace& ws)
{
    ws.docWindow().saveDialog = [](const QString& folder, const QString& name, const QString&) {
        const QString path = QDir(folder).filePath(name);
        return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".sim") : path;
    };
}

int koefRow(TKoefPanel* p, const QString& title)
{
    const auto& rows = p->CurrentKoefFrame->rows();
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].title == title)
            return r;
    return -1;
}

// A tick box of the compact panel clicked as the user does.
void tick(TKoefPanel* p, const QString& title, bool on)
{
    ASSERT_NE(p->CurrentKoefFrame, nullptr);
    const int r = koefRow(p, title);
    ASSERT_GE(r, 0) << title.toStdString();
    p->CurrentKoefFrame->grid()->item(r, 1)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void vatMode(TKoefPanel* p, int id)
{
    auto buttons = p->RadioGroupNDS->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[id]->click();
}

QString checkedIn(vort::SqlDb& db, const QString& title)
{
    return db.scalar(QStringLiteral("SELECT checked FROM koef WHERE title=?"), {title}).toString();
}

struct Program : TStartedWindow {
    Program()
        : TStartedWindow(QSize(1400, 900), [](TStartedWindow& w) {
              // Two rates with a material, as a user's own list would hold them.
              vort::SqlDb& p = w.module.FDConnectionPrice.db();
              p.exec("INSERT INTO price1 (edras,nameras,edizm,rub,rec) VALUES ('1','Отделка','','','1')");
              p.exec("INSERT INTO price1 (edras,nameras,edizm,rub,rec) VALUES ('1-1','Окраска стен','м2','100','11')");
              p.exec("INSERT INTO resurs1 (name,edizm,cena,ras,norma) VALUES ('Краска','кг','200','11','0,5')");
              w.module.FDConnectionPrice.close();
          })
    {
    }
};

} // namespace

// The coefficient panel edits the set of the document it shows: the default set while the
// document was never saved, the document's own set from its first save on. Edited through the
// panel, a saved and reopened document gives the totals the same document gave before its save.
TEST(WorkspaceFigures, CoefficientPanelEditsTheOpenDocumentsSet)
{
    Program p;
    ASSERT_TRUE(p.started);
    TWorkspace& ws = p.ws;
    vort::SqlDb& people = p.module.FDConnectionPeople.db();
    // The default set every new document starts with: "Сроки" as +10 %, VAT of 20 % added.
    people.exec("UPDATE Koef SET checked='0'");
    people.exec("UPDATE Koef SET value='10', NumOrProc='proc' WHERE title='Сроки'");
    people.exec("UPDATE Koef SET radio='0' WHERE title='НДС, %'");
    ASSERT_EQ(people.scalar("SELECT count(*) FROM Koef WHERE title IN ('Сроки', 'НДС, %')").toInt(), 2);
    ws.koefPanel()->rebuild();
    typedRow(ws, QStringLiteral("Кладка"), QStringLiteral("1000"), QStringLiteral("3"));
    ASSERT_EQ(ws.Edit5->text(), QStringLiteral("3 000,00"));

    // Never saved: the panel's edits give the figures; they change the default set.
    tick(ws.koefPanel(), QStringLiteral("Сроки"), true);
    tick(ws.koefPanel(), QStringLiteral("НДС, %"), true);
    const QString unsavedTotal = ws.Edit5->text();
    const QString unsavedWords = ws.LabelSummaWord->text();
    EXPECT_EQ(unsavedTotal, QStringLiteral("3 960,00"));
    vatMode(ws.koefPanel(), 1);
    const QString unsavedIncluded = ws.Edit5->text();
    EXPECT_EQ(unsavedIncluded, QStringLiteral("3 300,00"));
    vatMode(ws.koefPanel(), 0);
    tick(ws.koefPanel(), QStringLiteral("Сроки"), false);
    tick(ws.koefPanel(), QStringLiteral("НДС, %"), false);
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("3 000,00"));

    // The first save gives the document its own set; the panel now edits that one.
    answerSaveWithProposal(ws);
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << p.messages.lastText().toStdString();
    const QString file = p.state.document().fileName();
    ASSERT_TRUE(QFileInfo::exists(file));
    vort::SqlDb& working = p.module.FDConnectionSmeta.db();
    tick(ws.koefPanel(), QStringLiteral("Сроки"), true);
    tick(ws.koefPanel(), QStringLiteral("НДС, %"), true);
    EXPECT_EQ(checkedIn(working, QStringLiteral("Сроки")), QStringLiteral("-1"));
    EXPECT_EQ(checkedIn(people, QStringLiteral("Сроки")), QStringLiteral("0"));  // defaults untouched
    EXPECT_EQ(ws.Edit5->text(), unsavedTotal);
    EXPECT_EQ(ws.LabelSummaWord->text(), unsavedWords);
    EXPECT_TRUE(p.form.spdSave->isEnabled());
    vatMode(ws.koefPanel(), 1);
    EXPECT_EQ(ws.Edit5->text(), unsavedIncluded);
    EXPECT_EQ(people.scalar("SELECT radio FROM Koef WHERE title='НДС, %'").toString(), QStringLiteral("0"));
    vatMode(ws.koefPanel(), 0);
    ASSERT_TRUE(ws.documentFiles().spdSaveClick()) << p.messages.lastText().toStdString();

    // A new document starts from the untouched defaults.
    ASSERT_TRUE(ws.documentFiles().spdCreateClick());
    EXPECT_EQ(ws.koefPanel()->CurrentKoefFrame->grid()->item(koefRow(ws.koefPanel(), QStringLiteral("Сроки")), 1)
                  ->checkState(),
              Qt::Unchecked);

    // Reopened: the stored set gives the same figures, and panel edits still act on it.
    ws.docWindow().openDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ASSERT_TRUE(ws.documentFiles().spdOpenClick()) << p.messages.lastText().toStdString();
    EXPECT_EQ(ws.Edit5->text(), unsavedTotal);
    tick(ws.koefPanel(), QStringLiteral("Сроки"), false);
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("3 600,00"));
    tick(ws.koefPanel(), QStringLiteral("Сроки"), true);
    EXPECT_EQ(ws.Edit5->text(), unsavedTotal);
    EXPECT_EQ(ws.LabelSummaWord->text(), unsavedWords);
    EXPECT_EQ(checkedIn(people, QStringLiteral("Сроки")), QStringLiteral("0"));
    EXPECT_TRUE(p.messages.shown.isEmpty()) << p.messages.lastText().toStdString();
    p.messages.answers = {vort::Answer::No};
    EXPECT_TRUE(p.form.close());
}

// The header figure and the words follow every change of the document total: brigade edits, the
// currency's word list (read at start, and again when the currency changes) and an opened act's
// own label.
TEST(WorkspaceFigures, HeaderAndWordsFollowTheTotal)
{
    Program p;
    ASSERT_TRUE(p.started);
    TWorkspace& ws = p.ws;
    // The rouble's own language file is read: its currency word is masculine.
    const int r = typedRow(ws, QStringLiteral("Кладка"), QStringLiteral("7"), QStringLiteral("3"));
    EXPECT_TRUE(ws.LabelSummaWord->text().startsWith(QStringLiteral("Двадцать один рубль")))
        << ws.LabelSummaWord->text().toStdString();
    edit(ws.estimatePage(), TDocGrid::ColPrice, r, QStringLiteral("1000"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("3 000,00"));

    // Brigade page: 1000 x 3 at the brigade coefficient, then a brigade price of 500.
    p.form.PageControl1->setCurrentIndex(1);
    auto* brig = ws.brigadePage();
    QTableWidget* bg = brig->StringGridBrig;
    ASSERT_GE(bg->rowCount(), 1);
    bg->item(r - 2, vort::estimate::tools::BPrice)->setText(QStringLiteral("500"));
    EXPECT_EQ(vort::numtext::fmt(ws.docState().documentTotal), QStringLiteral("1500,00"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("1 500,00"));
    EXPECT_TRUE(ws.LabelSummaWord->text().startsWith(QStringLiteral("Одна тысяча пятьсот рублей")))
        << ws.LabelSummaWord->text().toStdString();
    p.form.PageControl1->setCurrentIndex(0);
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("3 000,00"));

    // Another currency: the words change with the box, nothing else needed.
    auto* valuta = ws.ratesPanel()->findChild<QComboBox*>(QStringLiteral("EditValuta"));
    ASSERT_NE(valuta, nullptr);
    valuta->setCurrentIndex(1);
    EXPECT_FALSE(ws.LabelSummaWord->text().contains(QStringLiteral("рубл"))) << ws.LabelSummaWord->text().toStdString();
    valuta->setCurrentIndex(0);
    EXPECT_TRUE(ws.LabelSummaWord->text().contains(QStringLiteral("рублей")));

    // An act saved and opened again shows the act's label, which its workbook carries too.
    ws.ComboBox3->setCurrentIndex(1);
    Q_EMIT ws.ComboBox3->activated(1);
    EXPECT_EQ(ws.LabelEdit5->text(), QStringLiteral("Основная зарплата"));
    answerSaveWithProposal(ws);
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << p.messages.lastText().toStdString();
    const QString act = p.state.document().fileName();
    ws.ComboBox3->setCurrentIndex(0);
    Q_EMIT ws.ComboBox3->activated(0);
    EXPECT_EQ(ws.LabelEdit5->text(), QStringLiteral("Сметная стоимость"));
    p.messages.answers = {vort::Answer::No};
    ASSERT_TRUE(ws.documentFiles().spdCreateClick());
    ws.docWindow().openDialog = [&](const QString&, const QString&, const QString&) { return act; };
    ASSERT_TRUE(ws.documentFiles().spdOpenClick()) << p.messages.lastText().toStdString();
    EXPECT_EQ(ws.ComboBox3->currentIndex(), 1);
    EXPECT_EQ(ws.LabelEdit5->text(), QStringLiteral("Основная зарплата"));
    EXPECT_EQ(ws.docState().documentTotalLabel, QStringLiteral("Основная зарплата"));
    p.messages.answers = {vort::Answer::No};
    EXPECT_TRUE(p.form.close());
}

// The layout choice recomputes at once; the materials tab follows the document it shows: the
// summary of the layout with cost parts, the list again after it, the total after "Создать" and
// the rows an undo brings back.
TEST(WorkspaceFigures, LayoutAndMaterialsViewsFollowTheDocument)
{
    Program p;
    ASSERT_TRUE(p.started);
    TWorkspace& ws = p.ws;
    TEstimatePage* page = ws.estimatePage();
    TDocGrid& g = ws.grid();
    TRatesPanel* rates = ws.ratesPanel();
    auto* matTotal = rates->findChild<QLineEdit*>(QStringLiteral("Edit4"));
    ASSERT_NE(matTotal, nullptr);

    // The rate with its paint: work 4 x 100, paint 4 x 0,5 kg x 200.
    page->StringGridDoc->goToCell(TDocGrid::ColName, g.lastRow());
    QTableView* rg = rates->grid();
    auto rateRow = [&] {
        for (int r = 0; r < rg->model()->rowCount(); ++r)
            for (int c = 0; c < rg->model()->columnCount(); ++c)
                if (rg->model()->index(r, c).data().toString() == QStringLiteral("Окраска стен"))
                    return r;
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return rateRow() >= 0; }));
    const QPoint pos = rg->visualRect(rg->model()->index(rateRow(), 2)).center();
    const QPoint global = rg->viewport()->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rg->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rg->viewport(), &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rg->viewport(), &dbl);
    const int paint = g.lastRow();
    ASSERT_EQ(g.cell(TDocGrid::ColName, paint), QStringLiteral("Окраска стен"));
    edit(page, TDocGrid::ColQty, paint, QStringLiteral("4"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("800,00"));

    // Materials tab: the paint and its total.
    rates->tabMaterialClick();
    auto cell = [&](int row, int col) { return rates->grid()->model()->index(row, col).data().toString(); };
    EXPECT_EQ(cell(0, 1), QStringLiteral("Краска"));
    EXPECT_EQ(matTotal->text(), QStringLiteral("400,00"));

    // Layout with cost parts: materials come from the rows' parts, the totals change at once and
    // the materials tab sums them up.
    p.form.ComboBoxShablon->setCurrentIndex(3);
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("400,00"));
    edit(page, TDocGrid::ColWork, paint, QStringLiteral("60"));
    edit(page, TDocGrid::ColMat, paint, QStringLiteral("40"));
    EXPECT_EQ(ws.docState().MatBase, 160);
    EXPECT_EQ(cell(0, 1), QStringLiteral("Стоимость материалов по смете"));
    EXPECT_EQ(cell(0, 6), QStringLiteral("160,00"));
    EXPECT_EQ(rates->grid()->model()->rowCount(), 1);
    EXPECT_FALSE(rates->grid()->model()->flags(rates->grid()->model()->index(0, 1)) & Qt::ItemIsEditable);

    // Back to the first layout: the list and the total of table materials again.
    p.form.ComboBoxShablon->setCurrentIndex(0);
    EXPECT_EQ(cell(0, 1), QStringLiteral("Краска"));
    EXPECT_EQ(matTotal->text(), QStringLiteral("400,00"));
    edit(page, TDocGrid::ColWork, paint, QString());
    edit(page, TDocGrid::ColMat, paint, QString());
    edit(page, TDocGrid::ColPrice, paint, QStringLiteral("100"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("800,00"));

    // Deleting the row drops the paint; undoing the delete brings it back into the list.
    page->StringGridDoc->goToCell(TDocGrid::ColName, paint);
    p.messages.answers = {vort::Answer::Yes};
    page->ToolDeleteRowDocClick();
    EXPECT_NE(cell(0, 1), QStringLiteral("Краска"));
    ws.estimate().ToolReturnClick();
    EXPECT_EQ(g.cell(TDocGrid::ColName, paint), QStringLiteral("Окраска стен"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("Краска"));
    EXPECT_EQ(matTotal->text(), QStringLiteral("400,00"));

    // Back on the rates, "Создать" leaves no total of the previous document behind.
    rates->tabMyPriceClick();
    EXPECT_EQ(matTotal->text(), QStringLiteral("400,00"));
    p.messages.answers = {vort::Answer::No};
    ASSERT_TRUE(ws.documentFiles().spdCreateClick());
    EXPECT_TRUE(matTotal->isHidden() || matTotal->text() == QStringLiteral("0,00"))
        << matTotal->text().toStdString();
    p.messages.answers = {vort::Answer::No};
    EXPECT_TRUE(p.form.close());
}

// A bad value is reported once, where it is: a coefficient no total reads is no error at all, one
// the totals read is shown once however many edits follow; a number cell refuses a pasted
// "1e5000" with the conversion message.
TEST(WorkspaceFigures, BadValuesAreShownOnceWhereTheyAre)
{
    Program p;
    ASSERT_TRUE(p.started);
    TWorkspace& ws = p.ws;
    TEstimatePage* page = ws.estimatePage();
    vort::SqlDb& people = p.module.FDConnectionPeople.db();
    people.exec("INSERT INTO Koef (checked, title, value, type, actionn, NumOrProc) "
                "VALUES ('-1', 'Из них работы', 'много', '0', 'в т.ч.', 'proc')");
    ws.koefPanel()->rebuild();
    const int r = typedRow(ws, QStringLiteral("Кладка"), QStringLiteral("100"), QStringLiteral("2"));
    edit(page, TDocGrid::ColQty, r, QStringLiteral("3"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("300,00"));
    EXPECT_TRUE(p.messages.shown.isEmpty()) << p.messages.lastText().toStdString();

    people.exec("INSERT INTO Koef (checked, title, value, type, actionn, NumOrProc) "
                "VALUES ('-1', 'Сроки', '1,1,1', '0', 'inc', 'proc')");
    edit(page, TDocGrid::ColQty, r, QStringLiteral("4"));
    edit(page, TDocGrid::ColQty, r, QStringLiteral("5"));
    ASSERT_EQ(p.messages.shown.size(), 1);
    EXPECT_TRUE(p.messages.shown[0].text.contains(QStringLiteral("Сроки"))) << p.messages.lastText().toStdString();
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("300,00"));  // the total keeps what it showed
    people.exec("UPDATE Koef SET value='10' WHERE title='Сроки'");
    edit(page, TDocGrid::ColQty, r, QStringLiteral("2"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("220,00"));
    EXPECT_EQ(p.messages.shown.size(), 1);

    p.messages.shown.clear();
    edit(page, TDocGrid::ColQty, r, QStringLiteral("1e5000"));
    ASSERT_EQ(p.messages.shown.size(), 1);
    EXPECT_EQ(p.messages.shown[0].text, QStringLiteral("\"1e5000\" не является числом"));
    EXPECT_EQ(ws.grid().cell(TDocGrid::ColQty, r), QStringLiteral("2"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("220,00"));
    p.messages.answers = {vort::Answer::No};
    EXPECT_TRUE(p.form.close());
}

namespace {

// The compact panel as the user sees it: title -> ticked, and the VAT choice shown.
QMap<QString, bool> panelTicks(TKoefPanel* p)
{
    QMap<QString, bool> out;
    const auto& rows = p->CurrentKoefFrame->rows();
    for (int r = 0; r < rows.size(); ++r)
        out[rows[r].title] = p->CurrentKoefFrame->grid()->item(r, 1)->checkState() == Qt::Checked;
    return out;
}

QMap<QString, bool> tableTicks(vort::SqlDb& db)
{
    QMap<QString, bool> out;
    for (const QStringList& r : db.rows(QStringLiteral("SELECT title, checked FROM koef")))
        out[r[0]] = r[1] == QStringLiteral("-1");
    return out;
}

int shownVatMode(TKoefPanel* p)
{
    const auto buttons = p->RadioGroupNDS->findChildren<QAbstractButton*>();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

} // namespace

// Right after the first save the panel shows the set the document was saved with, whatever the
// working base held before, and the total follows what the panel shows.
TEST(WorkspaceFigures, FirstSaveShowsTheSavedCoefficients)
{
    Program p;
    ASSERT_TRUE(p.started);
    TWorkspace& ws = p.ws;
    vort::SqlDb& people = p.module.FDConnectionPeople.db();
    people.exec("UPDATE Koef SET checked='0'");
    people.exec("UPDATE Koef SET value='10', NumOrProc='proc' WHERE title='Сроки'");
    people.exec("UPDATE Koef SET radio='1' WHERE title='НДС, %'");
    // The working base still holds another document's set (as after an earlier document).
    vort::SqlDb& working = p.module.FDConnectionSmeta.db();
    working.exec("DELETE FROM koef");
    working.exec("INSERT INTO koef (checked, title, value, type, actionn, radio, NumOrProc) "
                 "VALUES ('-1', 'Чужой', '2', '0', 'inc', '', 'num')");
    ws.koefPanel()->rebuild();
    typedRow(ws, QStringLiteral("Кладка"), QStringLiteral("1000"), QStringLiteral("3"));

    tick(ws.koefPanel(), QStringLiteral("Сроки"), true);
    tick(ws.koefPanel(), QStringLiteral("НДС, %"), true);
    vatMode(ws.koefPanel(), 0);
    ASSERT_EQ(ws.Edit5->text(), QStringLiteral("3 960,00"));

    answerSaveWithProposal(ws);
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << p.messages.lastText().toStdString();
    const QMap<QString, bool> stored = tableTicks(working);
    ASSERT_TRUE(stored.value(QStringLiteral("Сроки")));
    EXPECT_EQ(panelTicks(ws.koefPanel()), stored);
    EXPECT_EQ(shownVatMode(ws.koefPanel()),
              working.scalar("SELECT radio FROM koef WHERE title='НДС, %'").toInt());
    EXPECT_EQ(shownVatMode(ws.koefPanel()), 0);
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("3 960,00"));

    // The panel edits that set and the total follows it.
    tick(ws.koefPanel(), QStringLiteral("Сроки"), false);
    EXPECT_EQ(checkedIn(working, QStringLiteral("Сроки")), QStringLiteral("0"));
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("3 600,00"));
    vatMode(ws.koefPanel(), 1);
    EXPECT_EQ(ws.Edit5->text(), QStringLiteral("3 000,00"));
    EXPECT_TRUE(p.messages.shown.isEmpty()) << p.messages.lastText().toStdString();
    p.messages.answers = {vort::Answer::No};
    EXPECT_TRUE(p.form.close());
}

// Undoing the deletion of a rate row never touches a material typed by hand meanwhile; the
// rate's other materials come back, and the totals follow the materials list.
TEST(WorkspaceFigures, UndoKeepsTypedMaterials)
{
    Program p;
    ASSERT_TRUE(p.started);
    TWorkspace& ws = p.ws;
    TEstimatePage* page = ws.estimatePage();
    TDocGrid& g = ws.grid();
    TRatesPanel* rates = ws.ratesPanel();
    vort::SqlDb& price = p.module.FDConnectionPrice.db();
    price.exec("INSERT INTO price1 (edras,nameras,edizm,rub,rec) VALUES ('1-2','Штукатурка стен','м2','300','12')");
    price.exec("INSERT INTO resurs1 (name,edizm,cena,ras,norma) VALUES ('Ротбанд','кг','10','12','0,5')");
    price.exec("INSERT INTO resurs1 (name,edizm,cena,ras,norma) VALUES ('Грунт','л','50','12','0,2')");
    rates->ReadSqlRAS();
    vort::SqlDb& working = p.module.FDConnectionSmeta.db();

    struct Case {
        const char* rateQty;   // quantity of the rate row before it is deleted
        const char* typedQty;  // the hand-typed material's quantity
        const char* edit4;     // materials total after the undo
        const char* edit5;
    };
    // Plaster 2 x 300 with 0,4 l of primer (20) back; the hand-typed 5 x 45 (225) stays.
    const Case cases[] = {{"2", "5", "245,00", "945,00"},
                          {"2", "0", "20,00", "720,00"},
                          {"", "5", "225,00", "325,00"},
                          {"", "0", "0,00", "100,00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("rate ") + c.rateQty + ", typed " + c.typedQty);
        p.messages.answers = {vort::Answer::No};
        ASSERT_TRUE(ws.documentFiles().spdCreateClick());
        rates->tabMyPriceClick();
        QTableView* rg = rates->grid();
        page->StringGridDoc->goToCell(TDocGrid::ColName, g.lastRow());
        int rateRow = -1;
        for (int r = 0; r < rg->model()->rowCount() && rateRow < 0; ++r)
            if (rg->model()->index(r, 1).data().toString() == QStringLiteral("Штукатурка стен"))
                rateRow = r;
        ASSERT_GE(rateRow, 0);
        rates->StringGridRasDblClickCell(rateRow);
        const int plaster = g.lastRow();
        ASSERT_EQ(g.cell(TDocGrid::ColName, plaster), QStringLiteral("Штукатурка стен"));
        if (*c.rateQty)
            edit(page, TDocGrid::ColQty, plaster, QString::fromUtf8(c.rateQty));
        typedRow(ws, QStringLiteral("Уборка"), QStringLiteral("100"), QStringLiteral("1"));

        page->StringGridDoc->goToCell(TDocGrid::ColName, plaster);
        p.messages.answers = {vort::Answer::Yes};
        page->ToolDeleteRowDocClick();
        ASSERT_EQ(working.scalar("SELECT count(*) FROM materials WHERE namemat='Ротбанд'").toInt(), 0);

        // The material typed on the materials tab into the row the add tool makes.
        rates->tabMaterialClick();
        rates->ToolRasAddRowClick();
        const int mr = rates->selectedRow();
        ASSERT_GE(mr, 0);
        QAbstractItemModel* mm = rates->grid()->model();
        const QStringList typed = {QStringLiteral("Ротбанд"), QStringLiteral("кг"), QString::fromUtf8(c.typedQty),
                                   QStringLiteral("45")};
        const int cols[] = {1, 2, 3, 5};
        for (int i = 0; i < 4; ++i)
            mm->setData(mm->index(mr, cols[i]), typed[i], Qt::EditRole);

        ws.estimate().ToolReturnClick();
        EXPECT_EQ(g.cell(TDocGrid::ColName, plaster), QStringLiteral("Штукатурка стен"));
        const auto rot = working.rows("SELECT kolvo, price FROM materials WHERE namemat='Ротбанд'");
        ASSERT_EQ(rot.size(), 1);
        EXPECT_EQ(rot[0], (QStringList{QString::fromUtf8(c.typedQty), QStringLiteral("45")}));
        EXPECT_EQ(rates->findChild<QLineEdit*>(QStringLiteral("Edit4"))->text(), QString::fromUtf8(c.edit4));
        EXPECT_EQ(ws.Edit5->text(), QString::fromUtf8(c.edit5));
    }
    p.messages.answers = {vort::Answer::No};
    EXPECT_TRUE(p.form.close());
}

// A material typed on the materials tab of the layout with cost parts is stored whole; the
// summary rows of that layout are never stored as materials.
TEST(WorkspaceFigures, MaterialTypedInTheCostPartsLayoutIsStoredWhole)
{
    Program p;
    ASSERT_TRUE(p.started);
    TWorkspace& ws = p.ws;
    TRatesPanel* rates = ws.ratesPanel();
    p.form.ComboBoxShablon->setCurrentIndex(3);
    rates->tabMaterialClick();
    QAbstractItemModel* mm = rates->grid()->model();
    ASSERT_EQ(mm->index(0, 1).data().toString(), QStringLiteral("Стоимость материалов по смете"));

    rates->ToolRasAddRowClick();
    const QStringList typed = {QStringLiteral("Цемент"), QStringLiteral("кг"), QStringLiteral("12"),
                               QStringLiteral("45")};
    const int cols[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
        // Each value goes where the cursor is, as the user moves along the row.
        const int row = rates->selectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(mm->index(row, 1).data().toString(), i == 0 ? QString() : QStringLiteral("Цемент"));
        ASSERT_TRUE(mm->flags(mm->index(row, cols[i])) & Qt::ItemIsEditable);
        mm->setData(mm->index(row, cols[i]), typed[i], Qt::EditRole);
    }
    EXPECT_EQ(mm->index(0, 1).data().toString(), QStringLiteral("Стоимость материалов по смете"));
    EXPECT_FALSE(mm->flags(mm->index(0, 1)) & Qt::ItemIsEditable);

    p.form.ComboBoxShablon->setCurrentIndex(0);
    vort::SqlDb& working = p.module.FDConnectionSmeta.db();
    EXPECT_EQ(working.rows("SELECT namemat, edizm, kolvo, price, summa FROM materials"),
              (QVector<QStringList>{{QStringLiteral("Цемент"), QStringLiteral("кг"), QStringLiteral("12"),
                                     QStringLiteral("45"), QStringLiteral("540")}}));
    ASSERT_EQ(mm->rowCount(), 1);
    EXPECT_EQ(mm->index(0, 1).data().toString(), QStringLiteral("Цемент"));
    EXPECT_EQ(rates->findChild<QLineEdit*>(QStringLiteral("Edit4"))->text(), QStringLiteral("540,00"));
    p.messages.answers = {vort::Answer::No};
    EXPECT_TRUE(p.form.close());
}
