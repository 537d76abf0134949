/*
 * Shows the totals of one scheme, or of all of them, as pairs of a button and a read-only edit on
 * three tabs, and hands a clicked figure to the owner. Data comes in two steps: setSchemes fills
 * the list without touching the figures, then ComboBoxGiperCloseUp asks valuesFor for the chosen
 * item and passes the result to show. No numbers are kept besides the edits' text, and that text
 * is what a click pushes. The owner sets the std::function hooks after construction; an unset hook
 * is skipped.
 */
#include "schemes/ui/LinkShem_frame.h"

#include "platform/Services.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vort::schemes::ui {

namespace {

// Button captions in key order.
const char* kCaptions[LinkCount] = {"S пола",    "S стен",  "P потолка", "P пола",        "П/м откосов",
                                    "S окон",    "S стен из ГКЛ", "S круга", "S коробов", "Откосы",
                                    "Защ. угол", "S коробов", "Откосы",   "Защ. угол",     "Розетки",
                                    " Выключатели", "Подрозетники", "Кабель", "Светильники", "Люстра",
                                    "Бра"};
// Object names in the same key order as the captions. Some captions repeat, such as those of the
// two box groups, so only these names tell such buttons apart. A new key needs an entry in both
// arrays, or its pointer here would be null.
const char* kButtonNames[LinkCount] = {"spdSpola", "spdSsten", "spdPpotolka", "spdPpola", "spdOtkos", "spdSOkon",
                                       "spdGKL",   "spdSCircle", "spdSSBox", "spdPBox",  "spdZUBox", "spdPSBox",
                                       "spdPPBox", "spdPZUBox", "spdRoset", "spdSwitch", "spdSocket", "spdLine",
                                       "spdLamp",  "spdLight", "spdBra"};

} // namespace

