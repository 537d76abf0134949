/*
 * Lays out the form that recalculates one currency column from another and runs the conversion
 * when OK is pressed. Each radio button's id is its position in currencyItems(), and that same
 * number picks the button, the name in the question, the price column and the panel's currency.
 * FrameEnter presets the source from the panel. BitBtn1Click checks the rate, asks, converts, then
 * moves the panel to the destination currency and reloads it. The form doesn't close itself: it
 * emits closeRequested, and its host acts on that.
 */
#include "rates/tools/ui/Konverter_frame.h"

#include "rates/tools/RateConvert.h"
#include "rates/ui/RatesPanel_frame.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

using namespace vort::rates;

namespace {

// Each call makes its own group, so source and destination are chosen independently.
// currencyItems() must hold at least one item, because button(0) is used directly to give the
// group a starting choice.
QButtonGroup* currencyGroup(QWidget* owner, QBoxLayout* into, const QString& title, const QString& name)
{
    auto* box = new QGroupBox(title, owner);
    box->setObjectName(name);
    auto* v = new QVBoxLayout(box);
    auto* group = new QButtonGroup(owner);
    const QStringList items = currencyItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], box);
        group->addButton(r, i);
        v->addWidget(r);
    }
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

} // namespace

TKonverter::TKonverter(TRatesPanel& panel, std::function<vort::SqlDb&()> price, vort::IMessageService& msg,
                       const QString& caption, QWidget* parent)
    : QWidget(parent), panel_(panel), price_(std::move(price)), msg_(msg)
{
    setObjectName(QStringLiteral("Konverter"));
    auto* v = new QVBoxLayout(this);
    Label2 = new QLabel(caption, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    v->addWidget(Label2);
    auto* kurs = new QHBoxLayout;
    kurs->addWidget(new QLabel(QStringLiteral("Коэффициент (курс) "), this));
    EditKurs = new QLineEdit(QStringLiteral("1,00"), this);
    EditKurs->setObjectName(QStringLiteral("EditKurs"));
    EditKurs->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[,.]?[0-9]*")), EditKurs));
    // textEdited fires for the user's typing but not for setText(), so the replacement doesn't
    // call this handler again. setText() puts the cursor at the end, hence the saved position; it
    // stays right because one character replaces one, as in "1.5" to "1,5".
    connect(EditKurs, &QLineEdit::textEdited, EditKurs, [this](const QString& t) {
        if (t.contains(u'.')) {
            const int pos = EditKurs->cursorPosition();
            QString s = t;
            EditKurs->setText(s.replace(u'.', u','));
            EditKurs->setCursorPosition(pos);
        }
    });
    kurs->addWidget(EditKurs);
    v->addLayout(kurs);
    auto* groups = new QHBoxLayout;
    SourceRas = currencyGroup(this, groups, QStringLiteral("Источник"), QStringLiteral("SourceRas"));
    DestanationRas = currencyGroup(this, groups, QStringLiteral("Приёмник"), QStringLiteral("DestanationRas"));
    v->addLayout(groups);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    // A false result, from an unreadable rate, a refused question or a failed conversion, keeps
    // the form open with its input.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (BitBtn1Click())
            Q_EMIT closeRequested();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &TKonverter::closeRequested);
    FrameEnter();
}

void TKonverter::FrameEnter()
{
    const int cur = panel_.currencyBox() ? panel_.currencyBox()->currentIndex() : 0;
    // An empty combo box reports -1, which becomes 0. button() gives null for an index with no
    // radio button, and then the earlier choice stays.
    if (QAbstractButton* b = SourceRas->button(std::max(0, cur)))
        b->setChecked(true);
}

bool TKonverter::BitBtn1Click()
{
    const int s = std::max(0, SourceRas->checkedId());
    const int d = std::max(0, DestanationRas->checkedId());
    const QStringList names = currencyItems();
    // The validator also lets through an empty field or a lone comma, so the text still has to be
    // parsed before the question is asked.
    const auto rate = vort::numtext::parse(EditKurs->text());
    if (!rate) {
        msg_.error(notANumberMessage(EditKurs->text()));
        return false;
    }
    if (msg_.ask(QStringLiteral("Конвертер"), QStringLiteral("Пересчитать ") + names.value(s) + QStringLiteral("  в  ") +
                                                  names.value(d) + u'?') != vort::Answer::Yes)
        return false;
    const TRatesPanelState& st = panel_.state();
    // The condition groups as (MyPrice or brigadeMode), so price2 is taken just when neither
    // holds.
    const QString table = st.tab == RatesTab::MyPrice || st.brigadeMode ? QStringLiteral("price1") : QStringLiteral("price2");
    int written = 0;
    try {
        written = tools::convertRates(price_(), table, valutaColumnFor(s), valutaColumnFor(d), *rate);
    } catch (const vort::AppError& e) {
        msg_.error(e.message(), e.caption());
        return false;
    }
    // With no rows written the form still closes, but the change mark, the reload and the final
    // message are skipped.
    if (written == 0)
        return true;
    if (basesChanged)
        basesChanged();
    if (panel_.currencyBox())
        panel_.currencyBox()->setCurrentIndex(d);
    // The filter is reset before ReadSqlRAS() so that the reload works with the new filter.
    panel_.state().filter = RasFilter::allRows();
    panel_.ReadSqlRAS();
    msg_.show(QStringLiteral("Конвертер"), QStringLiteral("Готово"), vort::Icon::Information, vort::Buttons::Ok);
    panel_.grid()->setFocus();
    return true;
}
