/*
 * Builds the widgets of the KS-2 act data page and keeps them in step with the fields of act_,
 * which holds the rules. A pick or button press goes through run: store copies the widgets into
 * the fields, the act's handler changes them, and load shows the result. Typing goes through
 * edited, which stores and marks the document but does not reload. The loading_ flag keeps signals
 * raised by load from being taken for the user's edits. FrameEnter and FrameExit wrap the act's
 * own entry and exit with the same copying.
 */
#include "sheetdocs/ks/ui/FormKS2_frame.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using vort::ks::TKs2Act;

namespace {

const QChar kNbsp(0x00A0);

// Captions of the act data group keep no-break spaces between their words.
QString nb(const QString& s)
{
    // Works on a copy, because replace changes the string in place. A label cannot break the
    // caption at a no-break space.
    return QString(s).replace(QLatin1Char(' '), kNbsp);
}

QDateEdit* dateEdit(QWidget* parent, const QString& name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    // Without a format of its own the editor would follow the system locale; this is also the form
    // in which the ks2 rows hold dates.
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

QDate dateOf(const QDateEdit* d)
{
    // The editor has a valid date at all times, so an empty field that was shown as today comes
    // back as today on the next store.
    return d->date();
}

// Every date of the page shows a date: today when there is none.
void setDate(QDateEdit* d, const QDate& v)
{
    // QDateEdit ignores an invalid date and would go on showing the previous one, so today is put
    // in explicitly.
    d->setDate(v.isValid() ? v : QDate::currentDate());
}

QLineEdit* edit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QComboBox* combo(QWidget* parent, const QString& name, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    return c;
}

// Brings a box to the given list and text. The list is rebuilt only when it differs, and the text
// is set even when no item has it.
void setItems(QComboBox* c, const QStringList& items, const QString& text)
{
    // The counts are compared first, so the loop runs over lists of equal length and stops at the
    // first different item.
    if (c->count() != items.size() || [&] {
            for (int i = 0; i < items.size(); ++i)
                if (c->itemText(i) != items[i])
                    return true;
            return false;
        }()) {
        c->clear();
        c->addItems(items);
    }
    const int i = c->findText(text);
    // findText gives -1 for a text that is not in the list, which leaves no item selected. "Петров
    // П.П." outside the list is then shown only through the edit text below.
    c->setCurrentIndex(i);
    // Must come after the index is set, since that rewrites the edit line with the item's text or
    // clears it.
    if (c->isEditable())
        c->setEditText(text);
}

} // namespace

TFormKS2::TFormKS2(TKs2Act& act, QWidget* parent) : QWidget(parent), act_(act)
{
    setObjectName(QStringLiteral("FormKS2"));
    auto* root = new QVBoxLayout(this);

    // All widgets must exist before connectHandlers, which finds the line edits by searching the
    // children. The closing load shows the fields as they stand; entering the page is a separate
    // call to FrameEnter.
    buildParties(root);
    buildActData(root);
    buildExtraInfo(root);
    buildFooter(root);
    root->addStretch(1);
    connectHandlers();
    load();
}

void TFormKS2::buildParties(QVBoxLayout* root)
{
    auto* parties = new QHBoxLayout;
    // The widget pointers are taken by reference, so one lambda creates both groups and fills the
    // class's own members. The groups differ only in titles, names and the caption of the fourth
    // line.
    auto partyBox = [&](const QString& title, QComboBox*& box, const QString& boxName, QLineEdit*& a,
                        const QString& aName, QLineEdit*& p, const QString& pName, QLineEdit*& x, const QString& xName,
                        const QString& xCaption) {
        auto* g = new QGroupBox(title, this);
        auto* l = new QGridLayout(g);
        box = combo(g, boxName, true);
        a = edit(g, aName);
        p = edit(g, pName);
        x = edit(g, xName);
        l->addWidget(new QLabel(QStringLiteral("ФИО (наименование)"), g), 0, 0);
        l->addWidget(box, 0, 1);
        l->addWidget(new QLabel(QStringLiteral("Адрес"), g), 1, 0);
        l->addWidget(a, 1, 1);
        l->addWidget(new QLabel(QStringLiteral("Телефон(ы)"), g), 2, 0);
        l->addWidget(p, 2, 1);
        l->addWidget(new QLabel(xCaption, g), 3, 0);
        l->addWidget(x, 3, 1);
        parties->addWidget(g);
    };
    partyBox(QStringLiteral("Заказчик"), ComboBoxZakaz, QStringLiteral("ComboBoxZakaz"), ZEditAddress,
             QStringLiteral("ZEditAddress"), ZEditPhone, QStringLiteral("ZEditPhone"), ZEditFax,
             QStringLiteral("ZEditFax"), QStringLiteral("Факс"));
    // The contractor's fourth line is an e-mail address although its field is called PEditFax.
    partyBox(QStringLiteral("Подрядчик"), ComboBoxPodryad, QStringLiteral("ComboBoxPodryad"), PEditAddress,
             QStringLiteral("PEditAddress"), PEditPhone, QStringLiteral("PEditPhone"), PEditFax,
             QStringLiteral("PEditFax"), QStringLiteral("E-mail"));
    root->addLayout(parties);
}

void TFormKS2::buildActData(QVBoxLayout* root)
{
    auto* data = new QGroupBox(QStringLiteral("Данные акта"), this);
    data->setObjectName(QStringLiteral("GroupBoxAct"));
    auto* dl = new QGridLayout(data);
    ComboBoxTypeWork = combo(data, QStringLiteral("ComboBoxTypeWork"), false);  // typing is blocked
    // The order of the items gives the meaning of the index in the fields: 0 is the construction's
    // name, 1 the basis.
    ComboBoxTypeWork->addItems(TKs2Act::typeWorkItems());
    EditNameWork = edit(data, QStringLiteral("EditNameWork"));
    AddressWork = edit(data, QStringLiteral("AddressWork"));
    ComboBoxObject = combo(data, QStringLiteral("ComboBoxObject"), true);
    EditNumDoc = edit(data, QStringLiteral("EditNumDoc"));
    DateEditContract = dateEdit(data, QStringLiteral("DateEditContract"));
    EditSumSmet = edit(data, QStringLiteral("EditSumSmet"));
    EditSummaWord = edit(data, QStringLiteral("EditSummaWord"));
    dl->addWidget(ComboBoxTypeWork, 0, 0);
    dl->addWidget(EditNameWork, 0, 1, 1, 3);
    dl->addWidget(new QLabel(nb(QStringLiteral("Адрес стройки")), data), 1, 0);
    dl->addWidget(AddressWork, 1, 1, 1, 3);
    dl->addWidget(new QLabel(nb(QStringLiteral("Наименование объекта")), data), 2, 0);
    dl->addWidget(ComboBoxObject, 2, 1, 1, 3);
    dl->addWidget(new QLabel(nb(QStringLiteral("Номер договора подряда")), data), 3, 0);
    dl->addWidget(EditNumDoc, 3, 1);
    dl->addWidget(new QLabel(nb(QStringLiteral("Дата договора подряда")), data), 3, 2);
    dl->addWidget(DateEditContract, 3, 3);
    dl->addWidget(new QLabel(nb(QStringLiteral("Сметная стоимость по договору")), data), 4, 0);
    dl->addWidget(EditSumSmet, 4, 1);
    dl->addWidget(new QLabel(nb(QStringLiteral("Сметная стоимость")), data), 5, 0);
    dl->addWidget(EditSummaWord, 5, 1, 1, 3);
    root->addWidget(data);
}

void TFormKS2::buildExtraInfo(QVBoxLayout* root)
{
    auto* extra = new QGroupBox(QStringLiteral("  Дополнительная информация"), this);
    auto* el = new QGridLayout(extra);
    // The two buttons share a parent, so Qt lets only one of them be checked at a time; the inner
    // layout does not change that.
    RadioButton1 = new QRadioButton(QStringLiteral("Организации"), extra);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("Собственники"), extra);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    auto* radios = new QHBoxLayout;
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    radios->addStretch(1);
    el->addLayout(radios, 0, 0, 1, 4);
    EditSdal = edit(extra, QStringLiteral("EditSdal"));
    spdWritePodryad = new QToolButton(extra);
    spdWritePodryad->setObjectName(QStringLiteral("spdWritePodryad"));
    spdWritePodryad->setText(QStringLiteral("…"));
    spdWritePodryad->setToolTip(QStringLiteral("Записать имя подрядчика"));
    EditDolSdal = combo(extra, QStringLiteral("EditDolSdal"), true);
    // The items are suggestions for an editable box. They are filled once here, and load later
    // sets only the text.
    EditDolSdal->addItems(TKs2Act::signerPositions());
    EditPrinal = edit(extra, QStringLiteral("EditPrinal"));
    spdWriteZakaz = new QToolButton(extra);
    spdWriteZakaz->setObjectName(QStringLiteral("spdWriteZakaz"));
    spdWriteZakaz->setText(QStringLiteral("…"));
    spdWriteZakaz->setToolTip(QStringLiteral("Записать имя заказчика"));
    EditDolPrinal = combo(extra, QStringLiteral("EditDolPrinal"), true);
    EditDolPrinal->addItems(TKs2Act::acceptorPositions());
    EditNumKv = edit(extra, QStringLiteral("EditNumKv"));
    DateEditPeriodS = dateEdit(extra, QStringLiteral("DateEditPeriodS"));
    DateEditPeriodPo = dateEdit(extra, QStringLiteral("DateEditPeriodPo"));

