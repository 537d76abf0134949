/*
 * Shows the journal's drafts and documents on two tabs, with a customer list and a calendar to
 * filter them and the files and sums of the chosen entry beside them. The constructor builds the
 * widgets, and FrameEnter must follow to fill the customers and load the first listing. Filters
 * end in list(), which loads the current page's model and leaves the selection to afterListing();
 * a row picked later goes through SelectionChanged(). filling_ mutes the signals while the code
 * itself changes widgets. Customer, month and year are static, so frames share them and they
 * outlive a closed journal.
 */
#include "parties/journal/ui/MyDocuments_frame.h"
#include "parties/PartyStore.h"
#include "platform/ui/FlowLayout.h"

#include "parties/journal/DocMove.h"
#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vort::journal {

QString TMyDocuments::JournalCustomer;
// 0 means no month limit; 1 to 12 are the months, the same numbers as the indexes of the month
// boxes.
int TMyDocuments::JournalMonth = 0;
QString TMyDocuments::JournalYear;
// Outcome of the last open that got as far as looking at the file. ToolOpenClick's early returns
// leave it as it was, which is why the commands test both the return value and this flag.
bool TMyDocuments::JournalOpenFailed = false;

namespace {
const QString kAll = QStringLiteral("Все заказчики");
}

// The entries of one page; a table model so that ten thousand rows list without one widget item
// per cell.
class TEntryModel : public QAbstractTableModel {
public:
    TEntryModel(bool drafts, QObject* parent) : QAbstractTableModel(parent), drafts_(drafts) {}
    enum Col { Num, Date, Name, Sum, Id, Status, End, File, ColCount };
    // An empty page still reports one blank row, so there is something to make current. Row
    // numbers from the view must therefore be checked against rows(), not against rowCount(). A
    // valid parent has no children, as the table is flat.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : qMax(1, int(rows_.size())); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : ColCount; }
    QVariant data(const QModelIndex& i, int role) const override {
        // Answered before the row check, so the blank row is aligned too. The test relies on the
        // order of Col: Sum and the columns after it go right.
        if (role == Qt::TextAlignmentRole)
            return int(i.column() >= Sum ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // This bound keeps the blank row of an empty page from reading past rows_.
        if (role != Qt::DisplayRole || i.row() >= rows_.size())
            return {};
        const TEntry& e = rows_[i.row()];
        switch (i.column()) {
        case Num:
            // Counted from the position, not stored, so the numbers close up after an entry is
            // removed.
            return QString::number(i.row() + 1);
        case Date:
            return e.data;
        case Name:
            return e.name;
        case Sum:
            return numtext::moneyText(e.allsum);
        case Id:
            return QString::number(e.id);
        case Status:
            return e.statusText();
        case End:
            return e.dataend;
        case File:
            return e.filename;
        }
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal)
            return {};
        // The name column's header carries the customer's name, and on the documents page it turns
        // bold when that is a particular customer and not the text for everyone.
        if (role == Qt::FontRole && s == Name && !drafts_ && header_ != kAll) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role != Qt::DisplayRole)
            return {};
        // The order must follow Col. The name's place is filled only to keep the others in step,
        // since that column returns header_.
        static const QStringList h{QStringLiteral("№ п/п"),  QStringLiteral("Дата"),   kAll,
                                   QStringLiteral("Сумма"),  QStringLiteral("id"),     QStringLiteral("Статус"),
                                   QStringLiteral("Дата окончания"), QStringLiteral("FileName")};
        return s == Name ? header_ : h.value(s);
    }
    // The reset makes the view drop its current row, so the caller has to set one again, as list()
    // does through afterListing().
    void setRows(QVector<TEntry> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    void setHeader(const QString& h) {
        header_ = h;
        Q_EMIT headerDataChanged(Qt::Horizontal, Name, Name);
    }
    const QVector<TEntry>& rows() const { return rows_; }
    // Writing through this reference tells the view nothing. Call refreshRow() for the changed row
    // afterwards.
    QVector<TEntry>& rowsRef() { return rows_; }
    void refreshRow(int r) { Q_EMIT dataChanged(index(r, 0), index(r, ColCount - 1)); }
    // A reset and not a row removal: after the last entry goes, rowCount() is still 1, which a
    // removal notice would contradict, and the rows below get new numbers. r must be an entry's
    // index, and the view's current row is lost, so callers read it before and select again after.
    void removeEntry(int r) {
        beginResetModel();
        rows_.remove(r);
        endResetModel();
    }

private:
    bool drafts_;
    QString header_ = kAll;
    QVector<TEntry> rows_;
};

