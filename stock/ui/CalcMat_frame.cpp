/*
 * Drives a price recalculation in two presses of one button. The frame keeps no phase of its own:
 * recalcReady() of the list decides whether OK calculates or writes. Cancelling, or closing the
 * window by its frame, goes through btnCancelClick, which drops what is waiting. The list is held
 * by reference and must outlive the window, which does not block the rest of the program.
 */
#include "stock/ui/CalcMat_frame.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vort::stock {

TCalcMat::TCalcMat(IMatRecalc& list, QWidget* parent) : QWidget(parent), list_(list)
{
    setObjectName(QStringLiteral("CalcMat"));
    auto* lay = new QGridLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Коэффициент пересчёта"), this), 0, 0);
    EditKoef = new QLineEdit(QStringLiteral("1,1"), this);
    EditKoef->setObjectName(QStringLiteral("EditKoef"));
    // Up to four decimals, either separator.
    EditKoef->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}([.,]\\d{0,4})?")), EditKoef));
    lay->addWidget(EditKoef, 0, 1);
    auto* warn = new QLabel(QStringLiteral("ВНИМАНИЕ! Не включайте фильтрацию материалов пока не закончите пересчёт."), this);
    warn->setWordWrap(true);
    warn->setStyleSheet(QStringLiteral("color: red;"));
    lay->addWidget(warn, 1, 0, 1, 2);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lay->addWidget(btnOk, 2, 0);
    lay->addWidget(btnCancel, 2, 1);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

QWidget* TCalcMat::showFor(IMatRecalc* list, QWidget* mainWindow)
{
    auto* host = new QDialog(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint);
    host->setObjectName(QStringLiteral("FormCalcMat"));
    host->setWindowTitle(QStringLiteral("Персчёт стоимости материалов"));
    host->setAttribute(Qt::WA_DeleteOnClose);
    host->setModal(false);
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    // The pointer is dereferenced here, so callers must pass a list.
    auto* frame = new TCalcMat(*list, host);
    lay->addWidget(frame);
    // Closing the window by its frame is a cancel.
    QObject::connect(host, &QDialog::rejected, frame, [frame] { frame->btnCancelClick(); });
    host->show();
    return host;
}

void TCalcMat::btnOkClick()
{
    if (!list_.recalcReady()) {
        // Disabled while the list works, so a second press cannot be taken for the confirmation.
        btnOk->setEnabled(false);
        // On false the caption stays "OK" and the user can correct the coefficient and press
        // again.
        const bool done = list_.recalcFirstPhase(EditKoef->text());
        if (done)
            btnOk->setText(QStringLiteral("Принять"));
        btnOk->setEnabled(true);
        return;
    }
    btnOk->setEnabled(false);
    // Both buttons are shut before writing, since cancelling halfway has no meaning.
    btnCancel->setEnabled(false);
    list_.recalcWrite();
    closeHost();
}

void TCalcMat::btnCancelClick()
{
    // Called even when nothing was calculated yet, so the list has to accept that.
    list_.recalcCancel();
    closeHost();
}

void TCalcMat::closeHost()
{
    if (QWidget* host = parentWidget()) {
        // Closing a visible QDialog emits rejected, which is tied to btnCancelClick. Unblocked, it
        // would cancel again right after a write.
        host->blockSignals(true);
        host->close();
    }
}

} // namespace vort::stock
