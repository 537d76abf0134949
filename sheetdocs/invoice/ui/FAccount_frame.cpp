/*
 * Builds the invoice form from Qt widgets and keeps it in step with the invoice object inv_, which
 * holds the data and does the calculating. A user's edit goes from a widget signal into a field of
 * inv_ and then, where other values depend on it, into one of its methods. The way back is show_,
 * which writes the invoice's fields into the widgets and runs from inv_.onChanged or directly from
 * a handler. While show_ works, the showing_ flag stops the signals it causes from being taken for
 * user edits. Printing and exporting first copy the number, date and party names through
 * takeFields.
 */
#include "sheetdocs/invoice/ui/FAccount_frame.h"

#include "platform/NumText.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::invoice;

namespace {

// Price cells take only what a number needs; "." becomes ",".
class UslugDelegate : public QStyledItemDelegate {
public:
    // The filter and the parent are separate on purpose: key presses go to the frame, which has
    // the eventFilter, while the table owns the delegate and deletes it with itself.
    UslugDelegate(QObject* filter, QObject* parent) : QStyledItemDelegate(parent), filter_(filter) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // Column 2 is the price. The property marks the editor, so that the frame's eventFilter
        // can tell a price editor from other objects it may be asked to watch.
        if (w && index.column() == 2) {
            w->setProperty("uslugPrice", true);
            w->installEventFilter(filter_);
        }
        return w;
    }

private:
    QObject* filter_;
};

// A price that parses is shown in the common number format. Text that does not parse is returned
// as typed, so the user sees what was entered and can correct it.
QString shownPrice(const QString& price)
{
    const auto v = vort::numtext::parse(price);
    return v ? vort::numtext::fmt(*v) : price;
}

} // namespace

// The widgets must exist before onChanged is set, because show_ uses them without null checks. The
// last call puts the invoice's starting values on screen before anything has been edited.
TFAccount::TFAccount(TInvoiceEnv env, QWidget* parent) : QWidget(parent), inv_(std::move(env))
{
    setObjectName(QStringLiteral("FAccount"));
    build();
    inv_.onChanged = [this] { show_(); };
    show_();
}

// The callback holds this frame's pointer and inv_ is destroyed after this body. Clearing it here
// keeps a late change in the invoice from calling show_ on a frame that is being taken apart.
TFAccount::~TFAccount() { inv_.onChanged = nullptr; }

// The sections go into the vertical layout in the order of these calls, so the order is what the
// user sees from top to bottom. connectHandlers comes last because it connects widgets that the
// sections create.
void TFAccount::build()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);

    buildToolBar(v);
    buildHead(v);
    buildParties(v);
    buildServices(v);
    buildTotals(v);
    buildBankDetails(v);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnClose);
    v->addLayout(bottom);
    // The frame does not close itself; it only passes the wish on, and its host has to act on
    // closeRequested.
    connect(btnClose, &QPushButton::clicked, this, &TFAccount::closeRequested);
    connectHandlers();
}

void TFAccount::buildToolBar(QVBoxLayout* v)
{
    auto* bar = new QToolBar(this);
    auto tool = [&](const QString& text, const QString& name, const QString& hint, void (TFAccount::*slot)()) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        // The slot pointer is captured by value, since the outer lambda and the locals it refers
        // to are gone by the time the button is pressed.
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    spdClear = tool(QStringLiteral("Очистить"), QStringLiteral("spdClear"), QStringLiteral("Очистить платёжную форму"),
                    &TFAccount::spdClearClick);
    spdPrint = tool(QStringLiteral("Печать"), QStringLiteral("spdPrint"), QStringLiteral("Печать"), &TFAccount::spdPrintClick);
    spdPDF = tool(QStringLiteral("PDF"), QStringLiteral("spdPDF"), QStringLiteral("Экспорт в PDF"), &TFAccount::spdPDFClick);
    spdExcel = tool(QStringLiteral("Excel"), QStringLiteral("spdExcel"), QStringLiteral("Экспорт в Excel"),
                    &TFAccount::spdExcelClick);
    v->addWidget(bar);
}