// v carries the values in and out. It is written only after OK, so a cancelled dialog leaves the
// caller's values as they were.
bool showEditDocument(QWidget* parent, TJournalEnv::TEditValues& v) {
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("EditDocument"));
    dlg.setWindowTitle(QStringLiteral("Редактирование"));
    auto* form = new QFormLayout(&dlg);
    auto date = [&dlg](const QDate& d) {
        auto* e = new QDateEdit(d, &dlg);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return e;
    };
    QDateEdit* start = date(v.date);
    QDateEdit* end = date(v.end);
    auto* name = new QLineEdit(v.name, &dlg);
    auto* status = new QComboBox(&dlg);
    status->addItems({QStringLiteral("В работе"), QStringLiteral("Завершено")});
    status->setCurrentIndex(v.finished ? 1 : 0);
    // A draft's end date and status cannot be changed here, but they still go back to the caller
    // with the values they came with.
    end->setEnabled(!v.draft);
    status->setEnabled(!v.draft);
    form->addRow(QStringLiteral("Дата"), start);
    form->addRow(QStringLiteral("Дата окончания"), end);
    form->addRow(QStringLiteral("Имя"), name);
    form->addRow(QStringLiteral("Статус"), status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    v.date = start->date();
    v.end = end->date();
    v.name = name->text();
    v.finished = status->currentIndex() == 1;
    return true;
}

// The parameter is moved from, so the body reads env_ only. env_.mydoc must not be null: the
// journal is built on it at once.
TMyDocuments::TMyDocuments(TJournalEnv env, QWidget* parent) : QFrame(parent), env_(std::move(env)) {
    setObjectName(QStringLiteral("MyDocuments"));
    resize(1297, 572);
    journal_ = std::make_unique<TMyDocJournal>(*env_.mydoc);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBarDoc"));
    outer->addWidget(bar);
    // The frame owns the action and is also the context of the connection, so a slot cannot run
    // after the frame is gone.
    auto act = [this, bar](const char* name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, slot);
        bar->addAction(a);
        return a;
    };
    ToolOpen = act("ToolOpen", QStringLiteral("Открыть документ"), [this] { ToolOpenClick(); });
    NEdit = act("NEdit", QStringLiteral("Редактировать данные"), [this] { NEditClick(); });
    ToolFinish = act("ToolFinish", QStringLiteral("Завершить смету"), [this] { NFinishClick(); });
    NDelete = act("NDelete", QStringLiteral("Удалить запись"), [this] { NDeleteClick(); });
    MMoveToDoc = act("MMoveToDoc", QStringLiteral("Переместить черновик в документы"), [this] { MMoveToDocClick(); });
    ToolSetDrafts = act("ToolSetDrafts", QStringLiteral("Переместить в черновик"), [this] { ToolSetDraftsClick(); });
    bar->addSeparator();
    ToolPreView = act("ToolPreView", QStringLiteral("Предварительный просмотр"), [this] { ToolOutputClick(0); });
    ToolPrint = act("ToolPrint", QStringLiteral("Печать"), [this] { ToolOutputClick(1); });
    ToolPDF = act("ToolPDF", QStringLiteral("Экспорт в формат PDF"), [this] { ToolOutputClick(2); });
    ToolXLS = act("ToolXLS", QStringLiteral("Экспорт в формат Excel"), [this] { ToolOutputClick(3); });
    ToolAccount = act("ToolAccount", QStringLiteral("Выписать счёт"), [this] { ToolOutputClick(4); });
    ToolContract = act("ToolContract", QStringLiteral("Составить договор"), [this] { ToolOutputClick(5); });
    ToolPackage = act("ToolPackage", QStringLiteral("Создать пакет документов"), [this] { ToolPackageClick(); });
    bar->addSeparator();
    toolFirst = act("toolFirst", QStringLiteral("К первой строке"), [this] { toolFirstClick(); });
    toolLast = act("toolLast", QStringLiteral("К последней строке"), [this] { toolLastClick(); });
    ToolFinish->setEnabled(false);
    // Set once here. updateCommands() does not touch the output, contract and package buttons, so
    // they depend on the hooks and not on the chosen row.
    ToolContract->setEnabled(env_.contractAvailable && env_.contractAvailable());
    for (QAction* a : {ToolPreView, ToolPrint, ToolPDF, ToolXLS, ToolAccount})
        a->setEnabled(bool(env_.output));
    ToolPackage->setEnabled(bool(env_.package));

    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split, 1);

    // Left: customers and the calendar.
    auto* left = new QWidget(split);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(new QLabel(QStringLiteral("Заказчики"), left));
    ListBoxZakaz = new QListWidget(left);
    ListBoxZakaz->setObjectName(QStringLiteral("ListBoxZakaz"));
    lv->addWidget(ListBoxZakaz, 1);
    RzCalendar1 = new QCalendarWidget(left);
    RzCalendar1->setObjectName(QStringLiteral("RzCalendar1"));
    RzCalendar1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    RzCalendar1->setFirstDayOfWeek(Qt::Monday);
    lv->addWidget(RzCalendar1);
    // itemClicked comes from the user only. FrameEnter and the clear button can move the current
    // row without starting a filter.
    connect(ListBoxZakaz, &QListWidget::itemClicked, this, [this] { ListBoxZakazClick(); });
    // calendarTouched_ parts the user's choice from the date FrameEnter sets. Until the first
    // click or activation the selectionChanged handler below does nothing; afterwards it also
    // follows moves made with the keyboard.
    connect(RzCalendar1, &QCalendarWidget::clicked, this, [this](const QDate& d) {
        calendarTouched_ = true;
        RzCalendar1Change(d);
    });
    connect(RzCalendar1, &QCalendarWidget::activated, this, [this](const QDate& d) {
        calendarTouched_ = true;
        RzCalendar1Change(d);
    });
    connect(RzCalendar1, &QCalendarWidget::selectionChanged, this,
            [this] { RzCalendar1Change(RzCalendar1->selectedDate()); });

    // Middle: the two pages.
    PageControl1 = new QTabWidget(split);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // buildPage needs PageControl1 as parent and fills the grid, model and box pointers of its
    // page. Both calls must come before the code below that uses GridDoc.
    TabSheetDraft = buildPage(true);
    TabSheetDoc = buildPage(false);
    PageControl1->addTab(TabSheetDraft, QStringLiteral("Черновики"));
    PageControl1->addTab(TabSheetDoc, QStringLiteral("Документы"));

    // Right: the files made for the document and the totals.
    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(QStringLiteral("Двойной клик в выделенной строке открывает соответствующий файл"), right);
    hint->setWordWrap(true);
    rv->addWidget(hint);
    auto fileGrid = [this, right, rv](const char* name, const QString& title) {
        auto* g = new QTableWidget(0, 5, right);
        g->setObjectName(QString::fromLatin1(name));
        g->setHorizontalHeaderLabels({QStringLiteral("Дата"), title, QString(), QStringLiteral("FileName"),
                                      QStringLiteral("id")});
        // The hidden columns carry data: GridFileDblClick takes the file's path from column 3.
        g->setColumnHidden(3, true);
        g->setColumnHidden(4, true);
        // Wide enough for "dd.MM.yyyy" in the program's font.
        g->setColumnWidth(0, 84);
        g->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->verticalHeader()->hide();
        connect(g, &QTableWidget::cellDoubleClicked, this, [this, g](int r, int) { GridFileDblClick(g, r); });
        rv->addWidget(g);
        return g;
    };
    GridContract = fileGrid("GridContract", QStringLiteral("Договор"));
    GridAccount = fileGrid("GridAccount", QStringLiteral("Счёт"));
    GridAct = fileGrid("GridAct", QStringLiteral("Акты"));
    auto total = [right, rv](const char* name, const QString& label) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(label, right));
        auto* e = new QLineEdit(QStringLiteral("0"), right);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        row->addWidget(e);
        rv->addLayout(row);
        return e;
    };
    EditAllSmet = total("EditAllSmet", QStringLiteral("Общая стоимость"));
    EditAllRab = total("EditAllRab", QStringLiteral("Стоимость работ"));
    EditAllMat = total("EditAllMat", QStringLiteral("Стоимость материалов"));
    split->setStretchFactor(1, 1);
    split->setSizes({220, 760, 317});

    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar);

    PopupMenuDoc = new QMenu(this);
    PopupMenuDoc->setObjectName(QStringLiteral("PopupMenuDoc"));
    // The menu shares the tool bar's actions, so updateCommands() switches both at once. It runs
    // before the popup so that the menu shows the state for the current row.
    PopupMenuDoc->addActions({NEdit, ToolFinish, NDelete, ToolSetDrafts});
    GridDoc->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridDoc, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateCommands();
        PopupMenuDoc->popup(GridDoc->viewport()->mapToGlobal(p));
    });
    // Connected after the tabs are added, because adding the first one already changes the current
    // tab and would start a listing before the frame is ready.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!filling_)
            PageControl1Change();
    });
}

