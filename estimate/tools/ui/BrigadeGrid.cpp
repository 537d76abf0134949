/*
 * Shows the brigade's estimate rows in a table, with a panel below for the coefficient, the mode
 * and the total. An edited cell goes from itemChanged through cellEdited to the page, which writes
 * the text into the TBrigadeView rows, lets the view react and redraws the table from the model.
 * Model row 0 holds the headings, so model rows run one ahead of table rows and every crossing
 * between the two shifts by one. Redrawing raises itemChanged too; loading_ separates those
 * changes from the user's while showRows runs.
 */
#include "estimate/tools/ui/BrigadeGrid.h"

#include "estimate/DocGrid.h"
#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace vort::estimate::tools {

namespace {

// Editor of the brigade price and the coefficient: "." typed is the decimal comma.
class CommaDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the stock editor and only listens to it, so an editor that is not a QLineEdit comes
    // back unchanged.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // textEdited is raised by user input but not by setText, so the replacement below does
            // not call this handler again.
            QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
                if (t.contains(u'.')) {
                    // setText would leave the cursor at the end. The replacement keeps the length,
                    // so the old position still fits: typing the dot of "1.5" leaves the cursor at
                    // 2 in "1,5" as well.
                    const int pos = e->cursorPosition();
                    QString c = t;
                    e->setText(c.replace(u'.', u','));
                    e->setCursorPosition(pos);
                }
            });
        }
        return w;
    }
};

} // namespace

TBrigadeGrid::TBrigadeGrid(QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("StringGridBrig"));
    setColumnCount(BColCount);
    setHorizontalHeaderLabels(brigadeHeader());
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(21);
    const auto widths = brigadeDesignWidths();
    for (int c = 0; c < BColCount; ++c)
        setColumnWidth(c, widths[c]);
    setColumnHidden(BIdRas, true);
    // The view does not take ownership of a delegate; the parent given here is what frees it.
    setItemDelegate(new CommaDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Passes on user edits alone. The column and the model row (table row + 1) go through the same
    // brigCanEditCell test that sets the editable flag in showRows, so the two agree on what can
    // change.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (loading_ || !brigCanEditCell(it->column(), it->row() + 1))
            return;
        Q_EMIT cellEdited(it->column(), it->row() + 1, it->text());
    });
    // The row is -1 when no cell is current, and a row not yet filled has no name item; neither is
    // reported.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) {
        if (r >= 0 && item(r, BName))
            Q_EMIT rowNameSelected(item(r, BName)->text());
    });
}

void TBrigadeGrid::showRows(const TBrigRows& rows)
{
    // Stays set through paintRow as well, because fonts, colours and alignment also raise
    // itemChanged. Without it, filling the table would report its own cells as edits.
    loading_ = true;
    // The heading row is not counted: 4 model rows give 3 table rows, and an empty list gives 0
    // instead of -1.
    const int n = qMax(0, int(rows.size()) - 1);
    setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const QStringList& src = rows[r + 1];
        for (int c = 0; c < BColCount; ++c) {
            QTableWidgetItem* it = item(r, c);
            // Items are reused, not replaced. The page redraws from inside the itemChanged signal
            // of the edited cell, and that item should outlive the signal.
            if (!it) {
                it = new QTableWidgetItem;
                setItem(r, c, it);
            }
            // value() yields an empty string for a source row shorter than the column count, so
            // short rows show blanks.
            it->setText(src.value(c));
            Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            if (brigCanEditCell(c, r + 1))
                f |= Qt::ItemIsEditable;
            it->setFlags(f);
        }
        paintRow(r);
    }
    loading_ = false;
}

