/*
 * Lets the user choose which documents go into a message, in which format and under which number.
 * The constructor builds a group box for the estimate, the invoice and the contract, and the
 * clicks on its two buttons go out as signals; no file is written and no window closed here.
 * FrameEnter fills the fields and has to come before settings(), which reads the choices straight
 * from the widgets, so these are their only store.
 */
#include "online/mail/ui/EmailAttachment_frame.h"

#include "platform/NumText.h"
#include "platform/ui/DocumentGroups.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vort::mail {

namespace {

using ui::named;

// Read-only because the sums are only shown: settings() does not return them.
QLineEdit* moneyBox(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TEmailAttachment::TEmailAttachment(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("EmailAttachment"));
    auto* v = new QVBoxLayout(this);

    // The estimate's number is two fields: the word and the number.
    ui::TDocumentGroup sg{new QGroupBox(this), nullptr};
    // Built by hand because documentGroup() takes a single number field, while the estimate has
    // two with a dash between them.
    sg.grid = new QGridLayout(sg.box);
    CheckBoxSmeta = named(new QCheckBox(QStringLiteral("Смета"), sg.box), "CheckBoxSmeta");
    NumericSmetaWord = named(new QLineEdit(sg.box), "NumericSmetaWord");
    NumericSmeta = named(new QLineEdit(sg.box), "NumericSmeta");
    Edit5 = moneyBox(sg.box, "Edit5");
    auto* number = new QHBoxLayout;
    number->addWidget(NumericSmetaWord);
    number->addWidget(new QLabel(QStringLiteral("-"), sg.box));
    number->addWidget(NumericSmeta);
    sg.grid->addWidget(CheckBoxSmeta, 0, 0);
    sg.grid->addWidget(new QLabel(QStringLiteral("Номер"), sg.box), 0, 1);
    sg.grid->addLayout(number, 0, 2);
    sg.addRow(1, QStringLiteral("Сметная стоимость"), Edit5);
    sg.addFormats(2, rbtnSmetaXLS, "rbtnSmetaXLS", QStringLiteral("XLS"), rbtnSmetaPDF, "rbtnSmetaPDF", true);
    v->addWidget(sg.box);

    ui::TDocumentGroup ag =
        ui::documentGroup(this, CheckBoxAccount, "CheckBoxAccount", QStringLiteral("Счёт"), EditNumAccount, "EditNumAccount");
    edSummaAccount = moneyBox(ag.box, "edSummaAccount");
    ag.addRow(1, QStringLiteral("Сметная стоимость"), edSummaAccount);
    ag.addFormats(2, rbtnAccountXLS, "rbtnAccountXLS", QStringLiteral("XLS"), rbtnAccountPDF, "rbtnAccountPDF", true);
    v->addWidget(ag.box);

    ui::TDocumentGroup cg = ui::documentGroup(this, CheckBoxContract, "CheckBoxContract", QStringLiteral("Договор"),
                                              EditNumContract, "EditNumContract");
    DateContractEnd = ui::dateBox(cg.box, "DateContractEnd");
    cg.addRow(1, QStringLiteral("Дата окончания"), DateContractEnd);
    cg.addFormats(2, rbtnContractDOC, "rbtnContractDOC", QStringLiteral("DOC"), rbtnContractPDF, "rbtnContractPDF", true);
    v->addWidget(cg.box);

    auto* buttons = new QHBoxLayout;
    btnOK = named(new QPushButton(QStringLiteral("Создать"), this), "btnOK");
    btnOK->setToolTip(QStringLiteral("Создать файлы и вложить их в новое письмо"));
    btnCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    btnCancel->setToolTip(QStringLiteral("Закрыть без отправки документов"));
    btnOK->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    CheckBoxSmeta->setChecked(true);
    connect(btnOK, &QPushButton::clicked, this, &TEmailAttachment::accepted);
    connect(btnCancel, &QPushButton::clicked, this, &TEmailAttachment::rejected);
}

// May be called again: dates, estimate number and sums are overwritten, while the ticks and the
// formats stay as the user left them.
void TEmailAttachment::FrameEnter(const TEntry& e) {
    // QDateEdit ignores an invalid date and would keep its former one, hence the fallback to the
    // system date.
    DateContractEnd->setDate(e.today.isValid() ? e.today : QDate::currentDate());
    NumericSmetaWord->setText(e.numberWord);
    NumericSmeta->setText(e.number);
    // The total comes as display text, so it goes through a number and back to give both boxes the
    // same form.
    const QString total = numtext::fmtGrouped(numtext::toNum(e.total), 2);
    Edit5->setText(total);
    edSummaAccount->setText(total);
    const QString word = e.numberWord.trimmed();
    // The word "15" gives "15-1" in both number fields. An empty word leaves them untouched
    // instead of writing a bare "-1".
    if (!word.isEmpty()) {
        EditNumAccount->setText(word + QStringLiteral("-1"));
        EditNumContract->setText(word + QStringLiteral("-1"));
    }
    btnOK->setFocus();
}

// Numbers and the end date are filled in even for a document that is not ticked, so the caller has
// to go by smeta, account and contract first. Of each format pair only the PDF button is read;
// false means the other format.
TAttachmentSettings TEmailAttachment::settings() const {
    TAttachmentSettings s;
    s.smeta = CheckBoxSmeta->isChecked();
    s.account = CheckBoxAccount->isChecked();
    s.contract = CheckBoxContract->isChecked();
    s.smetaPdf = rbtnSmetaPDF->isChecked();
    s.accountPdf = rbtnAccountPDF->isChecked();
    s.contractPdf = rbtnContractPDF->isChecked();
    s.numberWord = NumericSmetaWord->text().trimmed();
    s.number = NumericSmeta->text().trimmed();
    s.numAccount = EditNumAccount->text().trimmed();
    s.numContract = EditNumContract->text().trimmed();
    s.contractEnd = DateContractEnd->date();
    return s;
}

} // namespace vort::mail
