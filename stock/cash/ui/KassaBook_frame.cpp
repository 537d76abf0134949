/*
 * Puts the cash book on screen: it builds the widgets in code, passes what the user does to book_
 * and copies the book's state back into the widgets. A click goes through run(), which turns
 * exceptions into a message; the book reports changes through onChanged, which leads to refresh()
 * and showBook(). Cell edits go through edit(), so that the redraw waits until the view has
 * finished its commit. While showBook() fills the widgets, showing_ keeps their signals from being
 * taken for user input. The host calls FrameEnter() to load the book and draw it for the first
 * time.
 */
#include "stock/cash/ui/KassaBook_frame.h"
#include "platform/Failure.h"
#include "stock/cash/ui/RowListModel.h"
#include "platform/ui/Icons.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::stock::cash;

namespace vort::stock::cash::ui {

namespace {

const QColor kKeyDate(0xFB, 0xD5, 0xD5);  // a row that carries a key: pale red

// The movement grid: the key column hidden in the button colour, dated rows with a key marked.
QVariant cashLook(const CashRow& r, int c, int role)
{
    switch (role) {
    case Qt::DisplayRole:
        // Amounts read as the totals below write them.
        if (c >= ColIncoming && c <= ColOther)
            return vort::numtext::moneyText(r[size_t(c)]);
        return {};
    case Qt::BackgroundRole:
        if (c == ColKey)
            return QApplication::palette().color(QPalette::Button);
        // The mark sits on the date cell, as the key cell itself is drawn blank.
        if (c == ColDate && !r[ColKey].isEmpty())
            return kKeyDate;
        return {};
    case Qt::ForegroundRole:
        // The key is there for the program, drawn so that it cannot be read.
        if (c == ColKey)
            return QApplication::palette().color(QPalette::Button);
        return {};
    case Qt::FontRole:
        if (c == ColNote) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (c == ColNote)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (c == ColDate || c == ColOther)
            return int(Qt::AlignCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

// The receipts grid.
QVariant chekLook(const ChekRow& r, int c, int role)
{
    switch (role) {
    case Qt::DisplayRole:
        if (c == ChkPrice || c == ChkSum)
            return vort::numtext::moneyText(r[size_t(c)]);
        return {};
    // Both roles share one answer: text and background of the key column get the same colour, so
    // the key cannot be read.
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
        if (c == ChkKey)
            return QApplication::palette().color(QPalette::Button);
        return {};
    case Qt::TextAlignmentRole:
        if (c == ChkDate || c == ChkName)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        // Depends on the column order: the price and whatever columns follow it are aligned right.
        if (c >= ChkPrice)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

} // namespace

namespace {

// Amounts: digits and one decimal separator; a typed "." shows as ",".
class DecimalEdit : public QLineEdit {
public:
    explicit DecimalEdit(QWidget* p) : QLineEdit(p)
    {
        // Spaces are let through in the whole part so that a grouped amount such as 1 000,50 can
        // be edited. The pattern also accepts an empty text, but no minus sign.
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*[,.]?[0-9]*")), this));
        // textEdited fires for typing and not for setText(), so the replacement does not call
        // itself again. setText() moves the cursor to the end, hence the saved position: a point
        // typed into 1250 after the 2 gives 12,50 with the cursor still before the 5. The length
        // does not change, so the position stays valid.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
            if (t.contains(u'.')) {
                const int pos = cursorPosition();
                setText(QString(t).replace(u'.', u','));
                setCursorPosition(pos);
            }
        });
    }
};

// A grid that reports an edit the user asked for (a double click, a key typed) and its model
// refused, so that the refusal can be explained.
class TRefusingView : public QTableView {
public:
    using QTableView::QTableView;
    // May be left empty; edit() then behaves like that of the base class.
    std::function<void(const QModelIndex&)> refused;

protected:
    // The base call returns false in many ordinary cases too, such as a plain click that only
    // selects a cell. The conditions leave just the real refusals: a valid cell, no editor already
    // open, and a double click, edit key or typed character that this view accepts as a trigger.
    // Without them the user would get a warning for merely moving around the grid.
    bool edit(const QModelIndex& i, EditTrigger trigger, QEvent* event) override
    {
        const bool started = QTableView::edit(i, trigger, event);
        if (!started && refused && i.isValid() && state() != EditingState
            && (trigger == DoubleClicked || trigger == EditKeyPressed || trigger == AnyKeyPressed)
            && (editTriggers() & trigger))
            refused(i);
        return started;
    }
};

// The editor each cell takes: a date editor for dates, a number editor for amounts, text else.
class KassaDelegate : public QStyledItemDelegate {
public:
    // kind is asked anew for each editor and gets the whole index, so the answer may depend on the
    // row as well as the column. It returns 1 for a date, 2 for an amount and anything else for
    // the standard editor.
    KassaDelegate(std::function<int(const QModelIndex&)> kind, QObject* p) : QStyledItemDelegate(p), kind_(std::move(kind))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        switch (kind_(i)) {
        case 1: {
            auto* d = new QDateEdit(parent);
            d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            d->setCalendarPopup(true);
            return d;
        }
        case 2:
            return new DecimalEdit(parent);
        default:
            return QStyledItemDelegate::createEditor(parent, o, i);
        }
    }
    // QDateEdit cannot be empty, so a blank or unreadable date opens on today, and committing that
    // editor writes today's date into the cell. Amount and text editors go through the base class,
    // which uses the text property of QLineEdit.
    void setEditorData(QWidget* e, const QModelIndex& i) const override
    {
        if (auto* d = qobject_cast<QDateEdit*>(e)) {
            const QDate v = vort::numtext::fromShortDate(i.data(Qt::EditRole).toString());
            d->setDate(v.isValid() ? v : QDate::currentDate());
            return;
        }
        QStyledItemDelegate::setEditorData(e, i);
    }
    // The base class would hand the model a QDate. The grid holds dates as short text, the same
    // form that setEditorData() reads back.
    void setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const override
    {
        if (auto* d = qobject_cast<QDateEdit*>(e)) {
            m->setData(i, vort::numtext::shortDate(d->date()), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(e, m, i);
    }

private:
    std::function<int(const QModelIndex&)> kind_;
};

// The parent owns the button. The object name is more than a label: buildRowCommands() looks icons
// up by it.
QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint = {})
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    return d;
}

} // namespace
} // namespace vort::stock::cash::ui

using namespace vort::stock::cash::ui;

::TKassaBook::TKassaBook(TKassaEnv env, TKassaFrameHooks hooks, QWidget* parent)
    : QWidget(parent), msgs_(env.msgs), book_(std::move(env)), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("KassaBook"));
    build();
    // Set after build(), because refresh() writes to widgets that have to exist by then. Nothing
    // is loaded here; that is left to FrameEnter().
    book_.onChanged = [this] { refresh(); };
}

