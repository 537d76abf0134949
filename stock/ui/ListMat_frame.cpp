/*
 * Shows the material price lists and the warehouse stock in one grid, and lets the lists be
 * filtered, edited, imported, exported and repriced. A model keeps the loaded rows in one vector
 * and, beside it, a vector of the row indexes now shown, so group filters change what is visible
 * without touching the data. Switching sheets, reading the database and filling the group tree and
 * combo box all go through the frame, which then puts the cursor on a row. Edits stay in the model
 * until edit mode is left; then the rows are renumbered, written to the table and read back.
 * Leaving edit mode therefore has to come before any change of sheet or table. Repricing runs in
 * two steps, a plan shown in the grid and then either a write or a cancel.
 */
#include "stock/ui/ListMat_frame.h"
#include "platform/ui/FlowLayout.h"

#include "platform/Errors.h"
#include "stock/MatExchange.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vort::stock {

namespace {

// The order is the column order used as bare numbers everywhere below; the last, empty heading
// belongs to the tick column 6.
const QStringList kHeadings{QStringLiteral("Наименование материала"), QStringLiteral("Ед. изм."),
                            QStringLiteral("Цена"), QStringLiteral("Кол-во"), QStringLiteral("ID"),
                            QStringLiteral("резерв"), QString()};
// The normal highlight, put back after the delete question has painted the selection red.
const QColor kSelection(182, 202, 234);

// The grid, telling whether a cell editor is open and able to finish it.
class TMatGridView : public QTableView {
public:
    using QTableView::QTableView;
    // state() is protected in QTableView, which is why the grid needs a class of its own.
    bool editing() const { return state() == EditingState; }
    void commitOpenEditor()
    {
        // Without an open editor the focus widget has nothing to do with the grid, so there is
        // nothing to commit.
        if (!editing())
            return;
        QWidget* ed = QApplication::focusWidget();
        // The focus may sit in some other widget; only a child of the viewport can be the cell's
        // editor.
        if (ed && viewport()->isAncestorOf(ed)) {
            // Data first, then close: closing alone would drop the typed text. The commit reaches
            // the model's setData, which reports the edit.
            commitData(ed);
            closeEditor(ed, QAbstractItemDelegate::NoHint);
        }
    }
};

// The cast is valid only for the view the frame's constructor creates as a TMatGridView; do not
// pass it another table.
TMatGridView* gridOf(QTableView* v) { return static_cast<TMatGridView*>(v); }

} // namespace

// ---------------------------------------------------------------- model

QVariant TListMatModel::data(const QModelIndex& i, int role) const
{
    // View rows are positions in the visible list, so each access is first translated to an index
    // in rows_. A negative result means there is no such row.
    const int src = sourceRow(i.row());
    if (src < 0)
        return {};
    const ListMatRow& r = rows_[src];
    const int c = i.column();
    // A row with neither unit nor price is a group heading. Stock rows are excluded, because a
    // missing unit and price there does not make a heading.
    const bool group = !warehouse && r.unit.trimmed().isEmpty() && r.price.trimmed().isEmpty();
    // A sub-group also lacks a price but carries a marker in the unit column, so group and sub are
    // told apart by the unit alone.
    const bool sub = !warehouse && r.price.trimmed().isEmpty() && isSubGroupUnit(r.unit);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (c) {
        case 0: return r.name;
        case 1: return r.unit;
        case 2: return r.price;
        case 3: return r.num;
        // An id of 0 belongs to a row not read from the database, such as an inserted blank, and
        // is shown as an empty cell instead of a zero.
        case 4: return r.id > 0 ? QVariant(r.id) : QVariant(QString());
        default: return {};
        }
    case Qt::CheckStateRole:
        // Ticks are kept by source row, so they survive a change of filter. Outside multi-row mode
        // no check state is returned and no box is drawn.
        if (c == 6 && multiRow)
            return ticks_.value(src) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::FontRole: {
        QFont f;
        f.setPointSize(fontSize);
        // The name test keeps blank rows plain: they too have no unit and no price and would
        // otherwise pass for a group.
        if (group && !r.name.isEmpty())
            f.setBold(true);
        // Only the name cell of a sub-group is bold italic, while a group is bold across the whole
        // row.
        if (sub && c == 0) {
            f.setBold(true);
            f.setItalic(true);
        }
        return f;
    }
    case Qt::BackgroundRole:
        if (group && !r.name.isEmpty())
            return dark ? QColor(64, 95, 99) : QColor(233, 245, 237);
        return {};
    case Qt::ForegroundRole:
        // The "пв" marker of a sub-group is drawn in the background colour, so it is not seen.
        if (sub && c == 1)
            return QApplication::palette().color(QPalette::Base);
        return {};
    case Qt::TextAlignmentRole:
        if (c == 0)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (c == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

// Takes ticks in multi-row mode and text in edit mode, the latter only for name, unit and price.
// The change stays in memory; cellEdited tells the frame that the sheet has to be written when
// edit mode ends.
bool TListMatModel::setData(const QModelIndex& i, const QVariant& v, int role)
{
    const int src = sourceRow(i.row());
    if (src < 0)
        return false;
    if (role == Qt::CheckStateRole && i.column() == 6 && multiRow) {
        ticks_[src] = v.toInt() == Qt::Checked;
        Q_EMIT dataChanged(i, i);
        return true;
    }
    if (role != Qt::EditRole || !editable || i.column() > 2)
        return false;
    ListMatRow& r = rows_[src];
    QString& cell = i.column() == 0 ? r.name : i.column() == 1 ? r.unit : r.price;
    cell = v.toString();
    // The whole row is repainted, not just the cell: whether a row looks like a group depends on
    // unit and price together, so typing a price can change the font and colour of every column.
    Q_EMIT dataChanged(index(i.row(), 0), index(i.row(), 6));
    Q_EMIT cellEdited();
    return true;
}

// Editing and ticking depend on the model's public switches, which the frame sets in
// applySheetMode and ToolEditClick.
Qt::ItemFlags TListMatModel::flags(const QModelIndex& i) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable && i.column() <= 2)
        f |= Qt::ItemIsEditable;
    if (multiRow && i.column() == 6)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TListMatModel::headerData(int section, Qt::Orientation o, int role) const
{
    // value() gives an empty string for a section outside the list, where an index would fail.
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return kHeadings.value(section);
    return {};
}

// Replaces the contents and drops ticks and filter. The ticks and the visible list are rebuilt
// inside the same reset, since both refer to rows by index.
void TListMatModel::setRows(QVector<ListMatRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // An empty sheet still gets one blank row, so the cursor has a place to stand. Code that
    // counts, exports or appends rows has to recognise this placeholder.
    if (rows_.isEmpty())
        rows_.push_back(ListMatRow{});
    ticks_ = QVector<bool>(rows_.size(), false);
    visible_.resize(rows_.size());
    for (int i = 0; i < rows_.size(); ++i)
        visible_[i] = i;
    endResetModel();
}

// Takes source indexes in ascending order, each one valid in rows_; insertBlank relies on that
// order to find its place. The reset also clears the view's selection and current cell, so callers
// move the cursor afterwards.
void TListMatModel::setVisibleRows(QVector<int> rows)
{
    beginResetModel();
    visible_ = std::move(rows);
    endResetModel();
}

void TListMatModel::showAll()
{
    QVector<int> all(rows_.size());
    for (int i = 0; i < all.size(); ++i)
        all[i] = i;
    setVisibleRows(std::move(all));
}

// Needed after changes made through rowsMut() or to the public switches, since neither emits a
// signal. With no visible rows the last index would be row -1, hence the check.
void TListMatModel::refreshAll()
{
    if (!visible_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 6));
}

