/*
 * Builds the page of additional document data: cash flow, extra work sums, sign-off names and the
 * act footer. A changed amount runs its handler, which copies the fields to the shared TDocState,
 * calls the Calculated1 hook and shows the remainder found there. The syncing_ flag silences these
 * handlers while the code itself fills fields, and DocLoading in the state holds back part of them
 * during a load. FrameEnter and FrameExit exchange footer and sign-off choices with the document
 * or the settings. A single page instance moves between its tab and a separate dialog.
 */
#include "sheetdocs/writers/ui/Form2_frame.h"

#include "estimate/DocState.h"
#include "sheetdocs/writers/ExtrasLogic.h"
#include "dbstore/SettingKeys.h"
#include "platform/NumText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace vort;
using namespace vort::writers;

namespace {


// Money edits: digits, a comma and a minus; a typed "." becomes ",".
QLineEdit* moneyEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    // textEdited fires for user input but not for setText, so the correction below does not call
    // this handler again. For example, pasting "1 250.5" leaves "1250,5".
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        QString clean;
        for (QChar c : t)
            if (c.isDigit() || c == u',' || c == u'-')
                clean += c;
            else if (c == u'.')
                clean += u',';
        if (clean != t) {
            // setText moves the cursor to the end, so its place is saved and then limited to the
            // shorter text. Typing a letter after "12" gives position 3, which becomes 2.
            const int pos = e->cursorPosition();
            e->setText(clean);
            e->setCursorPosition(qMin(pos, int(clean.size())));
        }
    });
    return e;
}

QLineEdit* textEdit(QWidget* parent, const QString& name, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setToolTip(hint);
    return e;
}

QComboBox* nameBox(QWidget* parent, const QString& name, const QStringList& items, const QString& text)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->addItems(items);
    // Adding items to an empty box selects the first one; -1 clears that, so the box shows just
    // the given text, which need not be in the list.
    c->setCurrentIndex(-1);
    c->setEditText(text);
    return c;
}

// One format for the amounts the form writes itself: the remainder, the purchase sum and the
// lifting sum.
QString money(long double v) { return numtext::fmt(v, 2); }

} // namespace