::TKassaBook::~TKassaBook() { book_.onChanged = nullptr; }

// The order matters in two places. PageControl1 is made before the pages, which take it as their
// parent, and the movement page is added first, because page numbers 0 and 1 are used as such in
// book_.Page and setTabVisible(). connectHandlers() comes last, since it uses the widgets and the
// selection models of both grids.
void ::TKassaBook::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    buildToolBar(root);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    buildPartyLists(body);

    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);

    buildFilters(right);
    buildRowCommands(right);

    // Pages.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    buildMovementPage();
    buildReceiptsPage();
    right->addWidget(PageControl1, 1);
    connectHandlers();
    resize(1180, 720);
}

void ::TKassaBook::buildToolBar(QVBoxLayout* root)
{
    // Toolbar.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBarKassa"));
    auto tool = [&](const char* name, const QString& text, const QString& hint) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        return a;
    };
    ToolTresh = tool("ToolTresh", QStringLiteral("Очистить"), QStringLiteral("Удалить все записи в книге"));
    ToolOpen = tool("ToolOpen", QStringLiteral("Открыть"), QStringLiteral("Открыть кассу и сделать её основной"));
    ToolSave = tool("ToolSave", QStringLiteral("Сохранить"), QStringLiteral("Сохранить кассовую книгу"));
    bar->addSeparator();
    ToolPrint = tool("ToolPrint", QStringLiteral("Печать"), QStringLiteral("Печать..."));
    ToolPDF = tool("ToolPDF", QStringLiteral("PDF"), QStringLiteral("Экспорт в PDF"));
    ToolExcel = tool("ToolExcel", QStringLiteral("Excel"), QStringLiteral("Экспорт в Excel"));
    bar->addSeparator();
    ToolDohodMat = tool("ToolDohodMat", QStringLiteral("Продажи"), QStringLiteral("Проданный материал"));
    ToolAndroid = tool("ToolAndroid", QStringLiteral("Мобильная касса"), QStringLiteral("Мобильная касса"));
    PopupMenuAndroid = new QMenu(this);
    PopupMenuAndroid->setObjectName(QStringLiteral("PopupMenuAndroid"));
    NGetMobail = PopupMenuAndroid->addAction(QStringLiteral("Загрузить мобильную кассу"));
    NGetMobail->setObjectName(QStringLiteral("NGetMobail"));
    PopupMenuAndroid->addSeparator();
    NPostAndroid = PopupMenuAndroid->addAction(QStringLiteral("Сохранить кассу для Android"));
    NPostAndroid->setObjectName(QStringLiteral("NPostAndroid"));
    // A command whose hook was not supplied by the host stays visible but disabled. The menu
    // button needs only one of its two hooks.
    ToolDohodMat->setEnabled(bool(hooks_.soldMaterials));
    NGetMobail->setEnabled(bool(hooks_.getMobile));
    NPostAndroid->setEnabled(bool(hooks_.postMobile));
    ToolAndroid->setEnabled(hooks_.getMobile || hooks_.postMobile);
    root->addWidget(bar);
}