// Inserts a blank row before the given source index and keeps the current filter. With visible
// rows 0, 2, 5 and an insert at 2, the old indexes become 0, 3, 6 and the new row joins them,
// giving 0, 2, 3, 6.
void TListMatModel::insertBlank(int sourceAt)
{
    // The size itself is allowed as a position and means appending at the end.
    sourceAt = std::clamp(sourceAt, 0, int(rows_.size()));
    rows_.insert(sourceAt, ListMatRow{});
    ticks_.insert(sourceAt, false);
    QVector<int> v;
    // Rows at or below the insertion point have moved down by one, so their indexes must follow or
    // the grid would show the wrong rows.
    for (int s : visible_)
        v << (s >= sourceAt ? s + 1 : s);
    int at = 0;
    while (at < v.size() && v[at] < sourceAt)
        ++at;
    v.insert(at, sourceAt);
    setVisibleRows(std::move(v));
}

// Indexes must be distinct: a repeated one would take out the row that slid into its place. Any
// filter is dropped at the end. The model may be left with no rows at all, and callers then use
// setRows({}) to bring back the blank one.
void TListMatModel::removeSourceRows(QVector<int> sourceRows)
{
    // Going from the highest index down keeps the remaining ones valid. For 1 and 3, removing 1
    // first would make the old row 3 into row 2.
    std::sort(sourceRows.begin(), sourceRows.end(), std::greater<int>());
    for (int s : sourceRows) {
        if (s < 0 || s >= rows_.size())
            continue;
        rows_.remove(s);
        ticks_.remove(s);
    }
    showAll();
}

// Returns ticked rows in grid order. A tick on a row hidden by the filter is kept but not
// reported.
QVector<int> TListMatModel::tickedSourceRows() const
{
    QVector<int> out;
    for (int s : visible_)
        if (ticks_.value(s))
            out << s;
    return out;
}

void TListMatModel::untickAll()
{
    // Clears ticks on hidden rows too, so none come back when the filter changes.
    ticks_.fill(false);
    refreshAll();
}

void TListMatModel::toggleTick(int visibleRow)
{
    const int s = sourceRow(visibleRow);
    if (s < 0)
        return;
    ticks_[s] = !ticks_[s];
    Q_EMIT dataChanged(index(visibleRow, 6), index(visibleRow, 6));
}

// ---------------------------------------------------------------- frame