// All widgets are created and given their starting values before any signal is connected. Values
// set here, such as the 5 in the purchase spin box, therefore start no recalculation, and the
// handlers never meet a widget that is not yet built.
TForm2::TForm2(TForm2Env env, QWidget* parent) : QWidget(parent), env_(std::move(env))
{
    setObjectName(QStringLiteral("Form2"));
    setFocusPolicy(Qt::StrongFocus);
    auto* top = new QVBoxLayout(this);
    // Its host may give it a fixed minimum height; the rows still never get squeezed flat.
    top->setSizeConstraint(QLayout::SetMinimumSize);

    auto* cash = new QGroupBox(QStringLiteral("Приход и расход"), this);
    auto* g = new QGridLayout(cash);
    // A null comment leaves column 2 free; the remainder row uses that place for its check box.
    auto row = [&](int r, const QString& caption, QLineEdit* value, QLineEdit* comment) {
        g->addWidget(new QLabel(caption, cash), r, 0);
        g->addWidget(value, r, 1);
        if (comment)
            g->addWidget(comment, r, 2);
    };
    EditPrihod = moneyEdit(cash, QStringLiteral("EditPrihod"));
    EditKomPrihod = textEdit(cash, QStringLiteral("EditKomPrihod"), QStringLiteral("Комментарий к приходу"));
    EditZarplata = moneyEdit(cash, QStringLiteral("EditZarplata"));
    EditKomZarplata = textEdit(cash, QStringLiteral("EditKomZarplata"), QStringLiteral("Комментарий к зарплате"));
    EditCheki = moneyEdit(cash, QStringLiteral("EditCheki"));
    EditProchii = moneyEdit(cash, QStringLiteral("EditProchii"));
    EditKomPro = textEdit(cash, QStringLiteral("EditKomPro"), QStringLiteral("Комментарий к прочим расходам"));
    EditDostavka = moneyEdit(cash, QStringLiteral("EditDostavka"));
    Edit2 = textEdit(cash, QStringLiteral("Edit2"), QStringLiteral("Комментарий к транспортным расходам"));
    EditOstatok = moneyEdit(cash, QStringLiteral("EditOstatok"));
    // The user cannot type here: recompute() fills it from the state after the totals have run.
    EditOstatok->setReadOnly(true);
    CheckBoxOstatok = new QCheckBox(QStringLiteral("Вычесть остаток из зарплаты"), cash);
    row(0, QStringLiteral("Приход"), EditPrihod, EditKomPrihod);
    row(1, QStringLiteral("З/п субподрядчиков"), EditZarplata, EditKomZarplata);
    row(2, QStringLiteral("Материал (чеки)"), EditCheki, nullptr);
    row(3, QStringLiteral("Прочии расходы"), EditProchii, EditKomPro);
    row(4, QStringLiteral("Транспорт"), EditDostavka, Edit2);
    row(5, QStringLiteral("Остаток"), EditOstatok, nullptr);
    g->addWidget(CheckBoxOstatok, 5, 2);
    top->addWidget(cash);

    auto* work = new QGroupBox(QStringLiteral("Сумма работ"), this);
    auto* w = new QGridLayout(work);
    EditAvans = moneyEdit(work, QStringLiteral("EditAvans"));
    EditKomAva = textEdit(work, QStringLiteral("EditKomAva"), QStringLiteral("Комментарий к авансу"));
    w->addWidget(new QLabel(QStringLiteral("Аванс"), work), 0, 0);
    w->addWidget(EditAvans, 0, 1);
    w->addWidget(EditKomAva, 0, 2, 1, 5);
    EditPodem = moneyEdit(work, QStringLiteral("EditPodem"));
    EditPodTonn = moneyEdit(work, QStringLiteral("EditPodTonn"));
    ComboBoxTonn = new QComboBox(work);
    // This list is not editable, and its text rather than its index is what values() hands out, so
    // renaming an item affects how stored values are found again.
    ComboBoxTonn->addItems({QStringLiteral("Тонн"), QStringLiteral("Меш.")});
    EditPodCena = moneyEdit(work, QStringLiteral("EditPodCena"));
    EditPodEtazh = moneyEdit(work, QStringLiteral("EditPodEtazh"));
    w->addWidget(new QLabel(QStringLiteral("Подъём материалов"), work), 1, 0);
    w->addWidget(EditPodem, 1, 1);
    w->addWidget(new QLabel(QStringLiteral("Кол-во "), work), 1, 2);
    w->addWidget(EditPodTonn, 1, 3);
    w->addWidget(ComboBoxTonn, 1, 4);
    w->addWidget(new QLabel(QStringLiteral("Цена за ед."), work), 2, 2);
    w->addWidget(EditPodCena, 2, 3);
    w->addWidget(new QLabel(QStringLiteral("Кол-во этажей "), work), 2, 4);
    w->addWidget(EditPodEtazh, 2, 5);
    EditZakupka = moneyEdit(work, QStringLiteral("EditZakupka"));
    SpinEditZakupka = new QDoubleSpinBox(work);
    SpinEditZakupka->setDecimals(1);
    SpinEditZakupka->setLocale(QLocale(QLocale::Russian, QLocale::Russia));  // decimal comma, whatever the system's
    SpinEditZakupka->setSingleStep(0.5);
    SpinEditZakupka->setRange(0, 1000);
    // The same 5 is the fallback in setValues() for an unreadable stored number; keep the two
    // equal.
    SpinEditZakupka->setValue(5);
    CheckBoxCheckBoxZakupkaAuto = new QCheckBox(QStringLiteral("Включить"), work);
    LabelCheki = new QLabel(work);
    w->addWidget(new QLabel(QStringLiteral("Закупка материалов"), work), 3, 0);
    w->addWidget(EditZakupka, 3, 1);
    w->addWidget(SpinEditZakupka, 3, 2);
    w->addWidget(CheckBoxCheckBoxZakupkaAuto, 3, 3);
    w->addWidget(LabelCheki, 3, 4);
    top->addWidget(work);

    auto* sign = new QGroupBox(QStringLiteral("Подписи и комментарий"), this);
    auto* s = new QGridLayout(sign);
    CheckBoxKomVse = new QCheckBox(QStringLiteral("Комментарий, отображаемый после итоговой суммы \"Всего:\""), sign);
    EditKomVse = textEdit(sign, QStringLiteral("EditKomVse"), QStringLiteral("Комментарий в конце сметы"));
    s->addWidget(CheckBoxKomVse, 0, 0, 1, 2);
    s->addWidget(EditKomVse, 1, 0, 1, 2);
    CheckBoxProveril = new QCheckBox(QStringLiteral("Проверил"), sign);
    EditProveril = nameBox(sign, QStringLiteral("EditProveril"),
                           {QStringLiteral("[Руководитель]"), QStringLiteral("[Заказчик]")}, {});
    CheckBoxSostavil = new QCheckBox(QStringLiteral("Составил"), sign);
    EditSostavil = nameBox(sign, QStringLiteral("EditSostavil"),
                           {QStringLiteral("[Руководитель]"), QStringLiteral("[Подрядчик]")}, {});
    s->addWidget(CheckBoxSostavil, 2, 0);
    s->addWidget(EditSostavil, 2, 1);
    s->addWidget(CheckBoxProveril, 3, 0);
    s->addWidget(EditProveril, 3, 1);
    CheckBoxFooter = new QCheckBox(QStringLiteral("Подвал акта"), sign);
    // Holding both footer names in one panel lets them be enabled or disabled together.
    PanelFooter = new QWidget(sign);
    auto* f = new QFormLayout(PanelFooter);
    ComboBoxPodryadFooter = nameBox(PanelFooter, QStringLiteral("ComboBoxPodryadFooter"),
                                    {QStringLiteral("[Руководитель]"), QStringLiteral("[Подрядчик]")},
                                    QStringLiteral("[Подрядчик]"));
    ComboBoxZakazFooter = nameBox(PanelFooter, QStringLiteral("ComboBoxZakazFooter"),
                                  {QStringLiteral("[Руководитель]"), QStringLiteral("[Заказчик]")},
                                  QStringLiteral("[Заказчик]"));
    f->addRow(QStringLiteral("Исполнитель"), ComboBoxPodryadFooter);
    f->addRow(QStringLiteral("Заказчик"), ComboBoxZakazFooter);
    s->addWidget(CheckBoxFooter, 4, 0);
    s->addWidget(PanelFooter, 5, 0, 1, 2);
    top->addWidget(sign);
    BitBtn1 = new QPushButton(this);
    BitBtn1->hide();
    top->addStretch();

    // textChanged also fires for setText, so amounts set by code reach the handler as well.
    // EditPodTonnChange() relies on this for EditPodem, while bulk fills have to raise syncing_ to
    // prevent it. The remainder is not in this list, because it is a result of the totals and not
    // an input to them.
    for (QLineEdit* e : {EditPrihod, EditZarplata, EditProchii, EditDostavka, EditAvans, EditPodem, EditZakupka})
        connect(e, &QLineEdit::textChanged, this, [this] { EditPrihodChange(); });
    connect(EditCheki, &QLineEdit::textChanged, this, [this] { EditChekiChange(); });
    connect(SpinEditZakupka, &QDoubleSpinBox::valueChanged, this, [this] { SpinEditZakupkaChange(); });
    // clicked and activated report user actions and not setChecked() or setCurrentIndex(), so
    // filling check boxes and lists from code does not run the handlers tied to these signals.
    connect(CheckBoxCheckBoxZakupkaAuto, &QCheckBox::clicked, this, [this] { SpinEditZakupkaChange(); });
    for (QLineEdit* e : {EditPodTonn, EditPodCena, EditPodEtazh})
        connect(e, &QLineEdit::textChanged, this, [this] { EditPodTonnChange(); });
    // The unit list, the remainder switch and the final comment switch share one handler, as each
    // needs the same two steps: enable saving and recalculate.
    connect(ComboBoxTonn, &QComboBox::activated, this, [this] { ComboBoxTonnSelect(); });
    connect(CheckBoxOstatok, &QCheckBox::clicked, this, [this] { ComboBoxTonnSelect(); });
    connect(CheckBoxKomVse, &QCheckBox::clicked, this, [this] { ComboBoxTonnSelect(); });
    connect(CheckBoxProveril, &QCheckBox::clicked, this, [this] { CheckBoxProverilClick(); });
    connect(CheckBoxSostavil, &QCheckBox::clicked, this, [this] { CheckBoxSostavilClick(); });
    connect(EditSostavil, &QComboBox::activated, this, [this](int i) { EditSostavilSelect(i); });
    connect(ComboBoxPodryadFooter, &QComboBox::activated, this, [this](int i) { ComboBoxPodryadFooterSelect(i); });
    connect(EditSostavil, &QComboBox::editTextChanged, this, [this] { EditProverilChange(EditSostavil); });
    connect(EditProveril, &QComboBox::editTextChanged, this, [this] { EditProverilChange(EditProveril); });
    connect(CheckBoxFooter, &QCheckBox::clicked, this, [this] { CheckBoxFooterClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // A key typed into any field except the remainder marks the document changed.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e != EditOstatok)
            connect(e, &QLineEdit::textEdited, this, [this] { EditSostavilKeyPress(); });
}

// False when there is no state, so a page without a document acts as if loading had finished. The
// flag lives in the shared state and is cleared at the end of FrameEnter().
bool TForm2::loading() const
{
    return env_.st && env_.st->DocLoading;
}

// Stores one value at once, outside any batch. Without a settings object the call does nothing, so
// the handlers need no check of their own.
void TForm2::writeSetting(const TTextKey& key, const QString& value)
{
    if (env_.settings)
        env_.settings->set(key, value);
}

void TForm2::writeSetting(const TSwitchKey& key, bool value)
{
    if (env_.settings)
        env_.settings->set(key, value);
}

TExtras TForm2::values() const
{
    // Amounts are taken as typed, without parsing, so an empty or unfinished entry is passed on as
    // it stands.
    TExtras x;
    x.EditPrihod = EditPrihod->text();
    x.EditKomPrihod = EditKomPrihod->text();
    x.EditZarplata = EditZarplata->text();
    x.EditKomZarplata = EditKomZarplata->text();
    x.EditCheki = EditCheki->text();
    x.EditProchii = EditProchii->text();
    x.EditKomPro = EditKomPro->text();
    x.EditDostavka = EditDostavka->text();
    x.deliveryComment = Edit2->text();
    x.EditOstatok = EditOstatok->text();
    x.CheckBoxOstatok = CheckBoxOstatok->isChecked();
    x.EditAvans = EditAvans->text();
    x.EditKomAva = EditKomAva->text();
    x.EditPodem = EditPodem->text();
    x.EditPodTonn = EditPodTonn->text();
    x.EditPodCena = EditPodCena->text();
    x.EditPodEtazh = EditPodEtazh->text();
    x.ComboBoxTonn = ComboBoxTonn->currentText();
    x.EditZakupka = EditZakupka->text();
    // The spin value is carried as text too; setValues() turns it back with toNum.
    x.SpinEditZakupka = numtext::fmtShort(SpinEditZakupka->value());
    x.CheckBoxCheckBoxZakupkaAuto = CheckBoxCheckBoxZakupkaAuto->isChecked();
    x.CheckBoxKomVse = CheckBoxKomVse->isChecked();
    x.EditKomVse = EditKomVse->text();
    x.CheckBoxProveril = CheckBoxProveril->isChecked();
    x.EditProveril = EditProveril->currentText();
    x.CheckBoxSostavil = CheckBoxSostavil->isChecked();
    x.EditSostavil = EditSostavil->currentText();
    x.CheckBoxFooter = CheckBoxFooter->isChecked();
    x.ComboBoxPodryadFooter = ComboBoxPodryadFooter->currentText();
    x.ComboBoxZakazFooter = ComboBoxZakazFooter->currentText();
    return x;
}

void TForm2::setValues(const TExtras& x)
{
    // Without this flag each setText below would recalculate from a mix of old and new fields, and
    // a new receipts sum could replace the purchase amount before the stored one is set.
    syncing_ = true;
    EditPrihod->setText(x.EditPrihod);
    EditKomPrihod->setText(x.EditKomPrihod);
    EditZarplata->setText(x.EditZarplata);
    EditKomZarplata->setText(x.EditKomZarplata);
    EditCheki->setText(x.EditCheki);
    EditProchii->setText(x.EditProchii);
    EditKomPro->setText(x.EditKomPro);
    EditDostavka->setText(x.EditDostavka);
    Edit2->setText(x.deliveryComment);
    EditOstatok->setText(x.EditOstatok);
    CheckBoxOstatok->setChecked(x.CheckBoxOstatok);
    EditAvans->setText(x.EditAvans);
    EditKomAva->setText(x.EditKomAva);
    EditPodem->setText(x.EditPodem);
    EditPodTonn->setText(x.EditPodTonn);
    EditPodCena->setText(x.EditPodCena);
    EditPodEtazh->setText(x.EditPodEtazh);
    // findText gives -1 for an unknown unit, and qMax turns that into 0, the first item, so the
    // list is never left without a selection.
    ComboBoxTonn->setCurrentIndex(qMax(0, ComboBoxTonn->findText(x.ComboBoxTonn)));
    EditZakupka->setText(x.EditZakupka);
    SpinEditZakupka->setValue(double(numtext::toNum(x.SpinEditZakupka, 5)));
    CheckBoxCheckBoxZakupkaAuto->setChecked(x.CheckBoxCheckBoxZakupkaAuto);
    LabelCheki->setText(x.EditCheki);
    CheckBoxKomVse->setChecked(x.CheckBoxKomVse);
    EditKomVse->setText(x.EditKomVse);
    CheckBoxProveril->setChecked(x.CheckBoxProveril);
    EditProveril->setEditText(x.EditProveril);
    CheckBoxSostavil->setChecked(x.CheckBoxSostavil);
    EditSostavil->setEditText(x.EditSostavil);
    CheckBoxFooter->setChecked(x.CheckBoxFooter);
    ComboBoxPodryadFooter->setEditText(x.ComboBoxPodryadFooter);
    ComboBoxZakazFooter->setEditText(x.ComboBoxZakazFooter);
    syncing_ = false;
    // Only the state is updated; the totals are not run here, so the remainder shown is the one
    // from x until the next recalculation.
    pushToState();
}

// Copies the amounts and the remainder switch to the state. Comments, sign-off names and the
// quantity, price and floor fields stay in the form; of the lifting data just the resulting sum
// goes over. Without a state nothing happens.
void TForm2::pushToState()
{
    if (!env_.st)
        return;
    TDocState& st = *env_.st;
    // Set on every copy, together with the field texts the state receives.
    st.Form2Exists = true;
    st.EditAvans = EditAvans->text();
    st.EditPodem = EditPodem->text();
    st.EditZakupka = EditZakupka->text();
    st.EditOstatok = EditOstatok->text();
    st.CheckBoxOstatok = CheckBoxOstatok->isChecked();
    st.EditPrihod = EditPrihod->text();
    st.EditDostavka = EditDostavka->text();
    st.EditZarplata = EditZarplata->text();
    st.EditCheki = EditCheki->text();
    st.EditProchii = EditProchii->text();
}

void TForm2::recompute()
{
    // The state must have the current texts before the hook runs, since Calculated1 takes no
    // arguments and leaves its remainder in the same state.
    pushToState();
    if (env_.Calculated1)
        env_.Calculated1();
    // The totals compute the remainder; show what they left.
    if (env_.st && EditOstatok->text() != env_.st->EditOstatok) {
        // The earlier value is put back instead of false, so that a call made during a larger fill
        // would not end that fill's protection.
        const bool was = syncing_;
        syncing_ = true;
        // A remainder that parses is shown in the money format; other text, such as an empty one,
        // is shown unchanged. The field may thus differ from the state's text until the next
        // pushToState().
        const auto v = numtext::parse(env_.st->EditOstatok);
        EditOstatok->setText(v ? money(*v) : env_.st->EditOstatok);
        syncing_ = was;
    }
}

void TForm2::EditPrihodChange()
{
    if (syncing_)
        return;
    // During a load the state still receives each text, but the totals wait, as the remaining
    // fields may not be filled yet.
    pushToState();
    if (!loading())
        recompute();
}

void TForm2::EditChekiChange()
{
    // Placed before the check, so the label follows the receipts field during bulk fills as well.
    LabelCheki->setText(EditCheki->text());
    if (syncing_)
        return;
    SpinEditZakupkaChange();
}

void TForm2::SpinEditZakupkaChange()
{
    if (syncing_)
        return;
    // The receipts text, the spin value and the switch decide the purchase amount. If the helper
    // returns nothing, the field keeps what it has, including an amount typed by hand.
    if (const auto v = purchaseFromReceipts(EditCheki->text(), SpinEditZakupka->value(),
                                            CheckBoxCheckBoxZakupkaAuto->isChecked())) {
        const bool was = syncing_;
        // EditZakupka is connected to EditPrihodChange(); the flag stops that extra pass, leaving
        // the single recompute() at the end.
        syncing_ = true;
        EditZakupka->setText(money(*v));
        syncing_ = was;
    }
    recompute();
}

void TForm2::EditPodTonnChange()
{
    if (syncing_)
        return;
    // Unlike the purchase amount, this one is set without raising syncing_, because the totals
    // depend on the signal it sends. If the new text equals the old one, no signal comes and no
    // recalculation is needed. With no result from the helper the lifting sum stays as entered.
    if (const auto v = liftingAmount(EditPodTonn->text(), EditPodCena->text(), EditPodEtazh->text()))
        EditPodem->setText(money(*v));  // its change recomputes the totals
}

void TForm2::ComboBoxTonnSelect()
{
    if (env_.EnableSave)
        env_.EnableSave();
    recompute();
}

void TForm2::EditSostavilKeyPress()
{
    // The constructor's search for line edits is recursive, so typing in the editable name boxes
    // and in the spin box also arrives here. textEdited is silent for setText, so filling the form
    // does not enable saving.
    if (!syncing_ && env_.EnableSave)
        env_.EnableSave();
}

void TForm2::CheckBoxProverilClick()
{
    // The two sign-off boxes always take the same state on a click. setChecked does not emit
    // clicked, so this handler and CheckBoxSostavilClick() do not call each other in a loop.
    CheckBoxSostavil->setChecked(CheckBoxProveril->isChecked());
    if (loading())
        return;
    if (env_.EnableSave)
        env_.EnableSave();
    // Both keys are written, since the click changed both boxes; during a load the boxes are still
    // matched but nothing is stored.
    writeSetting(setting::signCompiledBy, CheckBoxSostavil->isChecked());
    writeSetting(setting::signCheckedBy, CheckBoxProveril->isChecked());
}

void TForm2::CheckBoxSostavilClick()
{
    CheckBoxProveril->setChecked(CheckBoxSostavil->isChecked());
    if (loading())
        return;
    if (env_.EnableSave)
        env_.EnableSave();
    writeSetting(setting::signCompiledBy, CheckBoxSostavil->isChecked());
    writeSetting(setting::signCheckedBy, CheckBoxProveril->isChecked());
}

void TForm2::EditSostavilSelect(int index)
{
    // The lists are paired by position: 0 is "[Руководитель]" in both, while 1 is "[Подрядчик]"
    // here and "[Заказчик]" in the other. New items must be added to both at the same place.
    EditProveril->setCurrentIndex(index);
}

void TForm2::ComboBoxPodryadFooterSelect(int index)
{
    // Pairs the footer lists by position in the same way; the reverse choice, in the customer's
    // list, changes nothing here.
    ComboBoxZakazFooter->setCurrentIndex(index);
}

void TForm2::EditProverilChange(QComboBox* box)
{
    // The focus test separates user input from text set by code. When a choice in EditSostavil
    // changes EditProveril, the latter has no focus, so its text is not stored here but later by
    // FrameExit().
    if (syncing_ || !box->hasFocus())
        return;
    writeSetting(box == EditSostavil ? setting::compiledBy : setting::checkedBy, box->currentText());
}

void TForm2::CheckBoxFooterClick()
{
    // The choice is remembered for acts alone, and just while the tab hook reports 2. With an
    // estimate, or with the hook or the state absent, the click stores nothing and does not enable
    // saving.
    if (!env_.documentTab || env_.documentTab() != 2 || !env_.st || env_.st->kind == DocKind::Estimate)
        return;
    writeSetting(setting::actFooter, CheckBoxFooter->isChecked());
    if (env_.EnableSave)
        env_.EnableSave();
}

void TForm2::applyKindCaptions()
{
    if (!env_.st)
        return;
    CheckBoxProveril->setText(env_.st->CheckBoxProverilCaption);
    CheckBoxSostavil->setText(env_.st->CheckBoxSostavilCaption);
}

void TForm2::FrameEnter()
{
    applyKindCaptions();
    try {
        // A missing state counts as an estimate, so env_.st is known to be set in the other
        // branch.
        const bool estimate = !env_.st || env_.st->kind == DocKind::Estimate;
        if (estimate) {
            // An estimate has no footer. Clearing the box by code emits no clicked, so the stored
            // choice for acts is kept.
            CheckBoxFooter->setChecked(false);
            CheckBoxFooter->setEnabled(false);
            PanelFooter->setEnabled(false);
        } else {
            CheckBoxFooter->setEnabled(true);
            PanelFooter->setEnabled(true);
            syncing_ = true;
            // A saved document brings its own footer values, and a parameter it lacks leaves the
            // widget as it is. A new document starts from the values last kept in the settings.
            if (!env_.st->isNewDocument()) {
                if (env_.readParam) {
                    if (const auto v = env_.readParam(QStringLiteral("CheckBoxFooter")))
                        CheckBoxFooter->setChecked(numtext::toBool(*v));
                    if (const auto v = env_.readParam(QStringLiteral("ComboBoxPodryadFooter")))
                        ComboBoxPodryadFooter->setEditText(*v);
                    if (const auto v = env_.readParam(QStringLiteral("ComboBoxZakazFooter")))
                        ComboBoxZakazFooter->setEditText(*v);
                }
            } else if (env_.settings) {
                const TAppSettings& ini = *env_.settings;
                CheckBoxFooter->setChecked(ini.get(setting::actFooter));
                ComboBoxPodryadFooter->setEditText(ini.get(setting::footerContractor));
                ComboBoxZakazFooter->setEditText(ini.get(setting::footerCustomer));
            }
            syncing_ = false;
        }
    } catch (const std::exception&) {
        // If the flag stayed up after a failed read, the amount handlers would keep returning
        // early and the totals would stop following the fields.
        syncing_ = false;  // entering the page never reports
    }
    // Reached after a failure too. From here on, edits recalculate the totals and sign-off clicks
    // are stored.
    if (env_.st)
        env_.st->DocLoading = false;
}

void TForm2::FrameExit()
{
    if (!env_.settings)
        return;
    TAppSettings& ini = *env_.settings;
    // The batch groups the six writes until commit. The footer check box is left out: FrameEnter()
    // clears it for an estimate, and storing that would lose the choice made for acts.
    // CheckBoxFooterClick() saves it instead.
    auto batch = ini.batch();
    ini.set(setting::signCompiledBy, CheckBoxSostavil->isChecked());
    ini.set(setting::signCheckedBy, CheckBoxProveril->isChecked());
    ini.set(setting::checkedBy, EditProveril->currentText());
    ini.set(setting::compiledBy, EditSostavil->currentText());
    ini.set(setting::footerContractor, ComboBoxPodryadFooter->currentText());
    ini.set(setting::footerCustomer, ComboBoxZakazFooter->currentText());
    batch.commit();
}

void TForm2::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
}

TForm2* placeForm2(TForm2*& form2, QWidget* container, const TForm2Env& env)
{
    // The caller's pointer is filled on the first call and reused later. env is used just for that
    // creation; an existing page keeps the one it was built with.
    if (!form2)
        form2 = new TForm2(env, container);
    else if (form2->parentWidget() != container)
        form2->setParent(container);
    // The index test avoids adding the page twice when it is already in this layout.
    if (container && container->layout() && container->layout()->indexOf(form2) < 0)
        container->layout()->addWidget(form2);
    // Changing a widget's parent hides it, so it has to be shown again after each move.
    form2->show();
    return form2;
}

void showForm2Window(QWidget* mainWindow, TForm2*& form2, const TForm2Env& env)
{
    // The dialog is found again by its object name, so later calls reuse it; the name here and in
    // the creation below must agree.
    QDialog* host = mainWindow ? mainWindow->findChild<QDialog*>(QStringLiteral("Parametrs"), Qt::FindDirectChildrenOnly)
                               : nullptr;
    if (!host) {
        host = new QDialog(mainWindow);
        host->setObjectName(QStringLiteral("Parametrs"));
        new QVBoxLayout(host);
    }
    // Taken before placeForm2() changes the parent. It is null when the page does not exist yet,
    // and then the page stays in this dialog after closing; otherwise it returns to its former
    // container at the end.
    QWidget* home = form2 ? form2->parentWidget() : nullptr;
    placeForm2(form2, host, env);
    const bool estimate = !env.st || env.st->kind == DocKind::Estimate;
    host->setWindowTitle(estimate ? QStringLiteral("Дополнительные данные сметы")
                                  : QStringLiteral("Дополнительные данные акта"));
    form2->CheckBoxFooter->setEnabled(!estimate);
    form2->PanelFooter->setEnabled(!estimate);
    if (env.settings) {
        const TAppSettings& ini = *env.settings;
        // These calls emit no clicked, and the boxes have no focus yet, so loading the choices
        // does not write them back.
        form2->CheckBoxProveril->setChecked(ini.get(setting::signCheckedBy));
        form2->CheckBoxSostavil->setChecked(ini.get(setting::signCompiledBy));
        form2->EditProveril->setEditText(ini.get(setting::checkedBy));
        form2->EditSostavil->setEditText(ini.get(setting::compiledBy));
        form2->CheckBoxFooter->setChecked(ini.get(setting::actFooter));
        form2->ComboBoxPodryadFooter->setEditText(ini.get(setting::footerContractor));
        form2->ComboBoxZakazFooter->setEditText(ini.get(setting::footerCustomer));
    }
    form2->applyKindCaptions();
    host->adjustSize();
    host->exec();
    // Leaving the window keeps the sign-off choices for the next document.
    try {
        // A failure to store is swallowed so that the page still gets back to its tab.
        form2->FrameExit();
    } catch (const std::exception&) {
    }
    // The one page goes back to the tab it came from.
    if (home && home != host)
        placeForm2(form2, home, env);
}