TMyDocuments::~TMyDocuments() = default;

TEntryModel* TMyDocuments::model(bool drafts) const {
    return drafts ? draftModel_ : docModel_;
}

// Both pages use the same slots, which ask onDrafts() which page is meant. That holds because only
// the current page's buttons can be clicked.
QWidget* TMyDocuments::buildPage(bool drafts) {
    auto* page = new QWidget(PageControl1);
    page->setObjectName(drafts ? QStringLiteral("TabSheetDraft") : QStringLiteral("TabSheetDoc"));
    auto* v = new QVBoxLayout(page);
    // The filters wrap onto more lines in a narrow window.
    auto* filters = new vort::ui::FlowLayout(nullptr, 6);
    auto* period = new QGroupBox(QStringLiteral("Месяц - Год"), page);
    auto* ph = new vort::ui::FlowLayout(period, 4);
    ph->setContentsMargins(6, 6, 6, 6);
    auto* month = new QComboBox(period);
    month->setObjectName(drafts ? QStringLiteral("MonthDraft") : QStringLiteral("MonthDoc"));
    month->addItems(monthItems());
    auto* year = new QComboBox(period);
    year->setObjectName(drafts ? QStringLiteral("YearDraft") : QStringLiteral("YearDoc"));
    year->addItem(QStringLiteral("Год"));
    auto button = [this, period, ph](const char* name, const QString& text, auto slot) {
        auto* b = new QPushButton(text, period);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(text);
        connect(b, &QPushButton::clicked, this, slot);
        ph->addWidget(b);
        return b;
    };
    ph->addWidget(month);
    ph->addWidget(year);
    button(drafts ? "DraftPrevMon" : "ButtonPrevMon", QStringLiteral("Предыдущий месяц"), [this] { ButtonPrevMonClick(); });
    button(drafts ? "DraftCurrentMon" : "ButtonCurrentMon", QStringLiteral("Текущий месяц"),
           [this] { ButtonCurrentMonClick(); });
    button(drafts ? "DraftNextMon" : "ButtonNextMon", QStringLiteral("Следующий месяц"), [this] { ButtonNextMonClick(); });
    button(drafts ? "ButtonFilterDraft" : "ButtonFilterMY", QStringLiteral("Фильтровать по периоду"),
           [this] { ButtonFilterClick(); });
    // activated is sent for the user's choice only, so the code can set the boxes elsewhere
    // without a listing for every change.
    connect(month, &QComboBox::activated, this, [this] { ButtonFilterClick(); });
    connect(year, &QComboBox::activated, this, [this] { ButtonFilterClick(); });
    filters->addWidget(period);
    if (!drafts) {
        auto* cat = new QGroupBox(page);
        cat->setObjectName(QStringLiteral("FiltrCategoryBox"));
        auto* ch = new QHBoxLayout(cat);
        FiltrCategory = new QButtonGroup(this);
        const QStringList names{QStringLiteral("Все"), QStringLiteral("В работе"), QStringLiteral("Закрытые")};
        // The button ids 0, 1 and 2 are cast to Category in currentFilter(), so the order of the
        // names must match that type.
        for (int i = 0; i < names.size(); ++i) {
            auto* r = new QRadioButton(names[i], cat);
            FiltrCategory->addButton(r, i);
            ch->addWidget(r);
        }
        FiltrCategory->button(0)->setChecked(true);
        // idClicked is not sent by setChecked(), so going back to the first button in code starts
        // no listing.
        connect(FiltrCategory, &QButtonGroup::idClicked, this, [this] { FiltrCategoryClick(); });
        filters->addWidget(cat);
    }
    auto* clear = new QPushButton(QStringLiteral("Очистить все фильтры"), page);
    clear->setObjectName(drafts ? QStringLiteral("ButtonClearDraft") : QStringLiteral("ButtonClearZakaz"));
    connect(clear, &QPushButton::clicked, this, [this] { ButtonClearZakazClick(); });
    filters->addWidget(clear);
    v->addLayout(filters);

    auto* g = new QTableView(page);
    g->setObjectName(drafts ? QStringLiteral("GridDraft") : QStringLiteral("GridDoc"));
    auto* m = new TEntryModel(drafts, this);
    g->setModel(m);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(22);
    g->setColumnHidden(TEntryModel::Id, true);
    g->setColumnHidden(TEntryModel::File, true);
    if (drafts) {
        g->setColumnHidden(TEntryModel::Status, true);
        g->setColumnHidden(TEntryModel::End, true);
    }
    // Each column as wide as its header and its texts (a sum of millions, "Дата окончания") in the
    // fonts the theme gives; the name takes the rest.
    for (int c : {TEntryModel::Num, TEntryModel::Date, TEntryModel::Sum, TEntryModel::Status, TEntryModel::End})
        g->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    g->horizontalHeader()->setSectionResizeMode(TEntryModel::Name, QHeaderView::Stretch);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // setModel() creates the selection model, so this must come after it; a later setModel() would
    // leave the connection on the old one.
    connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!filling_)
            SelectionChanged();
    });
    connect(g, &QTableView::doubleClicked, this, [this] { ToolOpenClick(); });
    v->addWidget(g, 1);
    if (drafts) {
        GridDraft = g;
        draftModel_ = m;
        MonthDraft = month;
        YearDraft = year;
    } else {
        GridDoc = g;
        docModel_ = m;
        MonthDoc = month;
        YearDoc = year;
    }
    return page;
}

