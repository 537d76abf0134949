/*
 * Shows a present quantity, takes an added one and keeps their sum in view, while the booking
 * itself is left to the caller's apply callback. setUp fills the fields, and OK and Enter both go
 * through applyAndBook, which resets the fields once the quantity is taken. Enter then runs
 * afterEnter or closes the window. The numbers live in the edit fields as text, and present() and
 * added() read them back each time.
 */
#include "stock/ui/CalcMatKolvo_frame.h"

#include "platform/NumText.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vort::stock {

namespace {

QString two(long double v)
{
    return numtext::fmt(v, 2);
}

} // namespace

TCalcMatKolvo::TCalcMatKolvo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CalcMatKolvo"));
    auto* v = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    LabelNum = new QLabel(this);
    LabelNum->setObjectName(QStringLiteral("LabelNum"));
    LabelMess = new QLabel(this);
    LabelMess->setObjectName(QStringLiteral("LabelMess"));
    LabelMess->setWordWrap(true);
    head->addWidget(LabelNum);
    head->addWidget(LabelMess, 1);
    v->addLayout(head);
    auto* form = new QFormLayout;
    auto field = [&](const QString& name, const QString& label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setAlignment(Qt::AlignRight);
        form->addRow(label, e);
        return e;
    };
    edKolvo = field(QStringLiteral("edKolvo"), QStringLiteral("Имеется"));
    edKolvo->setReadOnly(true);
    edAddKolvo = field(QStringLiteral("edAddKolvo"), QStringLiteral("Прибавить"));
    edSumma = field(QStringLiteral("edSumma"), QStringLiteral("Общеее количество"));
    edSumma->setReadOnly(true);
    v->addLayout(form);
    auto* help = new QLabel(QStringLiteral("   Введите значение в поле \"Прибавить\":\n"
                                           "          кнопка \"ОК\" - изменить количество  (окно останется видимым);\n"
                                           "          клавиша \"Enter\" - изменить количество и закрыть окно."),
                            this);
    v->addWidget(help);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    resize(460, 230);

    // The filter sees key presses before the line edit does, which is how Enter gets its own
    // meaning here.
    edAddKolvo->installEventFilter(this);
    // textEdited fires for typing but not for setText, so code that sets the field calls
    // edAddKolvoChange itself.
    connect(edAddKolvo, &QLineEdit::textEdited, this, &TCalcMatKolvo::edAddKolvoChange);
    connect(BitBtn1, &QPushButton::clicked, this, &TCalcMatKolvo::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TCalcMatKolvo::closeHost);
}

void TCalcMatKolvo::setUp(const QString& num, int tag, const QString& name, const QString& present, const QString& added)
{
    // Counts the fillings, so applyAndBook can tell whether the callback has moved the dialog to
    // another row.
    ++setUps_;
    LabelNum->setText(num);
    tag_ = tag;
    LabelMess->setText(name);
    edKolvo->setText(two(numtext::toNum(present)));
    edAddKolvo->setText(two(numtext::toNum(added)));
    edAddKolvoChange();
    edAddKolvo->setFocus();
    edAddKolvo->selectAll();
}

long double TCalcMatKolvo::present() const
{
    return numtext::toNum(edKolvo->text());
}

long double TCalcMatKolvo::added() const
{
    // A typed point is turned into a comma before parsing, so "2.5" and "2,5" read alike.
    QString t = edAddKolvo->text();
    return numtext::toNum(t.replace(u'.', u','));
}

void TCalcMatKolvo::edAddKolvoChange()
{
    edSumma->setText(two(present() + added()));
}

void TCalcMatKolvo::offer(const QString& qty)
{
    edAddKolvo->setText(qty);
    edAddKolvoChange();
    edAddKolvo->setFocus();
    edAddKolvo->selectAll();
}

bool TCalcMatKolvo::applyAndBook()
{
    // Both values are saved before the callback, which may call setUp and overwrite the fields.
    const long double total = present() + added();
    const int setUp = setUps_;
    // Without a callback the quantity counts as taken. A refusal leaves the fields as the callback
    // left them, for example with an offered quantity.
    if (apply && !apply(*this))
        return false;
    // With 10 present and 5 added the fields become 15 and 0. If the callback called setUp, the
    // counter has moved on and the new row's values are left alone.
    if (setUp == setUps_) {
        edKolvo->setText(two(total));
        edAddKolvo->setText(two(0));
        edAddKolvoChange();
        edAddKolvo->setFocus();
        edAddKolvo->selectAll();
    }
    return true;
}

void TCalcMatKolvo::BitBtn1Click()
{
    // OK with 0 keeps the quantity as it is.
    if (added() <= 0)
        return;
    applyAndBook();
}

void TCalcMatKolvo::edAddKolvoEnter()
{
    // Nothing to add means Enter neither books nor closes.
    if (added() <= 0)
        return;
    if (!applyAndBook())
        return;
    if (afterEnter)
        afterEnter(*this);
    else
        closeHost();
}

void TCalcMatKolvo::closeHost()
{
    // A widget without a parent is its own window(), and then it closes itself.
    if (QWidget* w = window(); w && w != this)
        w->close();
    else
        close();
}

bool TCalcMatKolvo::eventFilter(QObject* o, QEvent* e)
{
    if (o == edAddKolvo && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            edAddKolvoEnter();
            // Swallowing the key keeps it from travelling on to a host dialog, where Enter could
            // press a default button and book a second time.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TCalcMatKolvo::enterEvent(QEnterEvent* e)
{
    edAddKolvo->setFocus();
    QWidget::enterEvent(e);
}

} // namespace vort::stock