namespace {

// The text serves as both caption and tooltip, and the object name lets the button be looked up
// from outside.
QToolButton* tool(QWidget* parent, const QString& text, const QString& name, bool checkable = false)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(text);
    b->setObjectName(name);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// Builds the widgets and connects them, but reads no data: the grid is filled once openWith or a
// sheet switch runs.
TListMat::TListMat(TListMatContext ctx, QWidget* parent) : QWidget(parent), ctx_(std::move(ctx))
{
    setObjectName(QStringLiteral("ListMat"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    // The tool rows wrap in a narrow panel instead of widening the main window.
    sheetBar_ = new QWidget(this);
    auto* sb = new vort::ui::FlowLayout(sheetBar_);
    tabList1 = tool(sheetBar_, QStringLiteral("Лист 1"), QStringLiteral("tabList1"), true);
    tabList2 = tool(sheetBar_, QStringLiteral("Лист 2"), QStringLiteral("tabList2"), true);
    tabList3 = tool(sheetBar_, QStringLiteral("Лист 3"), QStringLiteral("tabList3"), true);
    tabSklad = tool(sheetBar_, QStringLiteral("Склад"), QStringLiteral("tabSklad"), true);
    for (QToolButton* b : {tabList1, tabList2, tabList3, tabSklad})
        sb->addWidget(b);
    auto* spdClose = tool(sheetBar_, QStringLiteral("Закрыть"), QStringLiteral("spdClose"));
    sb->addWidget(spdClose);

    auto* tools = new QWidget(this);
    auto* tb = new vort::ui::FlowLayout(tools);
    ToolEdit = tool(tools, QStringLiteral("Редактировать список"), QStringLiteral("ToolEdit"), true);
    ToolCheckRow = tool(tools, QStringLiteral("Включить добавление нескольких строк"), QStringLiteral("ToolCheckRow"), true);
    spb_Vid_mat = tool(tools, QStringLiteral("Группы и подгруппы материалов"), QStringLiteral("spb_Vid_mat"), true);
    ToolImport = tool(tools, QStringLiteral("Импорт из файлов Excel"), QStringLiteral("ToolImport"));
    ToolSave = tool(tools, QStringLiteral("Отправить список в Excel"), QStringLiteral("ToolSave"));
    toolCalc = tool(tools, QStringLiteral("Пересчитать стоимость материалов"), QStringLiteral("toolCalc"));
    auto* find = tool(tools, QStringLiteral("Поиск"), QStringLiteral("ToolFind"));
    auto* first = tool(tools, QStringLiteral("Первая запись"), QStringLiteral("toolFirst"));
    auto* last = tool(tools, QStringLiteral("Последняя запись"), QStringLiteral("toolLast"));
    for (QToolButton* b : {ToolEdit, ToolCheckRow, spb_Vid_mat, ToolImport, ToolSave, toolCalc, find, first, last})
        tb->addWidget(b);

    editBar_ = new QWidget(this);
    auto* eb = new vort::ui::FlowLayout(editBar_);
    auto* clear = tool(editBar_, QStringLiteral("Удалить список материалов"), QStringLiteral("ToolClearMat"));
    ToolDelRow = tool(editBar_, QStringLiteral("Удалить выделенные строки"), QStringLiteral("ToolDelRow"));
    auto* ins = tool(editBar_, QStringLiteral("Вставить строку"), QStringLiteral("ToolInsert"));
    auto* add = tool(editBar_, QStringLiteral("Добавить строку в конце списка"), QStringLiteral("ToolAddRow"));
    auto* label = new QLabel(QStringLiteral("          Редактирование"), editBar_);
    label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    for (QWidget* w : std::initializer_list<QWidget*>{clear, ToolDelRow, ins, add, label})
        eb->addWidget(w);
    // Shown only while edit mode is on; ToolEditClick switches it.
    editBar_->hide();

    groupPanel_ = new QWidget(this);
    auto* gp = new QHBoxLayout(groupPanel_);
    gp->setContentsMargins(0, 0, 0, 0);
    ComboBox = new QComboBox(groupPanel_);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    auto* clearFilter = new QPushButton(QStringLiteral("Очистить фильтр"), groupPanel_);
    gp->addWidget(ComboBox, 1);
    gp->addWidget(clearFilter);

    wordPanel_ = new QWidget(this);
    auto* wp = new QHBoxLayout(wordPanel_);
    wp->setContentsMargins(0, 0, 0, 0);
    cmbFilterRas = new QComboBox(wordPanel_);
    cmbFilterRas->setObjectName(QStringLiteral("cmbFilterRas"));
    cmbFilterRas->setEditable(true);
    // Enter would otherwise add the typed text to the box by itself; the list of words is kept by
    // SpdOKFilterClick.
    cmbFilterRas->setInsertPolicy(QComboBox::NoInsert);
    cmbFilterRas->lineEdit()->setPlaceholderText(QStringLiteral("Фильтрация материалов по слову"));
    cmbFilterRas->setToolTip(QStringLiteral("Учитывается верхний регистр"));
    cmbFilterRas->installEventFilter(this);
    // In an editable combo box the key and focus events may arrive at the inner line edit, so both
    // objects are watched.
    cmbFilterRas->lineEdit()->installEventFilter(this);
    auto* ok = new QPushButton(QStringLiteral("OK"), wordPanel_);
    ok->setObjectName(QStringLiteral("SpdOKFilter"));
    auto* editWords = tool(wordPanel_, QStringLiteral("Редактировать фильтр"), QStringLiteral("SpdEdit"));
    wp->addWidget(cmbFilterRas, 1);
    wp->addWidget(ok);
    wp->addWidget(editWords);

    model_ = new TListMatModel(this);
    StringGridListMat = new TMatGridView(this);
    StringGridListMat->setObjectName(QStringLiteral("StringGridListMat"));
    // The model has to be set before the selection signal is connected further down, because
    // setModel gives the view a new selection model.
    StringGridListMat->setModel(model_);
    StringGridListMat->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridListMat->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGridListMat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridListMat->verticalHeader()->hide();
    StringGridListMat->horizontalHeader()->setHighlightSections(false);
    StringGridListMat->setWordWrap(false);
    StringGridListMat->installEventFilter(this);
    // In edit mode a double-click opens the cell editor, so it must not choose the material as
    // well.
    connect(StringGridListMat, &QTableView::doubleClicked, this, [this] {
        if (!editMode())
            Q_EMIT materialChosen();
    });
    StringGridListMat->viewport()->installEventFilter(this);
    // Zero stands for the columns hidden from the start. Columns 3 and 6 get their real width in
    // applySheetMode when they are shown.
    const int widths[] = {134, 64, 64, 0, 0, 0, 0};
    for (int c = 0; c < 7; ++c)
        StringGridListMat->setColumnWidth(c, widths[c]);
    for (int c = 3; c < 7; ++c)
        StringGridListMat->setColumnHidden(c, true);
    StringGridListMat->horizontalHeader()->setStretchLastSection(false);

    // Row height follows the font: the default size 9 gives 9 + 14 = 23, the same as the fixed
    // header height.
    StringGridListMat->verticalHeader()->setDefaultSectionSize((ctx_.fontSize ? ctx_.fontSize() : 9) + 14);
    StringGridListMat->horizontalHeader()->setFixedHeight(23);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();

    lay->addWidget(sheetBar_);
    lay->addWidget(tools);
    lay->addWidget(editBar_);
    lay->addWidget(groupPanel_);
    lay->addWidget(wordPanel_);
    lay->addWidget(StringGridListMat, 1);
    lay->addWidget(ProgressBar1);

    connect(tabList1, &QToolButton::clicked, this, [this] { tabList1Click(); });
    connect(tabList2, &QToolButton::clicked, this, [this] { tabList2Click(); });
    connect(tabList3, &QToolButton::clicked, this, [this] { tabList3Click(); });
    connect(tabSklad, &QToolButton::clicked, this, [this] { tabSkladClick(); });
    connect(spdClose, &QToolButton::clicked, this, [this] { spdCloseClick(); });
    // clicked comes from the user only, while setChecked() from code does not emit it. That lets
    // the handlers set their own button without calling themselves again.
    connect(ToolEdit, &QToolButton::clicked, this, [this](bool d) { ToolEditClick(d); });
    connect(ToolCheckRow, &QToolButton::clicked, this, [this](bool d) { ToolCheckRowClick(d); });
    connect(spb_Vid_mat, &QToolButton::clicked, this, [this](bool d) { spb_Vid_matClick(d); });
    connect(ToolImport, &QToolButton::clicked, this, [this] { ToolImportClick(); });
    connect(ToolSave, &QToolButton::clicked, this, [this] { ToolSaveClick(); });
    connect(toolCalc, &QToolButton::clicked, this, [this] { toolCalcClick(); });
    connect(find, &QToolButton::clicked, this, [this] { ToolFindClick(); });
    connect(first, &QToolButton::clicked, this, [this] { toolFirstClick(); });
    connect(last, &QToolButton::clicked, this, [this] { toolLastClick(); });
    connect(clear, &QToolButton::clicked, this, [this] { ToolClearMatClick(); });
    connect(ToolDelRow, &QToolButton::clicked, this, [this] { ToolDelRowClick(); });
    connect(ins, &QToolButton::clicked, this, [this] { ToolInsertClick(); });
    connect(add, &QToolButton::clicked, this, [this] { ToolAddRowClick(); });
    // activated fires on the user's choice only, so refilling the box in fillTree or resetTree
    // does not trigger a filter.
    connect(ComboBox, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBoxSelect(i); });
    connect(clearFilter, &QPushButton::clicked, this, [this] { ComboBoxSelect(ComboBox->currentIndex()); });
    connect(ok, &QPushButton::clicked, this, [this] { SpdOKFilterClick(); });
    connect(editWords, &QToolButton::clicked, this, [this] { SpdEditClick(); });
    // Row insertion does not pass through setData, so the insert and append handlers set this flag
    // themselves.
    connect(model_, &TListMatModel::cellEdited, this, [this] { sheetEdited_ = true; });
    connect(StringGridListMat->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) {
                // A model reset leaves no current cell; the remembered row then stays as it was
                // until goToRow sets a new one.
                if (!cur.isValid())
                    return;
                matListRow_ = cur.row();
                const int s = model_->sourceRow(cur.row());
                Q_EMIT statusText(s >= 0 ? model_->rows()[s].name : QString());
            });
    if (ctx_.tree)
        connect(ctx_.tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { ListBoxMatClick(n); });
}

TListMat::~TListMat()
{
    // The recalculation window was given a pointer to this frame, so it must not outlive it.
    if (calcHost_)
        delete calcHost_;
}

bool TListMat::editMode() const { return ToolEdit->isChecked(); }
bool TListMat::multiRow() const { return ToolCheckRow->isChecked(); }

// The last return is there for the compiler's sake, after a switch that names each sheet.
QToolButton* TListMat::sheetButton(Sheet s) const
{
    switch (s) {
    case Sheet::List1: return tabList1;
    case Sheet::List2: return tabList2;
    case Sheet::List3: return tabList3;
    case Sheet::Sklad: return tabSklad;
    }
    return tabList1;
}

void TListMat::showError(const AppError& e) { ctx_.msg.error(e.message(), e.caption()); }

// setChecked does not run the click handlers, so the sheet switch and the multi-row handler are
// called explicitly. The warehouse request falls back to the first list while the resources are
// shown.
void TListMat::openWith(bool multi, bool warehouse)
{
    ToolCheckRow->setChecked(multi);
    tabSklad->setEnabled(!resourcesShown_);
    if (warehouse && !resourcesShown_)
        tabSkladClick();
    else
        tabList1Click();
    if (multi)
        ToolCheckRowClick(true);
}

// Brings buttons, model switches and columns in line with sheet_, the edit button and the
// multi-row button. It reads that state and does not change it, so set it first. The model
// switches are plain fields, so a caller that does not reload the rows has to call refreshAll.
void TListMat::applySheetMode()
{
    for (Sheet s : {Sheet::List1, Sheet::List2, Sheet::List3, Sheet::Sklad})
        sheetButton(s)->setChecked(s == sheet_);
    // Ticks are off during editing even if the button is still down.
    model_->multiRow = multiRow() && !editMode();
    model_->warehouse = sheet_ == Sheet::Sklad;
    model_->fontSize = ctx_.fontSize ? ctx_.fontSize() : 9;
    model_->dark = ctx_.darkStyle && ctx_.darkStyle();
    StringGridListMat->setColumnHidden(3, sheet_ != Sheet::Sklad);
    if (sheet_ == Sheet::Sklad)
        StringGridListMat->setColumnWidth(3, 65);
    // The column's visibility follows the model's switch, not the button, so the two cannot
    // disagree during editing.
    StringGridListMat->setColumnHidden(6, !model_->multiRow);
    if (model_->multiRow)
        StringGridListMat->setColumnWidth(6, 21);
    const bool list = sheet_ != Sheet::Sklad;
    ToolEdit->setEnabled(list);
    groupPanel_->setEnabled(list);
    ToolImport->setEnabled(list);
    ToolSave->setEnabled(list);
    toolCalc->setEnabled(list);
    // Showing or hiding columns changes the room left for the name column, so its width is worked
    // out again.
    StringGridListMatResize();
}

// Switches to one of the lists and reloads it without a filter. It also serves as a plain refresh
// when called with the current sheet.
void TListMat::showList(Sheet s)
{
    // Must come before sheet_ and table_ change: leaving edit mode writes the rows to table_, and
    // with the new name they would land in the other list.
    if (editMode())
        ToolEditClick(false);
    sheet_ = s;
    // The sheet's enum value is the index into the table names, so the two orders have to match.
    table_ = listTables()[int(s)];
    model_->untickAll();
    applySheetMode();
    treeRebuild_ = true;
    ReadSqlMat();
}

// Leaves the box and the tree with a single entry for everything, at index 0 in both.
void TListMat::resetTree()
{
    ComboBox->clear();
    ComboBox->addItem(QStringLiteral("   Все"));
    if (ctx_.tree) {
        ctx_.tree->clear();
        ctx_.tree->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("   Все")}));
    }
}

