/*
 * Shows either a rate list or the document's materials in one grid, with st_.tab saying which. A
 * tab handler updates st_, loads rows into model_, and the grid displays them through proxy_,
 * which hides rows outside the chosen section; view rows must therefore be mapped to source rows
 * before they index the model. Rate edits gather in the model and are written together when edit
 * mode is left, while a material edit goes to its store at once. Choosing a rate passes it to the
 * document through TRatesIntoDoc. Base errors arrive as AppError and are shown through showError.
 */
#include "rates/ui/RatesPanel_frame.h"
#include "platform/ui/FlowLayout.h"

#include "rates/RatesModel.h"
#include "rates/ServerRates.h"
#include "rates/ui/Resurse_frame.h"
#include "estimate/materials/ui/MaterialsTabView.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace vort::rates;
using namespace vort::materials;

// The rates panel's materials tab as the materials lists see it.
class TPanelMaterialsTab final : public vort::materials::TMaterialsTabView {
public:
    explicit TPanelMaterialsTab(TRatesPanel& panel);

    void focusDocument() override;
    bool shown() const override;
    void show() override;
    bool customersMaterials() const override;
    void written(int row, int col, bool totals) override;
    std::optional<vort::materials::TResourceRate> resourcesRate() const override;
    void addResource(const QString& name, const QString& unit, const QString& price,
                     const QString& stockId) override;

protected:
    void stepDown() override;

private:
    // The panel creates this object and passes itself in; the overrides below hold no state and
    // work through this reference.
    TRatesPanel& p_;
};

namespace {

// The list keeps three rows in view whatever the theme's controls take around it.
class TRatesGridView : public QTableView {
public:
    using QTableView::QTableView;
    QSize minimumSizeHint() const override
    {
        QSize s = QTableView::minimumSizeHint();
        // With the 21-pixel rows set in buildListArea, three rows need 63 pixels; the frame, the
        // header and a visible horizontal scroll bar are added on top of that.
        int h = 3 * verticalHeader()->defaultSectionSize() + 2 * frameWidth();
        if (!horizontalHeader()->isHidden())
            h += horizontalHeader()->sizeHint().height();
        if (horizontalScrollBar()->isVisible())
            h += horizontalScrollBar()->sizeHint().height();
        // expandedTo takes the larger value, so the base class's hint still holds when it is the
        // taller one.
        return s.expandedTo(QSize(s.width(), h));
    }
};

// First entry of both the tree and the drop-down. Its place at index 0 is what lets
// ComboBox2Select read 0 as "no section filter".
const QString All = QStringLiteral("   Все");

// Number cells take digits, comma, minus; a typed point arrives as a comma.
class NumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // May stay unset: then no column gets the number rules.
    std::function<bool(int col)> isNumberColumn;
    // Called for every line editor the delegate makes, in text columns too, before the number
    // rules are applied.
    std::function<void(const QModelIndex&, QLineEdit*)> editorMade;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto* e = qobject_cast<QLineEdit*>(w); e && editorMade)
            editorMade(i, e);
        if (auto* e = qobject_cast<QLineEdit*>(w); e && isNumberColumn && isNumberColumn(i.column())) {
            // The point has to pass the validator although it never stays in the text: a rejected
            // key would not raise textEdited, and the handler below could not turn it into a
            // comma. Typing "12.5" thus gives "12,5".
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.\\- ]*")), e));
            // textEdited is raised by typing and not by setText, so the replacement below does not
            // call this handler again.
            QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
                if (t.contains(u'.')) {
                    // setText moves the cursor to the end. One character replaces one character,
                    // so the saved position is still right afterwards, also when the point was
                    // typed in the middle.
                    const int pos = e->cursorPosition();
                    QString s = t;
                    e->setText(s.replace(u'.', u','));
                    e->setCursorPosition(pos);
                }
            });
        }
        return w;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const override
    {
        // The base call fills in the row's brush and palette, which the colours below are taken
        // from, so it has to come first.
        QStyledItemDelegate::initStyleOption(o, i);
        if (!i.data(TRatesModel::HiddenTextRole).toBool())
            return;
        // The row's own background: its brush, else the view's base under the theme in force.
        const QColor back = o->backgroundBrush.style() != Qt::NoBrush ? o->backgroundBrush.color()
                            : o->widget ? o->widget->palette().color(QPalette::Base)
                                        : o->palette.color(QPalette::Base);
        // The text is painted in the colour behind it rather than removed, so the model's data
        // stays whole. The second colour does the same for a selected row, where the highlight is
        // the background.
        o->palette.setColor(QPalette::Text, back);
        o->palette.setColor(QPalette::HighlightedText, o->palette.color(QPalette::Highlight));
    }
};