// Derives a row's look from the text of its name cell, the theme and the font size, so it can be
// run again whenever one of them changes.
void TBrigadeGrid::paintRow(int r)
{
    const QString name = item(r, BName) ? item(r, BName)->text() : QString();
    const bool totalRow = name.contains(QStringLiteral("Итого по разделу "));
    QColor text;
    if (name.contains(QStringLiteral("§ ")))
        text = dark_ ? QColor(0xD8, 0xDA, 0xC3) : QColor(0x05, 0xA3, 0xA3);
    // Tested after the "§ " case on purpose: a name that matches both takes the section colour.
    if (name.contains(QStringLiteral("РАЗДЕЛ ")) || name.contains(QStringLiteral("Раздел ")) || totalRow)
        text = dark_ ? QColor(0xF4, 0xF9, 0xC8) : QColor(0x08, 0x72, 0x72);
    QFont font = this->font();
    font.setPointSize(fontSize_);
    for (int c = 0; c < BColCount; ++c) {
        QTableWidgetItem* it = item(r, c);
        if (!it)
            continue;
        Qt::Alignment a = Qt::AlignVCenter | Qt::AlignLeft;
        // These columns must be tested before the BPrice comparison, which right-aligns whatever
        // else is numbered BPrice or higher.
        if (c == BUnit || c == BQty || c == BIdRas || c == BKoef)
            a = Qt::AlignCenter;
        else if (c >= BPrice)
            a = Qt::AlignVCenter | Qt::AlignRight;
        // Overrides the alignment chosen above; in a section total just the first column keeps its
        // own.
        if (totalRow && c > 0)
            a = Qt::AlignCenter;
        it->setTextAlignment(a);
        it->setFont(font);
        // An invalid colour means an ordinary row. Its brush is reset explicitly, since a reused
        // item may still carry the colour of the row shown before.
        if (text.isValid() && c > 0)
            it->setForeground(text);
        else
            it->setForeground(QBrush());
        if (c == BKoef)
            it->setBackground(dark_ ? QColor(0x46, 0x59, 0x45) : QColor(0xDB, 0xFC, 0xD9));
        else if (c == BCustPrice || c == BCustSum)
            it->setBackground(dark_ ? QColor(Qt::gray) : QColor(0xD3, 0xDE, 0xDE));
    }
}

void TBrigadeGrid::followDocWidths(int code, int name, int unit, int qty, int price, int sum)
{
    setColumnWidth(BCode, code);
    // The coefficient column takes its room from the name: a document name width of 300 with a
    // coefficient width of 60 leaves 239. The floor of 20 keeps the column visible when the
    // difference is small or negative.
    setColumnWidth(BName, qMax(20, name - columnWidth(BKoef) - 1));
    setColumnWidth(BUnit, unit);
    setColumnWidth(BQty, qty);
    setColumnWidth(BPrice, price);
    setColumnWidth(BSum, sum);
    // The second price and sum pair takes the same widths as the first.
    setColumnWidth(BCustPrice, price);
    setColumnWidth(BCustSum, sum);
}

void TBrigadeGrid::setTableFontSize(int size)
{
    // A size of zero or less falls back to 9, as setPointSize needs a positive value.
    fontSize_ = size > 0 ? size : 9;
    for (int r = 0; r < rowCount(); ++r)
        paintRow(r);
}

void TBrigadeGrid::setDarkTheme(bool dark)
{
    dark_ = dark;
    for (int r = 0; r < rowCount(); ++r)
        paintRow(r);
}

// Takes a model row, so 1 is the first table row; a number outside the table leaves cursor and
// focus alone. Moving the cursor to another cell also leads to rowNameSelected.
void TBrigadeGrid::focusBrigRow(int r)
{
    if (r >= 1 && r <= rowCount()) {
        setCurrentCell(r - 1, BName);
        setFocus();
    }
}

void TBrigadeGrid::enterEvent(QEnterEvent* e)
{
    // Moving the pointer over the table is enough to give it the keyboard, without a click.
    setFocus();
    QTableWidget::enterEvent(e);
}

