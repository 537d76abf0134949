/*
 * Lists the sales from the cash base in one of two grids and totals what is shown. The constructor
 * picks the warehouse or the shop view once, and model() and grid() then give the matching pair to
 * the other methods. Each filter handler builds a SalesFilter and passes it to showSales, which
 * reads the base again, refills the model and recounts the total. Picking a customer also selects
 * an object from the people base, and the other way round. The settingDates_ flag keeps the two
 * date handlers quiet while code moves the dates.
 */
#include "stock/ui/DohodMat_frame.h"

#include "platform/NumText.h"
#include "parties/PartyStore.h"
#include "platform/StoredName.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "stock/ui/StockGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vort::stock {

namespace {

// Makes a read-only grid where a click selects one whole row. Column 0 stretches over the free
// space, which is why the width loops in the constructor start at column 1.
QTableView* makeGrid(QWidget* parent, const QString& name, TStockGridModel* model)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return g;
}

} // namespace

TDohodMat::TDohodMat(TDohodMatContext ctx, QWidget* parent) : QWidget(parent), ctx_(std::move(ctx))
{
    setObjectName(QStringLiteral("DohodMat"));
    resize(1000, 560);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    v->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Заказчик"), this));
    ComboBoxZakaz = new QComboBox(this);
    ComboBoxZakaz->setObjectName(QStringLiteral("ComboBoxZakaz"));
    ComboBoxZakaz->setEditable(true);
    ComboBoxZakaz->addItems(ctx_.customers);
    // Filling an empty combo box selects its first item, so the index is reset to start with no
    // customer chosen.
    ComboBoxZakaz->setCurrentIndex(-1);
    ComboBoxZakaz->setMinimumWidth(200);
    top->addWidget(ComboBoxZakaz);
    top->addWidget(new QLabel(QStringLiteral("Объект"), this));
    ComboBoxObject = new QComboBox(this);
    ComboBoxObject->setObjectName(QStringLiteral("ComboBoxObject"));
    ComboBoxObject->setEditable(true);
    ComboBoxObject->addItems(ctx_.objects);
    ComboBoxObject->setCurrentIndex(-1);
    ComboBoxObject->setMinimumWidth(200);
    top->addWidget(ComboBoxObject);
    top->addWidget(new QLabel(QStringLiteral("с "), this));
    DateBegin = new QDateEdit(this);
    DateBegin->setObjectName(QStringLiteral("DateBegin"));
    DateBegin->setCalendarPopup(true);
    top->addWidget(DateBegin);
    top->addWidget(new QLabel(QStringLiteral("по"), this));
    DateEnd = new QDateEdit(this);
    DateEnd->setObjectName(QStringLiteral("DateEnd"));
    DateEnd->setCalendarPopup(true);
    top->addWidget(DateEnd);
    ButtonFilterP = new QPushButton(QStringLiteral("Фильтровать по периоду"), this);
    ButtonFilterP->setObjectName(QStringLiteral("ButtonFilterP"));
    top->addWidget(ButtonFilterP);
    ButtonClearZakaz = new QPushButton(QStringLiteral("Очистить все фильтры"), this);
    ButtonClearZakaz->setObjectName(QStringLiteral("ButtonClearZakaz"));
    top->addWidget(ButtonClearZakaz);
    top->addStretch();

    auto* bar = new QToolBar(this);
    v->addWidget(bar);
    // Takes a member function pointer, so a button is described in one line. The pointer is
    // captured by value because the lambda outlives this call, and triggered's checked flag is
    // dropped.
    auto tool = [&](const QString& name, const QString& text, void (TDohodMat::*fn)()) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    };
    tool(QStringLiteral("ToolClear"), QStringLiteral("Очистить базу"), &TDohodMat::ToolClearClick);
    tool(QStringLiteral("ToolRasDelRow"), QStringLiteral("Удалить запись"), &TDohodMat::ToolRasDelRowClick);
    tool(QStringLiteral("ToolFind"), QStringLiteral("Поиск"), &TDohodMat::ToolFindClick);
    tool(QStringLiteral("ToolRasFirstRow"), QStringLiteral("К первой строке"), &TDohodMat::ToolRasFirstRowClick);
    tool(QStringLiteral("ToolRasLastRow"), QStringLiteral("К последней строке"), &TDohodMat::ToolRasLastRowClick);

    // Column positions matter beyond the captions: deletion reads the sale's id from column 7, and
    // the alignment rule below goes by column number.
    skladModel_ = new TStockGridModel({QStringLiteral("Наименование"), QStringLiteral("Ед.изм."), QStringLiteral("Кол-во"),
                                       QStringLiteral("Цена"), QStringLiteral("Сумма"), QStringLiteral("Дата"),
                                       QStringLiteral("Заказчик"), QStringLiteral("id")},
                                      this);
    // The shop layout keeps the id in column 7 as well and puts the object after it, so deletion
    // works the same in both views.
    shopModel_ = new TStockGridModel({QStringLiteral("Наименование"), QStringLiteral("Ед.изм."), QStringLiteral("Кол-во"),
                                      QStringLiteral("Наценка"), QStringLiteral("Сумма наценки"),
                                      QStringLiteral("Дата   продажи"), QStringLiteral("Заказчик"), QStringLiteral("id"),
                                      QStringLiteral("Объект")},
                                     this);
    // One rule serves both models: name and customer to the left, the two money columns to the
    // right, the rest centred.
    const auto align = [](int, int col) -> Qt::Alignment {
        if (col == 0 || col == 6)
            return Qt::AlignLeft | Qt::AlignVCenter;
        if (col == 3 || col == 4)
            return Qt::AlignRight | Qt::AlignVCenter;
        return Qt::AlignCenter;
    };
    skladModel_->alignment = align;
    shopModel_->alignment = align;
    GridSklad = makeGrid(this, QStringLiteral("GridSklad"), skladModel_);
    GridShop = makeGrid(this, QStringLiteral("GridShop"), shopModel_);
    // The -1 skips column 6 and leaves it at the view's default width. The entry for column 0 is
    // not used.
    const int skladW[] = {0, 70, 65, 70, 90, 70, -1, 0};
    for (int c = 1; c < 8; ++c)
        if (skladW[c] >= 0)
            GridSklad->setColumnWidth(c, skladW[c]);
    GridSklad->setColumnHidden(7, true);
    const int shopW[] = {0, 70, 65, 70, 70, 80, 220, 0, 220};
    for (int c = 1; c < 9; ++c)
        GridShop->setColumnWidth(c, shopW[c]);
    GridShop->setColumnHidden(7, true);
    v->addWidget(GridSklad, 1);
    v->addWidget(GridShop, 1);

    auto* bottom = new QHBoxLayout;
    v->addLayout(bottom);
    bottom->addStretch();
    LabelSum = new QLabel(this);
    bottom->addWidget(LabelSum);
    EditSumSklad = new QLineEdit(this);
    EditSumSklad->setObjectName(QStringLiteral("EditSumSklad"));
    EditSumSklad->setReadOnly(true);
    EditSumSklad->setAlignment(Qt::AlignRight);
    EditSumSklad->setMaximumWidth(160);
    bottom->addWidget(EditSumSklad);

    // activated fires for a choice made by the user and not for setCurrentIndex. The two handlers
    // can therefore set each other's box without calling each other in a loop.
    connect(ComboBoxZakaz, qOverload<int>(&QComboBox::activated), this, &TDohodMat::ComboBoxZakazSelect);
    connect(ComboBoxObject, qOverload<int>(&QComboBox::activated), this, &TDohodMat::ComboBoxObjectSelect);
    connect(ButtonFilterP, &QPushButton::clicked, this, &TDohodMat::ButtonFilterPClick);
    connect(ButtonClearZakaz, &QPushButton::clicked, this, &TDohodMat::ButtonClearZakazClick);
    // dateChanged, unlike activated, also fires when code sets a date, hence the settingDates_
    // flag.
    connect(DateBegin, &QDateEdit::dateChanged, this, &TDohodMat::DateBeginChange);
    connect(DateEnd, &QDateEdit::dateChanged, this, &TDohodMat::DateEndChange);

    // FrameEnter: the first sale's date starts the period, today ends it.
    settingDates_ = true;
    const auto all = readSales(ctx_.cash(), {});
    DateEnd->setDate(ctx_.today());
    // With no sales, or with a first date that does not parse, the period starts today as well.
    DateBegin->setDate(all.isEmpty() ? ctx_.today() : numtext::fromShortDate(all.first().date).isValid()
                                                           ? numtext::fromShortDate(all.first().date)
                                                           : ctx_.today());
    settingDates_ = false;
    // Just the exact value "Склад" gives the warehouse view; any other text, an empty one
    // included, gives the shop view.
    shop_ = ctx_.typeStore != QStringLiteral("Склад");
    GridSklad->setVisible(!shop_);
    GridShop->setVisible(shop_);
    LabelSum->setText(shop_ ? QStringLiteral("Доход ") : QStringLiteral("Сумма материалов "));
    showSales({});
}

