/*
 * Shows a list of price rows with a check box each and lets the user choose which fields to
 * replace and with what values. setList copies the rows into rows_ and builds the grid from them;
 * from then on rows_ holds the ticks that rows() and tickedGridRows() report, and the check boxes
 * feed it through the itemChanged handler. Each change of ticks ends in paintTicked, which
 * recolours the rows and emits ticksChanged. The flag filling_ keeps the code's own writes to the
 * grid from being taken for user clicks. Nothing is replaced here: the buttons only emit
 * replaceClicked and closeClicked.
 */
#include "estimate/tools/ui/JournalPrice_frame.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vort::estimate::tools {

namespace {

// Index of the check box column. Columns 0-6 hold the texts of a row, and column 8 gets a header
// but no items, so loops over the columns must accept a null item.
constexpr int ColTick = 7;
const QColor kChosen(0xFD, 0x7C, 0x7C);

} // namespace

TJournalPrice::TJournalPrice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("JournalPrice"));
    resize(800, 264);
    rbPrice = new QRadioButton(QStringLiteral("Цена"), this);
    rbPrice->setObjectName(QStringLiteral("rbPrice"));
    rbNameWork = new QRadioButton(QStringLiteral("Наименование"), this);
    rbNameWork->setObjectName(QStringLiteral("rbNameWork"));
    rbAll = new QRadioButton(QStringLiteral("Все"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbEdizm = new QRadioButton(QStringLiteral("Ед. изм."), this);
    rbEdizm->setObjectName(QStringLiteral("rbEdizm"));
    rbAll->setChecked(true);
    // Connected after rbAll is checked, because rbAllClick uses the edit fields, which are created
    // further down. Switching from one button to another toggles both, so the handler acts on the
    // one going on and skips the one going off.
    for (QRadioButton* b : {rbPrice, rbNameWork, rbAll, rbEdizm})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rbAllClick();
        });

    StringGridDoc = new QTableWidget(0, 9, this);
    StringGridDoc->setObjectName(QStringLiteral("StringGridDoc"));
    StringGridDoc->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("№ рас."),
                                              QStringLiteral("Наименование работ"), QStringLiteral("Ед. изм."),
                                              QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма"),
                                              QString(), QString()});
    StringGridDoc->verticalHeader()->hide();
    StringGridDoc->setColumnWidth(0, 40);
    StringGridDoc->setColumnWidth(1, 70);
    StringGridDoc->setColumnWidth(3, 60);
    StringGridDoc->setColumnWidth(4, 70);
    StringGridDoc->setColumnWidth(5, 80);
    StringGridDoc->setColumnWidth(ColTick, 21);
    StringGridDoc->setColumnHidden(6, true);
    StringGridDoc->setColumnHidden(8, true);
    StringGridDoc->setSelectionMode(QAbstractItemView::NoSelection);
    StringGridDoc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Runs for clicks on a check box, but a change of background raises itemChanged as well.
    // Without the filling_ test paintTicked would call itself again through this handler.
    connect(StringGridDoc, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (filling_ || it->column() != ColTick)
            return;
        const int i = it->row();
        if (i < rows_.size())
            rows_[i].ticked = it->checkState() == Qt::Checked;
        paintTicked();
    });

    edNumRas = new QLineEdit(this);
    edNumRas->setObjectName(QStringLiteral("edNumRas"));
    edNumRas->setReadOnly(true);
    edNameRas = new QLineEdit(this);
    edNameRas->setObjectName(QStringLiteral("edNameRas"));
    edEdizm = new QLineEdit(this);
    edEdizm->setObjectName(QStringLiteral("edEdizm"));
    edPrice = new QLineEdit(this);
    edPrice->setObjectName(QStringLiteral("edPrice"));
    edPrice->setAlignment(Qt::AlignRight);
    // The Russian locale makes the comma the decimal mark, and standard notation keeps out
    // exponents such as 1e5. The validator limits typing only; a price written by setText in
    // setList is not checked.
    auto* v = new QDoubleValidator(0, 1e12, 2, edPrice);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale(QLocale::Russian));
    edPrice->setValidator(v);

    btnOk = new QPushButton(QStringLiteral("Заменить"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnCheckAll = new QPushButton(QStringLiteral("Выделить все"), this);
    btnCheckAll->setObjectName(QStringLiteral("btnCheckAll"));
    btnCheckNoAll = new QPushButton(QStringLiteral("Снять все"), this);
    btnCheckNoAll->setObjectName(QStringLiteral("btnCheckNoAll"));
    connect(btnOk, &QPushButton::clicked, this, &TJournalPrice::replaceClicked);
    connect(btnClose, &QPushButton::clicked, this, &TJournalPrice::closeClicked);
    connect(btnCheckAll, &QPushButton::clicked, this, &TJournalPrice::btnCheckAllClick);
    connect(btnCheckNoAll, &QPushButton::clicked, this, &TJournalPrice::btnCheckNoAllClick);

    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("В отмеченных строках будут заменены поля:"), this));
    for (QRadioButton* b : {rbPrice, rbNameWork, rbAll, rbEdizm})
        top->addWidget(b);
    top->addStretch();
    lay->addLayout(top);
    lay->addWidget(StringGridDoc, 1);
    auto* to = new QGroupBox(QStringLiteral("Заменить на:"), this);
    auto* tl = new QHBoxLayout(to);
    tl->addWidget(edNumRas);
    tl->addWidget(edNameRas, 1);
    tl->addWidget(edEdizm);
    tl->addWidget(edPrice);
    edNumRas->setMaximumWidth(80);
    edEdizm->setMaximumWidth(70);
    edPrice->setMaximumWidth(100);
    lay->addWidget(to);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCheckAll);
    buttons->addWidget(btnCheckNoAll);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    lay->addLayout(buttons);
    // Gives the edit fields their first colours, since checking rbAll above happened before the
    // handler was connected.
    rbAllClick();
}

