/*
 * Builds and runs a materials stock panel with two modes: a warehouse filled from the estimate's
 * materials, and a shop whose rows are added by hand. The value of mode_ decides which model and
 * grid stockModel() and stockGrid() return, and the shared toolbar handlers work through that
 * pair. setMode() switches the visible widgets and then reloads the rows through readView().
 * Handlers that change stock hand ctx_.listmat() to the stock functions, bring the grid model into
 * line and usually finish with Calculated(), which renews the total. An AppError raised by those
 * functions is caught in the handler and shown through ctx_.msg.
 */
#include "stock/ui/SkladMat_frame.h"

#include "stock/ui/CalcMatKolvo_frame.h"
#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "stock/ui/StockGrid.h"

#include <algorithm>
#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace vort::stock {

namespace {

// The shop grid's date column is edited with a date editor.
class DateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the date column gets the calendar editor; the other columns keep the stock editor of
    // the base delegate.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        if (i.column() != ColDate)
            return QStyledItemDelegate::createEditor(parent, o, i);
        auto* e = new QDateEdit(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return e;
    }
    // The editor's type, not the column, selects the branch, so this stays in step with whatever
    // createEditor returned.
    void setEditorData(QWidget* editor, const QModelIndex& i) const override
    {
        if (auto* e = qobject_cast<QDateEdit*>(editor)) {
            const QDate d = numtext::fromShortDate(i.data(Qt::EditRole).toString());
            // A cell that is empty or does not parse as a date opens on today, because QDateEdit
            // has no blank state to show.
            e->setDate(d.isValid() ? d : QDate::currentDate());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, i);
    }
    // The date goes back as the short text form that setEditorData parses, so a value survives
    // being opened and committed again.
    void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const override
    {
        if (auto* e = qobject_cast<QDateEdit*>(editor)) {
            m->setData(i, numtext::shortDate(e->date()), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, m, i);
    }
};

// Column 0 is stretched over the spare width, so callers set widths from column 1 on. Only one row
// or cell can be selected at a time, which lets the handlers work from currentIndex() alone.
QTableView* makeGrid(QWidget* parent, const QString& name, TStockGridModel* model, bool rowSelect)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setModel(model);
    g->setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return g;
}

// Takes red from the high byte, whatever the name suggests: 0xFF8000 gives red 255, green 128,
// blue 0.
QColor bgr(unsigned rgb)
{
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Names go left, columns 1 and 2 are centred, and everything from column 3 on is right-aligned.
// All three grids share this rule, so it relies on them having the name, unit and quantity in the
// same first three places.
Qt::Alignment stockAlign(int, int col)
{
    if (col == 0)
        return Qt::AlignLeft | Qt::AlignVCenter;
    if (col >= 3)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignCenter;
}

} // namespace

// The lambda drops the checked flag that triggered() carries, so plain handlers without parameters
// can be passed as fn. The action belongs to the bar, and its text doubles as the tooltip.
QAction* TSkladMat::addTool(QToolBar* bar, const QString& name, const QString& text, void (TSkladMat::*fn)())
{
    QAction* a = bar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(text);
    connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    return a;
}

// The widgets are all built before a mode is chosen, because setMode() touches the panel, both
// stock grids, the labels and the total box without null checks. It also calls storeModeChanged,
// so the owner may be called back before this constructor returns.
TSkladMat::TSkladMat(TSkladMatContext ctx, QWidget* parent) : QWidget(parent), ctx_(std::move(ctx))
{
    setObjectName(QStringLiteral("SkladMat"));
    resize(1000, 640);
    auto* v = new QVBoxLayout(this);

    buildTopBar(v);
    buildEstimatePanel(v);
    buildStockBar(v);
    buildStockGrids(v);
    buildStatusLine(v);

    // FrameEnter.
    DateEditAdd->setDate(ctx_.docDate ? ctx_.docDate() : QDate::currentDate());
    // The estimate is read once, here; switching modes reloads only the stock rows.
    readSmeta();
    // Any text other than the warehouse name, an empty one included, opens the shop.
    if (ctx_.typeStore != QStringLiteral("Склад"))
        N2Click();
    else
        N1Click();
    (mode_ == StoreMode::Shop ? GridShop : GridSmeta)->setFocus();
}

