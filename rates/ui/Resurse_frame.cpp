/*
 * Shows the resources of one rate in an editable table and sends each finished cell edit to the
 * price database. ReadSqlRES takes the rate and loads its rows, and fill draws them. After that a
 * cell change runs StringGridListMatEditCellDone, which adds a row that has no id yet and updates
 * one that has. The hidden columns tie a grid row to the base: 0 holds the rate's rec, 5 the
 * resource id. The filling_ flag must be up while code itself writes cells, or those writes would
 * be taken for edits by the user.
 */
#include "rates/ui/Resurse_frame.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::rates;

// The price database comes as a function and is asked for at each operation, so no reference to it
// is kept between calls. The frame starts with one blank row and no rate.
TResurse::TResurse(std::function<vort::SqlDb&()> price, vort::IMessageService& msg, QWidget* parent)
    : QWidget(parent), price_(std::move(price)), msg_(msg)
{
    setObjectName(QStringLiteral("Resurse"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("Ресурсы")), 1);
    auto* spdClose = new QToolButton;
    spdClose->setText(QStringLiteral("Закрыть"));
    spdClose->setObjectName(QStringLiteral("spdClose"));
    title->addWidget(spdClose);
    v->addLayout(title);
    LabelRes = new QLabel;
    LabelRes->setObjectName(QStringLiteral("LabelRes"));
    LabelRes->setWordWrap(true);
    v->addWidget(LabelRes);
    auto* bar = new QToolBar;
    bar->addAction(QStringLiteral("Очистить базу ресурсов"), this, &TResurse::ToolClearMatClick)
        ->setObjectName(QStringLiteral("ToolClearMat"));
    bar->addAction(QStringLiteral("Удалить ресурс"), this, &TResurse::ToolDelRowClick)
        ->setObjectName(QStringLiteral("ToolDelRow"));
    bar->addAction(QStringLiteral("Добавить ресурс"), this, &TResurse::ToolAddRowClick)
        ->setObjectName(QStringLiteral("ToolAddRow"));
    v->addWidget(bar);
    grid_ = new QTableWidget(1, 7, this);
    grid_->setObjectName(QStringLiteral("StringGridListMat"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("lIdRas"), QStringLiteral("Наименование"),
                                      QStringLiteral("Ед.изм."), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
                                      QStringLiteral("Id"), QStringLiteral("IdMat")});
    grid_->verticalHeader()->hide();
    // The hidden columns are still read back by number through cellText, so moving a column means
    // changing those numbers in the handlers too.
    for (int c : {0, 5, 6})
        grid_->setColumnHidden(c, true);
    grid_->installEventFilter(this);
    v->addWidget(grid_, 1);
    connect(spdClose, &QToolButton::clicked, this, &TResurse::spdCloseClick);
    // cellChanged also fires when the program sets an item or its text, hence the check of
    // filling_ before an edit is processed.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int r, int c) {
        if (!filling_)
            StringGridListMatEditCellDone(r, c);
    });
    keepOneRow();
}

// Rows already shown stay as they are; the new table takes effect with the next ReadSqlRES or
// store operation. The caption is used just for the question in ToolClearMatClick.
void TResurse::setTable(const QString& resTable, const QString& price2Caption)
{
    table_ = checkedResourceTable(resTable);
    price2Caption_ = price2Caption;
}

void TResurse::layoutColumns()
{
    // The name column gets what the three fixed columns leave, less one pixel. A viewport of 500
    // gives 309; one of 250 would give 59, so the minimum of 80 is used and the columns become
    // wider than the view.
    const int rest = grid_->viewport()->width() - 60 - 60 - 70 - 1;
    grid_->setColumnWidth(2, 60);
    grid_->setColumnWidth(3, 60);
    grid_->setColumnWidth(4, 70);
    grid_->setColumnWidth(1, qMax(80, rest));
}

void TResurse::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutColumns();
}

static QTableWidgetItem* item(const QString& text, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* it = new QTableWidgetItem(text);
    it->setTextAlignment(a);
    return it;
}

// Replaces the whole content of the grid. stored_ is emptied together with the rows, so it holds
// no values of resources from an earlier rate.
void TResurse::fill(const QVector<ResourceRow>& rows)
{
    filling_ = true;
    stored_.clear();
    grid_->setRowCount(0);
    grid_->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const ResourceRow& r = rows[i];
        grid_->setItem(i, 0, item(r.ras));
        auto* name = item(r.shownName());
        auto* unit = item(r.edizm);
        auto* norma = item(r.norma);
        if (r.isPriceRow()) {
            // Only the price of the material cost row can change.
            for (auto* it : {name, unit, norma})
                it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        }
        grid_->setItem(i, 1, name);
        grid_->setItem(i, 2, unit);
        grid_->setItem(i, 3, norma);
        grid_->setItem(i, 4, item(r.cena, Qt::AlignRight | Qt::AlignVCenter));
        grid_->setItem(i, 5, item(r.id));
        grid_->setItem(i, 6, item(r.val));
        // The inner keys are grid column numbers, so a refused entry can be put back by the column
        // it was typed in.
        stored_[r.id] = {{3, r.norma}, {4, r.cena}};
    }
    filling_ = false;
    keepOneRow();
}