void TFAccount::buildHead(QVBoxLayout* v)
{
    // Number, date, sum and currency.
    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Номер  "), this), 0, 0);
    edNumber = new QLineEdit(this);
    edNumber->setObjectName(QStringLiteral("edNumber"));
    head->addWidget(edNumber, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Дата"), this), 0, 2);
    DateEdit = new QDateEdit(this);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    head->addWidget(DateEdit, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("Сумма  "), this), 1, 0);
    auto* sumRow = new QHBoxLayout;
    spdSumma = new QToolButton(this);
    spdSumma->setObjectName(QStringLiteral("spdSumma"));
    spdSumma->setText(QStringLiteral("Σ"));
    spdSumma->setToolTip(QStringLiteral("Записать сумму из сметы"));
    sumRow->addWidget(spdSumma);
    edSumma = new QLineEdit(this);
    edSumma->setObjectName(QStringLiteral("edSumma"));
    edSumma->setAlignment(Qt::AlignRight);
    sumRow->addWidget(edSumma);
    head->addLayout(sumRow, 1, 1);
    EditValuta = new QComboBox(this);
    EditValuta->setObjectName(QStringLiteral("EditValuta"));
    EditValuta->setToolTip(QStringLiteral("Выбор валюты расчёта"));
    EditValuta->setEditable(true);
    // The list position is what inv_.EditValuta holds, so the order of currencyItems carries
    // meaning and must agree with what EditValutaChange expects.
    EditValuta->addItems(currencyItems());
    head->addWidget(EditValuta, 1, 3);
    v->addLayout(head);
}

void TFAccount::buildParties(QVBoxLayout* v)
{
    // Seller and buyer.
    auto* seller = new QGroupBox(QStringLiteral("Продавец (Подрядчик)"), this);
    auto* sl = new QGridLayout(seller);
    spdNamePodr = new QToolButton(seller);
    spdNamePodr->setObjectName(QStringLiteral("spdNamePodr"));
    spdNamePodr->setText(QStringLiteral("Имя"));
    spdNamePodr->setToolTip(QStringLiteral("Имя подрядчика (для сметы/счёта)"));
    PodryadCheckBoxUridDan =
        new QCheckBox(QStringLiteral("Добавлять к имени юридические данные подрядчика"), seller);
    PodryadCheckBoxUridDan->setObjectName(QStringLiteral("PodryadCheckBoxUridDan"));
    ComboBoxPodryad = new QComboBox(seller);
    ComboBoxPodryad->setObjectName(QStringLiteral("ComboBoxPodryad"));
    ComboBoxPodryad->setEditable(true);
    sl->addWidget(spdNamePodr, 0, 0);
    sl->addWidget(PodryadCheckBoxUridDan, 0, 1);
    sl->addWidget(ComboBoxPodryad, 1, 0, 1, 2);
    v->addWidget(seller);
    auto* buyer = new QGroupBox(QStringLiteral("Покупатель (Заказчик)"), this);
    auto* bl = new QVBoxLayout(buyer);
    ZCheckBoxUridDan = new QCheckBox(QStringLiteral("Добавлять к имени юридические данные заказчика"), buyer);
    ZCheckBoxUridDan->setObjectName(QStringLiteral("ZCheckBoxUridDan"));
    ComboBoxZakaz = new QComboBox(buyer);
    ComboBoxZakaz->setObjectName(QStringLiteral("ComboBoxZakaz"));
    ComboBoxZakaz->setEditable(true);
    bl->addWidget(ZCheckBoxUridDan);
    bl->addWidget(ComboBoxZakaz);
    v->addWidget(buyer);
}