// The type button gets no caption here; setMode() writes the current mode on it.
void TSkladMat::buildTopBar(QVBoxLayout* v)
{
    auto* top = new QHBoxLayout;
    v->addLayout(top);
    btnType = new QToolButton(this);
    btnType->setObjectName(QStringLiteral("btnType"));
    // The button has no action of its own, so a click opens the menu at once.
    btnType->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(btnType);
    QAction* n1 = menu->addAction(QStringLiteral("Склад"));
    n1->setObjectName(QStringLiteral("N1"));
    QAction* n2 = menu->addAction(QStringLiteral("Магазин"));
    n2->setObjectName(QStringLiteral("N2"));
    btnType->setMenu(menu);
    connect(n1, &QAction::triggered, this, &TSkladMat::N1Click);
    connect(n2, &QAction::triggered, this, &TSkladMat::N2Click);
    top->addWidget(btnType);
    btnDetailSale = new QToolButton(this);
    btnDetailSale->setObjectName(QStringLiteral("btnDetailSale"));
    btnDetailSale->setText(QStringLiteral("Проданный материал"));
    btnDetailSale->setToolTip(QStringLiteral("Проданный материал"));
    connect(btnDetailSale, &QToolButton::clicked, this, &TSkladMat::btnDetailSaleClick);
    top->addWidget(btnDetailSale);
    top->addWidget(new QLabel(QStringLiteral("Дата поступления на склад"), this));
    // This date is stamped both on materials taken from the estimate and on rows added in the
    // shop.
    DateEditAdd = new QDateEdit(this);
    DateEditAdd->setObjectName(QStringLiteral("DateEditAdd"));
    DateEditAdd->setCalendarPopup(true);
    DateEditAdd->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    top->addWidget(DateEditAdd);
    btnAddMat = new QPushButton(QStringLiteral("Добавить материал"), this);
    btnAddMat->setObjectName(QStringLiteral("btnAddMat"));
    connect(btnAddMat, &QPushButton::clicked, this, &TSkladMat::btnAddMatClick);
    top->addWidget(btnAddMat);
    top->addStretch();
}