void ::TKassaBook::buildPartyLists(QHBoxLayout* body)
{
    // Left: customers and objects.
    PanelLists = new QWidget(this);
    auto* lists = new QVBoxLayout(PanelLists);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Заказчики"), PanelLists));
    ListBox1 = new QListWidget(PanelLists);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    lists->addWidget(ListBox1, 3);
    lists->addWidget(new QLabel(QStringLiteral("Объекты"), PanelLists));
    ListBox2 = new QListWidget(PanelLists);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    lists->addWidget(ListBox2, 2);
    PanelLists->setFixedWidth(230);
    body->addWidget(PanelLists);
}

void ::TKassaBook::buildFilters(QVBoxLayout* right)
{
    // Party labels and filters.
    PanelFilter = new QWidget(this);
    auto* fl = new QGridLayout(PanelFilter);
    fl->setContentsMargins(0, 0, 0, 0);
    LabelZakaz = new QLabel(PanelFilter);
    LabelZakaz->setObjectName(QStringLiteral("LabelZakaz"));
    LabelObject = new QLabel(PanelFilter);
    LabelObject->setObjectName(QStringLiteral("LabelObject"));
    auto* party = new QFormLayout;
    party->addRow(QStringLiteral("Заказчик:"), LabelZakaz);
    party->addRow(QStringLiteral("Объект:"), LabelObject);
    fl->addLayout(party, 0, 0, 1, 2);

    auto* period = new QGroupBox(QStringLiteral("Фильтрация по периоду"), PanelFilter);
    auto* pl = new QGridLayout(period);
    DateBegin = dateEdit(period, "DateBegin");
    DateEnd = dateEdit(period, "DateEnd");
    pl->addWidget(new QLabel(QStringLiteral("с "), period), 0, 0);
    pl->addWidget(DateBegin, 0, 1);
    pl->addWidget(new QLabel(QStringLiteral("по "), period), 0, 2);
    pl->addWidget(DateEnd, 0, 3);
    ButtonFilterP = button(period, "ButtonFilterP", QStringLiteral("Фильтровать по периоду"));
    ButtonFirstDay = button(period, "ButtonFirstDay", QStringLiteral("1-е"), QStringLiteral("Первое число текущего месяца"));
    ButtonPreviorMonth = button(period, "ButtonPreviorMonth", QStringLiteral("◀"), QStringLiteral("Предыдущий месяц"));
    ButtonNextMonth = button(period, "ButtonNextMonth", QStringLiteral("▶"), QStringLiteral("Следующий месяц"));
    pl->addWidget(ButtonPreviorMonth, 1, 0);
    pl->addWidget(ButtonFirstDay, 1, 1);
    pl->addWidget(ButtonNextMonth, 1, 2);
    pl->addWidget(ButtonFilterP, 1, 3);
    fl->addWidget(period, 1, 0);

    auto* my = new QGroupBox(QStringLiteral("Месяц - Год"), PanelFilter);
    auto* ml = new QGridLayout(my);
    ComboBoxMonth = new QComboBox(my);
    ComboBoxMonth->setObjectName(QStringLiteral("ComboBoxMonth"));
    // The index is passed to the book as it is, so the order of monthItems() is part of the
    // contract; index 3 means March.
    ComboBoxMonth->addItems(monthItems());
    // Left empty here: the years come from the book, and showBook() fills them in.
    ComboBoxYear = new QComboBox(my);
    ComboBoxYear->setObjectName(QStringLiteral("ComboBoxYear"));
    ButtonFilterMY = button(my, "ButtonFilterMY", QStringLiteral("Фильтровать по периоду"));
    ButtonPrevMon = button(my, "ButtonPrevMon", QStringLiteral("◀"), QStringLiteral("Предыдущий месяц"));
    ButtonNextMon = button(my, "ButtonNextMon", QStringLiteral("▶"), QStringLiteral("Следующий месяц"));
    ButtonCurrentMon = button(my, "ButtonCurrentMon", QStringLiteral("Текущий месяц"));
    ml->addWidget(ButtonPrevMon, 0, 0);
    ml->addWidget(ComboBoxMonth, 0, 1);
    ml->addWidget(ButtonNextMon, 0, 2);
    ml->addWidget(ComboBoxYear, 0, 3);
    ml->addWidget(ButtonCurrentMon, 1, 0, 1, 2);
    ml->addWidget(ButtonFilterMY, 1, 2, 1, 2);
    fl->addWidget(my, 1, 1);

    CategoryBox = new QGroupBox(PanelFilter);
    CategoryBox->setObjectName(QStringLiteral("FiltrCategory"));
    auto* cl = new QHBoxLayout(CategoryBox);
    FiltrCategory = new QButtonGroup(this);
    for (int i = 0; i < categoryItems().size(); ++i) {
        auto* r = new QRadioButton(categoryItems()[i], CategoryBox);
        // The button's id is its position in categoryItems(). The same number goes to
        // setCategory() on a click and selects the button again in showBook().
        FiltrCategory->addButton(r, i);
        cl->addWidget(r);
    }
    ButtonClearZakaz = button(CategoryBox, "ButtonClearZakaz", QStringLiteral("Очистить все фильтры"));
    cl->addStretch(1);
    cl->addWidget(ButtonClearZakaz);
    fl->addWidget(CategoryBox, 2, 0, 1, 2);
    right->addWidget(PanelFilter);
}