void TFAccount::buildServices(QVBoxLayout* v)
{
    // Services: always three lines.
    StringGridUslug = new QTableWidget(3, 3, this);
    StringGridUslug->setObjectName(QStringLiteral("StringGridUslug"));
    StringGridUslug->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Наименование услуг"), QStringLiteral("Цена")});
    StringGridUslug->verticalHeader()->hide();
    StringGridUslug->setColumnWidth(0, 24);
    StringGridUslug->setColumnWidth(2, 91);
    StringGridUslug->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    StringGridUslug->setItemDelegate(new UslugDelegate(this, StringGridUslug));
    // The height is fixed at the header, three default rows and 4 spare pixels, so the 3 here
    // follows the row count above.
    StringGridUslug->setFixedHeight(StringGridUslug->horizontalHeader()->sizeHint().height() +
                                    3 * StringGridUslug->verticalHeader()->defaultSectionSize() + 4);
    v->addWidget(StringGridUslug);

    auto* oneLine = new QHBoxLayout;
    oneLine->addWidget(new QLabel(QStringLiteral("Услуга одной строкой  (сметная стоимость)"), this));
    ToggleSwitch1 = new QCheckBox(QStringLiteral("Выкл"), this);
    ToggleSwitch1->setObjectName(QStringLiteral("ToggleSwitch1"));
    oneLine->addWidget(ToggleSwitch1);
    CheckBoxWork = new QCheckBox(QStringLiteral("Работа"), this);
    CheckBoxWork->setObjectName(QStringLiteral("CheckBoxWork"));
    CheckBoxMat = new QCheckBox(QStringLiteral("Материалы"), this);
    CheckBoxMat->setObjectName(QStringLiteral("CheckBoxMat"));
    oneLine->addWidget(CheckBoxWork);
    oneLine->addWidget(CheckBoxMat);
    oneLine->addStretch();
    v->addLayout(oneLine);
}

void TFAccount::buildTotals(QVBoxLayout* v)
{
    // Total and VAT.
    auto* vat = new QHBoxLayout;
    vat->addWidget(new QLabel(QStringLiteral("Итого   "), this));
    EditItogo = new QLineEdit(this);
    EditItogo->setObjectName(QStringLiteral("EditItogo"));
    // The total is calculated by the invoice and reaches this field through show_, so the user may
    // copy it but not type over it.
    EditItogo->setReadOnly(true);
    EditItogo->setAlignment(Qt::AlignRight);
    vat->addWidget(EditItogo);
    CheckBoxNDS = new QCheckBox(QStringLiteral("НДС"), this);
    CheckBoxNDS->setObjectName(QStringLiteral("CheckBoxNDS"));
    vat->addWidget(CheckBoxNDS);
    SpinEditNDS = new QSpinBox(this);
    SpinEditNDS->setObjectName(QStringLiteral("SpinEditNDS"));
    SpinEditNDS->setRange(0, 100);
    vat->addWidget(SpinEditNDS);
    vat->addWidget(new QLabel(QStringLiteral(" % "), this));
    RadioGroupNDS = new QGroupBox(this);
    RadioGroupNDS->setObjectName(QStringLiteral("RadioGroupNDS"));
    auto* rl = new QHBoxLayout(RadioGroupNDS);
    rbtSumma = new QRadioButton(QStringLiteral("Сумма + НДС"), RadioGroupNDS);
    rbtIncluded = new QRadioButton(QStringLiteral("НДС в том числе"), RadioGroupNDS);
    rl->addWidget(rbtSumma);
    rl->addWidget(rbtIncluded);
    vat->addWidget(RadioGroupNDS);
    v->addLayout(vat);
}