QToolButton* toolButton(const QString& text, const QString& name, bool checkable = false)
{
    // Made without a parent; the layout it is added to gives it one and with that an owner.
    auto* b = new QToolButton;
    b->setText(text);
    b->setObjectName(name);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TRatesPanel::TRatesPanel(TRatesContext ctx, QWidget* parent) : QWidget(parent), ctx_(std::move(ctx))
{
    setObjectName(QStringLiteral("RatesPanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    // connectHandlers and updateTools touch widgets made by all four builders, and connectHandlers
    // also needs the model and the grid's selection model from buildListArea, so these two run
    // last. No list is loaded here: the panel stays without rows until a tab is chosen or a reader
    // is called.
    buildTabBar(v);
    buildListTools(v);
    buildListArea(v);
    buildRowTools(v);
    connectHandlers();
    updateTools();
}

void TRatesPanel::buildTabBar(QVBoxLayout* v)
{
    // Tab bar.
    auto* tabBar = new QHBoxLayout;
    tabBar_ = tabBar;
    tabMyPrice = toolButton(QStringLiteral("Мои расценки"), QStringLiteral("tabMyPrice"), true);
    tabPrice2 = toolButton(QStringLiteral("Расценки 2"), QStringLiteral("tabPrice2"), true);
    tabMaterial = toolButton(QStringLiteral("Материалы"), QStringLiteral("tabMaterial"), true);
    tabPriceServer = toolButton(QStringLiteral("Расценки на сервере Ворт"), QStringLiteral("tabPriceServer"), true);
    // Stays hidden until setServerList hands over a server list.
    tabPriceServer->hide();
    auto* tabs = new QButtonGroup(this);
    // Exclusive, so checking one tab from code unchecks the previous one; switchToRates and
    // tabMaterialClick rely on this and never uncheck a tab themselves.
    tabs->setExclusive(true);
    for (auto* b : {tabMyPrice, tabPrice2, tabPriceServer, tabMaterial}) {
        tabs->addButton(b);
        tabBar->addWidget(b);
    }
    // This button and ToolResurse stay out of the group: they are switches that hold their state
    // beside whichever tab is chosen.
    spdRasBrig = toolButton(QStringLiteral("Бригада"), QStringLiteral("spdRasBrig"), true);
    spdRasBrig->setToolTip(QStringLiteral("Расценки 1 использовать для бригады"));
    ToolResurse = toolButton(QStringLiteral("Ресурсы"), QStringLiteral("ToolResurse"), true);
    tabBar->addStretch(1);
    tabBar->addWidget(spdRasBrig);
    tabBar->addWidget(ToolResurse);
    v->addLayout(tabBar);
}

void TRatesPanel::buildListTools(QVBoxLayout* v)
{
    // List tools.
    ToolBarRas = new QWidget;
    ToolBarRas->setObjectName(QStringLiteral("ToolBarRas"));
    // Wraps in a narrow panel instead of widening the main window.
    auto* lt = new vort::ui::FlowLayout(ToolBarRas);
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setMinimumWidth(220);
    EditValuta = new QComboBox;
    EditValuta->setObjectName(QStringLiteral("EditValuta"));
    // The index of the chosen item, not its text, becomes st_.currency, so the order of these
    // items matters to the readers.
    EditValuta->addItems(currencyItems());
    lt->addWidget(ComboBox2);
    lt->addWidget(EditValuta);
    v->addWidget(ToolBarRas);
}

void TRatesPanel::buildListArea(QVBoxLayout* v)
{
    // Tree, grid, right panel.
    auto* split = new QSplitter(Qt::Horizontal);
    ListBox1 = new QTreeWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setHeaderHidden(true);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new TRatesModel(this);
    proxy_ = new TRatesFilterProxy(this);
    // From here on the grid's row numbers are proxy rows. With a section filter on, view row 0 may
    // be model row 40, which is why handlers go through currentSourceRow, mapToSource or
    // selectSourceRow.
    proxy_->setSourceModel(model_);
    StringGridRas = new TRatesGridView;
    StringGridRas->setObjectName(QStringLiteral("StringGridRas"));
    StringGridRas->setModel(proxy_);
    StringGridRas->verticalHeader()->hide();
    StringGridRas->verticalHeader()->setDefaultSectionSize(21);
    StringGridRas->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridRas->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridRas->setWordWrap(false);
    // Which cells can be edited is the model's choice (edit mode, materials).
    StringGridRas->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    auto* delegate = new NumberDelegate(StringGridRas);
    // The column numbers mean different things in the two modes, so the mode is asked each time an
    // editor opens. In a rate list 3 and 7 are the pair from which onCellEdited works out the
    // coefficient.
    delegate->isNumberColumn = [this](int col) {
        if (model_->mode() == TRatesModel::Mode::Materials)
            return col == 3 || col == 5;
        return col == 3 || col == 7;
    };
    delegate->editorMade = [this](const QModelIndex& i, QLineEdit* e) {
        // The materials tab gets the editor of the name column to attach its own behaviour, along
        // with the source row, since the proxy row would be wrong under a filter.
        if (model_->mode() == TRatesModel::Mode::Materials && i.column() == 1)
            Q_EMIT materialNameEditor(proxy_->mapToSource(i).row(), e);
    };
    StringGridRas->setItemDelegate(delegate);
    // The grid itself receives the keys and its own resizing; the viewport is watched separately
    // because its width can change while the panel's does not.
    StringGridRas->installEventFilter(this);
    StringGridRas->viewport()->installEventFilter(this);
    emptyHint_ = new QLabel(QStringLiteral("Список пуст: «Импорт» загрузит книгу Excel, карандаш — ввод вручную"),
                            StringGridRas->viewport());
    emptyHint_->setObjectName(QStringLiteral("LabelEmptyRas"));
    emptyHint_->setWordWrap(true);
    emptyHint_->setEnabled(false);  // greyed, like a placeholder
    // The label lies over the grid's viewport; without this it would swallow clicks meant for the
    // rows beneath.
    emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyHint_->hide();
    // Whether the hint shows depends on the text in the rows as well as on their number, so data
    // changes are followed along with resets, inserts and removals.
    connect(model_, &QAbstractItemModel::modelReset, this, &TRatesPanel::updateEmptyHint);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TRatesPanel::updateEmptyHint);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TRatesPanel::updateEmptyHint);
    connect(model_, &QAbstractItemModel::dataChanged, this, &TRatesPanel::updateEmptyHint);
    // Rows are dragged by their header in edit mode; the drag moves the list row itself.
    connect(StringGridRas->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        // Moving the section back raises sectionMoved again; the flag stops that second call from
        // moving a rate.
        if (movingBack_)
            return;
        movingBack_ = true;
        // The header has only changed the order on screen. That is undone first and the model row
        // is moved instead, else the row would be shifted twice. Dragging row 4 to place 1 gives
        // moveSection(1, 4), then moveRate(4, 1). Screen positions serve as model rows here
        // because entering edit mode clears the section filter.
        StringGridRas->verticalHeader()->moveSection(newVisual, oldVisual);
        movingBack_ = false;
        model_->moveRate(oldVisual, newVisual);
        st_.RasChanged = true;
        selectSourceRow(newVisual, 1);
    });
    PanelRasRight = new QWidget;
    PanelRasRight->setObjectName(QStringLiteral("PanelRasRight"));
    new QVBoxLayout(PanelRasRight);
    PanelRasRight->layout()->setContentsMargins(0, 0, 0, 0);
    PanelRasRight->hide();
    split->addWidget(ListBox1);
    split->addWidget(StringGridRas);
    split->addWidget(PanelRasRight);
    // Extra width goes to the grid, at index 1; the tree and the right panel keep theirs.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800, 0});
    v->addWidget(split, 1);
}

void TRatesPanel::buildRowTools(QVBoxLayout* v)
{
    // Row tools.
    auto* rt = new QHBoxLayout;
    ToolCheckRow = toolButton(QStringLiteral("Опции"), QStringLiteral("ToolCheckRow"));
    auto* menu = new QMenu(ToolCheckRow);
    CheckMatLiveSearch = menu->addAction(QStringLiteral("Живой поиск материалов"));
    // The object name doubles as the key passed to storeOption, so changing it would cut the
    // option off from its stored value.
    CheckMatLiveSearch->setObjectName(QStringLiteral("CheckMatLiveSearch"));
    CheckMatLiveSearch->setCheckable(true);
    CheckRowMat = menu->addAction(QStringLiteral("Включить добавление нескольких строк"));
    CheckRowMat->setObjectName(QStringLiteral("CheckRowMat"));
    CheckRowMat->setCheckable(true);
    ToolCheckRow->setMenu(menu);
    ToolCheckRow->setPopupMode(QToolButton::InstantPopup);
    ToolEditRasRight = toolButton(QStringLiteral("Редактировать расценки"), QStringLiteral("ToolEditRasRight"), true);
    ToolClear = toolButton(QStringLiteral("Удалить расценки"), QStringLiteral("ToolClear"));
    ToolRasDelRow = toolButton(QStringLiteral("Удалить строку"), QStringLiteral("ToolRasDelRow"));
    ToolRasInsRow = toolButton(QStringLiteral("Вставить строку"), QStringLiteral("ToolRasInsRow"));
    ToolRasAddRow = toolButton(QStringLiteral("Добавить строку"), QStringLiteral("ToolRasAddRow"));
    auto* first = toolButton(QStringLiteral("К первой строке"), QStringLiteral("ToolRasFirstRow"));
    auto* last = toolButton(QStringLiteral("К последней строке"), QStringLiteral("ToolRasLastRow"));
    for (auto* b : {ToolCheckRow, ToolEditRasRight, ToolClear, ToolRasDelRow, ToolRasInsRow, ToolRasAddRow, first, last})
        rt->addWidget(b);
    rt->addStretch(1);
    CheckBoxMatZakaz = new QCheckBox(QStringLiteral("Материалы заказчика"));
    CheckBoxMatZakaz->setObjectName(QStringLiteral("CheckBoxMatZakaz"));
    labSumMat = new QLabel(QStringLiteral("Стоимость материалов   "));
    Edit4 = new QLineEdit;
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Edit4->setReadOnly(true);
    Edit4->setMaximumWidth(120);
    rt->addWidget(CheckBoxMatZakaz);
    rt->addWidget(labSumMat);
    rt->addWidget(Edit4);
    v->addLayout(rt);
    // Checked when the menu opens rather than in updateTools, so the item always matches the tab
    // of that moment.
    connect(menu, &QMenu::aboutToShow, this, [this] { CheckRowMat->setEnabled(st_.tab != RatesTab::Material); });
    connect(first, &QToolButton::clicked, this, &TRatesPanel::ToolRasFirstRowClick);
    connect(last, &QToolButton::clicked, this, &TRatesPanel::ToolRasLastRowClick);
}