    // Without a button the field spans columns 1 to 3; with one it takes column 1 and the button
    // column 2. The label and field are returned so that the caller can hide them together.
    auto row = [&](int r, const QString& caption, QWidget* field, QWidget* button = nullptr) {
        auto* l = new QLabel(caption, extra);
        el->addWidget(l, r, 0);
        el->addWidget(field, r, 1, 1, button ? 1 : 3);
        if (button)
            el->addWidget(button, r, 2);
        el->setRowMinimumHeight(r, 32);
        return QList<QWidget*>{l, field};
    };
    row(1, QStringLiteral("Сдал/подрядчик\n(ФИО)"), EditSdal, spdWritePodryad);
    row(2, QStringLiteral("Должность"), EditDolSdal);
    row(3, QStringLiteral("Принял/заказчик\n(ФИО)"), EditPrinal, spdWriteZakaz);
    // The names follow the fields row3Height and row4Height, not the grid: the radio buttons take
    // grid row 0, so these are grid rows 4 and 5.
    row3_ = row(4, QStringLiteral("Должность"), EditDolPrinal);
    row4_ = row(5, QStringLiteral("Номер квартиры"), EditNumKv);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(nb(QStringLiteral("Отчетный период с")), extra));
    period->addWidget(DateEditPeriodS);
    period->addWidget(new QLabel(nb(QStringLiteral("Отчетный период по")), extra));
    period->addWidget(DateEditPeriodPo);
    period->addStretch(1);
    el->addLayout(period, 6, 0, 1, 4);
    root->addWidget(extra);
}