void TFAccount::buildBankDetails(QVBoxLayout* v)
{
    // Seller's bank details.
    auto* bank = new QGroupBox(this);
    auto* fl = new QGridLayout(bank);
    const QStringList labels{QStringLiteral("ИНН"),           QStringLiteral("КПП"),
                             QStringLiteral("Руководитель"),  QStringLiteral("Главный бухгалтер"),
                             QStringLiteral("Расчетный счет"), QStringLiteral("Наименование банка"),
                             QStringLiteral("БИК"),           QStringLiteral("Корр. счет")};
    // Two label and field pairs go on each grid row. For i = 5 the row is 2, the label sits in
    // column 2, the field in column 3, and the object name is Edit13. The labels have to stay in
    // the order of inv_.BankDetails, because the same i indexes both.
    for (int i = 0; i < BankFieldCount; ++i) {
        auto* e = new QLineEdit(bank);
        e->setObjectName(QStringLiteral("Edit") + QString::number(8 + i));
        BankEdits[size_t(i)] = e;
        fl->addWidget(new QLabel(labels[i], bank), i / 2, (i % 2) * 2);
        fl->addWidget(e, i / 2, (i % 2) * 2 + 1);
        // textEdited reports typing but not setText, so the values written by show_ do not come
        // back here and no showing_ check is needed.
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) { inv_.BankDetails[size_t(i)] = t; });
    }
    v->addWidget(bank);
}

void TFAccount::connectHandlers()
{
    // Handlers.
    connect(edNumber, &QLineEdit::textEdited, this, [this](const QString& t) { inv_.edNumber = t; });
    // dateChanged also fires when show_ calls setDate, hence the check.
    connect(DateEdit, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!showing_)
            inv_.DateEdit = d;
    });
    // A typed point becomes the decimal comma before the invoice sees it, so "12.5" is passed on
    // as "12,5". The direct show_ then puts the converted text back into the field.
    connect(edSumma, &QLineEdit::textEdited, this, [this](QString t) {
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        inv_.setSumma(t);
        show_();
    });
    connect(spdSumma, &QToolButton::clicked, this, [this] { inv_.takeDocumentTotal(); });
    connect(EditValuta, &QComboBox::activated, this, [this](int i) { inv_.EditValutaChange(i); });
    connect(spdNamePodr, &QToolButton::clicked, this, [this] { inv_.switchContractorName(); });
    // currentTextChanged covers both typing and choosing from the list, but it also fires when
    // show_ refills the list or sets the text. Without the check each redraw would run
    // ComboBoxPodryadChange again.
    connect(ComboBoxPodryad, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (showing_)
            return;
        inv_.ComboBoxPodryad = t;
        inv_.ComboBoxPodryadChange();
    });
    connect(ComboBoxZakaz, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!showing_)
            inv_.ComboBoxZakaz = t;
    });
    // activated comes only from a user's choice and after the text change, so inv_.ComboBoxZakaz
    // already holds the chosen name when ComboBoxZakazCloseUp runs. Plain typing stores the name
    // without this step.
    connect(ComboBoxZakaz, &QComboBox::activated, this, [this] { inv_.ComboBoxZakazCloseUp(); });
    // Both boxes share one handler and are told apart by object name, so the names set in
    // buildParties are part of the agreement with legalDataBoxChanged and cannot be changed on one
    // side alone.
    for (QCheckBox* b : {PodryadCheckBoxUridDan, ZCheckBoxUridDan})
        connect(b, &QCheckBox::clicked, this, [this, b](bool on) { inv_.legalDataBoxChanged(b->objectName(), on); });
    connect(ToggleSwitch1, &QCheckBox::clicked, this, [this](bool on) { inv_.setToggle(on); });
    // Both states are copied whichever box was clicked, so materialsLineChanged works from a
    // matching pair.
    for (QCheckBox* b : {CheckBoxWork, CheckBoxMat})
        connect(b, &QCheckBox::clicked, this, [this] {
            inv_.CheckBoxWork = CheckBoxWork->isChecked();
            inv_.CheckBoxMat = CheckBoxMat->isChecked();
            inv_.materialsLineChanged();
        });
    connect(CheckBoxNDS, &QCheckBox::clicked, this, [this](bool on) {
        inv_.CheckBoxNDS = on;
        inv_.vatModeChanged();
    });
    // Unlike clicked on the check boxes, valueChanged also fires for setValue in show_, so this
    // handler needs the check.
    connect(SpinEditNDS, &QSpinBox::valueChanged, this, [this](int r) {
        if (showing_)
            return;
        inv_.SpinEditNDS = r;
        inv_.vatModeChanged();
    });
    for (QRadioButton* b : {rbtSumma, rbtIncluded})
        connect(b, &QRadioButton::clicked, this, [this] {
            // 0 means VAT on top of the sum and 1 means VAT included in it. show_ reads the field
            // the same way and takes a value other than 0 as included.
            inv_.RadioGroupNDS = rbtSumma->isChecked() ? 0 : 1;
            inv_.vatModeChanged();
        });
    // Setting a cell's text, alignment or flags in show_ raises itemChanged too. Without the check
    // gridEdited would call show_, which would change the cells and call gridEdited again without
    // end.
    connect(StringGridUslug, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (!showing_)
            gridEdited(it->row(), it->column());
    });
}