void ::TKassaBook::buildRowCommands(QVBoxLayout* right)
{
    // Row commands, date, receipts, purchase fee.
    PanelRows = new QWidget(this);
    auto* rl = new QHBoxLayout(PanelRows);
    rl->setContentsMargins(0, 0, 0, 0);
    ButtonAdd = button(PanelRows, "ButtonAdd", QStringLiteral("Добавить запись"));
    ButtonDel = button(PanelRows, "ButtonDel", QStringLiteral("Удалить запись"));
    ButtonFirst = button(PanelRows, "ButtonFirst", QString(), QStringLiteral("В начало"));
    ButtonLast = button(PanelRows, "ButtonLast", QString(), QStringLiteral("В конец"));
    // Icons of the program's theme: arrow glyphs are missing from many fonts.
    for (QPushButton* b : {ButtonFirst, ButtonLast})
        b->setIcon(vort::icons::iconFor(b->objectName()));
    DateEdit = dateEdit(PanelRows, "DateEdit");
    ButtonDateRefresh = button(PanelRows, "ButtonDateRefresh", QStringLiteral("Дата →"),
                               QStringLiteral("Занести дату в выделенную строку"));
    ButtonAddCheki = button(PanelRows, "ButtonAddCheki", QStringLiteral("Чеки +"),
                            QStringLiteral("Добавить расшифровку чеков к записи"));
    ButtonDelCheki = button(PanelRows, "ButtonDelCheki", QStringLiteral("Чеки −"), QStringLiteral("Удалить чеки из записи"));
    EditZakupka = new QLineEdit(PanelRows);
    EditZakupka->setObjectName(QStringLiteral("EditZakupka"));
    EditZakupka->setReadOnly(true);
    EditZakupka->setMaximumWidth(90);
    SpinEditZakupka = new QSpinBox(PanelRows);
    SpinEditZakupka->setObjectName(QStringLiteral("SpinEditZakupka"));
    SpinEditZakupka->setRange(0, 100);
    SpinEditZakupka->setSuffix(QStringLiteral(" %"));
    ButtonAddZakupka = button(PanelRows, "ButtonAddZakupka", QStringLiteral("Добавить закупку"));
    // The element type is spelled out because the widgets are of different classes and a bare list
    // would not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonAdd, ButtonDel, ButtonFirst, ButtonLast, DateEdit,
                                                      ButtonDateRefresh, ButtonAddCheki, ButtonDelCheki, EditZakupka,
                                                      SpinEditZakupka, ButtonAddZakupka})
        rl->addWidget(w);
    rl->addStretch(1);
    right->addWidget(PanelRows);
    // A child of the frame and not of PanelRows, so it stays usable on the receipts page, where
    // pageShown() disables that panel.
    CheckBoxCheki = new QCheckBox(QStringLiteral("Включить в отчёт расшифровку чеков"), this);
    CheckBoxCheki->setObjectName(QStringLiteral("CheckBoxCheki"));
    right->addWidget(CheckBoxCheki);
}