// The combo box and the tree's top level get the same entries in the same order. ListBoxMatClick
// depends on this, because it uses a tree position as a combo box index.
void TListMat::fillTree(const GroupTree& t)
{
    ComboBox->clear();
    ComboBox->addItem(t.allLabel);
    for (const GroupNode& g : t.groups) {
        bool ok = false;
        // The group's number is the first word of its label: "3 Трубы" gives 3. If that word is
        // not a plain number, the entry gets no data and the position is used instead.
        const int n = g.label.trimmed().section(u' ', 0, 0).toInt(&ok);
        ComboBox->addItem(g.label, ok ? QVariant(n) : QVariant());
    }
    ComboBox->setCurrentIndex(0);
    if (!ctx_.tree)
        return;
    QTreeWidget* tree = ctx_.tree;
    tree->setUpdatesEnabled(false);
    tree->clear();
    auto* all = new QTreeWidgetItem({t.allLabel});
    QList<QTreeWidgetItem*> top{all};
    for (int j = 0; j < t.looseSubLabels.size(); ++j) {
        auto* n = new QTreeWidgetItem(all, {t.looseSubLabels[j]});
        // Sub-group nodes carry their number as data and group nodes do not; that is how a click
        // tells them apart.
        n->setData(0, Qt::UserRole, t.looseSubNumbers[j]);
    }
    for (const GroupNode& g : t.groups) {
        auto* node = new QTreeWidgetItem({g.label});
        for (int j = 0; j < g.subLabels.size(); ++j) {
            auto* n = new QTreeWidgetItem(node, {g.subLabels[j]});
            n->setData(0, Qt::UserRole, g.subNumbers[j]);
        }
        top << node;
    }
    tree->addTopLevelItems(top);
    tree->collapseAll();
    tree->setUpdatesEnabled(true);
}