const QVector<TEntry>& TMyDocuments::rows() const {
    return model(onDrafts())->rows();
}

// Compares the page and not its index: once FrameEnter has removed the drafts tab, the documents
// page moves from index 1 to 0.
bool TMyDocuments::onDrafts() const {
    return PageControl1->currentWidget() == TabSheetDraft;
}

// The first item is the box's caption, not a year.
QStringList TMyDocuments::yearItems(bool drafts) const {
    QStringList out;
    QComboBox* b = drafts ? YearDraft : YearDoc;
    for (int i = 0; i < b->count(); ++i)
        out << b->itemText(i);
    return out;
}

QString TMyDocuments::statusText() const {
    return StatusBar->text();
}

// filling_ stays on while tabs, customers and the date are set, so these changes start no listing.
// The two calls at the end then load the page in a known order.
void TMyDocuments::FrameEnter() {
    filling_ = true;
    // removeTab() takes the page off but does not delete it, so the draft grid and boxes that
    // other methods still touch stay valid.
    if (!env_.showDrafts)
        PageControl1->removeTab(PageControl1->indexOf(TabSheetDraft));
    PageControl1->setCurrentWidget(TabSheetDoc);
    ListBoxZakaz->clear();
    int index = -1;
    if (env_.people) {
        try {
            for (const QString& name : vort::parties::TPartyRows().customerNames(*env_.people)) {
                // The first exact match wins if a name comes twice. The count is read before the
                // name is added, so it is the row the name will get: with two names listed, the
                // third gets row 2.
                if (name == env_.mainCustomer && index < 0)
                    index = ListBoxZakaz->count();
                ListBoxZakaz->addItem(name);
            }
        } catch (const std::exception&) {
        }
    }
    JournalCustomer = env_.mainCustomer;
    if (index >= 0)
        ListBoxZakaz->setCurrentRow(index);
    // today is a hook that can replace the system date; without it the current date is used.
    RzCalendar1->setSelectedDate(env_.today ? env_.today() : QDate::currentDate());
    filling_ = false;
    // The first call lists without a filter. The second narrows that to the main customer, or
    // returns at once when the customer was not found in the list.
    PageControl1Change();
    ListBoxZakazClick();
}