// The panel is a single widget so that setMode() can hide the bar and the grid together in shop
// mode.
void TSkladMat::buildEstimatePanel(QVBoxLayout* v)
{
    // The estimate's materials (warehouse mode only).
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    auto* bar1 = new QToolBar(Panel2);
    addTool(bar1, QStringLiteral("toolFirst"), QStringLiteral("Первая запись"), &TSkladMat::toolFirstClick);
    addTool(bar1, QStringLiteral("toolLast"), QStringLiteral("Последняя запись"), &TSkladMat::toolLastClick);
    addTool(bar1, QStringLiteral("ToolFind"), QStringLiteral("Поиск"), &TSkladMat::ToolFindClick);
    bar1->addWidget(new QLabel(QStringLiteral("Материалы в смете"), Panel2));
    p2->addWidget(bar1);
    // The headers follow the column order of the SELECT in readSmeta(); GridSmetaDblClickCell()
    // also reads the cells by these positions, so a change to one needs the others.
    smetaModel_ = new TStockGridModel({QStringLiteral("Наименование материала"), QStringLiteral("Ед. изм."),
                                       QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма")},
                                      this);
    smetaModel_->alignment = stockAlign;
    GridSmeta = makeGrid(Panel2, QStringLiteral("GridSmeta"), smetaModel_, true);
    // With editing off, a double click is free to mean "take this material into stock".
    GridSmeta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Entry 0 is a placeholder for the stretched name column, and the loop skips it.
    const int smetaW[] = {0, 65, 60, 65, 80};
    for (int c = 1; c < 5; ++c)
        GridSmeta->setColumnWidth(c, smetaW[c]);
    p2->addWidget(GridSmeta);
    v->addWidget(Panel2, 2);
    connect(GridSmeta, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { GridSmetaDblClickCell(i.row()); });
    // The filter makes Space act like a double click on the current material.
    GridSmeta->installEventFilter(this);
}

// One bar serves both modes: its row, search and export actions ask for the current grid or model
// when they run, so nothing is rewired when the mode changes.
void TSkladMat::buildStockBar(QVBoxLayout* v)
{
    auto* bar2 = new QToolBar(this);
    bar2->setObjectName(QStringLiteral("ToolBar2"));
    addTool(bar2, QStringLiteral("ToolClearMat"), QStringLiteral("Очистить склад"), &TSkladMat::ToolClearMatClick);
    addTool(bar2, QStringLiteral("spdOpenXLS"), QStringLiteral("Загрузить склад из файла Excel"), &TSkladMat::spdOpenXLSClick);
    addTool(bar2, QStringLiteral("spdSaveXLS"), QStringLiteral("Отправить склад в Excel"), &TSkladMat::spdSaveXLSClick);
    addTool(bar2, QStringLiteral("ToolDelRow"), QStringLiteral("Удалить строку"), &TSkladMat::ToolDelRowClick);
    addTool(bar2, QStringLiteral("ToolButton1"), QStringLiteral("Первая запись"), &TSkladMat::ToolButton1Click);
    addTool(bar2, QStringLiteral("ToolButton2"), QStringLiteral("Последняя запись"), &TSkladMat::ToolButton2Click);
    addTool(bar2, QStringLiteral("ToolButton3"), QStringLiteral("Поиск"), &TSkladMat::ToolButton3Click);
    LabelSklad = new QLabel(QStringLiteral("Материалы на складе"), this);
    bar2->addWidget(LabelSklad);
    v->addWidget(bar2);
}

void TSkladMat::buildStockGrids(QVBoxLayout* v)
{
    // Both stock models have eight columns with the id and date in the last two places, which lets
    // shared code use ColId and ColDate for either. Columns 3 to 5 differ in meaning between the
    // modes.
    skladModel_ = new TStockGridModel({QStringLiteral("Наименование материала"), QStringLiteral("Ед. изм."),
                                       QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма"),
                                       QStringLiteral("Лимит"), QStringLiteral("id"), QStringLiteral("Дата")},
                                      this);
    shopModel_ = new TStockGridModel({QStringLiteral("Наименование материала"), QStringLiteral("Ед. изм."),
                                      QStringLiteral("Кол-во"), QStringLiteral("Цена закупки"), QStringLiteral("Наценка"),
                                      QStringLiteral("Цена продажи"), QStringLiteral("id"), QStringLiteral("Дата")},
                                     this);
    skladModel_->alignment = stockAlign;
    shopModel_->alignment = stockAlign;
    skladModel_->emptyRowHint = QStringLiteral(
        "Склад пуст. Материал поступает на склад двойным щелчком по материалу сметы (список выше) или из книги "
        "Excel («Загрузить склад из файла Excel»).");
    shopModel_->emptyRowHint = QStringLiteral(
        "Магазин пуст. Материал добавляет кнопка «Добавить материал» (или Insert); склад можно загрузить из книги "
        "Excel («Загрузить склад из файла Excel»).");
    // The cells from the name to the limit can be edited; the id and date behind them stay closed,
    // as they have no visible column here.
    skladModel_->editable = [](int, int col) { return col <= ColLimit; };
    // The shop also opens its date column, while the id lying between the sale price and the date
    // stays read-only.
    shopModel_->editable = [](int, int col) { return col <= ShopSale || col == ColDate; };
    // Only the quantity cell is coloured, from its own value and the row's limit. An empty
    // optional leaves the cell with its normal look.
    skladModel_->background = [this](int row, int col) -> std::optional<QColor> {
        if (col != ColQty)
            return std::nullopt;
        if (auto c = quantityColour(skladModel_->cell(row, ColQty), skladModel_->cell(row, ColLimit)))
            return bgr(*c);
        return std::nullopt;
    };
    shopModel_->background = [](int, int col) -> std::optional<QColor> {
        if (col == ShopSale)
            return bgr(kSalePriceFill);
        return std::nullopt;
    };
    // Both models report to the same handler, which picks the model by mode_. This holds because
    // only the grid of the current mode is visible and can be edited.
    skladModel_->edited = [this](int r, int c, const QString& t) { stockEdited(r, c, t); };
    shopModel_->edited = [this](int r, int c, const QString& t) { stockEdited(r, c, t); };
    GridSklad = makeGrid(this, QStringLiteral("GridSklad"), skladModel_, false);
    GridShop = makeGrid(this, QStringLiteral("GridShop"), shopModel_, false);
    // The shop alone needs this delegate, since the warehouse hides its date column below.
    GridShop->setItemDelegate(new DateDelegate(GridShop));
    GridShop->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    const int skladW[] = {0, 65, 60, 65, 80, 60, 0, 0};
    const int shopW[] = {0, 65, 60, 65, 80, 60, 0, 90};
    for (int c = 1; c < 8; ++c) {
        GridSklad->setColumnWidth(c, skladW[c]);
        GridShop->setColumnWidth(c, shopW[c]);
    }
    // Hidden columns still carry data: ToolDelRowClick() takes the record's id from the ColId
    // cell.
    GridSklad->setColumnHidden(ColId, true);
    GridSklad->setColumnHidden(ColDate, true);
    GridShop->setColumnHidden(ColId, true);
    v->addWidget(GridSklad, 3);
    v->addWidget(GridShop, 3);
    GridShop->installEventFilter(this);
    GridSklad->installEventFilter(this);
    // The hint appears only while the grid has no data; otherwise sayHowStockIsAdded() returns at
    // once and the double click just edits the cell.
    for (QTableView* g : {GridSklad, GridShop})
        connect(g, &QTableView::doubleClicked, this, [this, g] { sayHowStockIsAdded(g); });
    // This must follow makeGrid(), because setting a model on a view gives it a new selection
    // model and a connection to the old one would be lost.
    for (QTableView* g : {GridSklad, GridShop, GridSmeta})
        connect(g->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, g](const QModelIndex& i) {
            // The status line repeats the name of the current row in full, which helps when the
            // column is too narrow for it.
            StatusBar1->setText(static_cast<TStockGridModel*>(g->model())->cell(i.row(), 0));
        });
}

