/*
 * Edits the note text of one home folder: the constructor fills the memo, OK writes it back, and
 * the other button closes without writing. OK asks for closing only after a successful write, so a
 * failed save shows the error and leaves the typed text on screen. The message service is held by
 * reference and must outlive the widget.
 */
#include "rates/tools/ui/RedPrimRas_frame.h"

#include "rates/tools/RateNote.h"

#include "platform/Errors.h"
#include "platform/Services.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRedPrimRas::TRedPrimRas(const QString& homeDir, vort::IMessageService& msg, QWidget* parent)
    : QWidget(parent), homeDir_(homeDir), msg_(msg)
{
    setObjectName(QStringLiteral("RedPrimRas"));
    auto* v = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMinimumSize(560, 200);
    v->addWidget(Memo1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    try {
        Memo1->setPlainText(vort::rates::tools::readNote(homeDir_));
    } catch (const vort::AppError& e) {
        // A note that cannot be read still leaves the memo filled: the default lines go in first,
        // then the message is shown.
        Memo1->setPlainText(vort::rates::tools::defaultNoteLines().join(u'\n'));
        msg_.error(e.message(), e.caption());
    }
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (BitBtn1Click())
            Q_EMIT closeRequested();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &TRedPrimRas::closeRequested);
}

bool TRedPrimRas::BitBtn1Click()
{
    try {
        vort::rates::tools::writeNote(homeDir_, Memo1->toPlainText());
    } catch (const vort::AppError& e) {
        msg_.error(e.message(), e.caption());
        return false;
    }
    return true;
}
