/*
 * Builds the card of requisites fields that an owner frame embeds, and moves their values between
 * the widgets and the plain structures used for storage and for the legal-data line. The owner
 * adds its head rows with addLine and addMemo and then calls addRequisites, because the rows and
 * the Tab order follow the order of creation. Until addRequisites has run, the requisites pointers
 * are null and the reading and filling methods must not be called.
 */
#include "parties/ui/RequisitesCard.h"

#include "parties/ui/PartyEnv.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vort::parties {

TRequisitesCard::TRequisitesCard(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {}

QLineEdit* TRequisitesCard::addLine(const char* name, const QString& label) {
    auto* e = named(new QLineEdit(this), name);
    form_->addRow(label, e);
    return e;
}

QPlainTextEdit* TRequisitesCard::addMemo(const char* name, const QString& label, int height) {
    auto* m = named(new QPlainTextEdit(this), name);
    m->setFixedHeight(height);
    form_->addRow(label, m);
    return m;
}

// Fills the public pointers in row order. An owner that copies them with shareWith has to do so
// after this call, or it would copy nulls.
void TRequisitesCard::addRequisites(int memoHeight) {
    // Takes the member by reference, so one expression creates the field, stores it in the member
    // and hands it on to addRow.
    auto line = [this](QLineEdit*& e, const char* name) { return e = named(new QLineEdit(this), name); };
    // Each tick is made before its field, as the rows read.
    auto tickedLine = [&](QCheckBox*& box, const char* boxName, const QString& text, QLineEdit*& e,
                          const char* name) {
        box = named(new QCheckBox(text, this), boxName);
        form_->addRow(box, line(e, name));
    };
    tickedLine(CheckBoxINN, "CheckBoxINN", QStringLiteral("ИНН"), EditINN, "EditINN");
    // The ОГРН row is backed by the field named EditOKPO; legalFields passes that field's text in
    // second place.
    tickedLine(CheckBoxOGRN, "CheckBoxOGRN", QStringLiteral("ОГРН"), EditOKPO, "EditOKPO");
    tickedLine(CheckBoxBank, "CheckBoxBank", QStringLiteral("Банк"), EditBank, "EditBank");
    tickedLine(CheckBoxAccount, "CheckBoxAccount", QStringLiteral("Расчетный счет"), EditAccount, "EditAccount");
    tickedLine(CheckBoxKorAccount, "CheckBoxKorAccount", QStringLiteral("Корр. счет"), EditKorAccount,
               "EditKorAccount");
    tickedLine(CheckBoxBIK, "CheckBoxBIK", QStringLiteral("БИК"), EditBIK, "EditBIK");
    tickedLine(CheckBoxKPP, "CheckBoxKPP", QStringLiteral("КПП"), EditKPP, "EditKPP");
    form_->addRow(QStringLiteral("Руководитель"), line(EditBoss, "EditBoss"));
    form_->addRow(QStringLiteral("Главный бухгалтер"), line(EditGlavbuh, "EditGlavbuh"));
    tickedLine(CheckBoxCertificate, "CheckBoxCertificate", QStringLiteral("Номер свидетельства"), EditCertificate,
               "EditCertificate");
    CheckBoxPasport = named(new QCheckBox(QStringLiteral("Паспортные данные"), this), "CheckBoxPasport");
    MemoPasport = named(new QPlainTextEdit(this), "MemoPasport");
    MemoPasport->setFixedHeight(memoHeight);
    form_->addRow(CheckBoxPasport, MemoPasport);
}

QList<QCheckBox*> TRequisitesCard::ticks() const {
    return {CheckBoxINN, CheckBoxOGRN,       CheckBoxBank, CheckBoxAccount, CheckBoxKorAccount, CheckBoxBIK,
            CheckBoxKPP, CheckBoxCertificate, CheckBoxPasport};
}

// Includes the two rows without a tick, so an index here does not match ticks(): entry 7 is
// EditBoss, while tick 7 is CheckBoxCertificate.
QList<QWidget*> TRequisitesCard::fields() const {
    return {EditINN, EditOKPO, EditBank, EditAccount, EditKorAccount, EditBIK,
            EditKPP, EditBoss, EditGlavbuh, EditCertificate, MemoPasport};
}

// Filled by position, so the order must follow the members of TLegalFields. Each value is a
// QString, so the compiler would not report two swapped ones.
TLegalFields TRequisitesCard::legalFields() const {
    return {EditINN->text(), EditOKPO->text(), EditBank->text(),        EditAccount->text(),
            EditKorAccount->text(), EditBIK->text(), EditKPP->text(), EditCertificate->text(),
            MemoPasport->toPlainText()};
}

TLegalTicks TRequisitesCard::legalTicks() const {
    TLegalTicks t;
    t.inn = CheckBoxINN->isChecked();
    t.ogrn = CheckBoxOGRN->isChecked();
    t.bank = CheckBoxBank->isChecked();
    t.account = CheckBoxAccount->isChecked();
    t.korAccount = CheckBoxKorAccount->isChecked();
    t.bik = CheckBoxBIK->isChecked();
    t.kpp = CheckBoxKPP->isChecked();
    t.certificate = CheckBoxCertificate->isChecked();
    t.pasport = CheckBoxPasport->isChecked();
    return t;
}

// EditOKPO is left untouched here and in requisites(), so the owner has to fill and read it
// itself. Filling the passport memo emits textChanged, which an owner tracking edits must ignore.
void TRequisitesCard::showRequisites(const vort::TPartyRequisites& r) {
    EditCertificate->setText(r.certificate);
    MemoPasport->setPlainText(r.pasport);
    EditINN->setText(r.inn);
    EditKPP->setText(r.kpp);
    EditBoss->setText(r.boss);
    EditGlavbuh->setText(r.glavbuh);
    EditAccount->setText(r.account);
    EditBank->setText(r.bank);
    EditBIK->setText(r.bik);
    EditKorAccount->setText(r.koraccount);
}

vort::TPartyRequisites TRequisitesCard::requisites() const {
    vort::TPartyRequisites r;
    r.certificate = EditCertificate->text();
    r.pasport = MemoPasport->toPlainText();
    r.inn = EditINN->text();
    r.kpp = EditKPP->text();
    r.boss = EditBoss->text();
    r.glavbuh = EditGlavbuh->text();
    r.account = EditAccount->text();
    r.bank = EditBank->text();
    r.bik = EditBIK->text();
    r.koraccount = EditKorAccount->text();
    return r;
}

} // namespace vort::parties
