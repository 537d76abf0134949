/*
 * Fits the sum of an estimate to a wanted amount by running a calculation in a worker thread and
 * applying its result through the callbacks in env_. btnOkClick reads the document into doc_, adds
 * the user's choices and starts the thread; fitted receives the result, applies it to that same
 * doc_ and opens the way to undo or accept. A non-null thread_ means a job is running, so a second
 * one is not started. The paths that end an attempt emit finished, which also brings the caption
 * of the result in line with its field.
 */
#include "estimate/tools/ui/SummaFit_frame.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vort::estimate::tools {

namespace {

// The pattern takes "1 234,5" but refuses a third decimal, as in "12,345". An empty field passes
// too, so the text is not certain to contain a digit.
QLineEdit* moneyEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(QStringLiteral("0,00"), parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    // Digits and one decimal mark; a typed "." is read as ",".
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*[.,]?[0-9]{0,2}")), e));
    return e;
}

// One button per unit; a click appends the unit as a line of the memo.
QWidget* unitButtons(const QString& name, const QStringList& units, QPlainTextEdit* memo, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < units.size(); ++i) {
        auto* b = new QPushButton(units[i], box);
        // The unit is captured by value, as the list belongs to the caller. With the memo as
        // context object the connection ends when the memo is destroyed. Clicking twice adds the
        // unit twice.
        QObject::connect(b, &QPushButton::clicked, memo, [memo, u = units[i]] { memo->appendPlainText(u); });
        // Four buttons to a row: index 5 lands in row 1, column 1.
        g->addWidget(b, i / 4, i % 4);
    }
    return box;
}