void TFormKS2::buildFooter(QVBoxLayout* root)
{
    // The page holds only the act's data: the act itself comes out through the output commands.
    LabelOutputHint = new QLabel(QStringLiteral("Акт печатается и сохраняется кнопками «Просмотр», «PDF» и «Excel» "
                                                "на панели инструментов."),
                                 this);
    LabelOutputHint->setObjectName(QStringLiteral("LabelOutputHint"));
    LabelOutputHint->setWordWrap(true);
    root->addWidget(LabelOutputHint);

    // The host's bottom panel; on the document page it stays hidden.
    Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto* pl = new QHBoxLayout(Panel6);
    spdZakazAndObject = new QPushButton(QStringLiteral("Заказчики и объекты"), Panel6);
    spdZakazAndObject->setObjectName(QStringLiteral("spdZakazAndObject"));
    spdZakazAndObject->setEnabled(false);  // until the page's wiring gives it the directory
    spdPodryad = new QPushButton(QStringLiteral("Данные подрядчика"), Panel6);
    spdPodryad->setObjectName(QStringLiteral("spdPodryad"));
    spdPodryad->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), Panel6);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    pl->addWidget(spdZakazAndObject);
    pl->addWidget(spdPodryad);
    pl->addStretch(1);
    pl->addWidget(btnClose);
    root->addWidget(Panel6);
}