TStockGridModel* TDohodMat::model() const
{
    return shop_ ? shopModel_ : skladModel_;
}

QTableView* TDohodMat::grid() const
{
    return shop_ ? GridShop : GridSklad;
}

// Rows are built for the current view, so their columns match the model that receives them. The
// total comes last because it is counted from the model.
void TDohodMat::showSales(const SalesFilter& f)
{
    QVector<QStringList> rows;
    const auto sales = readSales(ctx_.cash(), f);
    rows.reserve(sales.size());
    for (const SaleRecord& r : sales)
        rows << (shop_ ? shopViewRow(r) : warehouseViewRow(r));
    model()->setRows(std::move(rows));
    totals();
}

// Sums the rows held by the model rather than asking the base, so it must be called after each
// change of those rows.
void TDohodMat::totals()
{
    EditSumSklad->setText(salesTotal(model()->rows()));
}

void TDohodMat::ComboBoxZakazSelect(int index)
{
    if (index < 0)
        return;
    const QString customer = ComboBoxZakaz->currentText();
    // The accessor may be unset or return null. The object box is then left alone, and the sales
    // are still filtered.
    if (SqlDb* people = ctx_.people ? ctx_.people() : nullptr) {
        const QStringList objects = vort::parties::TPartyRows().objectNames(*people, customer);
        // A customer without objects leaves the object box as it was. With several, the first one
        // is selected.
        if (!objects.isEmpty()) {
            const int i = ComboBoxObject->findText(objects.first());
            if (i >= 0) {
                ComboBoxObject->setCurrentIndex(i);
            } else {
                // The people base knows the object but the main window's list does not, so the box
                // is emptied after the message.
                ctx_.msg.message(QStringLiteral("Объект не найден"), QStringLiteral("Ворт-Смета 8"));
                ComboBoxObject->setCurrentIndex(-1);
                ComboBoxObject->setEditText(QString());
            }
        }
    }
    // The object picked above is shown for information; the filter itself goes by the customer
    // alone.
    showSales({SalesFilter::Customer, customer});
}