// Empty lines are dropped, but spaces around a unit are kept, and so is a line made of spaces
// alone.
QStringList memoLines(const QPlainTextEdit* m)
{
    return m->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The parameter env is moved from in the initialiser list, so the body must read env_ instead.
TSummaFit::TSummaFit(TSummaFitEnv env, vort::IMessageService& messages, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), msg_(messages)
{
    setObjectName(QStringLiteral("SummaFit"));
    EditSummaFit = moneyEdit(this, QStringLiteral("EditSummaFit"));
    EditSummaResult = moneyEdit(this, QStringLiteral("EditSummaResult"));
    EditSummaResult->setReadOnly(true);
    EditSummaResult->setVisible(false);
    auto* labResult = new QLabel(QStringLiteral("Результат  "), this);
    labResult->setVisible(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setVisible(false);

    CheckBoxRab = new QCheckBox(QStringLiteral("Смета"), this);
    CheckBoxRab->setObjectName(QStringLiteral("CheckBoxRab"));
    CheckBoxRab->setChecked(true);
    MemoRab = new QPlainTextEdit(QStringLiteral("шт.\nк-т"), this);
    MemoRab->setObjectName(QStringLiteral("MemoRab"));
    ButtonGroupRab = unitButtons(QStringLiteral("ButtonGroupRab"), env_.workUnits, MemoRab, this);
    btnClearRab = new QPushButton(QStringLiteral("Очистить список"), this);
    btnClearRab->setObjectName(QStringLiteral("btnClearRab"));
    connect(btnClearRab, &QPushButton::clicked, MemoRab, &QPlainTextEdit::clear);

    CheckBoxMat = new QCheckBox(QStringLiteral("Материалы"), this);
    CheckBoxMat->setObjectName(QStringLiteral("CheckBoxMat"));
    AdvGroupBoxMat = new QGroupBox(this);
    AdvGroupBoxMat->setObjectName(QStringLiteral("AdvGroupBoxMat"));
    MemoMat = new QPlainTextEdit(QStringLiteral("шт.\nк-т\nуп-ка"), AdvGroupBoxMat);
    MemoMat->setObjectName(QStringLiteral("MemoMat"));
    ButtonGroupMat = unitButtons(QStringLiteral("ButtonGroupMat"), env_.matUnits, MemoMat, AdvGroupBoxMat);
    btnClearMat = new QPushButton(QStringLiteral("Очистить список"), AdvGroupBoxMat);
    btnClearMat->setObjectName(QStringLiteral("btnClearMat"));
    connect(btnClearMat, &QPushButton::clicked, MemoMat, &QPlainTextEdit::clear);
    // Without materials the box is both disabled and unticked, and the group with its unit list is
    // disabled with it.
    CheckBoxMat->setEnabled(env_.materialsEnabled);
    AdvGroupBoxMat->setEnabled(env_.materialsEnabled);
    CheckBoxMat->setChecked(env_.materialsEnabled);

    btnOk = new QPushButton(QStringLiteral("Считать"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Пересчитать"));
    btnReturn = new QPushButton(QStringLiteral("Откат"), this);
    btnReturn->setObjectName(QStringLiteral("btnReturn"));
    btnReturn->setToolTip(QStringLiteral("Отменить последний пересчёт"));
    btnReturn->setEnabled(false);
    btnSave = new QPushButton(QStringLiteral("Принять"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &TSummaFit::btnOkClick);
    connect(btnReturn, &QPushButton::clicked, this, &TSummaFit::btnReturnClick);
    connect(btnSave, &QPushButton::clicked, this, &TSummaFit::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TSummaFit::closeHost);

    // Layout: sums on top, the two unit lists side by side, the buttons and the note below.
    auto* lay = new QVBoxLayout(this);
    auto* sums = new QHBoxLayout;
    sums->addWidget(new QLabel(QStringLiteral("Хочу сумму  "), this));
    sums->addWidget(EditSummaFit);
    sums->addSpacing(16);
    sums->addWidget(labResult);
    sums->addWidget(EditSummaResult);
    sums->addStretch();
    lay->addLayout(sums);
    lay->addWidget(ProgressBar1);
    auto* lists = new QHBoxLayout;
    auto* rab = new QVBoxLayout;
    rab->addWidget(CheckBoxRab);
    rab->addWidget(new QLabel(QStringLiteral("Игнорировать работы с единицей измерения:"), this));
    rab->addWidget(MemoRab);
    rab->addWidget(ButtonGroupRab);
    rab->addWidget(btnClearRab);
    lists->addLayout(rab);
    auto* mat = new QVBoxLayout(AdvGroupBoxMat);
    mat->addWidget(new QLabel(QStringLiteral("Игнорировать материалы с единицей измерения:"), AdvGroupBoxMat));
    mat->addWidget(MemoMat);
    mat->addWidget(ButtonGroupMat);
    mat->addWidget(btnClearMat);
    auto* matCol = new QVBoxLayout;
    matCol->addWidget(CheckBoxMat);
    matCol->addWidget(AdvGroupBoxMat);
    lists->addLayout(matCol);
    lay->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnOk, btnReturn, btnSave, btnCancel})
        buttons->addWidget(b);
    lay->addLayout(buttons);
    auto* info = new QGroupBox(QStringLiteral("Информация"), this);
    auto* il = new QVBoxLayout(info);
    il->addWidget(new QLabel(QStringLiteral("Эта функция позволяет подогнать сумму сметы с небольшой погрешностью. \n"
                                            "Применятется коэффициент к количеству работ и материалов. Погрешность \n"
                                            "возникает из-за того, что в сметах 2-х значная десятичная разрядность."),
                             info));
    lay->addWidget(info);
    // The caption of the result goes with its field.
    connect(this, &TSummaFit::finished, labResult,
            [this, labResult] { labResult->setVisible(EditSummaResult->isVisibleTo(this)); });
}

TSummaFit::~TSummaFit()
{
    // Closing the window stops a job still running; its result is never applied.
    if (thread_) {
        // Disconnecting first keeps a late result or progress step from calling into an object
        // being destroyed. The thread is a child of this widget and is deleted with it, so it is
        // given up to 5000 ms to end before that.
        disconnect(thread_, nullptr, this, nullptr);
        thread_->cancel();
        thread_->wait(5000);
    }
}

// Starts one calculation. The checks and the reading of the document come before any change to the
// progress bar or the button, so an early return leaves the window ready for another try.
void TSummaFit::btnOkClick()
{
    if (thread_)
        return;
    EditSummaResult->setText(QStringLiteral("0,00"));
    EditSummaResult->setVisible(false);
    // A ticked materials box counts only while it is enabled; the same test sets fitMaterials
    // below.
    if (!CheckBoxRab->isChecked() && !(CheckBoxMat->isEnabled() && CheckBoxMat->isChecked())) {
        msg_.warning(QStringLiteral("Выберите работу или/и материалы"), QStringLiteral("Отмена операции"));
        Q_EMIT finished();
        return;
    }
    try {
        // Kept in a member because fitted needs the same document when it applies the result, long
        // after this method has returned.
        doc_ = env_.document();
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
        Q_EMIT finished();
        return;
    }
    // A copy, so the choices made in this window do not alter the input held in doc_.
    TFitInput in = doc_.input;
    in.fitWorks = CheckBoxRab->isChecked();
    in.fitMaterials = CheckBoxMat->isEnabled() && CheckBoxMat->isChecked();
    in.ignoreWorks = memoLines(MemoRab);
    in.ignoreMaterials = memoLines(MemoMat);
    in.wanted = numtext::toNum(EditSummaFit->text());
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    // Stays off until fitted turns it on again, whatever the outcome of the job.
    btnOk->setEnabled(false);
    thread_ = new ThreadCalc(std::move(in), doc_.total, this);
    connect(thread_, &ThreadCalc::StepProgress, this, [this](int pos, int max) {
        // The maximum goes first because QProgressBar ignores a value outside its range: step 150
        // of 200 would be lost while the maximum is still the default 100.
        ProgressBar1->setMaximum(max);
        ProgressBar1->setValue(pos);
    });
    connect(thread_, &ThreadCalc::fitted, this, &TSummaFit::fitted);
    // The thread object disposes of itself once it has ended. thread_ is therefore only a marker
    // of the running job and is not deleted by hand.
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

// Ends a job for every status. Only Fitted goes on to change the document; a cancelled job ends
// without a message, NothingTicked gives a warning and the others an information message.
void TSummaFit::fitted(const TFitResult& r)
{
    // Cleared first, so that the next click on btnOk can start a job and the destructor does not
    // touch a thread that is about to delete itself.
    thread_ = nullptr;
    btnOk->setEnabled(true);
    if (r.status != TFitResult::Fitted) {
        ProgressBar1->setVisible(false);
        if (r.status == TFitResult::NothingTicked)
            msg_.warning(r.message, r.caption);
        else if (r.status != TFitResult::Cancelled)
            msg_.info(r.message, r.caption);
        Q_EMIT finished();
        return;
    }
    try {
        // apply gets the document as it was read at the start and returns the sum to display,
        // which may differ slightly from the wanted one because of rounding to two decimals.
        const long double shown = env_.apply(doc_, r);
        EditSummaResult->setText(numtext::fmt(shown));
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    ProgressBar1->setVisible(false);
    EditSummaResult->setVisible(true);
    btnReturn->setEnabled(true);
    btnSave->setEnabled(true);
    Q_EMIT finished();
}

// Takes back the last applied fit. Both buttons go off at once, so one fit cannot be undone twice
// or accepted after the undo; the next applied fit enables them again. The undo callback is
// optional.
void TSummaFit::btnReturnClick()
{
    EditSummaResult->setText(QStringLiteral("0,00"));
    EditSummaResult->setVisible(false);
    ProgressBar1->setVisible(false);
    btnReturn->setEnabled(false);
    btnSave->setEnabled(false);
    // The ticks keep what the user chose: reopening the document does not reach this window.
    if (env_.undo)
        env_.undo();
    Q_EMIT finished();
}

void TSummaFit::btnSaveClick()
{
    btnSave->setEnabled(false);
    // Set before the window closes, so it already holds while the close is being handled.
    accepted_ = true;
    if (env_.accept)
        env_.accept();
    closeHost();
}

// Closes the window only if this widget sits in a QDialog; in any other host the call does
// nothing. QDialog treats close() as a rejection, so the dialog's result code does not tell that
// the sum was accepted; accepted_ does.
void TSummaFit::closeHost()
{
    if (auto* d = qobject_cast<QDialog*>(window()))
        d->close();
}

} // namespace vort::estimate::tools