// Year choices are built anew for both pages, then the shown page is listed without a filter.
// Drafts show no files, so the file grids are blanked here and ReadFiles is not called for that
// page.
void TMyDocuments::PageControl1Change() {
    YearDoc->clear();
    YearDoc->addItem(QStringLiteral("Год"));
    YearDraft->clear();
    YearDraft->addItem(QStringLiteral("Год"));
    if (onDrafts()) {
        GridContract->setRowCount(0);
        GridAccount->setRowCount(0);
        fillFiles(GridAct, {}, 4);
    }
    list({});
}

// Loads the current page by the filter. The order matters: the model gets its rows first, then the
// totals of the whole listing are written, and afterListing() picks a row without replacing them.
void TMyDocuments::list(const TFilter& f) {
    const bool drafts = onDrafts();
    filling_ = true;
    try {
        listing_ = journal_->list(table(), f);
    } catch (const std::exception&) {
        // A failed listing shows nothing; the end of the listing still runs.
        listing_ = {};
    }
    QComboBox* years = drafts ? YearDraft : YearDoc;
    // Only missing years are added, so the choices from an earlier, wider listing remain when a
    // filter narrows the rows.
    for (const QString& y : listing_.years)
        if (years->findText(y) < 0)
            years->addItem(y);
    model(drafts)->setRows(listing_.rows);
    filling_ = false;
    EditAllSmet->setText(numtext::fmtGrouped(listing_.allSum));
    EditAllRab->setText(numtext::fmtGrouped(listing_.rabSum));
    EditAllMat->setText(numtext::fmtGrouped(listing_.matSum));
    afterListing();
}

