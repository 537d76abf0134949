/*
 * Shows the choices for a document package and hands them over as one TPackageSettings value, and
 * builds the small wait window used during a run. The constructor creates and connects the
 * widgets, FrameEnter() then fills in the dates, and settings() reads the widgets whenever the
 * owner asks. A change of the package date passes through DateEditChange(), which can rewrite the
 * numbers derived from it. Both frames just emit signals for their closing buttons, so the owner
 * decides what happens next and when they disappear.
 */
#include "parties/journal/ui/Package_frame.h"
#include "platform/ui/DocumentGroups.h"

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

using ui::dateBox;
using ui::named;

TPackage::TPackage(TOptions o, QWidget* parent) : QFrame(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("PackageDoc"));
    auto* v = new QVBoxLayout(this);

    // The group helper creates the tick and the number field and sets the members through its
    // arguments, so these pointers are usable from here on.
    ui::TDocumentGroup cg = ui::documentGroup(this, CheckBoxContract, "CheckBoxContract", QStringLiteral("Договор"),
                                              EditNumContract, "EditNumContract");
    DateContractEnd = dateBox(cg.box, "DateContractEnd");
    cg.addRow(1, QStringLiteral("Предположительная дата окончания"), DateContractEnd);
    cg.addFormats(2, rbtnContractDOC, "rbtnContractDOC", QStringLiteral("DOC"), rbtnContractPDF, "rbtnContractPDF", false);
    v->addWidget(cg.box);

    ui::TDocumentGroup ag =
        ui::documentGroup(this, CheckBoxAccount, "CheckBoxAccount", QStringLiteral("Счёт"), EditNumAccount, "EditNumAccount");
    // The invoice has no end date of its own, so its formats take row 1, where the contract has
    // its date and puts the formats in row 2.
    ag.addFormats(1, rbtnAccountXLS, "rbtnAccountXLS", QStringLiteral("XLS"), rbtnAccountPDF, "rbtnAccountPDF", false);
    v->addWidget(ag.box);

    // The acts share one group: three ticks, the end date, the number's word and the numbers.
    ui::TDocumentGroup tg{new QGroupBox(this), nullptr};
    // The grid needs the box as its parent, so it is filled in after the aggregate is built;
    // addRow() and addFormats() below come after that.
    tg.grid = new QGridLayout(tg.box);
    CheckBoxKS2 = named(new QCheckBox(QStringLiteral("Акт КС-2"), tg.box), "CheckBoxKS2");
    CheckBoxKS3 = named(new QCheckBox(QStringLiteral("Акт КС-3"), tg.box), "CheckBoxKS3");
    CheckBoxAct = named(new QCheckBox(QStringLiteral("Акт"), tg.box), "CheckBoxAct");
    DateKS2End = dateBox(tg.box, "DateKS2End");
    EditNumAktWord = named(new QLineEdit(tg.box), "EditNumAktWord");
    EditNumAkt = named(new QLineEdit(tg.box), "EditNumAkt");
    tg.grid->addWidget(CheckBoxKS2, 0, 0);
    tg.grid->addWidget(CheckBoxKS3, 1, 0);
    tg.grid->addWidget(CheckBoxAct, 2, 0);
    tg.addRow(0, QStringLiteral("Предположительная дата окончания"), DateKS2End);
    tg.addRow(1, QStringLiteral("Номер"), EditNumAktWord);
    tg.addRow(2, QStringLiteral("Акты:"), EditNumAkt);
    // The three ticks and the three labelled fields share rows 0 to 2, which leaves row 3 for one
    // format choice common to all the acts.
    tg.addFormats(3, rbtnActXLS, "rbtnActXLS", QStringLiteral("XLS"), rbtnActPDF, "rbtnActPDF", false);
    v->addWidget(tg.box);

    auto* common = new QGridLayout;
    EditDir = named(new QLineEdit(this), "EditDir");
    // The user can change the folder through the button alone, so the text is either the starting
    // folder or a chosen one.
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

    // A package starts complete; the user unticks what is not wanted.
    for (QCheckBox* c : {CheckBoxContract, CheckBoxAccount, CheckBoxKS2, CheckBoxKS3, CheckBoxAct})
        c->setChecked(true);
    EditNumAkt->setText(o_.actNumber);
    EditDir->setText(o_.folder);
    // Connected to a live field, so setting the date from code fires it too; FrameEnter() blocks
    // the signal for that reason.
    connect(DateEdit, &QDateEdit::dateChanged, this, [this] { DateEditChange(); });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnSelectDir, &QPushButton::clicked, this, [this] { btnSelectDirClick(); });
    // Signal joined to signal: nothing is checked here, and empty numbers or no ticked document at
    // all still reach the owner.
    connect(btnOK, &QPushButton::clicked, this, &TPackage::accepted);
    connect(btnCancel, &QPushButton::clicked, this, &TPackage::rejected);
}

// Call it when the dialog is shown: the constructor leaves the three dates and the date-based
// numbers unset. A valid `today` in the options replaces the system date, which gives tests a
// fixed day.
void TPackage::FrameEnter() {
    const QDate today = o_.today.isValid() ? o_.today : QDate::currentDate();
    DateContractEnd->setDate(today);
    DateKS2End->setDate(today);
    // Without the block a changed date would run DateEditChange() twice, once by signal and once
    // below. The direct call is still needed, because setting the date already shown emits
    // nothing.
    const QSignalBlocker block(DateEdit);
    DateEdit->setDate(today);
    DateEditChange();
    btnOK->setFocus();
}

// With date numbers on, the act word, contract number and invoice number are all replaced,
// including text typed by hand. The journal's act number in EditNumAkt is left as it is.
void TPackage::DateEditChange() {
    if (!o_.dateNumbers)
        return;
    // A scratch value: applyDateNumber() takes the date from it and leaves the three numbers in
    // it.
    TPackageSettings s;
    s.date = DateEdit->date();
    applyDateNumber(s, o_.ddmmyyyy);
    EditNumAktWord->setText(s.actPrefix);
    EditNumContract->setText(s.numContract);
    EditNumAccount->setText(s.numAccount);
}

// Switches formats, not documents: the five ticks stay as they are.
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
    // A cancelled dialog gives an empty string, and the earlier folder then stays.
    if (!dir.isEmpty())
        EditDir->setText(dir);
}

// Builds a new value on each call, so later edits in the dialog do not reach a run that has its
// settings. The typed numbers are trimmed, the folder is taken as it stands. Formats are read for
// unticked documents too.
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
    // One flag carries each format pair: true for DOC or XLS, false for PDF.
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
    // The object name is "Label1" although the member is Label; a lookup by name has to use the
    // former.
    Label = named(new QLabel(QStringLiteral("Ждите..."), this), "Label1");
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    BitBtn1 = named(new QPushButton(QStringLiteral("Остановить"), this), "BitBtn1");
    v->addWidget(Label);
    v->addWidget(ProgressBar1);
    v->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    // The button does not stop or close anything itself; the run has to listen for
    // stopRequested().
    connect(BitBtn1, &QPushButton::clicked, this, &TProgress::stopRequested);
}

} // namespace vort::journal