// Replaces the whole content. The grid row i and rows_[i] describe the same entry, and the other
// methods depend on that match, so the grid must not be sorted or have rows inserted on its own.
void TJournalPrice::setList(const TJournalList& list)
{
    filling_ = true;
    rows_ = list.rows;
    // Going through zero rows drops the old items before the new ones are made.
    StringGridDoc->setRowCount(0);
    StringGridDoc->setRowCount(int(rows_.size()));
    for (int i = 0; i < rows_.size(); ++i) {
        for (int c = 0; c < 7; ++c) {
            // A row with fewer than seven cells gets empty texts in the remaining columns.
            auto* it = new QTableWidgetItem(rows_[i].cells.value(c));
            it->setFlags(Qt::ItemIsEnabled);
            it->setTextAlignment(c <= 2 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                        : c == 5 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                 : int(Qt::AlignCenter));
            StringGridDoc->setItem(i, c, it);
        }
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(rows_[i].ticked ? Qt::Checked : Qt::Unchecked);
        StringGridDoc->setItem(i, ColTick, tick);
    }
    edNumRas->setText(list.edits.numRas);
    edNameRas->setText(list.edits.nameRas);
    edEdizm->setText(list.edits.edizm);
    edPrice->setText(list.edits.price);
    // Must come before paintTicked, which sets and clears the flag itself; the flag is a plain
    // bool and does not nest. The call also announces the initial ticks through ticksChanged.
    filling_ = false;
    paintTicked();
    rbAllClick();
    StringGridDocResize();
}

// Empties rows_ together with the grid, so rows() and tickedGridRows() return nothing afterwards.
// The edit fields keep their text, and ticksChanged is not emitted.
void TJournalPrice::clearList()
{
    rows_.clear();
    StringGridDoc->setRowCount(0);
}

QVector<TJournalRow> TJournalPrice::rows() const { return rows_; }

// All is the fallback, returned when none of the three single-field buttons is checked.
TJournalField TJournalPrice::field() const
{
    if (rbPrice->isChecked())
        return TJournalField::Price;
    if (rbNameWork->isChecked())
        return TJournalField::NameWork;
    if (rbEdizm->isChecked())
        return TJournalField::Edizm;
    return TJournalField::All;
}

TJournalEdits TJournalPrice::edits() const
{
    return {edNumRas->text(), edNameRas->text(), edEdizm->text(), edPrice->text()};
}

// Collects gridRow, not the position in this list: ticked entries 0 and 1 with gridRow 4 and 9
// give {4, 9}.
QSet<int> TJournalPrice::tickedGridRows() const
{
    QSet<int> s;
    for (const TJournalRow& r : rows_)
        if (r.ticked)
            s.insert(r.gridRow);
    return s;
}

void TJournalPrice::setDarkTheme(bool dark)
{
    StringGridDoc->setStyleSheet(dark ? QStringLiteral("QTableWidget { color: white; }") : QString());
}

// Marks the fields that the current choice would replace. With rbEdizm checked only edEdizm gets
// kChosen, and the other two return to the application's base colour. edNumRas is read-only and is
// not marked for any choice.
void TJournalPrice::rbAllClick()
{
    const TJournalField f = field();
    auto paint = [](QLineEdit* e, bool chosen) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, chosen ? kChosen : QApplication::palette().color(QPalette::Base));
        e->setPalette(p);
    };
    paint(edNameRas, f == TJournalField::All || f == TJournalField::NameWork);
    paint(edEdizm, f == TJournalField::All || f == TJournalField::Edizm);
    paint(edPrice, f == TJournalField::All || f == TJournalField::Price);
}

// Writes rows_ directly because the itemChanged handler is muted meanwhile. This way 200 rows
// cause one repaint and one ticksChanged instead of 200 of each.
void TJournalPrice::setAllTicks(bool on)
{
    filling_ = true;
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i].ticked = on;
        if (QTableWidgetItem* it = StringGridDoc->item(i, ColTick))
            it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    paintTicked();
}

void TJournalPrice::btnCheckAllClick() { setAllTicks(true); }
void TJournalPrice::btnCheckNoAllClick() { setAllTicks(false); }

// Callers update rows_ first, as colours and the emitted set are both taken from it. An empty
// brush gives an unticked row its default background back.
void TJournalPrice::paintTicked()
{
    // The Active group keeps the colour the same when the window is not in front.
    const QColor active = palette().color(QPalette::Active, QPalette::Highlight);
    filling_ = true;
    for (int i = 0; i < rows_.size(); ++i)
        for (int c = 0; c < StringGridDoc->columnCount(); ++c)
            if (QTableWidgetItem* it = StringGridDoc->item(i, c))
                it->setBackground(rows_[i].ticked ? QBrush(active) : QBrush());
    filling_ = false;
    Q_EMIT ticksChanged(tickedGridRows());
}

void TJournalPrice::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    StringGridDocResize();
}

// Gives the name column the width the others leave. With a 760 px viewport and the initial widths,
// the visible others take 40+70+60+70+80+21 = 341, so it gets 760-341-1 = 418. At 380 px the
// remainder would be 38, and the minimum of 60 applies.
void TJournalPrice::StringGridDocResize()
{
    int others = 0;
    for (int c : {0, 1, 3, 4, 5, 6, 7, 8})
        others += StringGridDoc->isColumnHidden(c) ? 0 : StringGridDoc->columnWidth(c);
    StringGridDoc->setColumnWidth(2, std::max(60, StringGridDoc->viewport()->width() - others - 1));
}

} // namespace vort::estimate::tools