TBrigadePage::TBrigadePage(TBrigadeView& view, IMessageService& messages, QWidget* parent)
    : QWidget(parent), view_(view), messages_(messages)
{
    setObjectName(QStringLiteral("TabSheet2"));
    StringGridBrig = new TBrigadeGrid(this);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel4"));
    spdKoef = new QToolButton(panel);
    spdKoef->setObjectName(QStringLiteral("spdKoef"));
    spdKoef->setText(QStringLiteral("k"));
    spdKoef->setToolTip(QStringLiteral("Заменить коэффициент расчёта во всех строках"));
    RadioButtonRasBrig = new QRadioButton(QStringLiteral("Расценки"), panel);
    RadioButtonKoefBrig = new QRadioButton(QStringLiteral("Коэффициент"), panel);
    // The handlers below listen to clicked, which setChecked does not raise, so setting the
    // starting mode announces no mode switch.
    RadioButtonKoefBrig->setChecked(view_.mode.koefMode);
    RadioButtonRasBrig->setChecked(!view_.mode.koefMode);
    EditKoefBrig = new QLineEdit(view_.mode.EditKoefBrig, panel);
    EditKoefBrig->setObjectName(QStringLiteral("EditKoefBrig"));
    EditKoefBrig->setMaximumWidth(80);
    auto* sumLabel = new QLabel(QStringLiteral("Стоимость для бригады"), panel);
    EditSumBrig = new QLineEdit(panel);
    EditSumBrig->setObjectName(QStringLiteral("EditSumBrig"));
    EditSumBrig->setReadOnly(true);
    EditSumBrig->setAlignment(Qt::AlignRight);
    EditSumBrig->setMaximumWidth(140);
    CalcLabel = new QLabel(panel);
    CalcLabel->setObjectName(QStringLiteral("CalcLabel"));

    auto* pl = new QHBoxLayout(panel);
    pl->setContentsMargins(4, 2, 4, 2);
    pl->addWidget(spdKoef);
    pl->addWidget(RadioButtonRasBrig);
    pl->addWidget(RadioButtonKoefBrig);
    pl->addWidget(EditKoefBrig);
    pl->addStretch(1);
    pl->addWidget(CalcLabel);
    pl->addSpacing(12);
    pl->addWidget(sumLabel);
    pl->addWidget(EditSumBrig);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(StringGridBrig, 1);
    l->addWidget(panel);
    syncMode();

    // The text has to be in the model before StringGridBrigEditCellDone runs, since that call gets
    // only the cell's position. The refresh comes last so that it shows the rows after the view
    // has dealt with the edit.
    connect(StringGridBrig, &TBrigadeGrid::cellEdited, this, [this](int col, int row, const QString& text) {
        TBrigRows& rows = view_.rows();
        if (row < 1 || row >= rows.size())
            return;
        rows[row][col] = text;
        view_.StringGridBrigEditCellDone(col, row);
        refresh();
    });
    connect(spdKoef, &QToolButton::clicked, this, [this] { spdKoefClick(); });
    connect(EditKoefBrig, &QLineEdit::textEdited, this, [this](const QString& t) {
        QString c = t;
        if (c.contains(u'.')) {
            const int pos = EditKoefBrig->cursorPosition();
            EditKoefBrig->setText(c.replace(u'.', u','));
            EditKoefBrig->setCursorPosition(pos);
        }
        // Read from the field, not from t, so that the mode holds the comma form.
        view_.mode.EditKoefBrig = EditKoefBrig->text();
    });
    connect(RadioButtonKoefBrig, &QRadioButton::clicked, this, [this] {
        view_.mode.koefMode = true;
        syncMode();
        Q_EMIT koefModeChosen();
    });
    connect(RadioButtonRasBrig, &QRadioButton::clicked, this, [this] {
        view_.mode.koefMode = false;
        syncMode();
        Q_EMIT rateModeChosen();
    });
}

// The coefficient field and its button work in coefficient mode only; call this after each change
// of koefMode.
void TBrigadePage::syncMode()
{
    EditKoefBrig->setEnabled(view_.mode.koefMode);
    spdKoef->setEnabled(view_.mode.koefMode);
}

void TBrigadePage::fillPage(const TDocGrid& g, SqlDb* priceDb, int curDocRow)
{
    // Text set by code raises no textEdited, so the field is copied once more before the view uses
    // it.
    view_.mode.EditKoefBrig = EditKoefBrig->text();
    view_.fillPage(g, priceDb);
    refresh();
    // The default of -1 fails this test and leaves the cursor where it is. A document row is one
    // ahead of its brigade row: data row 5 goes to brigade row 4, which is table row 3.
    if (curDocRow >= TDocGrid::FirstDataRow)
        StringGridBrig->focusBrigRow(curDocRow - 1);
}

void TBrigadePage::refresh()
{
    StringGridBrig->showRows(view_.rows());
    EditSumBrig->setText(vort::numtext::fmtGrouped(view_.brigadeTotal(), 2));
    CalcLabel->setText(view_.CalcLabel);
}

void TBrigadePage::spdKoefClick()
{
    view_.mode.EditKoefBrig = EditKoefBrig->text();
    try {
        view_.applyBrigadeKoef();
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
    }
    // Runs after a failure too, so the page shows what the model holds at that point.
    refresh();
}

} // namespace vort::estimate::tools