// Reads the current list, limited to the filter word if one is set. A failed read is reported and
// then treated like an empty list, so the grid ends up with the blank row.
void TListMat::ReadSqlMat()
{
    const QString word = cmbFilterRasWord_;
    QVector<ListMatRow> rows;
    try {
        rows = readSheet(ctx_.db(), table_, word);
    } catch (const AppError& e) {
        showError(e);
    }
    if (rows.isEmpty()) {
        // The tree is built before the rows are moved into the model; after the move the local
        // vector can no longer be used.
        resetTree();
    } else if (treeRebuild_) {
        fillTree(treeOfStored(rows));
    }
    model_->setRows(std::move(rows));
    StringGridListMatResize();
    focusRow1();
}

// Unlike showList this leaves table_ alone, so it still names the list shown last.
void TListMat::tabSkladClick()
{
    // Has to precede the change of sheet_: ToolEditClick returns at once on the warehouse sheet,
    // and the edits would not be written.
    if (editMode())
        ToolEditClick(false);
    sheet_ = Sheet::Sklad;
    model_->untickAll();
    // The stock has no group tree, so the tree panel is closed; setChecked alone would not hide
    // it, hence the direct call.
    if (spb_Vid_mat->isChecked()) {
        spb_Vid_mat->setChecked(false);
        spb_Vid_matClick(false);
    }
    applySheetMode();
    ReadSqlSklad();
}

void TListMat::ReadSqlSklad()
{
    QVector<ListMatRow> rows;
    try {
        rows = readStock(ctx_.db(), ctx_.storeMode ? ctx_.storeMode() : StoreMode::Warehouse);
    } catch (const AppError& e) {
        showError(e);
    }
    // Groups belong to the lists only, so the box and the tree are emptied without even the entry
    // for everything.
    ComboBox->clear();
    if (ctx_.tree)
        ctx_.tree->clear();
    model_->setRows(std::move(rows));
    StringGridListMatResize();
    focusRow1();
}

// Brings a single stock row up to date without rereading the sheet. A row gone from the stock is
// removed, a known one is overwritten in place and a new one goes to the end, so the cursor is
// disturbed only when rows come or go.
void TListMat::stockRowChanged(qint64 id)
{
    // On another sheet there is nothing to refresh, as the stock is read afresh when its sheet is
    // opened. Ids of 0 and below would match the placeholder row.
    if (sheet_ != Sheet::Sklad || id <= 0)
        return;
    std::optional<ListMatRow> now;
    try {
        now = readStockListRow(ctx_.db(), id, ctx_.storeMode ? ctx_.storeMode() : StoreMode::Warehouse);
    } catch (const AppError&) {
        return;  // the sheet is only a view; the next read shows the stock
    }
    const auto& rows = model_->rows();
    int at = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) {
            at = i;
            break;
        }
    if (!now) {
        if (at >= 0) {
            // Removing the last row leaves the model empty, and the setRows call below restores
            // the placeholder.
            model_->removeSourceRows({at});
            if (model_->rows().isEmpty())
                model_->setRows({});
        }
        return;
    }
    if (at < 0) {
        // The empty row of an empty sheet makes room for the first real one.
        if (rows.size() == 1 && rows[0].id == 0 && rows[0].name.isEmpty())
            at = 0;
        else {
            at = int(rows.size());
            model_->insertBlank(at);
        }
    }
    // Writing through rowsMut() emits nothing, so the refresh on the next line is what makes the
    // new values visible.
    model_->rowsMut()[at] = *now;
    model_->refreshAll();
}

// Narrows the grid to one group, or shows every loaded row for index 0. Only visibility changes;
// the database is not read.
void TListMat::ComboBoxSelect(int index)
{
    // The group's own number, which is its position in a sheet numbered by the program.
    const int number = ComboBox->itemData(index).isValid() ? ComboBox->itemData(index).toInt() : index;
    if (index > 0)
        model_->setVisibleRows(groupFilterRows(model_->rows(), number));
    else
        model_->showAll();
    if (model_->rowCount() == 0) {
        // The grid keeps one empty row to stand on.
        model_->rowsMut().push_back(ListMatRow{});
        QVector<int> v{int(model_->rows().size()) - 1};
        model_->setVisibleRows(v);
    }
    focusRow1();
}

// Outside edit mode a click filters the grid to the group or sub-group. In edit mode all rows stay
// visible and the cursor jumps to the heading row instead.
void TListMat::ListBoxMatClick(QTreeWidgetItem* node)
{
    if (!node || sheet_ == Sheet::Sklad)
        return;
    const QString subNumber = node->data(0, Qt::UserRole).toString();
    if (subNumber.isEmpty()) {
        // The node's place in the tree doubles as the index in the combo box, since fillTree fills
        // both in the same order.
        const int index = ctx_.tree ? ctx_.tree->indexOfTopLevelItem(node) : -1;
        if (index < 0 || index >= ComboBox->count())
            return;
        ComboBox->setCurrentIndex(index);
        if (!editMode())
            ComboBoxSelect(index);
        else if (index > 0) {
            // In edit mode the grid shows every row: go to the group's own row.
            const QString num = ComboBox->itemData(index).isValid() ? ComboBox->itemData(index).toString()
                                                                     : QString::number(index);
            const auto& rows = model_->rows();
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i].num == num)
                    return goToRow(model_->visibleRowOf(i), 0, true);
        }
        return;
    }
    const auto& rows = model_->rows();
    if (editMode()) {
        // The label is cut after its first space, which leaves the name as it stands in the row.
        // Both name and number must match.
        const QString name = node->text(0).section(u' ', 1);
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].name == name && rows[i].num == subNumber)
                return goToRow(model_->visibleRowOf(i), 0, true);
        return;
    }
    QVector<int> v;
    // The dash ends the number, so sub-group 2 takes "2-1" and "2-15" but not "20-1".
    const QString prefix = subNumber + u'-';
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].num.startsWith(prefix))
            v << i;
    model_->setVisibleRows(v);
    focusRow1();
}

// Reloads the remembered words from the file, so changes made there by hand are picked up.
// Clearing the box also wipes what was typed, hence the saved text.
void TListMat::cmbFilterRasEnter()
{
    const auto list = readWordList(ctx_.homeDir + QStringLiteral("/Sp/filter mat.txt"));
    if (!list)
        return;
    const QString text = cmbFilterRas->currentText();
    cmbFilterRas->clear();
    cmbFilterRas->addItems(list->words);
    cmbFilterRas->setEditText(text);
}