void TRatesPanel::connectHandlers()
{
    connect(tabMyPrice, &QToolButton::clicked, this, &TRatesPanel::tabMyPriceClick);
    connect(tabPrice2, &QToolButton::clicked, this, &TRatesPanel::tabPrice2Click);
    connect(tabMaterial, &QToolButton::clicked, this, &TRatesPanel::tabMaterialClick);
    connect(tabPriceServer, &QToolButton::clicked, this, &TRatesPanel::tabPriceServerClick);
    connect(spdRasBrig, &QToolButton::clicked, this, &TRatesPanel::spdRasBrigClick);
    connect(ToolResurse, &QToolButton::clicked, this, &TRatesPanel::ToolResurseClick);
    // activated is raised by the user's choice and not by setCurrentIndex, so ReadSqlRAS and
    // ListBox1Click can set the drop-down without starting another filter change.
    connect(ComboBox2, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox2Select(i); });
    connect(ListBox1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { ListBox1Click(it); });
    // toggled follows changes made from code too, which keeps st_ and the model in step with the
    // tick. The options are stored on triggered instead, which only a user's action raises, so a
    // value set by the program is not stored as a choice.
    connect(CheckRowMat, &QAction::toggled, this, &TRatesPanel::setCheckRowMat);
    for (QAction* option : {CheckRowMat, CheckMatLiveSearch})
        connect(option, &QAction::triggered, this, [this, option](bool on) {
            if (ctx_.storeOption)
                ctx_.storeOption(option->objectName(), on);
        });
    connect(ToolEditRasRight, &QToolButton::clicked, this, &TRatesPanel::ToolEditRasRightClick);
    connect(ToolClear, &QToolButton::clicked, this, &TRatesPanel::ToolClearClick);
    connect(ToolRasDelRow, &QToolButton::clicked, this, &TRatesPanel::ToolRasDelRowClick);
    connect(ToolRasInsRow, &QToolButton::clicked, this, &TRatesPanel::ToolRasInsRowClick);
    connect(ToolRasAddRow, &QToolButton::clicked, this, &TRatesPanel::ToolRasAddRowClick);
    // A double click on an editable cell opens its editor; the rate goes into the document only
    // from a cell that cannot be edited.
    connect(StringGridRas, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && !(model_->flags(proxy_->mapToSource(i)) & Qt::ItemIsEditable))
            StringGridRasDblClickCell(proxy_->mapToSource(i).row());
    });
    connect(StringGridRas->selectionModel(), &QItemSelectionModel::currentChanged, this, &TRatesPanel::onCurrentChanged);
    connect(model_, &TRatesModel::cellEdited, this, &TRatesPanel::onCellEdited);
    // Makes sure the handler is attached to whatever selection model the grid has after a reset.
    // UniqueConnection matters: without it each reload would add one more call of onCurrentChanged
    // per move.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        connect(StringGridRas->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &TRatesPanel::onCurrentChanged, Qt::UniqueConnection);
    });
    // Its constructor reads the panel's grid, proxy, model and live search option, so it can be
    // made only after the builders have run.
    materialsTab_ = new TPanelMaterialsTab(*this);
    connect(this, &TRatesPanel::materialNameEditor, materialsTab_, &TMaterialsTabView::nameEditorOpened);
}

vort::materials::TMaterialsTabView* TRatesPanel::materialsTab() const
{
    return materialsTab_;
}

void TRatesPanel::showError(const vort::AppError& e)
{
    ctx_.msg.error(e.message(), e.caption());
}

void TRatesPanel::setFontSize(int pt)
{
    model_->setFontSize(pt);
    model_->reset();
}

void TRatesPanel::setCheckRowMat(bool on)
{
    // The materials layout has no tick column, so the request is turned down and the menu tick is
    // taken back below.
    if (on && st_.tab == RatesTab::Material)
        on = false;
    st_.multiRow = on;
    // setChecked raises toggled, which enters this method once more with the settled value; the
    // comparison then finds them equal and ends the chain.
    if (CheckRowMat->isChecked() != on)
        CheckRowMat->setChecked(on);
    model_->setMultiRow(on);
    ColWidthRasName();
}

void TRatesPanel::setBrigadeMode(bool on)
{
    // Changes the flag and the captions only; the list keeps its old rows until spdRasBrigClick
    // reloads it. The caption set on tabPrice2 is also what the resource panel is given as its
    // list title.
    st_.brigadeMode = on;
    spdRasBrig->setChecked(on);
    tabPrice2->setText(on ? QStringLiteral("Для бригады") : QStringLiteral("Расценки 2"));
    spdRasBrig->setToolTip(on ? QStringLiteral("Вернуться к расценкам 2") : QStringLiteral("Расценки 1 использовать для бригады"));
}

void TRatesPanel::updateTools()
{
    // The one place that turns st_.tab and st_.editMode into enabled and visible controls; call it
    // after changing either. In edit mode the tabs and list tools are locked, because switching
    // would reload the model over rows not yet written. ToolEditRasRight stays enabled then, being
    // the way out.
    const bool mat = st_.tab == RatesTab::Material;
    const bool edit = st_.editMode;
    ToolBarRas->setEnabled(!mat && !edit);
    tabMyPrice->setEnabled(!edit);
    tabPrice2->setEnabled(!edit);
    tabPriceServer->setEnabled(!edit && server_ && server_->available());
    tabMaterial->setEnabled(!edit);
    spdRasBrig->setEnabled(!edit);
    ToolCheckRow->setEnabled(!edit);
    ToolEditRasRight->setEnabled(!mat);
    ToolClear->setEnabled(!mat && !edit);
    ToolResurse->setEnabled(!mat);
    // Outside edit mode a row tool of a rate list switches edit mode on first.
    const bool rowTools = mat || ToolEditRasRight->isEnabled();
    ToolRasDelRow->setEnabled(rowTools);
    ToolRasInsRow->setEnabled(rowTools);
    ToolRasAddRow->setEnabled(rowTools);
    CheckBoxMatZakaz->setVisible(mat);
    ListBox1->setEnabled(!mat);
    showMaterialsTotal();
    updateEmptyHint();
    // Sent last, so that listeners find the controls in their final state.
    Q_EMIT toolsUpdated();
}

void TRatesPanel::showMaterialsTotal()
{
    // On a rate tab the total takes up space only when there is one: 0 hides it, 1500 shows it.
    // The materials tab shows it even at zero.
    const bool showTotal = st_.tab == RatesTab::Material || ctx_.docState.materialsTotal != 0;
    labSumMat->setVisible(showTotal);
    Edit4->setVisible(showTotal);
    Edit4->setText(vort::numtext::fmtGrouped(ctx_.docState.materialsTotal));
}

void TRatesPanel::totalsChanged(const QVector<QStringList>& materialsSummary)
{
    showMaterialsTotal();
    if (st_.tab != RatesTab::Material)
        return;
    // The document's totals decide the layout: a summary replaces the list, and an empty one means
    // the plain list. The reload runs only while the model still holds a summary; otherwise the
    // right list is already on screen.
    if (materialsSummary.isEmpty()) {
        // Back from the layout with cost parts: the list of materials again.
        if (model_->materialsSummary())
            ReadSqlMAT();
        return;
    }
    QVector<DocMaterialRow> rows;
    for (const QStringList& r : materialsSummary) {
        DocMaterialRow m;
        // Only fields 0, 1 and 6 of a summary line are shown; value() gives an empty string where
        // a line is shorter.
        m.num = r.value(0);
        m.name = r.value(1);
        m.sum = r.value(6);
        rows.append(m);
    }
    model_->setMaterialsSummary(rows);
    ColWidthRasName();
}