void TMyDocuments::afterListing() {
    // The last row becomes current without its summary: the totals stay those of the listing.
    QTableView* g = grid(onDrafts());
    g->setFocus();
    // At least 1, thanks to the model's blank row, so n - 1 is a valid row even for an empty
    // listing. selected() then returns nothing and the status line is cleared.
    const int n = g->model()->rowCount();
    filling_ = true;
    g->selectionModel()->setCurrentIndex(g->model()->index(n - 1, 1),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    filling_ = false;
    g->scrollTo(g->model()->index(n - 1, 1));
    // With SelectionChanged() muted, its other work is done here by hand: the file path, the file
    // grids and the commands.
    const auto e = selected();
    StatusBar->setText(e ? e->filename : QString());
    if (!onDrafts())
        ReadFiles();
    updateCommands();
}

// The row is clamped, which suits a call after a removal: with five entries and row 4 removed,
// four remain and row 3 becomes current. SelectionChanged() is called directly because no signal
// comes when the row was already current.
void TMyDocuments::selectRow(int row) {
    QTableView* g = grid(onDrafts());
    const int n = g->model()->rowCount();
    if (n == 0)
        return;
    row = qBound(0, row, n - 1);
    g->selectionModel()->setCurrentIndex(g->model()->index(row, 1),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    g->scrollTo(g->model()->index(row, 1));
    SelectionChanged();
}

// Returns a copy, so the entry stays usable after the model is changed or reset. The blank row of
// an empty page gives nothing.
std::optional<TEntry> TMyDocuments::selected() const {
    const bool drafts = onDrafts();
    const QModelIndex i = grid(drafts)->selectionModel()->currentIndex();
    const auto& rows = model(drafts)->rows();
    if (!i.isValid() || i.row() >= rows.size())
        return std::nullopt;
    return rows[i.row()];
}

void TMyDocuments::SelectionChanged() {
    const auto e = selected();
    StatusBar->setText(e ? e->filename : QString());
    if (!onDrafts())
        ReadFiles();
    // Summary: the entry's own customer and sums.
    setHeaderCustomer(kAll);
    showTotals(nullptr);
    if (e) {
        setHeaderCustomer(e->client.isEmpty() ? kAll : e->client);
        showTotals(&*e);
    }
    updateCommands();
}

void TMyDocuments::showTotals(const TEntry* e) {
    if (!e) {
        // The page's totals stay those of the listing until an entry is chosen.
        return;
    }
    auto show = [](QLineEdit* ed, const QString& v) {
        // A blank sum is shown as a zero amount and does not go through moneyText().
        ed->setText(v.trimmed().isEmpty() ? QStringLiteral("0,00") : numtext::moneyText(v));
    };
    show(EditAllSmet, e->allsum);
    show(EditAllRab, e->sumrab);
    show(EditAllMat, e->summat);
}

void TMyDocuments::setHeaderCustomer(const QString& name) {
    model(onDrafts())->setHeader(name);
}

// Moving to documents needs the drafts page, while finishing and moving to drafts need the
// documents page. Finishing also needs an entry that is not finished yet.
void TMyDocuments::updateCommands() {
    const auto e = selected();
    const bool docs = !onDrafts();
    ToolFinish->setEnabled(docs && e && !e->finished);
    NEdit->setEnabled(bool(e));
    NDelete->setEnabled(bool(e));
    MMoveToDoc->setEnabled(!docs && e);
    ToolSetDrafts->setEnabled(docs && e);
}

// Also called from outside after a package run. The three reads share one try: if the accounts
// fail, the contracts already read are shown, while accounts and acts stay blank.
void TMyDocuments::ReadFiles() {
    const auto e = selected();
    QVector<TMadeFile> c, a, acts;
    if (e) {
        try {
            c = journal_->files(FileTable::Contract, e->id);
            a = journal_->files(FileTable::Account, e->id);
            acts = journal_->files(FileTable::Act, e->id);
        } catch (const std::exception&) {
        }
    }
    fillFiles(GridContract, c, 2);
    fillFiles(GridAccount, a, 2);
    fillFiles(GridAct, acts, 4);
}

void TMyDocuments::fillFiles(QTableWidget* g, const QVector<TMadeFile>& files, int minRows) {
    // Going through 0 drops the old items, so the filler rows have none. With minRows 2, one file
    // gives two rows and five files give five.
    g->setRowCount(0);
    g->setRowCount(qMax(minRows, int(files.size())));
    for (int r = 0; r < files.size(); ++r) {
        const TMadeFile& f = files[r];
        // The order must match the columns set up in the constructor, the hidden path and id
        // included.
        const QStringList cells{f.data, f.name, f.ext, f.filename, QString::number(f.id)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* it = new QTableWidgetItem(cells[c]);
            if (c == 2)
                it->setTextAlignment(Qt::AlignCenter);
            g->setItem(r, c, it);
        }
    }
}

TFilter TMyDocuments::currentFilter() const {
    TFilter f;
    f.customer = JournalCustomer;
    // checkedId() is -1 when no button is checked, and qMax turns that into 0, the first category.
    // Drafts keep the filter's own default.
    if (!onDrafts() && FiltrCategory)
        f.category = Category(qMax(0, FiltrCategory->checkedId()));
    f.month = JournalMonth;
    f.year = JournalYear;
    return f;
}

// The header is set after the listing, so that it names the customer filtered by and not the entry
// shown before.
void TMyDocuments::runFilter() {
    list(currentFilter());
    if (!JournalCustomer.isEmpty())
        setHeaderCustomer(JournalCustomer);
}

void TMyDocuments::FiltrCategoryClick() {
    runFilter();
}

void TMyDocuments::ListBoxZakazClick() {
    // FrameEnter calls this even when the main customer is not in the list, and then there is no
    // row to filter by.
    if (ListBoxZakaz->currentRow() < 0 || !ListBoxZakaz->currentItem())
        return;
    JournalCustomer = ListBoxZakaz->currentItem()->text();
    // Choosing a customer drops the category, and currentFilter() reads the button, so it must be
    // reset before runFilter().
    FiltrCategory->button(0)->setChecked(true);
    MonthDoc->setCurrentIndex(0);
    YearDoc->setCurrentIndex(0);
    runFilter();
}

void TMyDocuments::ButtonFilterClick() {
    const bool drafts = onDrafts();
    QComboBox* m = drafts ? MonthDraft : MonthDoc;
    QComboBox* y = drafts ? YearDraft : YearDoc;
    // Index 0 is the caption, so it stands for no limit. The year is kept as text because its
    // index depends on which years the listing found.
    JournalMonth = m->currentIndex() > 0 ? m->currentIndex() : 0;
    JournalYear = y->currentIndex() > 0 ? y->currentText() : QString();
    runFilter();
}

void TMyDocuments::ButtonPrevMonClick() {
    QComboBox* m = onDrafts() ? MonthDraft : MonthDoc;
    // Moves the box only. setCurrentIndex() does not send activated, so the rows stay until the
    // filter button is pressed or a choice is made in a box.
    m->setCurrentIndex(prevMonthIndex(m->currentIndex()));
}

void TMyDocuments::ButtonNextMonClick() {
    QComboBox* m = onDrafts() ? MonthDraft : MonthDoc;
    m->setCurrentIndex(nextMonthIndex(m->currentIndex()));
}

void TMyDocuments::ButtonCurrentMonClick() {
    QComboBox* m = onDrafts() ? MonthDraft : MonthDoc;
    // With the caption at index 0, the month's number is its index: March is 3. Unlike the
    // previous and next buttons this one filters at once, together with the year already chosen in
    // the box.
    m->setCurrentIndex((env_.today ? env_.today() : QDate::currentDate()).month());
    ButtonFilterClick();
}

// Clears the shared values as well as the widgets, or the next filter would bring the old customer
// or period back. Both pages are reset, but only the current one is listed. Setting the boxes
// sends no activated, so there is a single listing at the end.
void TMyDocuments::ButtonClearZakazClick() {
    ListBoxZakaz->clearSelection();
    ListBoxZakaz->setCurrentRow(-1);
    JournalCustomer.clear();
    JournalMonth = 0;
    JournalYear.clear();
    for (QComboBox* b : {MonthDoc, YearDoc, MonthDraft, YearDraft})
        b->setCurrentIndex(0);
    FiltrCategory->button(0)->setChecked(true);
    docModel_->setHeader(kAll);
    draftModel_->setHeader(kAll);
    list({});
}

void TMyDocuments::RzCalendar1Change(const QDate& d) {
    if (!calendarTouched_ || filling_)
        return;
    // A day stands alone, so the other filters are cleared first; this lists everything once
    // before the day's listing replaces it. The day is not kept in currentFilter(), so the next
    // filter drops it.
    ButtonClearZakazClick();
    TFilter f;
    f.day = d;
    list(f);
}

// True means the entry's document is open in the main window, whether it was already or has just
// been opened. The output and package commands depend on this.
bool TMyDocuments::ToolOpenClick() {
    const auto sel = selected();
    if (!sel || sel->id == 0)
        return false;
    // The entry is read again from the database, so the path comes from there and not from the row
    // loaded earlier.
    const auto e = journal_->entry(table(), sel->id);
    if (!e)
        return false;
    // Already open: the same file, not just the same name in another folder.
    const QString open = env_.openFile ? env_.openFile() : QString();
    // An open file is not opened again, so the user is not asked about unsaved changes before
    // printing or exporting it.
    if (!open.isEmpty() && QFileInfo(open).absoluteFilePath() == QFileInfo(e->filename).absoluteFilePath()) {
        JournalOpenFailed = false;
        return true;
    }
    if (!QFileInfo::exists(e->filename)) {
        JournalOpenFailed = true;
        env_.msg->error(QStringLiteral("Файл не найден"));
        return false;
    }
    // The main window asks about its unsaved changes before it lets the document go.
    const bool ok = env_.open && env_.open(e->filename, onDrafts());
    JournalOpenFailed = !ok;
    return ok;
}

void TMyDocuments::GridFileDblClick(QTableWidget* g, int row) {
    const QTableWidgetItem* it = g->item(row, 3);
    // Filler rows have no items, so a double click on one ends here.
    if (!it || it->text().isEmpty())
        return;
    if (QFileInfo::exists(it->text()))
        env_.shell->open(it->text());
    else
        env_.msg->error(QStringLiteral("Отсутствует файл ") + it->text());
}

// Leaves the selected entry in e and tells whether it can be worked on. An id of 0 counts as no
// entry, and e may be empty when the result is false.
bool TMyDocuments::confirmSingle(std::optional<TEntry>& e) {
    e = selected();
    return e && e->id != 0;
}

void TMyDocuments::NEditClick() {
    std::optional<TEntry> e;
    if (!confirmSingle(e))
        return;
    TJournalEnv::TEditValues v;
    // The journal keeps dates as text. One that does not parse becomes today in the dialog, and
    // that date is saved if the user presses OK.
    v.date = numtext::fromShortDate(e->data);
    if (!v.date.isValid())
        v.date = env_.today ? env_.today() : QDate::currentDate();
    v.end = numtext::fromShortDate(e->dataend);
    if (!v.end.isValid())
        v.end = env_.today ? env_.today() : QDate::currentDate();
    v.name = e->name;
    v.finished = e->finished;
    v.draft = onDrafts();
    // The hook takes the place of the built-in dialog when it is given; both change v in place and
    // return true for OK.
    const bool ok = env_.editDialog ? env_.editDialog(v) : showEditDocument(this, v);
    if (!ok)
        return;
    try {
        journal_->edit(table(), e->id, v.date, v.name, v.finished, v.end);
        // The row takes what the database now holds, not what was typed. Only this row is
        // refreshed, so the filter and the position stay even if the entry no longer fits the
        // filter.
        const auto back = journal_->entry(table(), e->id);
        const int row = grid(onDrafts())->selectionModel()->currentIndex().row();
        if (back && row >= 0) {
            model(onDrafts())->rowsRef()[row] = *back;
            model(onDrafts())->refreshRow(row);
        }
    } catch (const std::exception& ex) {
        env_.msg->error(QString::fromStdString(ex.what()));
    }
    // Runs after an error too, to bring the header, totals and commands back in line with the row
    // shown.
    SelectionChanged();
}

void TMyDocuments::NFinishClick() {
    const auto e = selected();
    // The same conditions as for the button in updateCommands(), checked again here together with
    // the id, so a call by another way gets a warning and no change.
    if (onDrafts() || !e || e->id == 0 || e->finished) {
        env_.msg->warning(QStringLiteral("Операция невозможна"));
        return;
    }
    const QDate today = env_.today ? env_.today() : QDate::currentDate();
    if (journal_->finish(e->id, today)) {
        // As in NEditClick, the entry is read back and put in place of the current row. If
        // finish() returns false the row is left alone.
        const int row = GridDoc->selectionModel()->currentIndex().row();
        if (const auto back = journal_->entry(Table::Documents, e->id)) {
            docModel_->rowsRef()[row] = *back;
            docModel_->refreshRow(row);
        }
    }
    updateCommands();
}

void TMyDocuments::NDeleteClick() {
    std::optional<TEntry> e;
    if (!confirmSingle(e))
        return;
    if (env_.msg->ask(QStringLiteral("Удаление"), QStringLiteral("Удалить запись от ") + e->data + QStringLiteral("?")) !=
        Answer::Yes)
        return;
    journal_->remove(table(), e->id);
    // Under a category filter the page goes back to the first category and is listed anew.
    // Otherwise only the row is taken out and the rest is not read again.
    if (!onDrafts() && FiltrCategory->checkedId() > 0) {
        FiltrCategory->button(0)->setChecked(true);
        runFilter();
        return;
    }
    const bool drafts = onDrafts();
    // Read before the removal, since the model's reset clears the current index. The same number
    // then selects the entry that moved up.
    const int row = grid(drafts)->selectionModel()->currentIndex().row();
    model(drafts)->removeEntry(row);
    selectRow(row);
    if (model(drafts)->rows().isEmpty())
        StatusBar->clear();
}

void TMyDocuments::MMoveToDocClick() {
    std::optional<TEntry> e;
    if (!onDrafts() || !confirmSingle(e))
        return;
    if (env_.msg->ask(QStringLiteral("Перемещение"),
                      QStringLiteral("Переместить черновик от ") + e->data + QStringLiteral(" в документы?")) !=
        Answer::Yes)
        return;
    // The target folder is chosen by the entry's customer and object when the hook is there, else
    // it is the general documents folder.
    const QString folder =
        env_.documentFolder ? env_.documentFolder(e->client, e->object) : env_.documentsDir;
    try {
        // Settled before the move, while the open document and the entry still name the same old
        // path. Full paths are compared, so a file of the same name in another folder does not
        // count.
        const bool wasOpen = env_.openFile && QFileInfo(env_.openFile()).absoluteFilePath() ==
                                                  QFileInfo(e->filename).absoluteFilePath();
        const TMoveResult r = moveEntry(*journal_, Table::Drafts, e->id, folder);
        // The entry has a new id after the move, so the open document needs both the new path and
        // that id to stay tied to it.
        if (wasOpen && env_.openMoved)
            env_.openMoved(r.target, false, r.newId);
        // The tab changes first, as the filters and list() work on the current page. Clearing them
        // then lets the moved entry show whatever was filtered before.
        PageControl1->setCurrentWidget(TabSheetDoc);
        ButtonClearZakazClick();
        QString text = QStringLiteral("Операция прошла успешно");
        if (r.renamed)
            text += QStringLiteral("\nФайл с таким именем уже есть, документ сохранён как ") + r.target;
        env_.msg->message(text);
    } catch (const AppError& ex) {
        env_.msg->error(ex.message());
    }
}

void TMyDocuments::ToolSetDraftsClick() {
    std::optional<TEntry> e;
    if (onDrafts() || !confirmSingle(e))
        return;
    if (env_.msg->ask(QStringLiteral("Действие"), QStringLiteral("Переместить ") + e->name +
                                                      QStringLiteral(" в черновики?")) != Answer::Yes)
        return;
    try {
        const bool wasOpen = env_.openFile && QFileInfo(env_.openFile()).absoluteFilePath() ==
                                                  QFileInfo(e->filename).absoluteFilePath();
        // Drafts go to one folder under the documents folder, without the split by customer and
        // object used in the other direction.
        const TMoveResult r = moveEntry(*journal_, Table::Documents, e->id, env_.documentsDir + QStringLiteral("/Drafts"));
        if (wasOpen && env_.openMoved)
            env_.openMoved(r.target, true, r.newId);
        // The user stays on the documents page, so the row is removed in place and its neighbour
        // selected, with no new listing.
        const int row = GridDoc->selectionModel()->currentIndex().row();
        docModel_->removeEntry(row);
        selectRow(row);
        if (r.renamed)
            env_.msg->message(QStringLiteral("Файл с таким именем уже есть, черновик сохранён как ") + r.target);
    } catch (const AppError& ex) {
        env_.msg->error(ex.message());
    }
}

void TMyDocuments::ToolOutputClick(int command) {
    if (!env_.output)
        return;
    // A command goes on only when the entry is open in the main window.
    if (!ToolOpenClick() || JournalOpenFailed)
        return;
    env_.output(command);
}

void TMyDocuments::ToolPackageClick() {
    const auto e = selected();
    if (!env_.package || onDrafts() || !e || e->id == 0)
        return;
    if (!ToolOpenClick() || JournalOpenFailed)
        return;
    // A true result means the run has started, not ended, so this shows the files made so far. The
    // wiring calls ReadFiles() again when the run finishes.
    if (env_.package(e->id, e->filename))
        ReadFiles();
}

void TMyDocuments::toolFirstClick() {
    grid(onDrafts())->setFocus();
    selectRow(0);
}

void TMyDocuments::toolLastClick() {
    QTableView* g = grid(onDrafts());
    g->setFocus();
    // Counts the blank row too: on an empty page this is row 0, and SelectionChanged() finds no
    // entry there.
    selectRow(g->model()->rowCount() - 1);
}

} // namespace vort::journal