void ::TKassaBook::buildMovementPage()
{
    auto* page0 = new QWidget(PageControl1);
    page0->setObjectName(QStringLiteral("TabSheet1"));
    auto* p0 = new QVBoxLayout(page0);
    auto* rashod = new TRefusingView(page0);
    // A second amount typed into a row is not dropped without a word.
    rashod->refused = [this](const QModelIndex& i) {
        // The book gives a text only when the refusal is about a second amount. For other cells
        // that take no edit the text is empty and nothing is shown.
        const QString why = book_.secondAmountRefusal(i.row(), i.column());
        if (!why.isEmpty() && msgs_)
            msgs_->warning(why);
    };
    GridRashod = rashod;
    GridRashod->setObjectName(QStringLiteral("GridRashod"));
    // The model's editable test and the delegate's choice of editor both ask
    // GridRashodCanEditCell(), so a cell that accepts an edit also gets the matching editor.
    cashModel_ = new TRowListModel<CashRow, TCashRows>(
        book_.rows(),
        {cashHeaders(),
         [this](int r, int c) {
             return book_.GridRashodCanEditCell(r, c) != vort::stock::cash::TCashBook::Editor::None;
         },
         cashLook},
        GridRashod);
    // Comes before the column settings below: a header section must exist before it can get its
    // own resize mode.
    GridRashod->setModel(cashModel_);
    GridRashod->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridRashod->verticalHeader()->setDefaultSectionSize(22);
    GridRashod->horizontalHeader()->setSectionResizeMode(ColNote, QHeaderView::Stretch);
    // The key column is not hidden but narrowed to a strip in the button colour. The columns from
    // ColCustomer to ColId hold data for the program and are hidden; the loop relies on their
    // being adjacent.
    GridRashod->setColumnWidth(ColKey, 14);
    for (int c = ColCustomer; c <= ColId; ++c)
        GridRashod->setColumnHidden(c, true);
    // A view does not own its delegate, so the grid is passed as the parent to have it deleted
    // with it.
    GridRashod->setItemDelegate(new KassaDelegate(
        [this](const QModelIndex& i) {
            switch (book_.GridRashodCanEditCell(i.row(), i.column())) {
            case vort::stock::cash::TCashBook::Editor::Date:
                return 1;
            case vort::stock::cash::TCashBook::Editor::Decimal:
                return 2;
            default:
                return 0;
            }
        },
        GridRashod));
    // A committed cell goes to the book through edit() and not run(), as the view is still closing
    // its editor at this point and a model reset must wait.
    cashModel_->edit = [this](int r, int c, const QString& t) { edit([&] { book_.GridRashodEditCellDone(r, c, t); }); };
    p0->addWidget(GridRashod, 1);
    lbDohodMat = new QLabel(page0);
    lbDohodMat->setObjectName(QStringLiteral("lbDohodMat"));
    p0->addWidget(lbDohodMat);
    auto* bal = new QHBoxLayout;
    bal->addStretch(1);
    EditLastBalance = new QLineEdit(page0);
    EditLastBalance->setObjectName(QStringLiteral("EditLastBalance"));
    EditLastBalance->setReadOnly(true);
    EditLastBalance->setMaximumWidth(160);
    bal->addWidget(new QLabel(QStringLiteral("Баланс  "), page0));
    bal->addWidget(EditLastBalance);
    p0->addLayout(bal);
    StrGridItigo = new QTableWidget(1, ItogoColCount, page0);
    StrGridItigo->setObjectName(QStringLiteral("StrGridItigo"));
    StrGridItigo->setHorizontalHeaderLabels(itogoHeaders());
    StrGridItigo->verticalHeader()->hide();
    StrGridItigo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StrGridItigo->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StrGridItigo->setFixedHeight(58);
    // The items are made once here; showBook() only changes their text and counts on finding one
    // in each column.
    for (int c = 0; c < ItogoColCount; ++c) {
        auto* it = new QTableWidgetItem;
        it->setTextAlignment(Qt::AlignCenter);
        StrGridItigo->setItem(0, c, it);
    }
    p0->addWidget(StrGridItigo);
    PageControl1->addTab(page0, QStringLiteral("Движение средств"));
}

void ::TKassaBook::buildReceiptsPage()
{
    auto* page1 = new QWidget(PageControl1);
    page1->setObjectName(QStringLiteral("TabSheetCheki"));
    auto* p1 = new QVBoxLayout(page1);
    auto* ctl = new QHBoxLayout;
    spdAddRow = button(page1, "spdAddRow", QStringLiteral("Добавить запись"));
    spdDelRow = button(page1, "spdDelRow", QStringLiteral("Удалить запись"));
    EditValuta = new QComboBox(page1);
    EditValuta->setObjectName(QStringLiteral("EditValuta"));
    EditValuta->addItems(currencyItems());
    EditCheki = new QLineEdit(page1);
    EditCheki->setObjectName(QStringLiteral("EditCheki"));
    EditCheki->setReadOnly(true);
    EditCheki->setMaximumWidth(140);
    ctl->addWidget(spdAddRow);
    ctl->addWidget(spdDelRow);
    ctl->addStretch(1);
    ctl->addWidget(new QLabel(QStringLiteral("Стоимость материалов   "), page1));
    ctl->addWidget(EditCheki);
    ctl->addWidget(EditValuta);
    p1->addLayout(ctl);
    GridCheki = new QTableView(page1);
    GridCheki->setObjectName(QStringLiteral("GridCheki"));
    chekModel_ = new TRowListModel<ChekRow, QVector<ChekRow>>(
        book_.GridCheki, {chekHeaders(), [this](int r, int c) { return book_.GridChekiCanEditCell(r, c); }, chekLook},
        GridCheki);
    GridCheki->setModel(chekModel_);
    GridCheki->setColumnWidth(ChkKey, 14);
    GridCheki->setColumnHidden(ChkId, true);
    GridCheki->horizontalHeader()->setSectionResizeMode(ChkName, QHeaderView::Stretch);
    // Here the kind depends on the column alone: from ChkKolvo on cells take the number editor,
    // the ones before it plain text. No date editor is offered on this page.
    GridCheki->setItemDelegate(new KassaDelegate(
        [](const QModelIndex& i) { return i.column() >= ChkKolvo ? 2 : 0; }, GridCheki));
    chekModel_->edit = [this](int r, int c, const QString& t) { edit([&] { book_.GridChekiEditCellDone(r, c, t); }); };
    p1->addWidget(GridCheki, 1);
    PageControl1->addTab(page1, QStringLiteral("Материалы по чекам"));
}