void TRatesPanel::ColWidthRasName()
{
    const ColumnLayout& l = model_->layout();
    // A column is never narrower than its header ("№ п/п" in the header's font).
    QHeaderView* head = StringGridRas->horizontalHeader();
    const QFontMetrics hf(head->font());
    // The style's margin is counted on both sides of the header text.
    const int margin = 2 * head->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head);
    ColumnLayout fitted = l;
    for (int c = 0; c < 10; ++c) {
        // A width of 0 marks a hidden column, and value() also gives 0 past the end of the list,
        // so columns the layout does not know are hidden as well.
        int w = l.widths.value(c);
        // A layout width of 30 under a header that needs 46 with its margins becomes 46. Hidden
        // columns keep their 0, and the stretching column is left for the end.
        if (w > 0 && c != l.restColumn)
            w = std::max(w, hf.horizontalAdvance(proxy_->headerData(c, Qt::Horizontal).toString()) + margin);
        // The widened values are kept in the copy so that restWidth subtracts what the columns
        // really take; with the layout's own numbers the name column would come out too wide.
        if (c < fitted.widths.size())
            fitted.widths[c] = w;
        StringGridRas->setColumnHidden(c, w == 0);
        if (w > 0)
            StringGridRas->setColumnWidth(c, w);
    }
    const int rest = restWidth(fitted, StringGridRas->viewport()->width());
    // The name column keeps its header readable; the grid scrolls sideways when it must.
    StringGridRas->setColumnWidth(
        l.restColumn,
        std::max(rest, hf.horizontalAdvance(proxy_->headerData(l.restColumn, Qt::Horizontal).toString()) + margin));
    StringGridRas->viewport()->update();
}

void TRatesPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ColWidthRasName();
}

void TRatesPanel::switchToRates(RatesTab tab)
{
    (tab == RatesTab::MyPrice ? tabMyPrice : tab == RatesTab::Server ? tabPriceServer : tabPrice2)->setChecked(true);
    // The old section filter goes before the new list arrives, since its section may not exist
    // there.
    proxy_->setSectionFilter(SectionFilter::all());
    StringGridRas->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The tab has to be set before fixTables and everything after it: the tables, the tools and
    // the reader all work from st_.
    st_.tab = tab;
    st_.fixTables();
    st_.filter = RasFilter::allRows();
    // Makes ReadSqlRAS fill the tree and the drop-down for the new list. Coming from the materials
    // tab this is a must, as tabMaterialClick has emptied the tree.
    st_.RebuildRasTree = true;
    model_->setMultiRow(st_.multiRow);
    if (tab == RatesTab::MyPrice && ctx_.focusDocument)
        ctx_.docState.shownPage = 0;
    updateTools();
    ReadSqlRAS();
    ColWidthRasName();
    if (resurse_) {
        resurse_->setTable(st_.ResTable, tabPrice2->text());
        refreshResources();
    }
}

void TRatesPanel::tabMyPriceClick()
{
    switchToRates(RatesTab::MyPrice);
}

void TRatesPanel::tabPrice2Click()
{
    switchToRates(RatesTab::Price2);
}

void TRatesPanel::setServerList(vort::rates::server::IServerRateList* server)
{
    // Null takes the server tab away again. The uses of server_ in this panel test it first, so it
    // may be null at any time.
    server_ = server;
    tabPriceServer->setVisible(server != nullptr);
}

void TRatesPanel::tabPriceServerClick()
{
    switchToRates(RatesTab::Server);
}

void TRatesPanel::showEmptyList()
{
    // One blank row rather than none, so there is a cell to select and type into.
    model_->setRates({RateRow{}}, st_.tab, st_.brigadeMode);
    selectSourceRow(0, 1);
}

void TRatesPanel::ReadSqlRAS()
{
    st_.currency = EditValuta->currentIndex();
    st_.fixTables();
    // While this is set onCurrentChanged leaves the resources alone, since the model is being
    // replaced and the current row means nothing. It is cleared before the first row is selected,
    // and that selection then refreshes them.
    loading_ = true;
    RateListData d;
    try {
        if (st_.tab == RatesTab::Server) {
            // ReadMySqlRAS: the server list only while connected; the grid keeps one row.
            if (server_ && server_->connected())
                d = server_->read(st_.filter, st_.RebuildRasTree);
            if (d.rows.isEmpty())
                d.rows.append(RateRow{});
        } else
            d = readRateList(ctx_.price(), st_, st_.RebuildRasTree);
    } catch (const vort::AppError& e) {
        // After a failed read d is still empty, so the code below goes on to clear the tree and
        // the grid instead of leaving another list's rows under the new tab.
        showError(e);
    }
    // An empty list rebuilds the tree even when that was not asked for, so no sections of earlier
    // rows remain.
    if (st_.RebuildRasTree || d.rows.isEmpty()) {
        ListBox1->clear();
        ComboBox2->clear();
        ListBox1->addTopLevelItem(new QTreeWidgetItem({All}));
        ComboBox2->addItem(All);
        for (const SectionNode& k : d.sections) {
            auto* node = new QTreeWidgetItem({k.text()});
            for (const SectionNode& s : k.children)
                node->addChild(new QTreeWidgetItem({s.text()}));
            ListBox1->addTopLevelItem(node);
            // Kinds with a hyphen in their code are listed in the tree but not in the drop-down:
            // "3" gets an entry, "3-1" does not.
            if (!k.code.contains(u'-'))
                ComboBox2->addItem(k.text());
        }
        ComboBox2->setCurrentIndex(0);
        ListBox1->collapseAll();
    }
    model_->setRates(std::move(d.rows), st_.tab, st_.brigadeMode);
    model_->setEditMode(st_.editMode);
    loading_ = false;
    updateEmptyHint();
    selectSourceRow(0, 1);
    // Also called after a failed read, with the list then empty.
    if (ctx_.rateListLoaded)
        ctx_.rateListLoaded();
}

bool TRatesPanel::resourcesShown() const
{
    return ToolResurse && ToolResurse->isChecked();
}

bool TRatesPanel::customersMaterials() const
{
    return CheckBoxMatZakaz && CheckBoxMatZakaz->isChecked();
}

vort::rates::RateRow TRatesPanel::selectedRate() const
{
    // An empty rate stands for "none": on the materials tab, without a current cell, or when the
    // row lies outside the loaded rates.
    const int r = currentSourceRow();
    if (materialsShown() || r < 0 || r >= model_->rates().size())
        return {};
    return model_->rates()[r];
}

void TRatesPanel::materialsWritten(int row, int col, bool totals)
{
    // loadMaterials goes to the first row, so the wanted cell is selected afterwards. The list may
    // have become shorter: with 5 rows a request for row 9 ends on row 4. In an empty list the
    // clamp gives 0, which selectSourceRow ignores.
    loadMaterials(totals);
    selectSourceRow(std::clamp(row, 0, std::max(0, model_->rowCount() - 1)), col);
    st_.RasRow = row + 1;
    StringGridRas->setFocus();
}

int TRatesPanel::currentSourceRow() const
{
    const QModelIndex i = StringGridRas->currentIndex();
    // -1 means no current cell; callers test for it or clamp it to 0.
    return i.isValid() ? proxy_->mapToSource(i).row() : -1;
}