void TDohodMat::ComboBoxObjectSelect(int index)
{
    if (index < 0)
        return;
    const QString object = ComboBoxObject->currentText();
    if (SqlDb* people = ctx_.people ? ctx_.people() : nullptr) {
        // The shown text is turned into its stored form for the lookup, and the name found is
        // turned back below to match the combo box items.
        const auto found = vort::parties::partyRows().objectNamed(people, vort::storedName(object));
        const int i = ComboBoxZakaz->findText(vort::shownName(found ? found->fio : QString()));
        if (i >= 0) {
            ComboBoxZakaz->setCurrentIndex(i);
        } else {
            ctx_.msg.message(QStringLiteral("Заказчик не найден"), QStringLiteral("Ворт-Смета 8"));
            ComboBoxZakaz->setCurrentIndex(-1);
            ComboBoxZakaz->setEditText(QString());
        }
    }
    // The customer is left empty in the filter, even when one was found and selected above.
    showSales({SalesFilter::Object, {}, object});
}

void TDohodMat::ButtonFilterPClick()
{
    // The period is combined with the text in the customer box, while the object is left out.
    showSales({SalesFilter::Period, ComboBoxZakaz->currentText(), {}, DateBegin->date(), DateEnd->date()});
}

void TDohodMat::ButtonClearZakazClick()
{
    ComboBoxZakaz->setCurrentIndex(-1);
    // The box is editable, so typed text can stand in it without a selected item and has to be
    // cleared separately.
    ComboBoxZakaz->setEditText(QString());
    showSales({});
}

void TDohodMat::DateBeginChange()
{
    if (settingDates_)
        return;
    // A start moved past the end pulls the end along without a message: with the end on the 10th,
    // choosing the 15th as start makes both the 15th.
    if (DateBegin->date() > DateEnd->date()) {
        settingDates_ = true;
        DateEnd->setDate(DateBegin->date());
        settingDates_ = false;
    }
}

void TDohodMat::DateEndChange()
{
    if (settingDates_)
        return;
    // An end before the start is refused with a message and set to the start: with the start on
    // the 10th, choosing the 5th gives the 10th.
    if (DateBegin->date() > DateEnd->date()) {
        ctx_.msg.message(QStringLiteral("Начало периода не должно превышать окончание"), QStringLiteral("Ворт-Смета 8"));
        settingDates_ = true;
        DateEnd->setDate(DateBegin->date());
        settingDates_ = false;
    }
}

void TDohodMat::ToolClearClick()
{
    // Anything but a clear Yes leaves the sales untouched.
    if (ctx_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Очистить список продаж?")) != Answer::Yes)
        return;
    clearSales(ctx_.cash());
    showSales({});
}

void TDohodMat::ToolRasDelRowClick()
{
    TStockGridModel* m = model();
    const int row = grid()->currentIndex().row();
    // Without a current cell the row is -1. hasData() is asked first, so an empty grid never
    // reaches the question.
    if (!m->hasData() || row < 0 || row >= m->rows().size())
        return;
    if (ctx_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить ") + m->cell(row, 0) + QStringLiteral("?")) !=
        Answer::Yes)
        return;
    // The id is read from the hidden column before the row goes. The base is changed first, so if
    // that throws, the row stays on screen.
    deleteSale(ctx_.cash(), m->cell(row, 7));
    m->removeRowAt(row);
    totals();
}

void TDohodMat::ToolFindClick()
{
    QTableView* g = grid();
    // The search needs a cell to start from, so the first one is made current when none is.
    if (!g->currentIndex().isValid())
        g->setCurrentIndex(model()->index(0, 0));
    // The callback lets the search jump back to the first row without knowing this frame.
    if (ctx_.find)
        ctx_.find(g, [this] { ToolRasFirstRowClick(); });
}

void TDohodMat::ToolRasFirstRowClick()
{
    grid()->setFocus();
    grid()->setCurrentIndex(model()->index(0, 0));
}

void TDohodMat::ToolRasLastRowClick()
{
    grid()->setFocus();
    // Rows count from 0, so with 12 rows the last one is 11.
    grid()->setCurrentIndex(model()->index(model()->rowCount() - 1, 0));
}

} // namespace vort::stock