void TFormKS2::connectHandlers()
{
    // activated fires only on the user's choice, even of the same item again, and not when load
    // sets an index. The index it carries is dropped, since the handlers work from the texts that
    // store has copied.
    connect(ComboBoxZakaz, qOverload<int>(&QComboBox::activated), this,
            [this] { run([this] { act_.ComboBoxZakazSelect(true); }); });
    connect(ComboBoxPodryad, qOverload<int>(&QComboBox::activated), this,
            [this] { run([this] { act_.ComboBoxPodryadSelect(true); }); });
    connect(ComboBoxObject, qOverload<int>(&QComboBox::activated), this,
            [this] { run([this] { act_.ComboBoxObjectSelect(); }); });
    connect(ComboBoxTypeWork, qOverload<int>(&QComboBox::activated), this,
            [this] { run([this] { act_.ComboBoxTypeWorkSelect(); }); });
    // clicked is sent once for the button the user pressed; toggled would also fire for the one
    // released and for changes made by load.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { run([this] { act_.rowLayoutChanged(); }); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { run([this] { act_.rowLayoutChanged(); }); });
    // run has already put the new name into the widget when edited stores the widgets again, so
    // that second store keeps the name and the document is marked.
    connect(spdWritePodryad, &QToolButton::clicked, this, [this] {
        run([this] { act_.takeContractorAsSender(); });
        edited();
    });
    connect(spdWriteZakaz, &QToolButton::clicked, this, [this] {
        run([this] { act_.takeCustomerAsReceiver(); });
        edited();
    });
    // Typing on the page is a change of the document like any other.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, &TFormKS2::edited);
    // dateChanged also fires when load sets a date, which is why edited checks loading_.
    for (QDateEdit* d : {DateEditContract, DateEditPeriodS, DateEditPeriodPo})
        connect(d, &QDateEdit::dateChanged, this, &TFormKS2::edited);
}

// The handler must see what the widgets show, so store comes first. Choosing owners, for example,
// stores forOrganisations as false, rowLayoutChanged then sets row4Height to 32, and load shows
// the flat number.
template <typename F> void TFormKS2::run(F&& handler)
{
    // In the middle of a load some widgets still hold old values, and storing them would overwrite
    // fields not yet shown.
    if (loading_)
        return;
    store();
    handler();
    load();
}

void TFormKS2::edited()
{
    if (loading_)
        return;
    // There is no load afterwards: setText would move the cursor to the end of the line at each
    // keystroke.
    store();
    act_.userEdited();
}

void TFormKS2::FrameEnter()
{
    // Nothing is stored first, because the widgets may still show the values from before this
    // entry.
    act_.FrameEnter();
    load();
}

void TFormKS2::FrameExit()
{
    // The act writes from its fields, so the last values on the page must reach them before the
    // exit; the load afterwards shows whatever the exit changed in them.
    store();
    act_.FrameExit();
    load();
}