void TRatesPanel::selectSourceRow(int row, int col)
{
    // Rows out of range are ignored, so callers may pass -1 or the row of an emptied list. A row
    // hidden by the section filter has no proxy index and leaves the selection as it was.
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex i = proxy_->mapFromSource(model_->index(row, col));
    if (!i.isValid())
        return;
    StringGridRas->setCurrentIndex(i);
    StringGridRas->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

void TRatesPanel::onCurrentChanged()
{
    const QModelIndex i = StringGridRas->currentIndex();
    if (!i.isValid())
        return;
    const QModelIndex s = proxy_->mapToSource(i);
    // RasRow counts from 1 while RasCol counts from 0; code that goes back to RasRow subtracts
    // one.
    st_.RasRow = s.row() + 1;
    st_.RasCol = s.column();
    const QString name = model_->mode() == TRatesModel::Mode::Rates ? model_->rateCell(s.row(), 1)
                                                                   : model_->matCell(s.row(), 1);
    Q_EMIT statusText(name);
    if (!loading_)
        refreshResources();
}

void TRatesPanel::scrollToName(const QString& name)
{
    const auto& rows = model_->rates();
    // Names need not be unique: the first exact match is shown, and without a match the grid stays
    // where it is.
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].name == name) {
            const QModelIndex i = proxy_->mapFromSource(model_->index(r, 1));
            StringGridRas->setCurrentIndex(i);
            StringGridRas->scrollTo(i, QAbstractItemView::PositionAtTop);
            return;
        }
}

void TRatesPanel::ComboBox2Select(int index, bool fromTree)
{
    // A choice made in the drop-down moves the tree to its first entry, so the tree does not go on
    // marking a section that is no longer the filter. setCurrentItem raises no click, so
    // ListBox1Click does not run. Calls from the tree skip this to keep the clicked node.
    if (!fromTree && ListBox1->topLevelItemCount() > 0)
        ListBox1->setCurrentItem(ListBox1->topLevelItem(0));
    if (st_.tab == RatesTab::Material)
        return;
    // The drop-down position is the kind number: 0 shows all rows, 3 filters by kind(3).
    proxy_->setSectionFilter(index > 0 ? SectionFilter::kind(index) : SectionFilter::all());
    if (proxy_->rowCount() > 0) {
        StringGridRas->setCurrentIndex(proxy_->index(0, 1));
        StringGridRas->scrollToTop();
    }
    StringGridRas->setFocus();
}

void TRatesPanel::ListBox1Click(QTreeWidgetItem* node)
{
    if (!node || st_.tab == RatesTab::Material)
        return;
    NodeChoice c;
    try {
        // The node carries only its caption, so the kind, the code and the name are read back from
        // that text; a change in how SectionNode::text writes it affects this parser.
        c = parseSectionNode(node->text(0));
    } catch (const vort::AppError& e) {
        showError(e);
        return;
    }
    if (c.isSubKind) {
        if (c.kindNumber >= 0 && c.kindNumber < ComboBox2->count())
            ComboBox2->setCurrentIndex(c.kindNumber);
        // In edit mode the tree only scrolls. A filter would make screen positions differ from
        // model rows, which dragging rows by their header depends on.
        if (st_.editMode) {
            scrollToName(c.name);
            return;
        }
        // The sub-kind narrows the list only while a kind is chosen in the drop-down; at position
        // 0 all rows are shown.
        proxy_->setSectionFilter(ComboBox2->currentIndex() > 0 ? SectionFilter::subKind(c.code) : SectionFilter::all());
        if (proxy_->rowCount() > 0)
            StringGridRas->setCurrentIndex(proxy_->index(0, 1));
        StringGridRas->setFocus();
        return;
    }
    const int idx = ListBox1->indexOfTopLevelItem(node);
    if (idx >= 0 && idx < ComboBox2->count())
        ComboBox2->setCurrentIndex(idx);
    if (st_.editMode)
        scrollToName(c.name);
    else
        ComboBox2Select(ComboBox2->currentIndex(), true);
}

vort::materials::TMaterialsStore TRatesPanel::materialsStore()
{
    // Made anew for each operation, so the store mode follows what typeStore returns at that
    // moment. The three bases are asked for here as well, so a failure to open one is thrown from
    // this call, and callers keep it inside their try block.
    TMaterialsStore s(ctx_.smeta(), ctx_.listmat(), ctx_.cash(), storeModeOf(ctx_.typeStore ? ctx_.typeStore() : QString()));
    s.stockChanged = [tab = materialsTab_](const QString& stockId, const QString&) {
        if (tab)
            Q_EMIT tab->stockMoved(stockId);
    };
    return s;
}

void TRatesPanel::tabMaterialClick()
{
    tabMaterial->setChecked(true);
    st_.tab = RatesTab::Material;
    ListBox1->clear();
    proxy_->setSectionFilter(SectionFilter::all());
    // Material cells are edited one by one, so single cells are selected; switchToRates returns to
    // whole rows.
    StringGridRas->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The resource panel belongs to a selected rate, and this tab has none.
    closeResources();
    // The materials layout has no tick column; the option itself stays for the rate tabs.
    ctx_.docState.shownPage = 0;
    updateTools();
    ReadSqlMAT();
    ColWidthRasName();
    StringGridRas->setFocus();
}

void TRatesPanel::loadMaterials(bool totals)
{
    if (st_.tab != RatesTab::Material)
        return;
    try {
        // Held only around the replacement of the rows and cleared on both paths: left set after
        // an error, it would stop the resources from following the selection later on.
        loading_ = true;
        model_->setMaterials(materialsStore().load());
        loading_ = false;
    } catch (const vort::AppError& e) {
        loading_ = false;
        // A failed load empties the list instead of leaving old materials that could be edited.
        model_->setMaterials({});
        showError(e);
    }
    updateEmptyHint();
    selectSourceRow(0, 1);
    // Set by hand as well, because an empty list selects nothing and onCurrentChanged would leave
    // the previous row number.
    st_.RasRow = 1;
    // Callers pass false when the totals are not to be recalculated with this load.
    if (totals && ctx_.recalcTotals)
        ctx_.recalcTotals();
    updateTools();
}

void TRatesPanel::onCellEdited(int row, int col, const QString& text)
{
    if (model_->mode() == TRatesModel::Mode::Rates) {
        // The typed text itself stays in the model until edit mode is left; this flag is what
        // makes ToolEditRasRightClick write it.
        st_.RasChanged = true;
        // The empty row of an empty list has no key yet: give it one now, so that resources added
        // to the rate are bound to it and reach the documents.
        if (model_->rateCell(row, 4).trimmed().isEmpty()) {
            try {
                const QString id = model_->rateCell(row, 6);
                // Column 6 holds the row's id and column 4 its key. Without an id the row is not
                // known yet and newRateRow supplies both; with an id only the key is missing and
                // is assigned to the existing base row.
                if (id.isEmpty()) {
                    const RateRow n = newRateRow();
                    model_->setRateCell(row, 4, n.rec);
                    model_->setRateCell(row, 6, n.id);
                } else {
                    model_->setRateCell(row, 4, assignRateKey(ctx_.price(), st_.PriceTable, id));
                }
                refreshResources();
            } catch (const vort::AppError& e) {
                showError(e);
            }
        }
        // A price typed in column 7 is turned into the coefficient in column 5, relative to the
        // price in column 3. A blank column 3 leaves nothing to relate it to, and an empty result
        // keeps the old coefficient.
        if (col == 7 && !model_->rateCell(row, 3).trimmed().isEmpty()) {
            try {
                const QString k = koefFromBrigadePrice(model_->rateCell(row, 3), text);
                if (!k.isEmpty())
                    model_->setRateCell(row, 5, k);
            } catch (const vort::AppError& e) {
                showError(e);
            }
        }
        return;
    }
    auto& mats = model_->materials();
    // Summary lines are computed from the document and have no stored row to edit.
    if (row < 0 || row >= mats.size() || mats[row].summary)
        return;
    try {
        TMaterialsStore store = materialsStore();
        const auto res = store.editCell(mats[row], col, text, ctx_.docState.DateEdit);
        // The store's version of the row replaces the old one, since an edit may change more cells
        // than the one typed. A warning does not undo it: the edit has been accepted.
        mats[row] = res.row;
        if (!res.warning.isEmpty())
            ctx_.msg.warning(res.warning);
    } catch (const vort::AppError& e) {
        // Nothing was written: the row shows its stored values and the document is unchanged.
        model_->rowChanged(row);
        showError(e);
        return;
    }
    model_->rowChanged(row);
    if (ctx_.recalcTotals)
        ctx_.recalcTotals();
    if (ctx_.enableSave)
        ctx_.enableSave();
    updateTools();
}

