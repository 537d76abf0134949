#include "online/mail/ui/EmailAttachment_frame.h"

#include "platform/NumText.h"

#include <QButtonGroup>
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

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLineEdit* moneyBox(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// The two format buttons of a group, the second ("PDF") chosen.
QHBoxLayout* formats(QGroupBox* box, QRadioButton*& a, const char* an, const QString& at, QRadioButton*& b,
                     const char* bn) {
    auto* h = new QHBoxLayout;
    auto* group = new QButtonGroup(box);
    a = named(new QRadioButton(at, box), an);
    b = named(new QRadioButton(QStringLiteral("PDF"), box), bn);
    group->addButton(a);
    group->addButton(b);
    b->setChecked(true);
    h->addWidget(a);
    h->addWidget(b);
    h->addStretch(1);
    return h;
}

} // namespace

TEmailAttachment::TEmailAttachment(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("EmailAttachment"));
    auto* v = new QVBoxLayout(this);

    auto* smeta = new QGroupBox(this);
    auto* sg = new QGridLayout(smeta);
    CheckBoxSmeta = named(new QCheckBox(QStringLiteral("Смета"), smeta), "CheckBoxSmeta");
    NumericSmetaWord = named(new QLineEdit(smeta), "NumericSmetaWord");
    NumericSmeta = named(new QLineEdit(smeta), "NumericSmeta");
    Edit5 = moneyBox(smeta, "Edit5");
    auto* number = new QHBoxLayout;
    number->addWidget(NumericSmetaWord);
    number->addWidget(new QLabel(QStringLiteral("-"), smeta));
    number->addWidget(NumericSmeta);
    sg->addWidget(CheckBoxSmeta, 0, 0);
    sg->addWidget(new QLabel(QStringLiteral("Номер"), smeta), 0, 1);
    sg->addLayout(number, 0, 2);
    sg->addWidget(new QLabel(QStringLiteral("Сметная стоимость"), smeta), 1, 1);
    sg->addWidget(Edit5, 1, 2);
    sg->addLayout(formats(smeta, rbtnSmetaXLS, "rbtnSmetaXLS", QStringLiteral("XLS"), rbtnSmetaPDF, "rbtnSmetaPDF"), 2,
                  2);
    v->addWidget(smeta);

    auto* account = new QGroupBox(this);
    auto* ag = new QGridLayout(account);
    CheckBoxAccount = named(new QCheckBox(QStringLiteral("Счёт"), account), "CheckBoxAccount");
    EditNumAccount = named(new QLineEdit(account), "EditNumAccount");
    edSummaAccount = moneyBox(account, "edSummaAccount");
    ag->addWidget(CheckBoxAccount, 0, 0);
    ag->addWidget(new QLabel(QStringLiteral("Номер"), account), 0, 1);
    ag->addWidget(EditNumAccount, 0, 2);
    ag->addWidget(new QLabel(QStringLiteral("Сметная стоимость"), account), 1, 1);
    ag->addWidget(edSummaAccount, 1, 2);
    ag->addLayout(formats(account, rbtnAccountXLS, "rbtnAccountXLS", QStringLiteral("XLS"), rbtnAccountPDF,
                          "rbtnAccountPDF"),
                  2, 2);
    v->addWidget(account);

    auto* contract = new QGroupBox(this);
    auto* cg = new QGridLayout(contract);
    CheckBoxContract = named(new QCheckBox(QStringLiteral("Договор"), contract), "CheckBoxContract");
    EditNumContract = named(new QLineEdit(contract), "EditNumContract");
    DateContractEnd = named(new QDateEdit(contract), "DateContractEnd");
    DateContractEnd->setCalendarPopup(true);
    DateContractEnd->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    cg->addWidget(CheckBoxContract, 0, 0);
    cg->addWidget(new QLabel(QStringLiteral("Номер"), contract), 0, 1);
    cg->addWidget(EditNumContract, 0, 2);
    cg->addWidget(new QLabel(QStringLiteral("Дата окончания"), contract), 1, 1);
    cg->addWidget(DateContractEnd, 1, 2);
    cg->addLayout(formats(contract, rbtnContractDOC, "rbtnContractDOC", QStringLiteral("DOC"), rbtnContractPDF,
                          "rbtnContractPDF"),
                  2, 2);
    v->addWidget(contract);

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

void TEmailAttachment::FrameEnter(const TEntry& e) {
    DateContractEnd->setDate(e.today.isValid() ? e.today : QDate::currentDate());
    NumericSmetaWord->setText(e.numberWord);
    NumericSmeta->setText(e.number);
    const QString total = numtext::fmtGrouped(numtext::toNum(e.total), 2);
    Edit5->setText(total);
    edSummaAccount->setText(total);
    const QString word = e.numberWord.trimmed();
    if (!word.isEmpty()) {
        EditNumAccount->setText(word + QStringLiteral("-1"));
        EditNumContract->setText(word + QStringLiteral("-1"));
    }
    btnOK->setFocus();
}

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