void TSkladMat::buildStatusLine(QVBoxLayout* v)
{
    auto* bottom = new QHBoxLayout;
    v->addLayout(bottom);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // A long hint wraps instead of pushing the total out of its box.
    StatusBar1->setWordWrap(true);
    bottom->addWidget(StatusBar1, 1);
    LabelSum = new QLabel(this);
    bottom->addWidget(LabelSum);
    EditSumSklad = new QLineEdit(this);
    EditSumSklad->setObjectName(QStringLiteral("EditSumSklad"));
    EditSumSklad->setReadOnly(true);
    EditSumSklad->setAlignment(Qt::AlignRight);
    // The width is measured from a sample sum in the actual font, plus 16 pixels for the frame and
    // margins.
    EditSumSklad->setMinimumWidth(EditSumSklad->fontMetrics().horizontalAdvance(QStringLiteral("99 999 999,99")) + 16);
    // The box stops at 160 pixels unless the font needs more: a minimum of 180 makes the maximum
    // 180 too, so the two limits never contradict each other.
    EditSumSklad->setMaximumWidth(std::max(160, EditSumSklad->minimumWidth()));
    bottom->addWidget(EditSumSklad);
}

// Must test the mode the same way as stockGrid(), since callers take a row number from one and use
// it on the other.
TStockGridModel* TSkladMat::stockModel() const
{
    return mode_ == StoreMode::Shop ? shopModel_ : skladModel_;
}

QTableView* TSkladMat::stockGrid() const
{
    return mode_ == StoreMode::Shop ? GridShop : GridSklad;
}

// The first query differs from the second only in sorting by numpos. If it raises AppError, the
// rows are read in _id order instead; an error from the second query goes on to the caller.
void TSkladMat::readSmeta()
{
    SqlDb& db = ctx_.smeta();
    QVector<QStringList> rows;
    try {
        rows = db.rows(QStringLiteral("SELECT namemat, edizm, kolvo, price, summa FROM materials WHERE 1 ORDER BY numpos, _id"));
    } catch (const AppError&) {
        rows = db.rows(QStringLiteral("SELECT namemat, edizm, kolvo, price, summa FROM materials WHERE 1 ORDER BY _id"));
    }
    smetaModel_->setRows(std::move(rows));
}