TLinkShem::TLinkShem(IMessageService& messages, QWidget* parent) : QWidget(parent), messages_(messages) {
    setObjectName(QStringLiteral("LinkShem"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    ComboBoxGiper = new QComboBox(this);
    ComboBoxGiper->setObjectName(QStringLiteral("ComboBoxGiper"));
    spdAddRazdel = new QToolButton(this);
    spdAddRazdel->setObjectName(QStringLiteral("spdAddRazdel"));
    spdAddRazdel->setText(QStringLiteral("§"));
    spdAddRazdel->setToolTip(QStringLiteral("Создать раздел с именем схемы"));
    row->addWidget(ComboBoxGiper, 1);
    row->addWidget(spdAddRazdel);
    l->addLayout(row);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    l->addWidget(PageControl1, 1);

    // Adds a tab and returns its grid. The grid's parentWidget() is the tab's page, which is how
    // the code below finds the parent for the labels, buttons and edits.
    auto page = [&](const QString& title) {
        auto* w = new QWidget;
        auto* g = new QGridLayout(w);
        g->setVerticalSpacing(2);
        PageControl1->addTab(w, title);
        return g;
    };
    // Builds the button and edit of one key in row r and files both under that key, so show and
    // spdSpolaClick can find them by index. The click handler copies key, because it runs long
    // after this call has returned.
    auto pair = [&](QGridLayout* g, int key, int r) {
        auto* b = new QPushButton(QString::fromUtf8(kCaptions[key]), g->parentWidget());
        b->setObjectName(QString::fromLatin1(kButtonNames[key]));
        auto* e = new QLineEdit(g->parentWidget());
        e->setObjectName(linkEditNames()[key]);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        g->addWidget(b, r, 0);
        g->addWidget(e, r, 1);
        g->setColumnStretch(1, 1);
        buttons[key] = b;
        edits[key] = e;
        connect(b, &QPushButton::clicked, this, [this, key] { spdSpolaClick(key); });
    };
    QGridLayout* areas = page(QStringLiteral("Площади"));
    for (int k = LSPola; k <= LSCircle; ++k)
        pair(areas, k, k);
    // The empty row after the last pair takes the spare height, so the pairs stay packed at the
    // top.
    areas->setRowStretch(LSCircle + 1, 1);
    QGridLayout* boxes = page(QStringLiteral("Коробы"));
    boxes->addWidget(new QLabel(QStringLiteral("Стеновые коробы"), boxes->parentWidget()), 0, 0, 1, 2);
    // Row 0 holds the label, so the first wall key lands in row 1. The next label is fixed at row
    // 4, which leaves rows 1 to 3 for this group; a fourth key would overlap it.
    for (int k = LSSBox; k <= LZUBox; ++k)
        pair(boxes, k, k - LSSBox + 1);
    boxes->addWidget(new QLabel(QStringLiteral("Потолочные коробы"), boxes->parentWidget()), 4, 0, 1, 2);
    for (int k = LPSBox; k <= LPZUBox; ++k)
        pair(boxes, k, k - LPSBox + 5);
    boxes->setRowStretch(8, 1);
    QGridLayout* el = page(QStringLiteral("Электрика"));
    for (int k = LRoset; k <= LBra; ++k)
        pair(el, k, k - LRoset);
    el->setRowStretch(LBra - LRoset + 1, 1);
    // Must follow the three loops: show goes through all keys and dereferences each button and
    // edit.
    show(TLinkValues{});

    // activated comes from the user's choice only, not from setCurrentIndex. Code that changes the
    // item itself has to call ComboBoxGiperCloseUp afterwards.
    connect(ComboBoxGiper, &QComboBox::activated, this, [this](int) { ComboBoxGiperCloseUp(); });
    connect(spdAddRazdel, &QToolButton::clicked, this, &TLinkShem::spdAddRazdelClick);
}

void TLinkShem::setSchemes(const QStringList& names, int item) {
    const QSignalBlocker quiet(ComboBoxGiper);
    ComboBoxGiper->clear();
    // With no schemes the list stays empty, without even the item for all; the other methods take
    // a count of 0 as "no schemes".
    if (names.isEmpty())
        return;
    ComboBoxGiper->addItem(QStringLiteral("Все"));
    ComboBoxGiper->addItems(names);
    // Item 0 stands for all, so three names give the valid items 0 to 3: 7 becomes 3 and -1
    // becomes 0.
    ComboBoxGiper->setCurrentIndex(std::clamp(item, 0, int(names.size())));
}

void TLinkShem::ComboBoxGiperCloseUp() {
    if (ComboBoxGiper->count() == 0) {
        show(TLinkValues{});
        return;
    }
    const int item = std::max(0, ComboBoxGiper->currentIndex());
    // Item 0 has no tab of its own, so the scheme window keeps its active one.
    if (item > 0 && selectScheme)
        selectScheme(item);
    show(valuesFor ? valuesFor(item) : TLinkValues{});
}

// Wide enough for the whole figure: a read-only edit scrolled to its end would cut the leading
// digits, which changes the number the user reads.
static void fitText(QLineEdit* e) {
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    const QMargins m = e->textMargins();
    const int need = e->fontMetrics().horizontalAdvance(e->text()) + 2 * frame + m.left() + m.right() + 8;
    e->setMinimumWidth(std::max(need, 60));
}

// This overload hides QWidget::show() inside the class; it fills the fields and does not make the
// panel visible.
void TLinkShem::show(const TLinkValues& v) {
    for (int k = 0; k < LinkCount; ++k) {
        edits[k]->setText(linkText(k, v[k]));
        edits[k]->setCursorPosition(0);
        fitText(edits[k]);
        // A value above 0 enables its pair; 0 leaves nothing to push.
        const bool on = v[k] > 0;
        edits[k]->setEnabled(on);
        buttons[k]->setEnabled(on);
        QPalette p = edits[k]->palette();
        p.setColor(QPalette::Base, on ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
        edits[k]->setPalette(p);
    }
}

void TLinkShem::spdSpolaClick(int key) {
    if (key < 0 || key >= LinkCount || !push)
        return;
    // Pushes the figure as displayed, with the formatting linkText gave it.
    push(edits[key]->text());
}

void TLinkShem::spdAddRazdelClick() {
    if (ComboBoxGiper->count() == 0) {
        messages_.warning(QStringLiteral("Схемы не созданы"));
        return;
    }
    if (addSection)
        addSection(ComboBoxGiper->currentText());
}

void TLinkShem::setSectionHint(const QString& hint) {
    spdAddRazdel->setToolTip(hint);
    // The sign follows the hint by exact text, so a changed wording of the subsection hint has to
    // be changed here too.
    spdAddRazdel->setText(hint == QStringLiteral("Создать подраздел") ? QStringLiteral("§§") : QStringLiteral("§"));
}

} // namespace vort::schemes::ui