void TRatesPanel::ToolEditRasRightClick(bool down)
{
    ToolEditRasRight->setChecked(down);
    if (down) {
        const int cur = currentSourceRow();
        // The reload below puts the selection on the first row, so the current rate is remembered
        // by id; its row number could change when the whole list is read.
        const QString id = cur >= 0 ? model_->rateCell(cur, 6) : QString();
        proxy_->setSectionFilter(SectionFilter::all());
        st_.RasChanged = false;
        st_.editMode = true;
        // Ticks are switched off in the model only. st_.multiRow keeps the user's choice, and
        // leaving edit mode puts it back.
        model_->setMultiRow(false);
        StringGridRas->verticalHeader()->show();
        StringGridRas->verticalHeader()->setSectionsMovable(true);
        if (ctx_.editModeChanged)
            ctx_.editModeChanged(true);
        StringGridRas->setSelectionBehavior(QAbstractItemView::SelectItems);
        // Leaving edit mode writes the model's rows as the list, so all of them must be loaded,
        // not just a filtered part. The tree already fits this list and is left alone.
        st_.filter = RasFilter::allRows();
        st_.RebuildRasTree = false;
        ReadSqlRAS();
        int row = 0;
        const auto& rows = model_->rates();
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].id == id) {
                row = r;
                break;
            }
        // When the brigade column is visible, editing starts there, otherwise in the name.
        selectSourceRow(row, st_.linkVisible() ? 7 : 1);
        updateTools();
        ColWidthRasName();
        return;
    }
    bool written = false;
    if (st_.RasChanged) {
        // Rows may have been moved, added or removed; the numbers are brought in line with the
        // order before they are written.
        renumberRates(model_->rates());
        // The empty cancel text leaves the dialog without a cancel button, so the rewrite cannot
        // be stopped halfway from here.
        QProgressDialog progress(QStringLiteral("Запись расценок..."), QString(), 0, 100, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        try {
            // 50 rows of 200 give 25 percent. A total of 0 counts as finished, which also avoids
            // dividing by zero.
            const auto step = [&](int done, int total) { progress.setValue(total ? done * 100 / total : 100); };
            if (st_.tab == RatesTab::Server && server_)
                server_->write(model_->rates(), step);
            else
                writeRateList(ctx_.price(), st_.PriceTable, st_.ValutaColumn, st_.linkVisible(), model_->rates(),
                              step);
        } catch (const vort::AppError& e) {
            // The grid keeps the user's rows; edit mode stays so it can be left again.
            ToolEditRasRight->setChecked(true);
            showError(e);
            return;
        }
        if (ctx_.basesChanged)
            ctx_.basesChanged();
        model_->reset();
        written = true;
    }
    st_.RasChanged = false;
    // Cleared before the reload, because ReadSqlRAS hands this flag to the model. An error above
    // returns earlier, so edit mode and the changed flag both survive a failed write.
    st_.editMode = false;
    model_->setEditMode(false);
    model_->setMultiRow(st_.multiRow);
    if (written) {
        // The rewrite gave the rows new ids and may have added or renamed kinds: reload
        // the list with its section tree and drop-down.
        const bool rebuild = st_.RebuildRasTree;
        st_.RebuildRasTree = true;
        ReadSqlRAS();
        st_.RebuildRasTree = rebuild;
    }
    StringGridRas->verticalHeader()->setSectionsMovable(false);
    StringGridRas->verticalHeader()->hide();
    if (ctx_.editModeChanged)
        ctx_.editModeChanged(false);
    ColWidthRasName();
    StringGridRas->setSelectionBehavior(QAbstractItemView::SelectRows);
    updateTools();
    // RasRow counts from 1, so 5 leads back to row 4; qMax covers a value of 0.
    selectSourceRow(qMax(0, st_.RasRow - 1), 1);
    if (ctx_.docState.shownPage == 1 && ctx_.brigadeViewChanged)
        ctx_.brigadeViewChanged();
}

bool TRatesPanel::enterEditMode()
{
    // The row tools call this first. Entering edit mode reloads the list, so rows seen before the
    // call should be looked up again. The result says whether edit mode is really on, and callers
    // stop when it is not.
    if (!st_.editMode && ToolEditRasRight->isEnabled())
        ToolEditRasRightClick(true);
    return st_.editMode;
}

RateRow TRatesPanel::newRateRow()
{
    if (st_.tab == RatesTab::Server) {
        // Reaches the server with the next rewrite; its key links resources meanwhile.
        RateRow r;
        // The key is worked out from the rows in the grid together with the local base. The id
        // stays empty, which later marks the row as one that has nothing to delete on the server.
        r.rec = vort::rates::server::nextRec(model_->rates(), ctx_.price());
        return r;
    }
    // In a local list the row is inserted into the base right away, and both its id and its key
    // come from there.
    const NewRate n = insertRateRow(ctx_.price(), st_.PriceTable);
    RateRow r;
    r.rec = n.rec;
    r.id = n.id;
    return r;
}

void TRatesPanel::ToolRasAddRowClick()
{
    if (st_.tab == RatesTab::Material) {
        try {
            // Below the summary of the layout with cost parts the list is not shown: the new
            // material takes the place after all of it.
            TMaterialsStore store = materialsStore();
            // Places count from 1: below 5 materials the new one gets 6.
            const int place = model_->materialsSummary() ? store.nextPosition() : model_->rowCount() + 1;
            const DocMaterialRow r = store.addRow(place, CheckBoxMatZakaz->isChecked());
            model_->insertMaterial(model_->rowCount(), r);
            selectSourceRow(model_->rowCount() - 1, 1);
        } catch (const vort::AppError& e) {
            showError(e);
        }
        return;
    }
    if (!enterEditMode())
        return;
    try {
        model_->insertRate(model_->rowCount(), newRateRow());
        // The new row is stored at once: the rewrite on leaving edit mode drops it when left empty.
        st_.RasChanged = true;
        selectSourceRow(model_->rowCount() - 1, 1);
    } catch (const vort::AppError& e) {
        showError(e);
    }
}

void TRatesPanel::ToolRasInsRowClick()
{
    // Without a current cell the new row goes to the top.
    const int at = qMax(0, currentSourceRow());
    if (st_.tab == RatesTab::Material) {
        // Summary lines have no places of their own, so there is nothing to insert between.
        if (model_->materialsSummary())
            return;
        try {
            // The store works on a copy and the model receives it only on success, so an error
            // leaves the grid as it was.
            QVector<DocMaterialRow> rows = model_->materials();
            materialsStore().insertRow(rows, at, CheckBoxMatZakaz->isChecked());
            model_->setMaterials(rows);
            selectSourceRow(at, 1);
        } catch (const vort::AppError& e) {
            showError(e);
        }
        return;
    }
    if (!enterEditMode())
        return;
    try {
        // The row is asked for again because enterEditMode may just have reloaded the list and
        // selected the rate anew by its id.
        model_->insertRate(qMax(0, currentSourceRow()), newRateRow());
        st_.RasChanged = true;
        selectSourceRow(at, 1);
    } catch (const vort::AppError& e) {
        showError(e);
    }
}