// An empty table still shows one blank row, which gives the user a place to type. That row has no
// items at all, so its cells must be read through cellText or checked for null.
void TResurse::keepOneRow()
{
    if (grid_->rowCount() == 0) {
        filling_ = true;
        grid_->setRowCount(1);
        filling_ = false;
    }
}

void TResurse::ReadSqlRES(const RateRef& rate)
{
    // The rate is kept because adding a row, and reloading after a clear, work from it later.
    rate_ = rate;
    LabelRes->setText(rate.name);
    // A row that cannot carry resources is struck out and red, but whatever is stored under its
    // rec is still loaded below.
    const bool isRate = canCarryResources(rate.number, rate.unit);
    QFont f = LabelRes->font();
    f.setStrikeOut(!isRate);
    LabelRes->setFont(f);
    LabelRes->setStyleSheet(isRate ? QStringLiteral("color: green") : QStringLiteral("color: red"));
    try {
        // An empty rec gives an empty list without asking the database. When loading fails, the
        // grid is emptied too, so the former rate's rows do not stand under the new name.
        fill(rate.rec.isEmpty() ? QVector<ResourceRow>{} : ResourceStore(price_(), table_).load(rate.rec));
    } catch (const vort::AppError& e) {
        fill({});
        msg_.error(e.message(), e.caption());
    }
}

static QString cellText(QTableWidget* g, int r, int c)
{
    auto* it = g->item(r, c);
    return it ? it->text() : QString();
}

void TResurse::ToolAddRowClick()
{
    const QString refusal = resourceAddRefusal(rate_.materialsTab, rate_.number, rate_.unit, rate_.name);
    if (!refusal.isEmpty()) {
        msg_.warning(refusal);
        return;
    }
    // The row reaches the base with its first value (StringGridListMatEditCellDone), so a row left
    // empty, or added twice, never stands in the base unseen as the rate's material price.
    filling_ = true;
    // A last row with neither name nor id is reused, so a second click on the button does not
    // stack another blank row.
    const int last = grid_->rowCount() - 1;
    if (last < 0 || !cellText(grid_, last, 1).isEmpty() || !cellText(grid_, last, 5).isEmpty())
        grid_->setRowCount(grid_->rowCount() + 1);
    const int row = grid_->rowCount() - 1;
    for (int c = 0; c < 7; ++c)
        grid_->setItem(row, c, item(QString()));
    // The rec in column 0 marks the row as started, and eventFilter then lets typing through
    // without adding again.
    grid_->item(row, 0)->setText(rate_.rec);
    grid_->item(row, 4)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filling_ = false;
    grid_->setCurrentCell(row, 1);
    grid_->setFocus();
}