void TListMat::SpdOKFilterClick()
{
    const QString word = cmbFilterRas->currentText().trimmed();
    // An empty word is ignored rather than taken as a request to show everything.
    if (word.isEmpty() || sheet_ == Sheet::Sklad)
        return;
    // The tree and box keep the groups of the whole list while the grid shows only the matching
    // rows; rebuilding them from those rows would lose the other groups.
    treeRebuild_ = false;
    cmbFilterRasWord_ = word;
    ReadSqlMat();
    // The word holds for this one read. Left in place, it would also limit later reads, including
    // the one edit mode starts from.
    cmbFilterRasWord_.clear();
    treeRebuild_ = true;
    // Remember the word as the box's newest item, in the file as well.
    const QString path = ctx_.homeDir + QStringLiteral("/Sp/filter mat.txt");
    WordList list = readWordList(path).value_or(WordList{});
    // Without stored words, those already in the box are taken over first, so that writing the
    // file does not lose them.
    if (list.words.isEmpty())
        for (int i = 0; i < cmbFilterRas->count(); ++i)
            list.words << cmbFilterRas->itemText(i);
    if (addWord(list, word)) {
        try {
            writeWordList(path, list);
        } catch (const AppError&) {
            // The filter worked; only the remembered words are not stored.
        }
        cmbFilterRas->clear();
        cmbFilterRas->addItems(list.words);
        cmbFilterRas->setEditText(word);
    }
    StringGridListMat->setFocus();
}

void TListMat::SpdEditClick()
{
    const QString path = ctx_.homeDir + QStringLiteral("/Sp/filter mat.txt");
    if (QFile::exists(path))
        ctx_.shell.open(path);
}

// Switching off clears the ticks first, so none reappear when the mode is turned on again.
void TListMat::ToolCheckRowClick(bool down)
{
    ToolCheckRow->setChecked(down);
    if (!down)
        model_->untickAll();
    applySheetMode();
    model_->refreshAll();
}

void TListMat::focusRow1()
{
    StringGridListMat->setFocus();
    goToRow(0, 0);
}

// Makes a visible row current and scrolls to it. Rows out of range are ignored, so the -1 from an
// empty grid or a failed lookup is harmless here.
void TListMat::goToRow(int visibleRow, int col, bool middle)
{
    if (visibleRow < 0 || visibleRow >= model_->rowCount())
        return;
    const QModelIndex i = model_->index(visibleRow, col);
    StringGridListMat->setCurrentIndex(i);
    StringGridListMat->scrollTo(i, middle ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
    matListRow_ = visibleRow;
}

void TListMat::toolFirstClick()
{
    StringGridListMat->setFocus();
    goToRow(0, 0);
}

void TListMat::toolLastClick()
{
    StringGridListMat->setFocus();
    goToRow(model_->rowCount() - 1, 0);
}

void TListMat::ToolFindClick()
{
    // The current row is left on the grid as a property before the search starts, since the
    // callback receives only the widget and a way to jump to the first row.
    StringGridListMat->setProperty("tag", matListRow_);
    if (ctx_.find)
        ctx_.find(StringGridListMat, [this] { toolFirstClick(); });
}

void TListMat::spb_Vid_matClick(bool down)
{
    if (ctx_.showTree)
        ctx_.showTree(down);
    if (down && ctx_.tree)
        ctx_.tree->setFocus();
}

void TListMat::spdCloseClick()
{
    // Closing the panel ends edit mode as the button would, so pending edits are written first.
    if (editMode())
        ToolEditClick(false);
    if (ctx_.showTree)
        ctx_.showTree(false);
    if (ctx_.closed)
        ctx_.closed();
}

// The warehouse sheet is not available while resources are shown; if it is open at that moment,
// the first list replaces it.
void TListMat::setResourcesShown(bool shown)
{
    resourcesShown_ = shown;
    tabSklad->setEnabled(!shown);
    if (shown && sheet_ == Sheet::Sklad)
        tabList1Click();
}

void TListMat::refreshLook()
{
    // Comes first because it refreshes the model's font size, which the next line uses for the row
    // height.
    applySheetMode();
    StringGridListMat->verticalHeader()->setDefaultSectionSize(model_->fontSize + 14);
    StringGridListMat->horizontalHeader()->setFixedHeight(23);
    model_->refreshAll();
}

int TListMat::currentVisibleRow() const
{
    const QModelIndex i = StringGridListMat->currentIndex();
    // With no current cell the first row is assumed.
    return i.isValid() ? i.row() : 0;
}

// Gives the name column what the visible columns leave over. In a 300 pixel viewport with two
// columns of 64, that is 300 - 128 - 1 = 171; it never falls below 60.
void TListMat::StringGridListMatResize()
{
    int others = 0;
    for (int c = 1; c < 7; ++c)
        if (!StringGridListMat->isColumnHidden(c))
            others += StringGridListMat->columnWidth(c);
    const int w = StringGridListMat->viewport()->width() - others - 1;
    StringGridListMat->setColumnWidth(0, std::max(60, w));
}

void TListMat::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    StringGridListMatResize();
}