void TRatesPanel::ToolRasDelRowClick()
{
    const int row = currentSourceRow();
    if (row < 0)
        return;
    if (st_.tab == RatesTab::Material) {
        const bool summary = model_->materialsSummary();
        if (summary && model_->materials()[row].summary)
            return;
        if (ctx_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить ") + model_->matCell(row, 1) + u'?') !=
            vort::Answer::Yes)
            return;
        try {
            if (summary) {
                // Only the rows typed below the summary are shown: the others keep their places.
                QVector<DocMaterialRow> one{model_->materials()[row]};
                materialsStore().deleteRow(one, 0, ctx_.docState.DateEdit);
                model_->removeAt(row);
            } else {
                QVector<DocMaterialRow> rows = model_->materials();
                materialsStore().deleteRow(rows, row, ctx_.docState.DateEdit);
                model_->setMaterials(rows);
            }
            // The selection stays at the same place, now held by the next row: deleting row 1
            // selects row 1 again. After the last of 5 rows, row 4, RasRow becomes min(5, 4) = 4
            // and row 3 is selected. An emptied list gives 0, and selecting row -1 does nothing.
            st_.RasRow = qMin(row + 1, model_->rowCount());
            selectSourceRow(st_.RasRow - 1, 1);
        } catch (const vort::AppError& e) {
            showError(e);
        }
        if (ctx_.recalcTotals)
            ctx_.recalcTotals();
        if (ctx_.enableSave)
            ctx_.enableSave();
        updateTools();
        return;
    }
    if (!enterEditMode())
        return;
    if (ctx_.msg.ask(QStringLiteral("Удаление"),
                     QStringLiteral("Удалить расценку № ") + model_->rateCell(row, 0) + QStringLiteral(" ?")) !=
        vort::Answer::Yes)
        return;
    const QString id = model_->rateCell(row, 6);
    try {
        // A stored rate is deleted from its base at once and does not wait for the rewrite; a row
        // without an id exists only in the grid and is just removed below. On an error the method
        // returns before removeAt, so the grid keeps showing the rate.
        if (!id.isEmpty()) {
            renumberRates(model_->rates());
            st_.RasChanged = true;
            if (st_.tab == RatesTab::Server && server_)
                server_->deleteRate(id);
            else
                deleteRateRow(ctx_.price(), st_.PriceTable, id);
        }
    } catch (const vort::AppError& e) {
        showError(e);
        return;
    }
    model_->removeAt(row);
    // The list never stays without rows: a blank one takes the place of the last rate, so typing
    // can go on.
    if (model_->rowCount() == 0)
        model_->insertRate(0, RateRow{});
    model_->reset();
    selectSourceRow(qMin(row, model_->rowCount() - 1), 1);
}

void TRatesPanel::ToolRasFirstRowClick()
{
    StringGridRas->setFocus();
    // First and last are counted in the proxy, so under a section filter they are the ends of the
    // visible section.
    if (proxy_->rowCount() > 0)
        StringGridRas->setCurrentIndex(proxy_->index(0, 0));
}

void TRatesPanel::ToolRasLastRowClick()
{
    StringGridRas->setFocus();
    if (proxy_->rowCount() > 0) {
        StringGridRas->setCurrentIndex(proxy_->index(proxy_->rowCount() - 1, 0));
        StringGridRas->scrollToBottom();
    }
}

void TRatesPanel::ToolClearClick()
{
    if (st_.tab == RatesTab::Material)
        return;
    if (st_.tab == RatesTab::Server) {
        // The server list does its own clearing; the question and the reload below are for the
        // local lists.
        if (server_)
            server_->clearList();
        return;
    }
    // On "Расценки 2" the table is price2 also in brigade mode.
    const bool list2 = st_.tab == RatesTab::Price2;
    const QString table = list2 ? QStringLiteral("price2") : QStringLiteral("price1");
    const QString res = list2 ? QStringLiteral("resurs2") : QStringLiteral("resurs1");
    QString name = list2 ? QStringLiteral("Расценки 2") : QStringLiteral("Мои расценки");
    try {
        // Looked up before the question, so that the user is told about resources that will go
        // together with the rates.
        if (resourceTableHasRows(ctx_.price(), res))
            name += QStringLiteral(" и ресурсы, привязанные к расценкам");
        if (ctx_.msg.ask(QStringLiteral("Удаление"), QStringLiteral("Удалить ") + name + u'?') != vort::Answer::Yes)
            return;
        clearRateList(ctx_.price(), table, res);
    } catch (const vort::AppError& e) {
        showError(e);
        return;
    }
    if (ctx_.basesChanged)
        ctx_.basesChanged();
    // The sections went with the rates, so the tree has to be rebuilt and any row filter dropped.
    st_.RebuildRasTree = true;
    st_.filter = RasFilter::allRows();
    ReadSqlRAS();
    refreshResources();
}

void TRatesPanel::spdRasBrigClick(bool down)
{
    setBrigadeMode(down);
    if (ctx_.brigadeModeChanged)
        ctx_.brigadeModeChanged(down);
    // The coefficients are brought up to date in the base before tabPrice2Click reads the list,
    // otherwise it would show the old brigade prices. Switching the mode off writes nothing. After
    // an error the list is still reloaded, so it matches the button.
    if (down) {
        try {
            st_.currency = EditValuta->currentIndex();
            // Without a hook the coefficient is 0,7000, written with a comma as the number cells
            // have it.
            const QString k = ctx_.defaultBrigadeKoef ? ctx_.defaultBrigadeKoef() : QStringLiteral("0,7000");
            updateSqlPriceBrig(ctx_.price(), valutaColumnFor(st_.currency), k);
        } catch (const vort::AppError& e) {
            showError(e);
        }
    }
    tabPrice2Click();
}

void TRatesPanel::closeResources()
{
    if (resurse_) {
        // This can run from the resource panel's own closed signal, where deleting the sender at
        // once would pull it away under its own code. The pointer is cleared immediately so that
        // refreshResources no longer uses it.
        resurse_->deleteLater();
        resurse_ = nullptr;
    }
    ToolResurse->setChecked(false);
    PanelRasRight->hide();
}

void TRatesPanel::refreshResources()
{
    if (!resurse_ || model_->mode() != TRatesModel::Mode::Rates)
        return;
    const int row = currentSourceRow();
    // Without a current row the reference keeps its blank fields, and the resource panel is still
    // told, so it does not stay on the previous rate.
    TResurse::RateRef r;
    if (row >= 0) {
        r.number = model_->rateCell(row, 0);
        r.name = model_->rateCell(row, 1);
        r.unit = model_->rateCell(row, 2);
        r.rec = model_->rateCell(row, 4);
    }
    r.materialsTab = st_.tab == RatesTab::Material;
    // Repeated on each refresh, since the table and the caption change with the tab and the
    // brigade mode.
    resurse_->setTable(st_.ResTable, tabPrice2->text());
    resurse_->ReadSqlRES(r);
}

void TRatesPanel::ToolResurseClick(bool down)
{
    if (!down) {
        closeResources();
        return;
    }
    if (!resurse_) {
        // Made on first opening and again after each closing. It receives the function that gives
        // the price base, not the base itself, as a context member is passed without being called.
        resurse_ = new TResurse(ctx_.price, ctx_.msg, PanelRasRight);
        PanelRasRight->layout()->addWidget(resurse_);
        connect(resurse_, &TResurse::closed, this, &TRatesPanel::closeResources);
    }
    // The splitter starts this panel at width 0, so it needs a minimum to be visible once shown.
    PanelRasRight->setMinimumWidth(450);
    PanelRasRight->show();
    ToolResurse->setChecked(true);
    refreshResources();
}