void ::TKassaBook::connectHandlers()
{
    // Handlers.
    auto on = [this](QPushButton* b, auto f) { connect(b, &QPushButton::clicked, this, [this, f] { run([&] { (book_.*f)(); }); }); };
    using B = vort::stock::cash::TCashBook;
    on(ButtonFilterP, &B::filterByPeriod);
    on(ButtonFirstDay, &B::periodFromMonthStart);
    on(ButtonNextMonth, &B::periodNextMonth);
    on(ButtonPreviorMonth, &B::periodPreviousMonth);
    on(ButtonClearZakaz, &B::clearPartyFilter);
    on(ButtonFilterMY, &B::filterByMonth);
    on(ButtonNextMon, &B::nextFilterMonth);
    on(ButtonPrevMon, &B::previousFilterMonth);
    on(ButtonCurrentMon, &B::filterCurrentMonth);
    on(ButtonAdd, &B::addEntry);
    on(ButtonFirst, &B::goFirstEntry);
    on(ButtonLast, &B::goLastEntry);
    on(ButtonDateRefresh, &B::restampEntryDate);
    on(ButtonAddZakupka, &B::addPurchase);
    on(ButtonAddCheki, &B::addReceipts);
    on(ButtonDelCheki, &B::deleteReceipts);
    on(spdAddRow, &B::addReceiptRow);
    on(spdDelRow, &B::deleteReceiptRow);
    connect(ButtonDel, &QPushButton::clicked, this, [this] { run([this] { book_.deleteEntry(); }); });
    // itemClicked comes from the mouse only, so showBook() can set the current row without causing
    // another choice.
    connect(ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { run([&] { book_.chooseCustomer(ListBox1->row(it)); }); });
    connect(ListBox2, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { run([&] { book_.chooseObject(ListBox2->row(it)); }); });
    // idClicked is sent for clicks and not for setChecked(), so restoring the category in
    // showBook() does not filter again.
    connect(FiltrCategory, &QButtonGroup::idClicked, this, [this](int id) { run([&] { book_.setCategory(id); }); });
    // Both boxes are copied to the book before filtering, as filterByMonth() takes the month and
    // the year together whichever of them was picked.
    auto comboPicked = [this] {
        if (showing_)
            return;
        book_.ComboBoxMonth = ComboBoxMonth->currentIndex();
        book_.ComboBoxYear = ComboBoxYear->currentIndex();
        run([this] { book_.filterByMonth(); });
    };
    connect(ComboBoxMonth, &QComboBox::activated, this, comboPicked);
    connect(ComboBoxYear, &QComboBox::activated, this, comboPicked);
    // dateChanged also fires when the program sets a date, so without the check the frame would
    // answer its own update with a new filter run.
    connect(DateBegin, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!showing_)
            run([&] { book_.DateBeginChange(d); });
    });
    connect(DateEnd, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!showing_)
            run([&] { book_.DateEndChange(d); });
    });
    // The date is only stored for later commands; nothing has to be recalculated, so there is no
    // run().
    connect(DateEdit, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!showing_)
            book_.DateEdit = d;
    });
    connect(SpinEditZakupka, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showing_)
            run([&] { book_.SpinEditZakupkaChange(v); });
    });
    connect(CheckBoxCheki, &QCheckBox::toggled, this, [this](bool on) { book_.CheckBoxCheki = on; });
    // Qt sends -1 when a combo box has no current entry; the book is given 0 then, so its index
    // never goes negative.
    connect(EditValuta, &QComboBox::currentIndexChanged, this, [this](int i) { book_.EditValuta = std::max(0, i); });
    // The selection model belongs to the model set on the grid: calling setModel() again would
    // bring a new one and leave this connection behind.
    connect(GridRashod->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) {
                // showCursor() moves the current cell too; that move comes from the book and must
                // not be reported back to it.
                if (showing_ || !cur.isValid())
                    return;
                book_.GridRashodSelectCell(cur.row(), cur.column());
                // Only the controls that depend on the current row are updated here. A full
                // showBook() would reset the grid models in the middle of the very move that is
                // being handled.
                PageControl1->setTabVisible(1, book_.ChekiTabVisible);
                ButtonDelCheki->setEnabled(book_.ButtonDelChekiEnabled);
                ButtonAddCheki->setEnabled(book_.ButtonAddChekiEnabled);
                // Selecting a row may change the book's period. The blockers keep setDate() from
                // sending that period back as a change made by the user.
                const QSignalBlocker b1(DateBegin), b2(DateEnd);
                DateBegin->setDate(book_.DateBegin);
                DateEnd->setDate(book_.DateEnd);
            });
    connect(GridCheki->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        if (!showing_ && cur.isValid()) {
            // Remembered so that showCursor() can return to the same cell after a redraw.
            book_.ChekRowIndex = cur.row();
            book_.ChekColIndex = cur.column();
        }
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (!showing_)
            run([&] { book_.pageChanged(page); });
    });

    connect(ToolTresh, &QAction::triggered, this, [this] { run([this] { book_.clearBook(); }); });
    connect(ToolOpen, &QAction::triggered, this, &::TKassaBook::ToolOpenClick);
    connect(ToolSave, &QAction::triggered, this, &::TKassaBook::ToolSaveClick);
    connect(ToolExcel, &QAction::triggered, this, &::TKassaBook::ToolExcelClick);
    connect(ToolPrint, &QAction::triggered, this, &::TKassaBook::ToolPrintClick);
    connect(ToolPDF, &QAction::triggered, this, &::TKassaBook::ToolPDFClick);
    connect(ToolDohodMat, &QAction::triggered, this, [this] {
        if (hooks_.soldMaterials)
            hooks_.soldMaterials();
    });
    connect(ToolAndroid, &QAction::triggered, this, [this] { PopupMenuAndroid->popup(QCursor::pos()); });
    connect(NGetMobail, &QAction::triggered, this, [this] {
        // The hook works on the book itself, so its exceptions are reported in the same way as
        // those of the book's own commands.
        if (hooks_.getMobile)
            run([this] { hooks_.getMobile(book_); });
    });
    connect(NPostAndroid, &QAction::triggered, this, [this] {
        if (hooks_.postMobile)
            run([this] { hooks_.postMobile(book_); });
    });
}