// mode_ is set first because readView() chooses the model by it. Choosing the current mode again
// is not skipped: the rows are reloaded and storeModeChanged is called once more, which the import
// relies on to show the new stock.
void TSkladMat::setMode(StoreMode m)
{
    mode_ = m;
    const bool shop = m == StoreMode::Shop;
    btnType->setText(storeModeText(m));
    Panel2->setVisible(!shop);
    LabelSklad->setVisible(!shop);
    btnAddMat->setVisible(shop);
    GridSklad->setVisible(!shop);
    GridShop->setVisible(shop);
    StatusBar1->setAlignment(shop ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    LabelSum->setText(shop ? QStringLiteral("Общая наценка ") : QStringLiteral("Сумма материалов "));
    readView();
    // The owner is told last, when the new rows and total are already in place.
    if (ctx_.storeModeChanged)
        ctx_.storeModeChanged(storeModeText(m));
}

void TSkladMat::N1Click()
{
    setMode(StoreMode::Warehouse);
}

void TSkladMat::N2Click()
{
    setMode(StoreMode::Shop);
}

// Throws away the rows held by the current model and reads them again from the database.
void TSkladMat::readView()
{
    stockModel()->setRows(readStockView(ctx_.listmat(), mode_));
    Calculated();
}

// recalcTotals() works on the model's own rows and returns the total as text. Access through
// rowsMut() bypasses setRows(), so refresh() has to follow for the grid to show the result.
void TSkladMat::Calculated()
{
    EditSumSklad->setText(recalcTotals(stockModel()->rowsMut(), mode_));
    stockModel()->refresh();
}

// The row is passed by reference, so editStockCell() can work on the grid's own copy. Calculated()
// runs after a failure as well, which repaints the grid and the total from whatever the row then
// holds.
void TSkladMat::stockEdited(int row, int col, const QString& text)
{
    TStockGridModel* m = stockModel();
    try {
        // In shop mode the owner is notified before the write, and so also when the edit then
        // fails.
        if (mode_ == StoreMode::Shop && ctx_.basesChanged)
            ctx_.basesChanged();
        editStockCell(ctx_.listmat(), mode_, m->rowsMut()[row], col, text);
    } catch (const AppError& e) {
        ctx_.msg.error(e.message(), e.caption());
    }
    Calculated();
}

// A negative row is raised to 0, so "last row" on a model with no rows asks for row 0 instead of
// -1.
void TSkladMat::goTo(QTableView* g, int row, int col)
{
    g->setFocus();
    g->setCurrentIndex(g->model()->index(std::max(0, row), col));
}

// Takes one estimate material into the warehouse. If matchingStockRow() finds a row for it, the
// user is asked how much to add to that row; otherwise a new stock row is created with the
// estimate's quantity. Double click and Space both lead here, and a row outside the data is
// ignored.
void TSkladMat::GridSmetaDblClickCell(int row)
{
    if (!smetaModel_->hasData() || row < 0 || row >= smetaModel_->rows().size())
        return;
    if (ctx_.basesChanged)
        ctx_.basesChanged();
    const QStringList s = smetaModel_->rows()[row];
    // value() yields an empty string for a missing cell, so a short row does not go out of bounds.
    const EstimateMaterial m{s.value(0), s.value(1), s.value(2), s.value(3), s.value(4)};
    TStockGridModel* stock = skladModel_;
    try {
        if (const auto hit = matchingStockRow(stock->rows(), m)) {
            const int target = *hit;
            TCalcMatKolvo dlg;
            // The stock row's index travels in the dialog as its tag, and the callback below uses
            // it to find the row again.
            dlg.setUp(QString(), target, m.name, stock->cell(target, ColQty), m.qty);
            // Returns true only when the quantity has been stored. The references it captures are
            // used while the dialog runs, inside this call.
            dlg.apply = [this, row, stock](TCalcMatKolvo& d) {
                const long double have = numtext::toNum(smetaModel_->cell(row, 2));
                // No more can be added than the estimate holds: with 10 in the estimate, typing 12
                // gives a warning, puts 10 in the dialog as the offer and stores nothing.
                if (d.added() > have) {
                    ctx_.msg.warning(QStringLiteral("Введённое количество превышает имеющееся"));
                    d.offer(numtext::fmtShort(have));
                    return false;
                }
                try {
                    // The new quantity is the sum, not the typed number: 5 present and 3 added
                    // stores 8.
                    setStockQuantity(ctx_.listmat(), stock->rowsMut()[d.tag()], d.present() + d.added());
                } catch (const AppError& e) {
                    ctx_.msg.error(e.message(), e.caption());
                    return false;
                }
                Calculated();
                goTo(GridSklad, d.tag(), ColQty);
                return true;
            };
            // A supplied hook replaces the modal window. It must be done with the dialog before it
            // returns, because dlg is a local object.
            if (ctx_.showQuantityDialog) {
                ctx_.showQuantityDialog(dlg);
            } else {
                QDialog host(window());
                host.setObjectName(QStringLiteral("FormCalcMatKolvo"));
                host.setWindowTitle(QStringLiteral("Найдено совпадение"));
                auto* lay = new QVBoxLayout(&host);
                lay->setContentsMargins(0, 0, 0, 0);
                dlg.setParent(&host);
                lay->addWidget(&dlg);
                host.exec();
                // dlg lives on the stack, while host deletes its children when it goes out of
                // scope. Without detaching it here, dlg would be destroyed twice.
                lay->removeWidget(&dlg);
                dlg.setParent(nullptr);
            }
            return;
        }
        const QString client = ctx_.customer ? ctx_.customer() : QString();
        // The row returned by takeIntoStock() is appended as it is, so the new material lands at
        // the end of the grid, where goTo() then looks for it.
        stock->appendRow(takeIntoStock(ctx_.listmat(), m, DateEditAdd->date(), client));
        Calculated();
        goTo(GridSklad, int(stock->rows().size()) - 1, ColQty);
    } catch (const AppError& e) {
        ctx_.msg.error(e.message(), e.caption());
    }
}

// The database record is made first because the grid row needs its id. The name cell is then
// opened for typing at once.
void TSkladMat::btnAddMatClick()
{
    if (mode_ != StoreMode::Shop)
        return;
    try {
        const QString id = addShopRow(ctx_.listmat(), DateEditAdd->date());
        // One cell for each of the shop's eight columns; all but the id and date start empty.
        QStringList r(8);
        r[ColId] = id;
        r[ColDate] = numtext::shortDate(DateEditAdd->date());
        shopModel_->appendRow(r);
        const int last = int(shopModel_->rows().size()) - 1;
        goTo(GridShop, last, ColName);
        GridShop->edit(shopModel_->index(last, ColName));
    } catch (const AppError& e) {
        ctx_.msg.error(e.message(), e.caption());
    }
}

void TSkladMat::ToolDelRowClick()
{
    TStockGridModel* m = stockModel();
    // row() is -1 when there is no current cell, which the check below turns into doing nothing.
    const int row = stockGrid()->currentIndex().row();
    if (!m->hasData() || row < 0 || row >= m->rows().size())
        return;
    if (ctx_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить ") + m->cell(row, ColName) + QStringLiteral("?")) !=
        Answer::Yes)
        return;
    try {
        // The record goes before the grid row, so if the deletion throws, the row stays on screen.
        deleteStockRow(ctx_.listmat(), m->cell(row, ColId));
        m->removeRowAt(row);
        Calculated();
    } catch (const AppError& e) {
        ctx_.msg.error(e.message(), e.caption());
    }
}

void TSkladMat::ToolClearMatClick()
{
    if (ctx_.msg.ask(QStringLiteral("Масленица пришла"), QStringLiteral("Очистить помещение?")) != Answer::Yes)
        return;
    try {
        clearStock(ctx_.listmat());
    } catch (const AppError& e) {
        ctx_.msg.error(e.message(), e.caption());
    }
    // Reloads after a failure too, so the grid shows what the database really holds.
    readView();
}

// The question is asked only if the current mode has rows. Without a file chooser the path stays
// empty, which counts as cancelling.
void TSkladMat::spdOpenXLSClick()
{
    if (stockModel()->hasData() &&
        ctx_.msg.ask(QStringLiteral("Импорт склада"), QStringLiteral("На складе имеются материалы. Заменить их?")) !=
            Answer::Yes)
        return;
    const QString path = ctx_.chooseOpenFile ? ctx_.chooseOpenFile(ctx_.homeDir + QStringLiteral("/Sp")) : QString();
    if (path.isEmpty())
        return;
    StockImport in;
    // The file is read completely before replaceStock() runs, so a file that cannot be read leaves
    // the present stock untouched.
    try {
        in = readStockImport(path);
        replaceStock(ctx_.listmat(), in);
    } catch (const AppError&) {
        ctx_.msg.error(QStringLiteral("Файл не загружен"));
        return;
    }
    // The imported file decides the mode, so loading a shop file from the warehouse view switches
    // to the shop. The switch also loads the new rows, and so must come after the replacement.
    setMode(in.mode);
    ctx_.msg.info(QStringLiteral("Сделано   "), QStringLiteral("Склад загружен"));
}

void TSkladMat::spdSaveXLSClick()
{
    // The folder is created before the chooser opens, so the proposed path already has a place to
    // point to.
    QDir().mkpath(ctx_.homeDir + QStringLiteral("/Sp"));
    const QString proposed = ctx_.homeDir + QStringLiteral("/Sp/") + exportFileName(mode_);
    // The name is completed below: "a.xls" becomes "a.xlsx", "a" becomes "a.xlsx", "a.csv" becomes
    // "a.csv.xlsx", and "a.xlsx" stays as it is.
    QString path = ctx_.chooseSaveFile ? ctx_.chooseSaveFile(proposed) : QString();
    if (path.isEmpty())
        return;
    // Only .xlsx is written.
    if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        path += u'x';
    else if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    try {
        exportStock(stockModel()->rows(), mode_, path);
    } catch (const AppError& e) {
        ctx_.msg.error(e.message(), e.caption());
        return;
    }
    // Reached only after a successful export, since the error branch returns.
    if (ctx_.openFile)
        ctx_.openFile(path);
}

void TSkladMat::toolFirstClick()
{
    goTo(GridSmeta, 0);
}

void TSkladMat::toolLastClick()
{
    goTo(GridSmeta, smetaModel_->rowCount() - 1);
}

// A cell is made current first so that the search has a starting point. The callback lets the
// search jump back to the first row.
void TSkladMat::ToolFindClick()
{
    if (!GridSmeta->currentIndex().isValid())
        GridSmeta->setCurrentIndex(smetaModel_->index(0, 0));
    if (ctx_.find)
        ctx_.find(GridSmeta, [this] { toolFirstClick(); });
}

void TSkladMat::ToolButton1Click()
{
    goTo(stockGrid(), 0);
}

void TSkladMat::ToolButton2Click()
{
    goTo(stockGrid(), stockModel()->rowCount() - 1);
}

void TSkladMat::ToolButton3Click()
{
    if (!stockGrid()->currentIndex().isValid())
        stockGrid()->setCurrentIndex(stockModel()->index(0, 0));
    // The callback asks for the grid again when it is called, so it follows the mode in force at
    // that moment.
    if (ctx_.find)
        ctx_.find(stockGrid(), [this] { ToolButton1Click(); });
}

void TSkladMat::btnDetailSaleClick()
{
    if (ctx_.openReport)
        ctx_.openReport();
}

// Does nothing once the grid has data, so callers need not check first.
void TSkladMat::sayHowStockIsAdded(QTableView* grid)
{
    auto* m = static_cast<TStockGridModel*>(grid->model());
    const QModelIndex at = grid->currentIndex();
    if (m->hasData() || m->emptyRowHint.isEmpty())
        return;
    StatusBar1->setText(m->emptyRowHint);
    // The tip hangs under the current cell, or under the first one if none is current.
    // visualRect() is in viewport coordinates, hence the mapping through the viewport.
    const QRect cell = grid->visualRect(at.isValid() ? at : m->index(0, 0));
    QToolTip::showText(grid->viewport()->mapToGlobal(cell.bottomLeft()), m->emptyRowHint, grid);
}

// Serves all three grids. Returning true swallows the key; the rest passes on to the grid's normal
// handling.
bool TSkladMat::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const int k = key->key();
        // Catches keys that would start an edit in an empty stock grid. F2 and Enter are named
        // because their text is empty after trimming, and combinations with Ctrl or Alt are let
        // through as shortcuts.
        if ((o == GridSklad || o == GridShop) && !static_cast<TStockGridModel*>(static_cast<QTableView*>(o)->model())->hasData()
            && (!key->text().trimmed().isEmpty() || k == Qt::Key_F2 || k == Qt::Key_Return || k == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            sayHowStockIsAdded(static_cast<QTableView*>(o));
            // Insert in the shop must go on to the switch below, as it is the key that adds the
            // first row.
            if (!(o == GridShop && k == Qt::Key_Insert))
                return true;
        }
        if (o == GridSmeta && k == Qt::Key_Space) {
            GridSmetaDblClickCell(GridSmeta->currentIndex().row());
            return true;
        }
        // These keys act on rows only while no editor covers the current cell; during typing,
        // Home, End and Delete belong to the text. The warehouse grid has no such shortcuts.
        if (o == GridShop && !GridShop->isPersistentEditorOpen(GridShop->currentIndex()) && !GridShop->indexWidget(GridShop->currentIndex())) {
            switch (k) {
            case Qt::Key_Home: ToolButton1Click(); return true;
            case Qt::Key_End: ToolButton2Click(); return true;
            case Qt::Key_Insert: btnAddMatClick(); return true;
            case Qt::Key_Delete: ToolDelRowClick(); return true;
            default: break;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace vort::stock