bool TListMat::eventFilter(QObject* o, QEvent* e)
{
    if ((o == cmbFilterRas || o == cmbFilterRas->lineEdit()) && e->type() == QEvent::FocusIn) {
        // Focus may reach both the box and its line edit; the flag lets the first event load the
        // words and ignores the second until focus leaves.
        if (!wordsLoaded_) {
            wordsLoaded_ = true;
            cmbFilterRasEnter();
        }
    } else if ((o == cmbFilterRas || o == cmbFilterRas->lineEdit()) && e->type() == QEvent::FocusOut) {
        wordsLoaded_ = false;
    }
    if ((o == cmbFilterRas || o == cmbFilterRas->lineEdit()) && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            SpdOKFilterClick();
            return true;
        }
    }
    if (o == StringGridListMat && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool editorOpen = gridOf(StringGridListMat)->editing();
        // With an editor open, Delete belongs to the text being typed and must not remove the row.
        if (ke->key() == Qt::Key_Delete && !editorOpen && sheet_ != Sheet::Sklad) {
            ToolDelRowClick();
            return true;
        }
        if (editMode() && (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            // Shift with the arrows selects whole rows for deleting; plain arrows go back to cells.
            StringGridListMat->setSelectionBehavior((ke->modifiers() & Qt::ShiftModifier) ? QAbstractItemView::SelectRows
                                                                                           : QAbstractItemView::SelectItems);
        }
        if (ke->key() == Qt::Key_Space && !editorOpen) {
            Q_EMIT materialChosen();
            return true;
        }
        if (!editMode() && multiRow() && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
            // In multi-row mode Enter ticks the current row, while Space still chooses the
            // material.
            model_->toggleTick(currentVisibleRow());
            return true;
        }
    }
    if (o == StringGridListMat && e->type() == QEvent::FocusOut)
        Q_EMIT statusText(QString());
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------- edit mode

void TListMat::ToolEditClick(bool down)
{
    if (sheet_ == Sheet::Sklad) {
        ToolEdit->setChecked(false);
        return;
    }
    // Callers may come here without a click, so the button is set by hand; editMode() reads it.
    ToolEdit->setChecked(down);
    if (down) {
        // The row's number is noted before the reload, because the reload replaces the rows and
        // drops any filter; the number is then used to find the row again.
        const int src = model_->sourceRow(currentVisibleRow());
        editRowNumber_ = src >= 0 ? model_->rows()[src].num : QString();
        sheetBar_->setEnabled(false);
        editBar_->show();
        model_->editable = true;
        StringGridListMat->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
        StringGridListMat->setSelectionBehavior(QAbstractItemView::SelectItems);
        model_->multiRow = false;
        model_->untickAll();
        treeRebuild_ = true;
        // Loads the whole list without a filter. The rows in the model are what rewriteSheet
        // receives at the end, so a filtered set must not be edited here.
        ReadSqlMat();
        ComboBox->setCurrentIndex(0);
        ComboBox->setEnabled(false);
        wordPanel_->setEnabled(false);
        ToolImport->setEnabled(false);
        ToolCheckRow->setChecked(false);
        ToolCheckRow->setEnabled(false);
        applySheetMode();
        const auto& rows = model_->rows();
        int at = 0;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].num == editRowNumber_) {
                at = i;
                break;
            }
        StringGridListMat->setFocus();
        goToRow(model_->visibleRowOf(at), 2, true);
        // Comes last, so that only changes made by the user from now on cause a rewrite.
        sheetEdited_ = false;
        return;
    }
    // Must come before editable is cleared, as setData refuses text afterwards, and before
    // sheetEdited_ is tested, as this commit may be what sets it.
    gridOf(StringGridListMat)->commitOpenEditor();
    // Noted before the reload, which clears the current cell.
    const int row = currentVisibleRow();
    sheetBar_->setEnabled(true);
    ComboBox->setEnabled(true);
    wordPanel_->setEnabled(true);
    ToolImport->setEnabled(true);
    ToolCheckRow->setEnabled(true);
    editBar_->hide();
    model_->editable = false;
    StringGridListMat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridListMat->setSelectionBehavior(QAbstractItemView::SelectRows);
    applySheetMode();
    if (sheetEdited_) {
        sheetEdited_ = false;
        QVector<ListMatRow>& rows = model_->rowsMut();
        // Numbers are assigned in place, so this has to happen before the rows are written.
        const GroupTree t = renumber(rows);
        try {
            rewriteSheet(ctx_.db(), table_, rows);
            if (ctx_.basesChanged)
                ctx_.basesChanged();
        } catch (const AppError& e) {
            showError(e);
        }
        // The grid shows the table as it now is, with its keys.
        treeRebuild_ = true;
        ReadSqlMat();
        if (!rows.isEmpty())
            fillTree(t);
    }
    // The list may have become shorter, so the remembered row is limited to the last one.
    goToRow(std::min(row, model_->rowCount() - 1), 0, true);
}

void TListMat::ToolInsertClick()
{
    // The blank row goes above the current one; with no valid row it goes to the top.
    const int src = std::max(0, model_->sourceRow(currentVisibleRow()));
    model_->insertBlank(src);
    goToRow(model_->visibleRowOf(src), 0);
    // insertBlank does not report an edit, so the flag is set here or the new row would not be
    // saved.
    sheetEdited_ = true;
}

void TListMat::ToolAddRowClick()
{
    model_->insertBlank(int(model_->rows().size()));
    goToRow(model_->rowCount() - 1, 0);
    sheetEdited_ = true;
}

void TListMat::ToolClearMatClick()
{
    if (ctx_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить все записи в базе?")) != Answer::Yes)
        return;
    try {
        clearSheet(ctx_.db(), table_);
    } catch (const AppError& e) {
        showError(e);
    }
    if (ctx_.basesChanged)
        ctx_.basesChanged();
    treeRebuild_ = true;
    ReadSqlMat();
}

// Deletes the selected rows from the table at once, in edit mode or out of it, after a question.
// The range is continuous: with rows 2 and 5 selected, rows 2, 3, 4 and 5 go.
void TListMat::ToolDelRowClick()
{
    if (sheet_ == Sheet::Sklad)
        return;
    auto* sel = StringGridListMat->selectionModel();
    QVector<int> visible;
    // In cell selection one row can appear several times, once per selected cell, so repeats are
    // skipped.
    for (const QModelIndex& i : sel->selectedIndexes())
        if (!visible.contains(i.row()))
            visible << i.row();
    if (visible.isEmpty())
        visible << currentVisibleRow();
    std::sort(visible.begin(), visible.end());
    // Whole rows from the top to the bottom of the selection.
    const int top = visible.first(), bottom = visible.last();
    visible.clear();
    for (int r = top; r <= bottom; ++r)
        visible << r;
    QVector<ListMatRow> selected;
    QVector<int> sources;
    for (int r : visible) {
        // The question, the ids and the removal all need source rows, since a filter makes grid
        // positions differ from them.
        const int s = model_->sourceRow(r);
        if (s < 0)
            continue;
        sources << s;
        selected << model_->rows()[s];
    }
    if (sources.isEmpty())
        return;
    const auto oldBehavior = StringGridListMat->selectionBehavior();
    // In edit mode single cells are selected; the switch to whole rows lets the user see what the
    // question is about.
    StringGridListMat->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridListMat->selectionModel()->select(
        QItemSelection(model_->index(top, 0), model_->index(bottom, 6)),
        QItemSelectionModel::ClearAndSelect);
    QPalette pal = StringGridListMat->palette();
    pal.setColor(QPalette::Highlight, Qt::red);
    StringGridListMat->setPalette(pal);
    const Question q = deleteQuestion(selected);
    const Answer a = ctx_.msg.ask(q.caption, q.text);
    pal.setColor(QPalette::Highlight, kSelection);
    StringGridListMat->setPalette(pal);
    if (a != Answer::Yes) {
        StringGridListMat->setSelectionBehavior(editMode() ? QAbstractItemView::SelectItems : oldBehavior);
        return;
    }
    QVector<qint64> ids;
    for (const ListMatRow& r : selected)
        ids << r.id;
    try {
        // The table comes first: if this fails, the grid has not been touched and still shows the
        // rows.
        deleteRows(ctx_.db(), table_, ids);
    } catch (const AppError& e) {
        showError(e);
        return;
    }
    if (ctx_.basesChanged)
        ctx_.basesChanged();
    model_->removeSourceRows(sources);
    // The model lets its last row go, so the placeholder and the bare group lists are restored
    // here.
    const bool empty = model_->rows().isEmpty();
    if (empty) {
        model_->setRows({});
        ComboBox->clear();
        ComboBox->addItem(QStringLiteral("Все"));
        if (ctx_.tree) {
            ctx_.tree->clear();
            ctx_.tree->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("   Все")}));
        }
    } else {
        // Numbers and tree follow in the grid; the table keeps its numbers until the next rewrite.
        fillTree(renumber(model_->rowsMut()));
        model_->refreshAll();
    }
    StringGridListMat->setSelectionBehavior(editMode() ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    // The cursor lands on the row that moved up into the gap. With 10 rows and the last two
    // deleted, top is 8 and the limit 7, so it lands on the new last row.
    goToRow(std::min(top, model_->rowCount() - 1), 0);
}