// On success nothing is redrawn here: the book asks for that through onChanged. After an exception
// the widgets may show what the user picked while the book holds something else, so refresh()
// brings them back in line before the message appears.
void ::TKassaBook::run(const std::function<void()>& handler)
{
    QString text, caption;
    try {
        handler();
        return;
    } catch (const vort::AppError& e) {
        text = e.message();
        caption = e.caption();
    } catch (const std::exception& e) {
        text = vort::failureText(e);
        caption = QStringLiteral("Ошибка");
    }
    refresh();
    if (msgs_)
        msgs_->error(text, caption);
}

// inEdit_ tells refresh() to postpone the redraw. It covers the error path of run() as well,
// because that also ends in refresh().
void ::TKassaBook::edit(const std::function<void()>& handler)
{
    // The view is still inside its editor's commit: the grids are shown again right after it.
    inEdit_ = true;
    run(handler);
    inEdit_ = false;
}

// Outside an edit the redraw happens at once. During one it is queued, and further requests are
// dropped while one is waiting: three notifications from one edited cell give a single showBook().
// Passing this as the context cancels the queued call if the frame is destroyed first.
void ::TKassaBook::refresh()
{
    if (!inEdit_) {
        showBook();
        return;
    }
    if (refreshQueued_)
        return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            showBook();
        },
        Qt::QueuedConnection);
}

void ::TKassaBook::FrameEnter()
{
    // Without a darkTheme hook the light colours are used.
    const bool dark = hooks_.darkTheme && hooks_.darkTheme();
    for (QLabel* l : {LabelZakaz, LabelObject})
        l->setStyleSheet(dark ? QStringLiteral("color: white;") : QStringLiteral("color: black;"));
    run([this] { book_.FrameEnter(); });
    // Draws the book even if loading failed or sent no change notice.
    showBook();
}