// Puts one edited cell into the invoice and lets the invoice react. The table counts rows from 0
// and the call below is given them from 1: a price typed in the second line goes to
// Uslugi[1].price and is reported as row 2, column 2.
void TFAccount::gridEdited(int row, int col)
{
    // Column 0 is the line number, which show_ derives and the invoice does not store.
    if (col < 1)
        return;
    TServiceRow& r = inv_.Uslugi[size_t(row)];
    const QString text = StringGridUslug->item(row, col)->text();
    (col == 1 ? r.name : r.price) = text;
    inv_.StringGridUslugEditCellDone(row + 1, col, true);
    // The redraw brings the price into its shown format and sets or clears the line number, which
    // depends on the cell just changed.
    show_();
}

// Writes the invoice's state into the widgets, with showing_ set from the first line to the last.
// The flag is a plain bool, not a counter, so a nested call would clear it too early; code reached
// from the widget signals must check it before it leads back here.
void TFAccount::show_()
{
    showing_ = true;
    edNumber->setText(inv_.edNumber);
    DateEdit->setDate(inv_.DateEdit);
    edSumma->setText(inv_.edSumma);
    // An index outside the list cannot be selected, so the first currency's text is shown instead;
    // the invoice's own field stays as it is.
    if (inv_.EditValuta >= 0 && inv_.EditValuta < EditValuta->count())
        EditValuta->setCurrentIndex(inv_.EditValuta);
    else
        EditValuta->setEditText(currencyItems().first());
    if (ComboBoxPodryad->count() != inv_.PodryadItems.size()) {
        ComboBoxPodryad->clear();
        ComboBoxPodryad->addItems(inv_.PodryadItems);
    }
    // This has to follow the refill, because clear and addItems change the edit text as well. The
    // name may be one that the list does not contain.
    ComboBoxPodryad->setEditText(inv_.ComboBoxPodryad);
    if (ComboBoxZakaz->count() != inv_.ZakazItems.size()) {
        ComboBoxZakaz->clear();
        ComboBoxZakaz->addItems(inv_.ZakazItems);
    }
    ComboBoxZakaz->setEditText(inv_.ComboBoxZakaz);
    PodryadCheckBoxUridDan->setChecked(inv_.PodryadCheckBoxUridDan);
    ZCheckBoxUridDan->setChecked(inv_.ZCheckBoxUridDan);
    for (int r = 0; r < 3; ++r) {
        const TServiceRow& s = inv_.Uslugi[size_t(r)];
        // The line number appears as soon as the line has a name or a price: a name without a
        // price in the first line still shows 1, and an empty line shows nothing.
        const QStringList cells{s.name.isEmpty() && s.price.isEmpty() ? QString() : QString::number(r + 1), s.name,
                                shownPrice(s.price)};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* it = StringGridUslug->item(r, c);
            // A new QTableWidget has no items in its cells, so the first pass creates them and
            // later passes reuse them.
            if (!it) {
                it = new QTableWidgetItem;
                StringGridUslug->setItem(r, c, it);
            }
            it->setText(cells[c]);
            it->setTextAlignment(c == 0 ? Qt::AlignCenter : c == 1 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                                     : (Qt::AlignRight | Qt::AlignVCenter));
            if (c == 0)
                it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        }
    }
    CheckBoxWork->setChecked(inv_.CheckBoxWork);
    CheckBoxMat->setChecked(inv_.CheckBoxMat);
    ToggleSwitch1->setChecked(inv_.ToggleSwitch1);
    ToggleSwitch1->setText(inv_.ToggleSwitch1 ? QStringLiteral("Вкл") : QStringLiteral("Выкл"));
    ToggleSwitch1->setStyleSheet(inv_.ToggleSwitch1 ? QStringLiteral("color: green") : QString());
    EditItogo->setText(vort::numtext::fmt(inv_.EditItogo));
    CheckBoxNDS->setChecked(inv_.CheckBoxNDS);
    SpinEditNDS->setValue(inv_.SpinEditNDS);
    (inv_.RadioGroupNDS == 0 ? rbtSumma : rbtIncluded)->setChecked(true);
    // The VAT box, the rate and the choice of mode are switched as one; disabling the group box
    // disables both radio buttons inside it. The casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(CheckBoxNDS), static_cast<QWidget*>(SpinEditNDS), RadioGroupNDS})
        w->setEnabled(inv_.VatControlsEnabled);
    for (int i = 0; i < BankFieldCount; ++i)
        BankEdits[size_t(i)]->setText(inv_.BankDetails[size_t(i)]);
    showing_ = false;
}