// Saves the whole row whichever cell changed: the record is rebuilt from the visible cells, then
// added or updated depending on the id in column 5.
void TResurse::StringGridListMatEditCellDone(int row, int col)
{
    if (col == 3 || col == 4) {
        // Norm and price are numbers: a typed point is a comma, text is refused and the cell shows
        // its stored value again.
        auto* it = grid_->item(row, col);
        const QString typed = it ? it->text() : QString();
        // "2.5" becomes "2,5" before it is parsed. A blank entry passes the check, so a norm or
        // price can be cleared.
        const QString normal = QString(typed).replace(u'.', u',');
        if (!normal.trimmed().isEmpty() && !vort::numtext::parse(normal)) {
            filling_ = true;
            // A row not yet in the base has no stored value, so its cell simply becomes empty.
            it->setText(stored_.value(cellText(grid_, row, 5)).value(col));
            filling_ = false;
            msg_.error(notANumberMessage(typed));
            return;
        }
        // The corrected text goes back with filling_ up; otherwise the write would enter this
        // method again and save the row twice.
        if (normal != typed) {
            filling_ = true;
            it->setText(normal);
            filling_ = false;
        }
    }
    ResourceRow r;
    r.name = cellText(grid_, row, 1);
    r.edizm = cellText(grid_, row, 2);
    r.norma = cellText(grid_, row, 3);
    r.cena = cellText(grid_, row, 4);
    r.id = cellText(grid_, row, 5);
    // PriceRowName is a label for the material cost row, so it is turned back into an empty name
    // and does not reach the base as text.
    if (r.name == PriceRowName)
        r.name.clear();
    try {
        if (r.id.isEmpty()) {
            if (r.name.trimmed().isEmpty() && r.edizm.trimmed().isEmpty() && r.norma.trimmed().isEmpty() &&
                r.cena.trimmed().isEmpty())
                return;
            // The check is repeated here because a blank row can be edited directly, without
            // ToolAddRowClick. A refusal wipes the row, hidden cells included.
            const QString refusal = resourceAddRefusal(rate_.materialsTab, rate_.number, rate_.unit, rate_.name);
            if (!refusal.isEmpty() || rate_.rec.trimmed().isEmpty()) {
                filling_ = true;
                for (int c = 0; c < 7; ++c)
                    if (auto* it = grid_->item(row, c))
                        it->setText(QString());
                filling_ = false;
                msg_.warning(refusal.isEmpty() ? QStringLiteral("Пустая расценка") : refusal);
                return;
            }
            r.ras = rate_.rec;
            // The new id goes into column 5 below. Typing a name therefore inserts the resource,
            // and a price typed next updates that same one.
            r.id = ResourceStore(price_(), table_).add(r);
            filling_ = true;
            if (!grid_->item(row, 0))
                grid_->setItem(row, 0, item(QString()));
            if (!grid_->item(row, 5))
                grid_->setItem(row, 5, item(QString()));
            grid_->item(row, 0)->setText(r.ras);
            grid_->item(row, 5)->setText(r.id);
            filling_ = false;
        } else {
            ResourceStore(price_(), table_).update(r);
        }
        // Reached after the store has taken the row, so a later refused entry falls back to the
        // last saved values.
        stored_[r.id] = {{3, r.norma}, {4, r.cena}};
    } catch (const vort::AppError& e) {
        filling_ = false;
        msg_.error(e.message(), e.caption());
    }
}

void TResurse::ToolDelRowClick()
{
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    const QString id = cellText(grid_, row, 5);
    if (msg_.ask(QStringLiteral("Удаление"), deleteResourceQuestion(cellText(grid_, row, 1))) != vort::Answer::Yes)
        return;
    try {
        // The base comes first: if the removal fails, the row stays visible. A row without an id
        // was not saved and just leaves the grid.
        if (!id.isEmpty())
            ResourceStore(price_(), table_).remove(id);
        filling_ = true;
        grid_->removeRow(row);
        filling_ = false;
        keepOneRow();
    } catch (const vort::AppError& e) {
        msg_.error(e.message(), e.caption());
    }
}

// Empties the resource table as a whole, not just the rows of the rate on show, which is why the
// question names the table.
void TResurse::ToolClearMatClick()
{
    if (msg_.ask(QStringLiteral("Удаление"), clearResourcesQuestion(table_, price2Caption_)) != vort::Answer::Yes)
        return;
    try {
        ResourceStore(price_(), table_).clear();
    } catch (const vort::AppError& e) {
        msg_.error(e.message(), e.caption());
    }
    // Reloads after a failure as well, so the grid shows what the table really holds.
    ReadSqlRES(rate_);
}

// A rate that cannot take resources is skipped without a message, unlike in ToolAddRowClick. An
// AppError from adding is not caught here and goes on to the caller.
void TResurse::addFromMaterialsList(const QString& name, const QString& edizm, const QString& cena, const QString& val)
{
    if (!resourceAddRefusal(rate_.materialsTab, rate_.number, rate_.unit, rate_.name).isEmpty())
        return;
    ResourceStore(price_(), table_).addFromList(rate_.rec, name, edizm, cena, val);
    ReadSqlRES(rate_);
}

void TResurse::spdCloseClick()
{
    Q_EMIT closed();
}

bool TResurse::eventFilter(QObject* o, QEvent* e)
{
    // Typing into the empty row of a rate without resources starts "Добавить ресурс".
    if (o == grid_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int row = grid_->currentRow();
        // Keys without printable text, such as arrows, pass by. The row must have neither an id
        // nor a rec, which means it is neither saved nor started.
        if (!k->text().isEmpty() && k->text().at(0).isPrint() && row >= 0 && cellText(grid_, row, 5).isEmpty() &&
            cellText(grid_, row, 0).isEmpty()) {
            // When the row is accepted, the same key press goes on to the table, where the name
            // cell is now current.
            ToolAddRowClick();
            // Refused (a kind, a sub-kind, an empty row): nothing is typed in.
            if (cellText(grid_, grid_->currentRow(), 0).isEmpty())
                return true;
        }
    }
    return QWidget::eventFilter(o, e);
}