// ---------------------------------------------------------------- import and export

void TListMat::ToolImportClick()
{
    // Rows imported during editing would be overwritten by the edited ones when the mode ends.
    if (sheet_ == Sheet::Sklad || editMode())
        return;
    const QString sp = ctx_.homeDir + QStringLiteral("/Sp");
    bool changed = false;
    try {
        changed = importSheet(ctx_.db(), table_, ctx_.msg, [this, sp] {
            // Without a file chooser the path is empty.
            return ctx_.chooseOpenFile ? ctx_.chooseOpenFile(sp) : QString();
        });
    } catch (const AppError& e) {
        showError(e);
    }
    if (changed && ctx_.basesChanged)
        ctx_.basesChanged();
    // Runs after success, cancel and failure alike, so the grid shows what the table really holds.
    showList(sheet_);
}

void TListMat::ToolSaveClick()
{
    if (sheet_ == Sheet::Sklad)
        return;
    // Ends edit mode, which saves the edits, and drops any filter, so the export contains the
    // whole list.
    showList(sheet_);
    const QString suggested = ctx_.homeDir + QStringLiteral("/Sp/Список материалов.xlsx");
    QString path = ctx_.chooseSaveFile ? ctx_.chooseSaveFile(suggested) : QString();
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        // Only .xlsx can be written; an ".xls" name gets the extension of what is written.
        if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
            path.chop(4);
        // "a.xls" loses four characters and becomes "a.xlsx", and a plain "a" becomes "a.xlsx"
        // too.
        path += QStringLiteral(".xlsx");
    }
    QVector<ListMatRow> rows = model_->rows();
    // A lone blank row is the grid's placeholder, not data, and must not reach the file.
    if (rows.size() == 1 && rows.first() == ListMatRow{})
        rows.clear();
    try {
        exportSheet(rows, path);
    } catch (const AppError& e) {
        showError(e);
        return;
    }
    ctx_.shell.open(path);
}

// ---------------------------------------------------------------- price recalculation

void TListMat::toolCalcClick()
{
    if (sheet_ == Sheet::Sklad)
        return;
    // Only one recalculation window exists at a time; a second click brings it to the front.
    if (calcHost_) {
        calcHost_->raise();
        calcHost_->activateWindow();
        return;
    }
    calcHost_ = TCalcMat::showFor(this, window());
    // The window can be closed by itself, and the pointer must be cleared then, or the next click
    // would use a dead object.
    connect(calcHost_, &QObject::destroyed, this, [this] { calcHost_ = nullptr; });
}

// First step of repricing: works out the new prices and shows them in the grid only. Returns true
// when a plan is waiting, after which recalcWrite stores it or recalcCancel drops it. False means
// a bad coefficient or the warehouse sheet, and no new plan is made.
bool TListMat::recalcFirstPhase(const QString& koefText)
{
    const auto koef = parseKoef(koefText);
    if (!koef) {
        ctx_.msg.error(QStringLiteral("\"%1\" не является числом").arg(koefText));
        return false;
    }
    if (sheet_ == Sheet::Sklad)
        return false;
    if (editMode())
        ToolEditClick(false);
    // Reloads the list without a filter, so the plan covers every row with its stored price.
    showList(sheet_);
    QVector<ListMatRow>& rows = model_->rowsMut();
    // At least 1, because a range of 0 to 0 turns the bar into an endless busy indicator.
    ProgressBar1->setRange(0, std::max(1, int(rows.size()) - 1));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ProgressPacer pacer;
    plan_ = planRecalc(table_, rows, *koef, [&](int done) {
        if (pacer.due()) {
            ProgressBar1->setValue(done);
            // Lets the bar repaint while user input is held back, so nobody can switch sheets or
            // edit rows during the loop.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    applyToRows(*plan_, rows);
    model_->refreshAll();
    ProgressBar1->hide();
    StringGridListMat->setFocus();
    goToRow(model_->rowCount() - 1, 2);
    return true;
}

// Second step: stores the waiting plan. Without one it does nothing, so a repeated call is
// harmless.
void TListMat::recalcWrite()
{
    if (!plan_)
        return;
    ProgressBar1->setRange(0, std::max(1, int(plan_->items.size())));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ProgressPacer pacer;
    try {
        writeRecalc(ctx_.db(), *plan_, [&](int done) {
            if (pacer.due()) {
                ProgressBar1->setValue(done);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        });
        if (ctx_.basesChanged)
            ctx_.basesChanged();
    } catch (const AppError& e) {
        showError(e);
    }
    ProgressBar1->hide();
    // Copied because the plan is gone after the reset, and the name is still needed to see whether
    // the grid shows that list.
    const QString table = plan_->table;
    plan_.reset();
    // The user may have moved to another sheet or begun editing since the first step; a reload
    // would then disturb that work.
    if (sheet_ != Sheet::Sklad && table_ == table && !editMode())
        showList(sheet_);
}

// Drops the plan without touching the database; rereading the list brings the stored prices back
// to the grid.
void TListMat::recalcCancel()
{
    if (!plan_)
        return;
    const QString table = plan_->table;
    plan_.reset();
    // Prices recalculated but not written leave the grid when it still shows them.
    if (sheet_ != Sheet::Sklad && table_ == table && !editMode())
        showList(sheet_);
}

} // namespace vort::stock