// Called before each output so that the invoice has what is on screen, even if a field was filled
// by code: edNumber's handler, for one, hears typing but not setText. The sum, services, VAT and
// bank details are not read again here and rely on their own handlers.
void TFAccount::takeFields()
{
    inv_.edNumber = edNumber->text();
    inv_.DateEdit = DateEdit->date();
    inv_.ComboBoxPodryad = ComboBoxPodryad->currentText();
    inv_.ComboBoxZakaz = ComboBoxZakaz->currentText();
}

void TFAccount::FrameEnter()
{
    // Set before the call, so a failing entry is not tried again each time the frame is shown. A
    // caller that runs FrameEnter before the first show also takes the place of the run in
    // showEvent.
    entered_ = true;
    inv_.FrameEnter();
}

void TFAccount::setDarkTheme(bool dark)
{
    RadioGroupNDS->setStyleSheet(dark ? QStringLiteral("QRadioButton { color: white; }") : QString());
}

void TFAccount::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!entered_) {
        // Qt does not support exceptions passing through its event handling, so they have to stop
        // here.
        try {
            FrameEnter();
        } catch (const std::exception&) {
            // The frame stays usable with what it could read.
        }
    }
}

// Checks keys typed into the price editor before the editor gets them. Returning true swallows the
// key, and returning false lets it through.
bool TFAccount::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && o->property("uslugPrice").toBool()) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->text().isEmpty())
            return false;  // arrows, deletion and the like
        const QChar c = k->text().at(0);
        // The answer has three cases: no value means the character is refused, another character
        // replaces the typed one, and the same character goes on to the editor. The 2 is the price
        // column, as in UslugDelegate.
        const auto use = TAccountInvoice::StringGridUslugKeyPress(2, c);
        if (!use)
            return true;
        if (*use != c) {
            // The replacement passes through this filter again, so it must itself be accepted
            // unchanged. With "." turned into ",", the second pass sees "," and lets it through.
            // sendEvent finishes before it returns, so the event may live on the stack.
            QKeyEvent replaced(QEvent::KeyPress, k->key(), k->modifiers(), QString(*use));
            QCoreApplication::sendEvent(o, &replaced);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TFAccount::spdExcelClick()
{
    takeFields();
    inv_.exportWorkbook();
}

void TFAccount::spdPrintClick()
{
    takeFields();
    inv_.print();
}

void TFAccount::spdPDFClick()
{
    takeFields();
    inv_.exportPdf();
}

// takeFields is not called here, since what stands in the widgets is about to be dropped.
void TFAccount::spdClearClick()
{
    inv_.clearForm();
    // setFocus on a hidden widget would take effect later, when it is shown, so the focus moves
    // only if the field is on screen now.
    if (edNumber->isVisible())
        edNumber->setFocus();
}