void TRatesPanel::StringGridRasDblClickCell(int row)
{
    IntoDocHooks hooks;
    hooks.enableSave = ctx_.enableSave;
    hooks.duplicateFound = ctx_.duplicateFound;
    hooks.quantityChanged = ctx_.quantityChanged;
    hooks.materialsChanged = [this] { ReadSqlMAT(); };
    try {
        // Lives for one addition only, so the document, the bases and the options are taken as
        // they are now. Opening a base can fail, which is why this stands inside the try block.
        TRatesIntoDoc a(ctx_.doc, ctx_.docState, ctx_.price(), ctx_.smeta(), opt_, hooks);
        a.addChosen(st_, model_->rates(), row, ctx_.msg);
    } catch (const vort::AppError& e) {
        showError(e);
    }
    // addChosen is handed the rows directly, past the model's own signals, so the whole tick
    // column, 9, is announced as changed to have it repainted.
    if (st_.multiRow && !model_->rates().isEmpty())
        Q_EMIT model_->dataChanged(model_->index(0, 9), model_->index(model_->rowCount() - 1, 9));
    if (ctx_.docGridChanged)
        ctx_.docGridChanged();
}

void TRatesPanel::StringGridRasKeyDown(int key)
{
    const bool mat = model_->mode() == TRatesModel::Mode::Materials;
    const int n = model_->rowCount();
    if (model_->materialsSummary())
        return;
    // Down on the last material adds a blank row below it. The test for a name keeps a second
    // blank row from piling up under the first.
    if (key == Qt::Key_Down && mat && currentSourceRow() == n - 1 && !model_->matCell(n - 1, 1).isEmpty()) {
        DocMaterialRow r;
        // With 3 materials the new row is number 4. It exists only in the model until a cell is
        // filled and onCellEdited passes it to the store.
        r.num = QString::number(n + 1);
        r.note = CheckBoxMatZakaz->isChecked() ? QStringLiteral("z") : QString();
        model_->insertMaterial(n, r);
        selectSourceRow(n, 1);
    }
}

void TRatesPanel::StringGridRasKeyUp(int key)
{
    const int n = model_->rowCount();
    // Undoes what Down added once the user goes up again. A single row always stays, even when
    // blank.
    if (key != Qt::Key_Up || n < 2 || model_->materialsSummary())
        return;
    const bool mat = model_->mode() == TRatesModel::Mode::Materials;
    if (!(mat ? model_->matCell(n - 1, 1) : model_->rateCell(n - 1, 1)).isEmpty())
        return;
    // The empty row leaves its base row too, so it does not come back with the next load.
    bool removedMaterial = false;
    try {
        // The result tells whether a stored row was really removed; a blank row that was never
        // stored changes no totals. A rate row is removed in edit mode only, and its base row goes
        // with it when it has an id.
        if (mat)
            removedMaterial = materialsStore().removeEmpty(model_->materials()[n - 1]);
        else if (st_.editMode && !model_->rateCell(n - 1, 6).isEmpty())
            deleteRateRow(ctx_.price(), st_.PriceTable, model_->rateCell(n - 1, 6));
        else if (!st_.editMode)
            return;
    } catch (const vort::AppError& e) {
        showError(e);
        return;
    }
    model_->removeAt(n - 1);
    if (removedMaterial) {
        // A stored row may still have carried a quantity and a price.
        if (ctx_.recalcTotals)
            ctx_.recalcTotals();
        if (ctx_.enableSave)
            ctx_.enableSave();
        updateTools();
    }
}

void TRatesPanel::updateEmptyHint()
{
    if (!emptyHint_)
        return;
    // In edit mode the user fills the list: the hint would only cover the rows typed.
    bool empty = (st_.tab == RatesTab::MyPrice || st_.tab == RatesTab::Price2) && !st_.editMode;
    for (const RateRow& r : model_->rates())
        if (!r.number.trimmed().isEmpty() || !r.name.trimmed().isEmpty()) {
            empty = false;
            break;
        }
    if (empty) {
        // Below the list's rows as they are laid out.
        const int last = StringGridRas->model()->rowCount() - 1;
        // With one 21-pixel row at the top the label starts at 27, six pixels below it. Without
        // rows it starts at 6.
        const int top = last < 0 ? 0 : StringGridRas->rowViewportPosition(last) + StringGridRas->rowHeight(last);
        const int width = std::max(120, StringGridRas->viewport()->width() - 16);
        emptyHint_->setGeometry(8, top + 6, width, emptyHint_->heightForWidth(width));
    }
    emptyHint_->setVisible(empty);
}

bool TRatesPanel::eventFilter(QObject* o, QEvent* e)
{
    if (o == StringGridRas && e->type() == QEvent::Resize)
        updateEmptyHint();
    // The grid narrows without the panel changing size when a panel opens beside it.
    if (o == StringGridRas->viewport() && e->type() == QEvent::Resize
        && static_cast<QResizeEvent*>(e)->oldSize().width() != static_cast<QResizeEvent*>(e)->size().width())
        ColWidthRasName();
    if (o == StringGridRas && e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        // A held key reports repeated releases; waiting for the real one removes the blank row
        // only when the user lets go.
        if (!k->isAutoRepeat())
            StringGridRasKeyUp(k->key());
    }
    // Does not return, so the grid still gets the key and moves the selection as usual.
    if (o == StringGridRas && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down)
        StringGridRasKeyDown(Qt::Key_Down);
    if (o == StringGridRas && e->type() == QEvent::KeyPress && model_->mode() == TRatesModel::Mode::Rates) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int row = currentSourceRow();
        // Outside edit mode Space adds the rate to the document. Returning true keeps the grid
        // from also handling the key; in edit mode it must get through as a typed character.
        if (k->key() == Qt::Key_Space && !st_.editMode && row >= 0) {
            StringGridRasDblClickCell(row);
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && st_.multiRow && !st_.editMode && row >= 0) {
            // Goes through setData and not straight to the row, so the tick takes the same path as
            // a click on the check box.
            model_->setData(model_->index(row, 9), model_->rates()[row].ticked ? Qt::Unchecked : Qt::Checked,
                            Qt::CheckStateRole);
            return true;
        }
        if (k->key() == Qt::Key_Escape && !st_.editMode) {
            ctx_.docState.shownPage = 0;
            if (ctx_.focusDocument)
                ctx_.focusDocument();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------- the materials tab


TPanelMaterialsTab::TPanelMaterialsTab(TRatesPanel& panel)
    : TMaterialsTabView(&panel, panel.grid(), qobject_cast<const QAbstractProxyModel*>(panel.grid()->model()),
                        panel.model()->materialsTab(),
                        {panel.context().smeta, panel.context().listmat, panel.context().cash},
                        panel.checkMatLiveSearch()),
      p_(panel)
{
}

void TPanelMaterialsTab::focusDocument()
{
    if (p_.context().focusDocument)
        p_.context().focusDocument();
}

bool TPanelMaterialsTab::shown() const
{
    return p_.materialsShown();
}

void TPanelMaterialsTab::show()
{
    // The full tab switch, including the reload, and not just a change of view.
    p_.tabMaterialClick();
}

bool TPanelMaterialsTab::customersMaterials() const
{
    return p_.customersMaterials();
}

void TPanelMaterialsTab::written(int row, int col, bool totals)
{
    p_.materialsWritten(row, col, totals);
}

void TPanelMaterialsTab::stepDown()
{
    // Runs the same step as the Down key, so moving on from the last named material adds a blank
    // row here too.
    p_.StringGridRasKeyDown(Qt::Key_Down);
}

std::optional<vort::materials::TResourceRate> TPanelMaterialsTab::resourcesRate() const
{
    // No value means the resource panel is closed. With it open but no rate selected, the result
    // is present with blank fields, so callers have to tell the two apart.
    if (!p_.resourcesShown())
        return std::nullopt;
    const vort::rates::RateRow r = p_.selectedRate();
    return vort::materials::TResourceRate{r.name, r.number, r.unit};
}

void TPanelMaterialsTab::addResource(const QString& name, const QString& unit, const QString& price,
                                     const QString& stockId)
{
    // With the resource panel closed there is no rate to add to, and the call does nothing.
    if (TResurse* res = p_.resurse())
        res->addFromMaterialsList(name, unit, price, stockId);
}
