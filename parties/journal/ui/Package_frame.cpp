#include "parties/journal/ui/Package_frame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vort::journal {

namespace {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QDateEdit* dateBox(QWidget* parent, const char* name) {
    auto* d = named(new QDateEdit(parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

} // namespace

TPackage::TPackage(TOptions o, QWidget* parent) : QFrame(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("PackageDoc"));
    auto* v = new QVBoxLayout(this);

    auto formats = [this](QGroupBox* box, QRadioButton*& a, const char* an, const QString& at, QRadioButton*& b,
                          const char* bn) {
        auto* h = new QHBoxLayout;
        auto* group = new QButtonGroup(box);
        a = named(new QRadioButton(at, box), an);
        b = named(new QRadioButton(QStringLiteral("PDF"), box), bn);
        group->addButton(a);
        group->addButton(b);
        a->setChecked(true);
        h->addWidget(a);
        h->addWidget(b);
        h->addStretch(1);
        return h;
    };

    auto* contract = new QGroupBox(this);
    auto* cg = new QGridLayout(contract);
    CheckBoxContract = named(new QCheckBox(QStringLiteral("Договор"), contract), "CheckBoxContract");
    EditNumContract = named(new QLineEdit(contract), "EditNumContract");
    DateContractEnd = dateBox(contract, "DateContractEnd");
    cg->addWidget(CheckBoxContract, 0, 0);
    cg->addWidget(new QLabel(QStringLiteral("Номер"), contract), 0, 1);
    cg->addWidget(EditNumContract, 0, 2);
    cg->addWidget(new QLabel(QStringLiteral("Предположительная дата окончания"), contract), 1, 1);
    cg->addWidget(DateContractEnd, 1, 2);
    cg->addLayout(formats(contract, rbtnContractDOC, "rbtnContractDOC", QStringLiteral("DOC"), rbtnContractPDF,
                          "rbtnContractPDF"),
                  2, 2);
    v->addWidget(contract);

    auto* account = new QGroupBox(this);
    auto* ag = new QGridLayout(account);
    CheckBoxAccount = named(new QCheckBox(QStringLiteral("Счёт"), account), "CheckBoxAccount");
    EditNumAccount = named(new QLineEdit(account), "EditNumAccount");
    ag->addWidget(CheckBoxAccount, 0, 0);
    ag->addWidget(new QLabel(QStringLiteral("Номер"), account), 0, 1);
    ag->addWidget(EditNumAccount, 0, 2);
    ag->addLayout(formats(account, rbtnAccountXLS, "rbtnAccountXLS", QStringLiteral("XLS"), rbtnAccountPDF,
                          "rbtnAccountPDF"),
                  1, 2);
    v->addWidget(account);

    auto* acts = new QGroupBox(this);
    auto* tg = new QGridLayout(acts);
    CheckBoxKS2 = named(new QCheckBox(QStringLiteral("Акт КС-2"), acts), "CheckBoxKS2");
    CheckBoxKS3 = named(new QCheckBox(QStringLiteral("Акт КС-3"), acts), "CheckBoxKS3");
    CheckBoxAct = named(new QCheckBox(QStringLiteral("Акт"), acts), "CheckBoxAct");
    DateKS2End = dateBox(acts, "DateKS2End");
    EditNumAktWord = named(new QLineEdit(acts), "EditNumAktWord");
    EditNumAkt = named(new QLineEdit(acts), "EditNumAkt");
    tg->addWidget(CheckBoxKS2, 0, 0);
    tg->addWidget(CheckBoxKS3, 1, 0);
    tg->addWidget(CheckBoxAct, 2, 0);
    tg->addWidget(new QLabel(QStringLiteral("Предположительная дата окончания"), acts), 0, 1);
    tg->addWidget(DateKS2End, 0, 2);
    tg->addWidget(new QLabel(QStringLiteral("Номер"), acts), 1, 1);
    tg->addWidget(EditNumAktWord, 1, 2);
    tg->addWidget(new QLabel(QStringLiteral("Акты:"), acts), 2, 1);
    tg->addWidget(EditNumAkt, 2, 2);
    tg->addLayout(formats(acts, rbtnActXLS, "rbtnActXLS", QStringLiteral("XLS"), rbtnActPDF, "rbtnActPDF"), 3, 2);
    v->addWidget(acts);

    auto* common = new QGridLayout;
    EditDir = named(new QLineEdit(this), "EditDir");
    EditDir->setReadOnly(true);
    btnSelectDir = named(new QPushButton(QStringLiteral("Выбрать папку"), this), "btnSelectDir");
    DateEdit = dateBox(this, "DateEdit");
    common->addWidget(new QLabel(QStringLiteral("Папка"), this), 0, 0);
    common->addWidget(EditDir, 0, 1);
    common->addWidget(btnSelectDir, 0, 2);
    common->addWidget(new QLabel(QStringLiteral("Дата пакета"), this), 1, 0);
    common->addWidget(DateEdit, 1, 1);
    v->addLayout(common);

    auto* buttons = new QHBoxLayout;
    btnSelectAll = named(new QPushButton(QStringLiteral("Все PDF"), this), "btnSelectAll");
    btnOK = named(new QPushButton(QStringLiteral("Создать"), this), "btnOK");
    btnCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    btnOK->setDefault(true);
    buttons->addWidget(btnSelectAll);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    for (QCheckBox* c : {CheckBoxContract, CheckBoxAccount, CheckBoxKS2, CheckBoxKS3, CheckBoxAct})
        c->setChecked(true);
    EditNumAkt->setText(o_.actNumber);
    EditDir->setText(o_.folder);
    connect(DateEdit, &QDateEdit::dateChanged, this, [this] { DateEditChange(); });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnSelectDir, &QPushButton::clicked, this, [this] { btnSelectDirClick(); });
    connect(btnOK, &QPushButton::clicked, this, &TPackage::accepted);
    connect(btnCancel, &QPushButton::clicked, this, &TPackage::rejected);
}

void TPackage::FrameEnter() {
    const QDate today = o_.today.isValid() ? o_.today : QDate::currentDate();
    DateContractEnd->setDate(today);
    DateKS2End->setDate(today);
    const QSignalBlocker block(DateEdit);
    DateEdit->setDate(today);
    DateEditChange();
    btnOK->setFocus();
}

void TPackage::DateEditChange() {
    if (!o_.dateNumbers)
        return;
    TPackageSettings s;
    s.date = DateEdit->date();
    applyDateNumber(s, o_.ddmmyyyy);
    EditNumAktWord->setText(s.actPrefix);
    EditNumContract->setText(s.numContract);
    EditNumAccount->setText(s.numAccount);
}

void TPackage::btnSelectAllClick() {
    rbtnContractPDF->setChecked(true);
    rbtnAccountPDF->setChecked(true);
    rbtnActPDF->setChecked(true);
}

void TPackage::btnSelectDirClick() {
    QString dir;
    if (o_.chooseFolder)
        dir = o_.chooseFolder(EditDir->text());
    else
        dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Выбор папки для пакета"), EditDir->text());
    if (!dir.isEmpty())
        EditDir->setText(dir);
}

TPackageSettings TPackage::settings() const {
    TPackageSettings s;
    s.contract = CheckBoxContract->isChecked();
    s.account = CheckBoxAccount->isChecked();
    s.ks2 = CheckBoxKS2->isChecked();
    s.ks3 = CheckBoxKS3->isChecked();
    s.act = CheckBoxAct->isChecked();
    s.numContract = EditNumContract->text().trimmed();
    s.numAccount = EditNumAccount->text().trimmed();
    s.actPrefix = EditNumAktWord->text().trimmed();
    s.actNumber = EditNumAkt->text().trimmed();
    s.date = DateEdit->date();
    s.contractEnd = DateContractEnd->date();
    s.ksEnd = DateKS2End->date();
    s.contractDoc = rbtnContractDOC->isChecked();
    s.accountXls = rbtnAccountXLS->isChecked();
    s.actXls = rbtnActXLS->isChecked();
    s.folder = EditDir->text();
    s.docId = o_.docId;
    return s;
}

TProgress::TProgress(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ProgressShow"));
    resize(360, 135);
    auto* v = new QVBoxLayout(this);
    Label = named(new QLabel(QStringLiteral("Ждите..."), this), "Label1");
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    BitBtn1 = named(new QPushButton(QStringLiteral("Остановить"), this), "BitBtn1");
    v->addWidget(Label);
    v->addWidget(ProgressBar1);
    v->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    connect(BitBtn1, &QPushButton::clicked, this, &TProgress::stopRequested);
}

} // namespace vort::journal