void TFormKS2::load()
{
    // Raised before the first widget is touched and lowered after the last, so that no signal in
    // between can store a half-filled page.
    loading_ = true;
    const vort::ks::TKs2Fields& f = act_.f;
    setItems(ComboBoxZakaz, f.zakazItems, f.ComboBoxZakaz);
    setItems(ComboBoxPodryad, f.podryadItems, f.ComboBoxPodryad);
    setItems(ComboBoxObject, f.objectItems, f.ComboBoxObject);
    ZEditAddress->setText(f.ZEditAddress);
    ZEditPhone->setText(f.ZEditPhone);
    ZEditFax->setText(f.ZEditFax);
    PEditAddress->setText(f.PEditAddress);
    PEditPhone->setText(f.PEditPhone);
    PEditFax->setText(f.PEditFax);
    ComboBoxTypeWork->setCurrentIndex(f.ComboBoxTypeWork);
    EditNameWork->setText(f.EditNameWork);
    AddressWork->setText(f.AddressWork);
    AddressWork->setEnabled(f.AddressWorkEnabled);
    EditNumDoc->setText(f.EditNumDoc);
    setDate(DateEditContract, f.DateEditContract);
    EditSumSmet->setText(f.EditSumSmet);
    EditSummaWord->setText(f.EditSummaWord);
    EditSdal->setText(f.EditSdal);
    EditDolSdal->setEditText(f.EditDolSdal);
    EditPrinal->setText(f.EditPrinal);
    EditDolPrinal->setEditText(f.EditDolPrinal);
    EditNumKv->setText(f.EditNumKv);
    setDate(DateEditPeriodS, f.DateEditPeriodS);
    setDate(DateEditPeriodPo, f.DateEditPeriodPo);
    // Qt does not let the checked button of such a pair be unchecked directly. For owners this
    // call may change nothing, and checking the second button is what releases the first.
    RadioButton1->setChecked(f.forOrganisations);
    RadioButton2->setChecked(!f.forOrganisations);
    // The heights serve only as a yes or no here: above 0 the label and field are shown, at 0 both
    // are hidden.
    for (QWidget* w : row3_)
        w->setVisible(f.row3Height > 0);
    for (QWidget* w : row4_)
        w->setVisible(f.row4Height > 0);
    loading_ = false;
}

// Copies only what the user can change. The item lists, the row heights and AddressWorkEnabled are
// set by the act and are not read back.
void TFormKS2::store()
{
    vort::ks::TKs2Fields& f = act_.f;
    f.ComboBoxZakaz = ComboBoxZakaz->currentText();
    f.ComboBoxPodryad = ComboBoxPodryad->currentText();
    f.ComboBoxObject = ComboBoxObject->currentText();
    f.ZEditAddress = ZEditAddress->text();
    f.ZEditPhone = ZEditPhone->text();
    f.ZEditFax = ZEditFax->text();
    f.PEditAddress = PEditAddress->text();
    f.PEditPhone = PEditPhone->text();
    f.PEditFax = PEditFax->text();
    // A box with no selected item has index -1, which is stored as 0, the first heading.
    f.ComboBoxTypeWork = std::max(0, ComboBoxTypeWork->currentIndex());
    f.EditNameWork = EditNameWork->text();
    f.AddressWork = AddressWork->text();
    f.EditNumDoc = EditNumDoc->text();
    f.DateEditContract = dateOf(DateEditContract);
    f.EditSumSmet = EditSumSmet->text();
    f.EditSummaWord = EditSummaWord->text();
    f.EditSdal = EditSdal->text();
    f.EditDolSdal = EditDolSdal->currentText();
    f.EditPrinal = EditPrinal->text();
    f.EditDolPrinal = EditDolPrinal->currentText();
    f.EditNumKv = EditNumKv->text();
    f.DateEditPeriodS = dateOf(DateEditPeriodS);
    f.DateEditPeriodPo = dateOf(DateEditPeriodPo);
    // One button is enough, since the two exclude each other.
    f.forOrganisations = RadioButton1->isChecked();
}
