/*
 * Shows a rate's stored quantity, an amount to add and the resulting total, and writes that total
 * back to the grid. setMatch loads a row and records it in the shared CurDocRow, which
 * BitBtn1Click reads again when it writes, so setMatch has to come first. Enter in the add field
 * goes through eventFilter to edAddKolvoEnter, which reuses the OK path and then asks the host to
 * close. The widget never closes itself; it only emits signals.
 */
#include "estimate/ui/CalcDocKolvo_frame.h"

#include "estimate/GridEdit.h"
#include "platform/NumText.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// setValue on this field rounds to two decimals and clamps to 0..max, so a negative number cannot
// be entered.
QDoubleSpinBox* floatEdit(QWidget* parent, double max)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setLocale(QLocale(QLocale::Russian, QLocale::Russia));  // decimal comma
    e->setDecimals(2);
    e->setRange(0, max);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setGroupSeparatorShown(false);
    return e;
}

} // namespace

TCalcDocKolvo::TCalcDocKolvo(TDocGrid& grid, TDocState& st, QWidget* parent)
    : QWidget(parent), grid_(grid), st_(st)
{
    setObjectName(QStringLiteral("CalcDocKolvo"));
    edKolvo = floatEdit(this, 1000000);
    edKolvo->setReadOnly(true);
    edAddKolvo = floatEdit(this, 1000000);
    // The limit leaves room for the largest sum of the two fields above, 1000000 + 1000000 =
    // 2000000. This field stays editable, so a total can also be typed directly.
    edSumma = floatEdit(this, 10000000);
    LabelNum = new QLabel(this);
    LabelMess = new QLabel(this);
    LabelMess->setWordWrap(true);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* help = new QLabel(
        QStringLiteral("Введите значение в поле \"Прибавить\":\n"
                       "     кнопка \"ОК\" - изменить количество в смете (окно останется видимым);\n"
                       "     клавиша \"Enter\" - изменить количество и перейти к следующей\n"
                       "     расценке, если есть совпадение."),
        this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имеется"), edKolvo);
    form->addRow(QStringLiteral("Прибавить"), edAddKolvo);
    form->addRow(QStringLiteral("Общеее количество"), edSumma);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* lay = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(LabelNum);
    head->addWidget(LabelMess, 1);
    lay->addLayout(head);
    lay->addLayout(form);
    lay->addWidget(help);
    lay->addLayout(buttons);

    connect(edAddKolvo, &QDoubleSpinBox::valueChanged, this, [this] { edAddKolvoChange(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    // Filtering both the spin box and its inner line edit catches the key whichever of the two
    // receives it.
    edAddKolvo->installEventFilter(this);
    edAddKolvo->findChild<QLineEdit*>()->installEventFilter(this);
}

void TCalcDocKolvo::setMatch(int gridRow)
{
    st_.CurDocRow = gridRow;
    LabelNum->setText(grid_.cell(TDocGrid::ColNum, gridRow));
    LabelMess->setText(grid_.cell(TDocGrid::ColName, gridRow));
    const double q = double(vort::numtext::toNum(grid_.cell(TDocGrid::ColQty, gridRow)));
    edKolvo->setValue(q);
    edAddKolvo->setValue(0);
    // Set explicitly because edAddKolvo emits valueChanged only when its value differs; if it was
    // already 0, edAddKolvoChange does not run and the previous row's total would remain.
    edSumma->setValue(q);
}

void TCalcDocKolvo::FrameEnter()
{
    edAddKolvo->setFocus();
    edAddKolvo->selectAll();
}

void TCalcDocKolvo::edAddKolvoChange()
{
    edSumma->setValue(edKolvo->value() + edAddKolvo->value());
}

// Writes the absolute total, not an increment: with 5 present and 2 added, pressing OK twice
// without a new setMatch writes 7 both times.
void TCalcDocKolvo::BitBtn1Click()
{
    const int row = st_.CurDocRow;
    if (row < TDocGrid::FirstDataRow || row > grid_.lastRow())
        return;
    // Two decimals as the field shows them.
    vort::estimate::setTopUpQuantity(grid_, row, vort::numtext::roundTo(edSumma->value(), 2));
    Q_EMIT quantityWritten(row);
}

// With nothing to add, Enter writes nothing and the window stays open.
void TCalcDocKolvo::edAddKolvoEnter()
{
    if (edAddKolvo->value() <= 0)
        return;
    BitBtn1Click();
    Q_EMIT closeRequested(true);
}

bool TCalcDocKolvo::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Turns text still being typed into the value before edAddKolvoEnter reads it.
            edAddKolvo->interpretText();
            edAddKolvoEnter();
            // Consuming Enter keeps it from also triggering the default OK button and writing a
            // second time.
            return true;
        }
        if (ke->text() == QStringLiteral(".")) {
            if (auto* line = edAddKolvo->findChild<QLineEdit*>()) {
                line->insert(QStringLiteral(","));
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}