// Copies the whole state of the book into the widgets. Two guards work together: the blockers
// silence the widgets named, while showing_ also covers the selection models of the grids, which
// are not among them. A new control whose signal changes the book needs one of the two.
void ::TKassaBook::showBook()
{
    const vort::stock::cash::TCashBook& b = book_;
    showing_ = true;
    const QSignalBlocker s1(ListBox1), s2(ListBox2), s3(ComboBoxMonth), s4(ComboBoxYear), s5(DateBegin), s6(DateEnd),
        s7(DateEdit), s8(SpinEditZakupka), s9(PageControl1), s10(CheckBoxCheki), s11(EditValuta);
    auto fillList = [](QListWidget* w, const QStringList& items, int index) {
        QStringList now;
        for (int i = 0; i < w->count(); ++i)
            now << w->item(i)->text();
        // An unchanged list is not rebuilt, which spares the user a jump of the scroll position.
        // The current row is set in either case.
        if (now != items) {
            w->clear();
            w->addItems(items);
        }
        w->setCurrentRow(index);
    };
    fillList(ListBox1, b.ListBox1, b.ListBox1Index);
    fillList(ListBox2, b.ListBox2, b.ListBox2Index);
    LabelZakaz->setText(b.LabelZakaz);
    LabelObject->setText(b.LabelObject);
    DateBegin->setDate(b.DateBegin);
    DateEnd->setDate(b.DateEnd);
    DateEdit->setDate(b.DateEdit);
    ComboBoxMonth->setCurrentIndex(b.ComboBoxMonth);
    // The years are compared by count and last entry only. The book must supply at least one year,
    // because last() needs a non-empty list. While the box is still empty the count differs, so
    // the second half of the test is not reached.
    if (ComboBoxYear->count() != b.ComboBoxYearItems.size() ||
        ComboBoxYear->itemText(ComboBoxYear->count() - 1) != b.ComboBoxYearItems.last()) {
        ComboBoxYear->clear();
        ComboBoxYear->addItems(b.ComboBoxYearItems);
    }
    // Set after the refill, because clear() drops the current index.
    ComboBoxYear->setCurrentIndex(b.ComboBoxYear);
    // An id without a button gives null, and the selection is then left as it is.
    if (QAbstractButton* r = FiltrCategory->button(b.FiltrCategory))
        r->setChecked(true);
    // Resetting a model makes the view forget its current cell; showCursor() puts it back further
    // down.
    cashModel_->reset();
    chekModel_->reset();
    for (int c = 0; c < ItogoColCount; ++c)
        StrGridItigo->item(0, c)->setText(b.StrGridItigo[size_t(c)]);
    EditZakupka->setText(b.EditZakupka);
    SpinEditZakupka->setValue(b.SpinEditZakupka);
    EditLastBalance->setText(b.EditLastBalance);
    EditLastBalance->setVisible(b.EditLastBalanceVisible);
    lbDohodMat->setText(b.lbDohodMat);
    lbDohodMat->setVisible(b.lbDohodMatVisible);
    CheckBoxCheki->setChecked(b.CheckBoxCheki);
    EditCheki->setText(b.EditCheki);
    EditValuta->setCurrentIndex(b.EditValuta);
    // The tab stays visible while it is the page in use, even if ChekiTabVisible is false: hiding
    // the current tab would make Qt switch to another one. Visibility is therefore settled before
    // the page is chosen.
    PageControl1->setTabVisible(1, b.ChekiTabVisible || b.Page == 1);
    PageControl1->setCurrentIndex(b.Page);
    ButtonAddCheki->setEnabled(b.ButtonAddChekiEnabled);
    ButtonDelCheki->setEnabled(b.ButtonDelChekiEnabled);
    pageShown(b.Page);
    showCursor();
    // Lowered only after showCursor(), whose cell change would otherwise be taken for a selection
    // made by the user.
    showing_ = false;
}

void ::TKassaBook::pageShown(int page)
{
    // The receipts page works on one cash row: the filters and lists wait meanwhile.
    const bool on = page == 0;
    for (QWidget* w : {PanelFilter, PanelRows, PanelLists})
        w->setEnabled(on);
}

// Returns the grid of the active page to the cell the book remembers. A row of -1 or one past the
// end, as after a deletion, is skipped and leaves the grid without a current cell.
void ::TKassaBook::showCursor()
{
    const vort::stock::cash::TCashBook& b = book_;
    if (b.Page == 0 && b.Row >= 0 && b.Row < b.GridRashod.size()) {
        const QModelIndex i = cashModel_->index(b.Row, b.Col);
        GridRashod->setCurrentIndex(i);
        GridRashod->scrollTo(i);
    } else if (b.Page == 1 && b.ChekRowIndex >= 0 && b.ChekRowIndex < b.GridCheki.size()) {
        GridCheki->setCurrentIndex(chekModel_->index(b.ChekRowIndex, b.ChekColIndex));
    }
}

void ::TKassaBook::ToolOpenClick()
{
    if (!hooks_.chooseCashBase)
        return;
    // The dialog starts in the folder of the book's suggested copy. An empty answer means that the
    // user cancelled.
    const QString file = hooks_.chooseCashBase(QFileInfo(book_.copyFileName()).absolutePath());
    if (file.isEmpty())
        return;
    // The comparison is exact, letter case included, and is made before the book is touched, so a
    // wrong choice leaves the open book as it was.
    if (QFileInfo(file).fileName() != QStringLiteral("cashbase.db")) {
        if (msgs_)
            msgs_->warning(QStringLiteral("Кассовая книга хранится в файле cashbase.db"));
        return;
    }
    run([&] {
        // If opening throws, run() takes over and the host keeps its old caption.
        const QString caption = book_.openCashBase(file);
        if (hooks_.setHostCaption)
            hooks_.setHostCaption(caption);
    });
}

// The hook gets the suggested file name and returns the chosen one, or an empty text on cancel.
void ::TKassaBook::ToolSaveClick()
{
    if (!hooks_.chooseCopy)
        return;
    const QString file = hooks_.chooseCopy(book_.copyFileName());
    if (!file.isEmpty())
        run([&] { book_.saveCopy(file); });
}

// The returned path is not needed, since the book itself opens the finished file or reports why
// there is none.
void ::TKassaBook::ToolExcelClick() { run([this] { book_.exportWorkbook(); }); }
// Mode 0 opens the preview and mode 2 below writes a PDF file. No button of this frame asks for
// mode 1, direct printing.
void ::TKassaBook::ToolPrintClick() { run([this] { book_.PrintAndExportPDF(0); }); }
void ::TKassaBook::ToolPDFClick() { run([this] { book_.PrintAndExportPDF(2); }); }
