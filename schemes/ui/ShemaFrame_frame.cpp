/*
 * Edits one room scheme at a time: wall editors, a floor and ceiling plan, an electrics page and
 * the calculated totals beside them. Data runs in a loop: an input is written to the store under
 * the current name, stored() reads the whole scheme back, refresh() puts it into the editors, and
 * recalc() works out the totals and the electrics list. Pages are made when first shown, so flags
 * such as planBuilt_ must be tested before their widgets are touched. While code sets values,
 * filling_ keeps the handlers that test it from storing them again. view_ carries counts, the page
 * and scroll positions from one showing of a scheme to the next.
 */
#include "schemes/ui/ShemaFrame_frame.h"

#include "schemes/ElectroCalc.h"
#include "schemes/ui/FrameEL_frame.h"
#include "schemes/ui/FrameL_frame.h"
#include "platform/NumText.h"
#include "schemes/ui/SchemeWidgets.h"
#include "platform/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vort::schemes::ui {

// Floor and ceiling plan: wall boxes in the corners, ceiling boxes along the walls, the circle.
class TPlanSketch : public QWidget {
public:
    explicit TPlanSketch(QWidget* parent) : QWidget(parent) { setMinimumSize(260, 200); }
    // Index 0 stands for box 1, as in CheckBox and PCheckBox. The owner sets these and must call
    // update() itself; nothing here repaints on a change.
    std::array<bool, 4> box{}, ceil{};
    bool circle = false;
    int hover = -1;      // box shown while the pointer is over its switch (0..3), 4 the circle
    int highlight = -1;  // box whose drop-down has the focus

protected:
    // The room is inset by 20 pixels on each side, which leaves a margin for the labels L1 to L4,
    // clockwise from the top.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF room = QRectF(rect()).adjusted(20, 20, -20, -20);
        p.fillRect(room, QColor(0xF9, 0xF6, 0xEB));
        p.setPen(QPen(Qt::darkGray, 2));
        p.drawRect(room);
        p.setPen(Qt::black);
        p.drawText(QRectF(room.left(), 2, room.width(), 16), Qt::AlignCenter, QStringLiteral("L1"));
        p.drawText(QRectF(room.right() + 2, room.center().y() - 8, 18, 16), Qt::AlignCenter, QStringLiteral("L2"));
        p.drawText(QRectF(room.left(), room.bottom() + 2, room.width(), 16), Qt::AlignCenter, QStringLiteral("L3"));
        p.drawText(QRectF(2, room.center().y() - 8, 18, 16), Qt::AlignCenter, QStringLiteral("L4"));
        const qreal b = 24;
        // Clockwise from the top right corner, so box 1 lies where L1 meets L2 and box 4 where L4
        // meets L1. The drop-down texts in buildPlan name the same pairs of sides; change the two
        // together.
        const QRectF corners[4] = {QRectF(room.right() - b, room.top(), b, b), QRectF(room.right() - b, room.bottom() - b, b, b),
                                   QRectF(room.left(), room.bottom() - b, b, b), QRectF(room.left(), room.top(), b, b)};
        for (int n = 0; n < 4; ++n)
            if (box[n] || hover == n || highlight == n) {
                // The focus colour wins over the plain one, so a box that is switched on still
                // shows which drop-down is being used.
                p.fillRect(corners[n], highlight == n ? QColor(0xC0, 0xDC, 0xC0) : QColor(0xB0, 0xA8, 0x98));
                p.drawRect(corners[n]);
            }
        const qreal c = 12;
        // Same order as the labels: top, right, bottom, left. The strips run the full side and
        // overlap at the corners; the fill is partly transparent, so wall boxes drawn earlier show
        // through.
        const QRectF sides[4] = {QRectF(room.left(), room.top(), room.width(), c),
                                 QRectF(room.right() - c, room.top(), c, room.height()),
                                 QRectF(room.left(), room.bottom() - c, room.width(), c),
                                 QRectF(room.left(), room.top(), c, room.height())};
        for (int n = 0; n < 4; ++n)
            if (ceil[n])
                p.fillRect(sides[n], QColor(0x90, 0xB0, 0xD0, 160));
        // Drawn last because the brush set here stays on the painter: a drawRect after it would be
        // filled. The radius is a fixed 30 pixels and does not follow the typed diameter.
        if (circle || hover == 4) {
            p.setBrush(QColor(0xD0, 0xD0, 0xF0));
            p.drawEllipse(room.center(), 30, 30);
        }
    }
};

namespace {

// The starting text has the form that showResult gives a zero, so a first result of 0 needs no new
// text.
QLineEdit* resultEdit(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(QStringLiteral("0,00"), parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setMaximumWidth(70);
    return e;
}

// Results of 0 or less are silver and disabled (still read-only).
void showResult(QLineEdit* e, long double v) {
    // Set only what changes: a new text or palette makes the edit lay out its text again.
    const QString t = numtext::fmt(v, 2);
    if (t != e->text())
        e->setText(t);
    // The test uses v itself, not the text, so a positive amount too small to show in two decimals
    // still gives a white, enabled field. It comes before the palette check because palette()
    // answers for the enabled or disabled colour group the widget is in at that moment.
    e->setEnabled(v > 0);
    const QColor base = v > 0 ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0);
    // An edit without a palette of its own gets one even if the inherited colour happens to match;
    // otherwise its base would go on following the parent's.
    if (!e->testAttribute(Qt::WA_SetPalette) || e->palette().color(QPalette::Base) != base) {
        QPalette p = e->palette();
        // Without a colour group setColor sets all of them, so the silver also holds while the
        // field is disabled.
        p.setColor(QPalette::Base, base);
        e->setPalette(p);
    }
}

// The colour follows the button's text, so call this after each change of the text: "-" gives red,
// anything else green.
void paintSign(QPushButton* b) {
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, b->text() == QLatin1String("-") ? QColor(Qt::red) : QColor(0, 0x80, 0));
    b->setPalette(p);
}

// Hover and focus cues of the plan switches and drop-downs.
class Cue : public QObject {
public:
    // The parent owns the filter, but the constructor does not install it; the caller passes it to
    // installEventFilter.
    Cue(QObject* parent, std::function<void(bool)> on) : QObject(parent), on_(std::move(on)) {}
    // Pointer and focus share one callback and the latest event decides: if the pointer leaves a
    // drop-down that still has the focus, the cue goes off.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Enter:
        case QEvent::FocusIn: on_(true); break;
        case QEvent::Leave:
        case QEvent::FocusOut: on_(false); break;
        default: break;
        }
        // False lets the widget handle the event as usual; true would stop it from taking the
        // focus or showing its own hover state.
        return false;
    }

private:
    std::function<void(bool)> on_;
};

// Runs once, when the watched widget is first shown: the frame's pages are built then, so that a
// scheme opened but never looked at costs no more than its tab.
class OnFirstShow : public QObject {
public:
    // The watched widget is the parent, so a page that is never shown takes the filter and its
    // build function with it when it is destroyed.
    OnFirstShow(QWidget* watched, std::function<void()> build) : QObject(watched), build_(std::move(build)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            // The filter goes before build() runs, so a second Show, even one caused by the
            // building itself, cannot build the page twice.
            o->removeEventFilter(this);
            // Moved into a local so that the function being run does not depend on this object,
            // which is already marked for deletion.
            const auto build = std::move(build_);
            deleteLater();
            build();
        }
        return false;
    }

private:
    std::function<void()> build_;
};

// Indexed by correction key, in step with correctionKeys(): corrLine takes the caption, the object
// names and the stored key from the same number. Reordering one list alone would put a caption
// beside another key's value.
const char* kCorrCaptions[CorrCount] = {"S пола", "S стен", "P потолка", "P пола", "Откосы", "S окон", "S стен ГКЛ",
                                        "Защ. уг.", "Защ. уг."};

} // namespace

// Makes the shell only: header, tabs, scroll areas and the hidden device panel. No scheme is read
// here; showScheme must follow. The store and the message service are held by reference and must
// outlive the frame.
TShemaFrame::TShemaFrame(TSchemeStore& store, IMessageService& messages, TShemaHooks hooks, QWidget* parent)
    : QWidget(parent), store_(store), messages_(messages), hooks_(std::move(hooks)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(4, 2, 4, 2);
    labNameShem = new QLabel(top);
    labNameShem->setObjectName(QStringLiteral("labNameShem"));
    QFont f = labNameShem->font();
    f.setBold(true);
    labNameShem->setFont(f);
    spdNameShem = new QToolButton(top);
    spdNameShem->setObjectName(QStringLiteral("spdNameShem"));
    spdNameShem->setText(QStringLiteral("…"));
    spdNameShem->setToolTip(QStringLiteral("Редактировать имя схемы"));
    CountSten = new QSpinBox(top);
    CountSten->setObjectName(QStringLiteral("CountSten"));
    CountSten->setRange(0, kMaxWalls);
    CountSten->setKeyboardTracking(false);  // typing "12" must not remove walls 2 to 4 on the way
    tl->addWidget(labNameShem);
    tl->addWidget(spdNameShem);
    tl->addSpacing(20);
    tl->addWidget(new QLabel(QStringLiteral("Количество стен"), top));
    tl->addWidget(CountSten);
    tl->addStretch();
    outer->addWidget(top);

    auto* body = new QHBoxLayout;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* l1 = new QVBoxLayout(TabSheet1);
    wallScroll_ = new QScrollArea(TabSheet1);
    wallScroll_->setObjectName(QStringLiteral("ScrollBox1"));
    wallScroll_->setWidgetResizable(true);
    wallStrip_ = new QWidget;
    auto* strip = new QHBoxLayout(wallStrip_);
    strip->setContentsMargins(10, 0, 0, 0);
    // The stretch stays the last item and keeps the editors to the left; addWallEditors inserts in
    // front of it.
    strip->addStretch();
    wallScroll_->setWidget(wallStrip_);
    l1->addWidget(wallScroll_);
    PageControl1->addTab(TabSheet1, QStringLiteral("Развёртка стен"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* l2 = new QVBoxLayout(TabSheet2);
    l2->setContentsMargins(0, 0, 0, 0);
    PageControl1->addTab(TabSheet2, QStringLiteral("Площадь пола и потолка"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    new QVBoxLayout(TabSheet3);  // its strip of editors comes with the page
    PageControl1->addTab(TabSheet3, QStringLiteral("Электрика"));
    body->addWidget(PageControl1, 1);
    auto* sideBox = new QWidget(this);
    auto* sideLay = new QVBoxLayout(sideBox);
    sideLay->setContentsMargins(0, 0, 0, 0);
    side_ = new QScrollArea(sideBox);
    side_->setObjectName(QStringLiteral("ScrollBox2"));
    side_->setWidgetResizable(true);
    side_->setMinimumWidth(300);
    sideLay->addWidget(side_, 1);
    PanelDevice = new QWidget(sideBox);
    PanelDevice->setObjectName(QStringLiteral("PanelDevice"));
    // PanelDevice and side_ share this column; pageChanged shows one and hides the other.
    PanelDevice->setVisible(false);
    sideLay->addWidget(PanelDevice, 1);
    body->addWidget(sideBox);
    // Connected after the tabs are added and both side widgets exist: the first addTab already
    // emits currentChanged, and pageChanged uses side_ and PanelDevice.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
    outer->addLayout(body, 1);

    // Each page's editors, and the totals beside them, are made when first shown and filled from
    // the scheme shown then.
    new OnFirstShow(TabSheet1, [this] {
        // Set before the call, because the loop in addWallEditors does nothing while the flag is
        // false.
        wallsBuilt_ = true;
        addWallEditors(1, int(scheme_.walls.size()));
        refresh();
    });
    new OnFirstShow(TabSheet2, [this] {
        QWidget* plan = buildPlan();
        TabSheet2->layout()->addWidget(plan);
        // Set after buildPlan, unlike the walls flag: refresh() goes through the plan's widgets as
        // soon as the flag is true, so they must exist by then.
        planBuilt_ = true;
        refresh();
        // The tab has already shown its children when this runs, so a widget added now stays
        // hidden until it is shown; the layout would do that only on a later turn of the event
        // loop.
        plan->show();
    });
    new OnFirstShow(side_, [this] {
        totalsBox_ = buildTotals();
        totalsBuilt_ = true;
        refresh();
        // refresh() fills the corrections only. The results come from totals_, which recalc()
        // keeps up to date even while there are no fields to show it in.
        showTotals();
        side_->setWidget(totalsBox_);
    });

    connect(spdNameShem, &QToolButton::clicked, this, &TShemaFrame::spdNameShemClick);
    // valueChanged is also emitted when code calls setValue, unlike clicked, textEdited and
    // activated. Without the test, showing a scheme would write its wall count back to the store.
    connect(CountSten, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            CountStenChange(v);
    });
}

void TShemaFrame::showScheme(const QString& name, bool fresh, const std::optional<TShemaView>& view,
                             std::optional<TScheme> opened) {
    TScheme read = opened ? std::move(*opened) : store_.read(name);  // the one step that may fail
    // No member has changed before this point, so a read that throws leaves the previous scheme on
    // show and intact.
    name_ = name;
    scheme_ = std::move(read);
    const int walls = int(scheme_.walls.size());
    // With a saved view the frame comes back as it was left. Without one the door and window
    // counts are derived from what each wall has stored.
    if (view) {
        view_ = *view;
    } else {
        view_ = TShemaView{};
        for (const TWall& w : scheme_.walls) {
            view_.doors << TFrameL::storedDoors(w);
            view_.windows << TFrameL::storedWindows(w);
        }
        // A new scheme starts with one door on wall 1. This sets the number of editors shown;
        // nothing is written to the store here.
        if (fresh && !view_.doors.isEmpty())
            view_.doors[0] = 1;
    }
    labNameShem->setText(name_);
    filling_ = true;
    CountSten->setValue(scheme_.wallCount);
    filling_ = false;
    // Surplus editors go before the rest are filled. From six walls to four this is called with 5:
    // editors 6 and 5 are set aside, view_ is cut to four entries, and the loops below refill 1 to
    // 4.
    removeWallEditors(walls + 1);
    for (TFrameL* e : walls_) {
        const TWall w = scheme_.walls.value(e->wall() - 1);
        // A wall that view_ has no entry for falls back to its stored count, so a view shorter
        // than the scheme is harmless.
        e->fill(w, view_.doors.value(e->wall() - 1, TFrameL::storedDoors(w)),
                view_.windows.value(e->wall() - 1, TFrameL::storedWindows(w)));
    }
    for (TFrameEL* e : els_) {
        const TWall w = scheme_.walls.value(e->wall() - 1);
        e->fill(w, e->wall() <= view_.lines.size() ? view_.lines[e->wall() - 1] : w.devices);
        e->setPickerCount(view_.pickers.value(e->wall() - 1));
    }
    // After the loops above, so that the editors added here, which are filled as they are made,
    // are not filled twice.
    growEditors(walls);
    showPlanPage(scheme_.wallCount == 4);
    // A page not made yet is made here when the frame is in sight, from the scheme just taken.
    const int page = std::clamp(view_.page, 0, PageControl1->count() - 1);
    // The plan is hidden unless there are four walls; a saved view that points to it then leaves
    // the current page as it is. Switching may run pageChanged and make the electrics page, so
    // scheme_ and view_ must be set by now.
    if (PageControl1->isTabVisible(page))
        PageControl1->setCurrentIndex(page);
    filling_ = true;
    // The wall and electrics editors were filled above, so only the plan and the corrections
    // remain.
    refreshPlanAndCorrections();
    filling_ = false;
    // Calls recalc() and not stored(), so that merely showing a scheme does not mark the document
    // as changed.
    recalc();
    // Scroll positions come last, since their ranges depend on the editors and the page chosen
    // above.
    restoreScroll(wallScroll_, Qt::Horizontal, view_.wallScroll);
    restoreScroll(elScroll_, Qt::Horizontal, view_.electroScroll);
    restoreScroll(side_, Qt::Vertical, view_.sideScroll);
}

TShemaView TShemaFrame::view() const {
    // Starts from the view given to showScheme, so a page that was never made hands its counts on
    // unchanged instead of losing them.
    TShemaView v = view_;
    v.page = PageControl1->currentIndex();
    if (wallsBuilt_) {
        v.doors.clear();
        v.windows.clear();
        for (const TFrameL* e : walls_) {
            v.doors << e->doorCount();
            v.windows << e->windowCount();
        }
    }
    if (elBuilt_) {
        v.lines.clear();
        v.pickers.clear();
        for (const TFrameEL* e : els_) {
            v.lines << e->lines();
            v.pickers << e->pickerCount();
        }
    }
    v.wallScroll = wallScroll_->horizontalScrollBar()->value();
    // Null until the electrics page is first opened; the earlier position then stays in v.
    if (elScroll_)
        v.electroScroll = elScroll_->horizontalScrollBar()->value();
    v.sideScroll = side_->verticalScrollBar()->value();
    return v;
}

// A scroll bar takes a value within its present range: the area takes the size of the page just
// refilled first (its editors come and go with the scheme), as it would on its next layout.
void TShemaFrame::restoreScroll(QScrollArea* area, Qt::Orientation o, int value) {
    if (!area)
        return;
    QEvent relayout(QEvent::LayoutRequest);
    // Sent and not posted, so the new range holds before setValue. With the old range of 0 to 100
    // a saved 300 would be cut to 100.
    QCoreApplication::sendEvent(area, &relayout);
    (o == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar())->setValue(value);
}

// Makes and connects the widgets but fills nothing; the caller sets planBuilt_ and calls
// refresh(). The page has no parent until it is put into the tab's layout.
QWidget* TShemaFrame::buildPlan() {
    auto* page = new QWidget;
    auto* l = new QHBoxLayout(page);

    auto* pol = new QGroupBox(QStringLiteral("Схема пола"), page);
    pol->setObjectName(QStringLiteral("PanelPol"));
    auto* g = new QGridLayout(pol);
    L1 = makeSizeEdit(pol, QStringLiteral("L1"));
    L2 = makeSizeEdit(pol, QStringLiteral("L2"));
    L3 = makeSizeEdit(pol, QStringLiteral("L3"));
    L4 = makeSizeEdit(pol, QStringLiteral("L4"));
    Hp = makeSizeEdit(pol, QStringLiteral("Hp"));
    Hp->setToolTip(QStringLiteral("Высота потолка"));
    int r = 0;
    const std::array<QLineEdit*, 4> sides{L1, L2, L3, L4};
    for (int n = 0; n < 4; ++n) {
        g->addWidget(new QLabel(QStringLiteral("L") + QString::number(n + 1), pol), r, 0);
        g->addWidget(sides[n], r++, 1);
    }
    g->addWidget(new QLabel(QStringLiteral("Hp"), pol), r, 0);
    g->addWidget(Hp, r++, 1);
    sketch_ = new TPlanSketch(pol);
    // r is 5 here, four sides and Hp, so the sketch covers rows 0 to 4 and the box rows start at
    // row 5.
    g->addWidget(sketch_, 0, 2, r, 4);
    // The position in the list is what gets stored, 0 for running metres and 1 for square metres,
    // so the order of the items is part of the data.
    const QStringList aItems{QStringLiteral("п/м   (L1 - A)"), QStringLiteral("п/м   (L3 - A)"),
                             QStringLiteral("п/м   (L3 - A)"), QStringLiteral("п/м   (L1 - A)")};
    const QStringList bItems{QStringLiteral("п/м   (L2 - B)"), QStringLiteral("п/м   (L2 - B)"),
                             QStringLiteral("п/м   (L4 - B)"), QStringLiteral("п/м   (L4 - B)")};
    for (int n = 0; n < 4; ++n) {
        const QString k = QString::number(n + 1);
        CheckBox[n] = new QCheckBox(QStringLiteral("Короб ") + k, pol);
        CheckBox[n]->setObjectName(QStringLiteral("CheckBox") + k);
        KW[n] = makeSizeEdit(pol, QStringLiteral("KW") + k);
        KH[n] = makeSizeEdit(pol, QStringLiteral("KH") + k);
        auto* la = new QLabel(QStringLiteral("A"), pol);
        auto* lb = new QLabel(QStringLiteral("Б"), pol);
        ComboBoxA[n] = new QComboBox(pol);
        ComboBoxA[n]->setObjectName(QStringLiteral("ComboBoxA") + k);
        ComboBoxA[n]->addItems({aItems[n], QStringLiteral("м2   (в т.ч.)")});
        ComboBoxB[n] = new QComboBox(pol);
        ComboBoxB[n]->setObjectName(QStringLiteral("ComboBoxB") + k);
        ComboBoxB[n]->addItems({bItems[n], QStringLiteral("м2   (в т.ч.)")});
        g->addWidget(CheckBox[n], r, 0);
        g->addWidget(la, r, 1, Qt::AlignRight);
        g->addWidget(KW[n], r, 2);
        g->addWidget(ComboBoxA[n], r, 3);
        g->addWidget(lb, r, 4, Qt::AlignRight);
        g->addWidget(KH[n], r, 5);
        g->addWidget(ComboBoxB[n], r++, 6);
        // The size fields start hidden; refreshPlan shows them once the stored box is switched on.
        KW[n]->setVisible(false);
        KH[n]->setVisible(false);
        // These signals come from the user only, so the setChecked, setText and setCurrentIndex
        // calls in refreshPlan do not lead back into storeBox.
        connect(CheckBox[n], &QCheckBox::clicked, this, [this, n] { storeBox(n); });
        connect(KW[n], &QLineEdit::textEdited, this, [this, n] { storeBox(n); });
        connect(KH[n], &QLineEdit::textEdited, this, [this, n] { storeBox(n); });
        connect(ComboBoxA[n], &QComboBox::activated, this, [this, n] { storeBox(n); });
        connect(ComboBoxB[n], &QComboBox::activated, this, [this, n] { storeBox(n); });
        CheckBox[n]->installEventFilter(new Cue(CheckBox[n], [this, n](bool in) {
            // The hover preview is for a box that is off; one that is on is drawn anyway through
            // sketch_->box.
            sketch_->hover = in && !CheckBox[n]->isChecked() ? n : -1;
            sketch_->update();
        }));
        // The drop-down lights up its box in the sketch and turns its own letter, A or Б, red,
        // which shows which dimension the choice concerns.
        for (auto [combo, label] : {std::pair{ComboBoxA[n], la}, std::pair{ComboBoxB[n], lb}})
            combo->installEventFilter(new Cue(combo, [this, n, label](bool in) {
                sketch_->highlight = in ? n : -1;
                QPalette p = label->palette();
                // The normal colour is taken from the frame's palette and not remembered, so it is
                // right after a theme change as well.
                p.setColor(QPalette::WindowText, in ? QColor(Qt::red) : palette().color(QPalette::WindowText));
                label->setPalette(p);
                sketch_->update();
            }));
    }
    btnClearBox = new QPushButton(QStringLiteral("Обнулить"), pol);
    btnClearBox->setObjectName(QStringLiteral("btnClearBox"));
    btnClearBox->setToolTip(QStringLiteral("Обнулить размеры коробов"));
    g->addWidget(btnClearBox, r++, 0, 1, 2);
    connect(btnClearBox, &QPushButton::clicked, this, &TShemaFrame::btnClearBoxClick);
    l->addWidget(pol, 3);

    auto* pot = new QGroupBox(QStringLiteral("Схема потолка"), page);
    pot->setObjectName(QStringLiteral("Panel7"));
    auto* c = new QGridLayout(pot);
    for (int n = 0; n < 4; ++n) {
        const QString k = QString::number(n + 1);
        PCheckBox[n] = new QCheckBox(QStringLiteral("Короб ") + k, pot);
        PCheckBox[n]->setObjectName(QStringLiteral("PCheckBox") + k);
        WPK[n] = makeSizeEdit(pot, QStringLiteral("WPK") + k);
        WPK[n]->setEnabled(false);
        c->addWidget(PCheckBox[n], n, 0);
        c->addWidget(new QLabel(QStringLiteral("Ширина"), pot), n, 1);
        c->addWidget(WPK[n], n, 2);
        // The width is zeroed before storeCeil reads the fields, so a box switched off is stored
        // with width 0.
        connect(PCheckBox[n], &QCheckBox::clicked, this, [this, n](bool on) {
            if (!on)
                WPK[n]->setText(QStringLiteral("0,00"));
            storeCeil(n);
        });
        connect(WPK[n], &QLineEdit::textEdited, this, [this, n] { storeCeil(n); });
        PCheckBox[n]->installEventFilter(new Cue(PCheckBox[n], [this, n](bool in) {
            // On leaving, the strip falls back to the state of the switch, so the preview goes but
            // a box that is on stays drawn.
            sketch_->ceil[n] = PCheckBox[n]->isChecked() || in;
            sketch_->update();
        }));
    }
    PCheckBoxCircle = new QCheckBox(QStringLiteral("Круг"), pot);
    PCheckBoxCircle->setObjectName(QStringLiteral("PCheckBoxCircle"));
    WPC = makeSizeEdit(pot, QStringLiteral("WPC"));
    WPC->setEnabled(false);
    c->addWidget(PCheckBoxCircle, 4, 0);
    c->addWidget(new QLabel(QStringLiteral("Диаметр"), pot), 4, 1);
    c->addWidget(WPC, 4, 2);
    // Serves both the switch and the diameter field, with the rule of the ceiling boxes: off means
    // a size of 0.
    auto storeCircle = [this] {
        if (filling_)
            return;
        if (!PCheckBoxCircle->isChecked())
            WPC->setText(QStringLiteral("0,00"));
        store_.setCircle(name_, {typedSize(WPC), PCheckBoxCircle->isChecked()});
        stored();
    };
    connect(PCheckBoxCircle, &QCheckBox::clicked, this, storeCircle);
    connect(WPC, &QLineEdit::textEdited, this, storeCircle);
    PCheckBoxCircle->installEventFilter(new Cue(PCheckBoxCircle, [this](bool in) {
        sketch_->hover = in && !PCheckBoxCircle->isChecked() ? 4 : -1;
        sketch_->update();
    }));
    btnClearPBox = new QPushButton(QStringLiteral("Обнулить"), pot);
    btnClearPBox->setObjectName(QStringLiteral("btnClearPBox"));
    btnClearPBox->setToolTip(QStringLiteral("Обнулить размеры коробов"));
    c->addWidget(btnClearPBox, 5, 0, 1, 2);
    c->setRowStretch(6, 1);
    connect(btnClearPBox, &QPushButton::clicked, this, &TShemaFrame::btnClearPBoxClick);
    l->addWidget(pot, 2);

    // Plan sizes: L1 and L2 carry over to the opposite walls, Hp is the height of wall 1.
    const std::array<QLineEdit*, 4> ls{L1, L2, L3, L4};
    // No filling_ test is needed: textEdited is not emitted for setText, and refreshPlan fills
    // these fields with code. The store counts walls from 1, hence n + 1.
    for (int n = 0; n < 4; ++n)
        connect(ls[n], &QLineEdit::textEdited, this, [this, n, e = ls[n]] {
            paintSize(e);
            store_.setLength(name_, n + 1, typedSize(e));
            stored();
        });
    connect(Hp, &QLineEdit::textEdited, this, [this] {
        paintSize(Hp, true);
        store_.setRoomHeight(name_, typedSize(Hp));
        stored();
    });
    return page;
}

// The fields land in the member arrays indexed by key, and the finished widget has no parent;
// side_ takes ownership through setWidget.
QWidget* TShemaFrame::buildTotals() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("£"), w), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Кол-во"), w), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Поправки"), w), 0, 2, 1, 2);
    const QStringList& keys = correctionKeys();
    // The references captured here last only while buildTotals runs. The handlers connected inside
    // therefore capture the key by value.
    auto corrLine = [&](QGridLayout* grid, int key, int row) {
        ed[key] = resultEdit(w, QStringLiteral("ed") + keys[key]);
        btn[key] = new QPushButton(QStringLiteral("+"), w);
        btn[key]->setObjectName(QStringLiteral("btn") + keys[key]);
        btn[key]->setToolTip(QStringLiteral("+/-"));
        btn[key]->setFixedWidth(26);
        paintSign(btn[key]);
        edPop[key] = makeSizeEdit(w, QStringLiteral("edPop") + keys[key]);
        grid->addWidget(new QLabel(QString::fromUtf8(kCorrCaptions[key]), w), row, 0);
        grid->addWidget(ed[key], row, 1);
        grid->addWidget(btn[key], row, 2);
        grid->addWidget(edPop[key], row, 3);
        connect(btn[key], &QPushButton::clicked, this, [this, key] {
            // The button's text is the sign itself: storeCorrection reads it from there, so it
            // must change before the store is written.
            btn[key]->setText(btn[key]->text() == QLatin1String("+") ? QStringLiteral("-") : QStringLiteral("+"));
            paintSign(btn[key]);
            storeCorrection(key);
        });
        connect(edPop[key], &QLineEdit::textEdited, this, [this, key] {
            paintSize(edPop[key]);
            storeCorrection(key);
        });
    };
    // Row 0 holds the headings, so the line for a key goes one row below its number.
    for (int k = CSPola; k <= CSGKL; ++k)
        corrLine(g, k, k + 1);
    l->addLayout(g);

    // Fills the member arrays passed as s and p with the area and running metre fields of four
    // boxes, then adds the block's own correction line below them. Only the ceiling block has the
    // circle row.
    auto block = [&](const QString& title, std::array<QLineEdit*, 4>& s, std::array<QLineEdit*, 4>& p,
                     const QString& sName, const QString& pName, int zugKey, bool circle) {
        auto* label = new QLabel(title, w);
        l->addWidget(label);
        auto* b = new QGridLayout;
        int r = 0;
        for (int n = 0; n < 4; ++n) {
            const QString k = QString::number(n + 1);
            s[n] = resultEdit(w, sName + k);
            p[n] = resultEdit(w, pName + k);
            b->addWidget(new QLabel(QStringLiteral("S кор. ") + k, w), r, 0);
            b->addWidget(s[n], r, 1);
            b->addWidget(new QLabel(QStringLiteral("П/м"), w), r, 2);
            b->addWidget(p[n], r++, 3);
        }
        if (circle) {
            SCircle = resultEdit(w, QStringLiteral("SCircle"));
            PMCircle = resultEdit(w, QStringLiteral("PMCircle"));
            b->addWidget(new QLabel(QStringLiteral("S круга"), w), r, 0);
            b->addWidget(SCircle, r, 1);
            b->addWidget(new QLabel(QStringLiteral("П/м"), w), r, 2);
            b->addWidget(PMCircle, r++, 3);
        }
        auto* z = new QGridLayout;
        corrLine(z, zugKey, 0);
        l->addLayout(b);
        l->addLayout(z);
    };
    block(QStringLiteral("Стеновые коробы"), Sk, Pk, QStringLiteral("Sk"), QStringLiteral("Pk"), CZug, false);
    block(QStringLiteral("Потолочные коробы"), SPK, PPK, QStringLiteral("SPK"), QStringLiteral("PPK"), CPZug, true);
    l->addStretch();
    return w;
}

// The electrics list and its tools, made with the electrics page.
void TShemaFrame::buildDevicePanel() {
    auto* pd = new QVBoxLayout(PanelDevice);
    pd->setContentsMargins(0, 0, 0, 0);
    GridDevice = new QTableWidget(0, 4, PanelDevice);
    GridDevice->setObjectName(QStringLiteral("GridDevice"));
    GridDevice->setHorizontalHeaderLabels(
        {QStringLiteral("Наименование"), QStringLiteral("Ед.изм."), QStringLiteral("Кол-во"), QString()});
    GridDevice->verticalHeader()->hide();
    // The list is calculated from the scheme and rewritten on every recalculation, so typing into
    // it would not last.
    GridDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridDevice->setColumnHidden(3, true);
    GridDevice->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    GridDevice->setColumnWidth(1, 60);
    GridDevice->setColumnWidth(2, 60);
    ToolBar1 = new QToolBar(PanelDevice);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolPrint = ToolBar1->addAction(QStringLiteral("Печать"));
    ToolPrint->setObjectName(QStringLiteral("ToolPrint"));
    ToolPrint->setToolTip(QStringLiteral("Распечатать список электрики"));
    ToolPDF = ToolBar1->addAction(QStringLiteral("PDF"));
    ToolPDF->setObjectName(QStringLiteral("ToolPDF"));
    ToolPDF->setToolTip(QStringLiteral("Отправить в PDF список электрики"));
    ToolXLS = ToolBar1->addAction(QStringLiteral("Excel"));
    ToolXLS->setObjectName(QStringLiteral("ToolXLS"));
    ToolXLS->setToolTip(QStringLiteral("Отправить в Excel список электрики"));
    // The codes are those electroOutput expects in the wiring class: 0 preview, 1 PDF, 2 opened as
    // a workbook.
    for (auto [a, code] : {std::pair{ToolPrint, 0}, std::pair{ToolPDF, 1}, std::pair{ToolXLS, 2}})
        connect(a, &QAction::triggered, this, [this, code = code] {
            if (hooks_.electroOutput)
                hooks_.electroOutput(code);
        });
    pd->addWidget(GridDevice, 1);
    pd->addWidget(ToolBar1);
    ElectroCalc();
}

// Walls count from 1. Null for a number out of range and for every wall while the walls page has
// not been made, so callers must test the result.
TFrameL* TShemaFrame::wallEditor(int wall) const { return wall >= 1 && wall <= walls_.size() ? walls_[wall - 1] : nullptr; }

TFrameEL* TShemaFrame::electroEditor(int wall) const { return wall >= 1 && wall <= els_.size() ? els_[wall - 1] : nullptr; }

// The totals go while the electrics page shows its list in their place.
void TShemaFrame::pageChanged() {
    const bool electro = PageControl1->currentWidget() == TabSheet3;
    // The electrics page is made here and not by OnFirstShow; showScheme reaches this too when a
    // saved view opens on the page, through currentChanged.
    if (electro && !elBuilt_) {
        elBuilt_ = true;
        elScroll_ = new QScrollArea(TabSheet3);
        elScroll_->setObjectName(QStringLiteral("ScrollBox3"));
        elScroll_->setWidgetResizable(true);
        elStrip_ = new QWidget;
        auto* strip3 = new QHBoxLayout(elStrip_);
        strip3->setContentsMargins(10, 0, 0, 0);
        strip3->addStretch();
        elScroll_->setWidget(elStrip_);
        TabSheet3->layout()->addWidget(elScroll_);
        elScroll_->show();
        buildDevicePanel();
        // Takes the walls from scheme_ as it is now; later changes in their number arrive through
        // growEditors and removeWallEditors.
        addElectroEditors(1, int(scheme_.walls.size()));
    }
    PanelDevice->setVisible(electro);
    side_->setVisible(!electro);
}

void TShemaFrame::ElectroCalc() {
    // Calculated even when there is no table, so electro_ always matches the scheme last
    // calculated.
    electro_ = vort::schemes::ElectroCalc(scheme_);
    if (!GridDevice)
        return;
    GridDevice->setRowCount(int(electro_.size()));
    for (int r = 0; r < electro_.size(); ++r) {
        const TElectroLine& e = electro_[r];
        // Pieces are shown whole, other units with two decimals: 12 pieces as 12, 7.5 metres as
        // 7,50.
        const QString q = numtext::fmt(e.qty, e.unit == QStringLiteral("шт") ? 0 : 2);
        const QString texts[3] = {e.name, e.unit, q};
        for (int c = 0; c < 3; ++c) {
            auto* it = new QTableWidgetItem(texts[c]);
            it->setTextAlignment(c == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter));
            // The table owns the new item and deletes the one it replaces, so old rows need no
            // clearing.
            GridDevice->setItem(r, c, it);
        }
    }
}

// Adds editors for walls from..to, both included; from must be one more than the editors present,
// or positions in walls_ no longer match wall numbers.
void TShemaFrame::addWallEditors(int from, int to) {
    auto* strip = static_cast<QHBoxLayout*>(wallStrip_->layout());
    for (int j = from; wallsBuilt_ && j <= to; ++j) {
        // The spares are the highest walls, the lowest last: wall j when there is one.
        TFrameL* e = spareWalls_.isEmpty() ? nullptr : spareWalls_.takeLast();
        if (!e) {
            // The name is passed as a function, so an editor that is reused for another scheme, or
            // outlives a rename, still writes under the current name.
            e = new TFrameL(store_, [this] { return name_; }, j, wallStrip_);
            // Only a new editor is inserted. A spare never left the layout, it was just hidden,
            // and so returns at its old place.
            strip->insertWidget(strip->count() - 1, e);
            connect(e, &TFrameL::stored, this, [this] { stored(); });
        }
        const TWall w = scheme_.walls.value(j - 1);
        e->fill(w, view_.doors.value(j - 1, TFrameL::storedDoors(w)),
                view_.windows.value(j - 1, TFrameL::storedWindows(w)));
        walls_ << e;
        e->show();  // at once, not on the layout's next turn: the page shows whole
    }
}

// The electrics editors are made when their page is first shown: most schemes never need them.
void TShemaFrame::addElectroEditors(int from, int to) {
    // Spares work as for the walls: after six walls became four the list holds 6, 5, so takeLast
    // gives 5 and then 6, each to its own wall again.
    for (int j = from; j <= to; ++j) {
        TFrameEL* el = spareEls_.isEmpty() ? nullptr : spareEls_.takeLast();
        if (!el) {
            el = new TFrameEL(store_, [this] { return name_; }, j, elStrip_);
            static_cast<QHBoxLayout*>(elStrip_->layout())->insertWidget(elStrip_->layout()->count() - 1, el);
            el->warn = [this](const QString& text) { messages_.warning(text); };
            connect(el, &TFrameEL::stored, this, [this] { stored(); });
            connect(el, &TFrameEL::electroChanged, this, [this] { ElectroCalc(); });
        }
        els_ << el;
        const TWall w = scheme_.walls.value(j - 1);
        // Lines remembered in view_ win; a wall without an entry starts from its stored devices.
        el->fill(w, j <= view_.lines.size() ? view_.lines[j - 1] : w.devices);
        el->setPickerCount(view_.pickers.value(j - 1));
        if (el->isHidden())
            el->show();  // a spare; a new one shows with the strip
    }
}

// Sets aside the editors of wall from and above. With six editors and from 5 it takes 6, then 5,
// and stops at four. The order matters, because addWallEditors takes the spares from the end.
void TShemaFrame::removeWallEditors(int from) {
    // Kept out of sight for the next scheme with more walls: a tab switch between rooms of four and
    // six walls then makes no widgets.
    while (walls_.size() >= from && !walls_.isEmpty()) {
        spareWalls_ << walls_.takeLast();
        spareWalls_.last()->hide();
    }
    while (els_.size() >= from && !els_.isEmpty()) {
        spareEls_ << els_.takeLast();
        spareEls_.last()->hide();
    }
    // Walls made again later start from the store.
    const int keep = std::max(0, from - 1);
    // Vectors are only ever cut. Resizing a shorter one would add zeros, which would count as
    // remembered values and hide the stored ones.
    for (QVector<int>* v : {&view_.doors, &view_.windows, &view_.pickers})
        if (v->size() > keep)
            v->resize(keep);
    if (view_.lines.size() > keep)
        view_.lines.resize(keep);
}

// Editors for walls up to the scheme's count, on the pages made so far.
void TShemaFrame::growEditors(int walls) {
    // Starts after the last editor present: with four on show and six wanted it adds 5 and 6, and
    // with enough already it does nothing.
    if (wallsBuilt_)
        addWallEditors(int(walls_.size()) + 1, walls);
    if (elBuilt_)
        addElectroEditors(int(els_.size()) + 1, walls);
}

// Without the plan the walls page shows; hiding the current page first would have the tab bar
// move on to the electrics.
void TShemaFrame::showPlanPage(bool show) {
    if (!show && PageControl1->currentWidget() == TabSheet2)
        PageControl1->setCurrentIndex(0);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), show);
}

// Puts scheme_ into the editors that exist, without reading the store. It leaves filling_ false
// whatever it was before, so a caller that still needs the guard must raise it again.
void TShemaFrame::refresh() {
    filling_ = true;
    for (TFrameL* e : walls_)
        e->refresh(scheme_.walls.value(e->wall() - 1));
    for (TFrameEL* e : els_)
        e->refreshSizes(scheme_.walls.value(e->wall() - 1));
    refreshPlanAndCorrections();
    filling_ = false;
}

void TShemaFrame::refreshPlanAndCorrections() {
    if (planBuilt_)
        refreshPlan();
    // The flag is part of the loop condition, since btn and edPop have no widgets before
    // buildTotals.
    for (int k = 0; totalsBuilt_ && k < CorrCount; ++k) {
        btn[k]->setText(scheme_.corr[k].sign);
        paintSign(btn[k]);
        showSize(edPop[k], scheme_.corr[k].value);
        paintSize(edPop[k]);
    }
}

// Call only when planBuilt_ is true; nothing here tests the pointers.
void TShemaFrame::refreshPlan() {
    const std::array<QLineEdit*, 4> ls{L1, L2, L3, L4};
    for (int n = 0; n < 4; ++n) {
        // The plan's sides are the lengths of walls 1 to 4. A wall that is not there gives the
        // default of TWall, so fewer than four walls do no harm.
        showSize(ls[n], scheme_.walls.value(n).length);
        paintSize(ls[n]);
    }
    showSize(Hp, scheme_.walls.value(0).height);
    paintSize(Hp, true);
    for (int n = 0; n < 4; ++n) {
        // A scheme without box rows shows the boxes as they start.
        const TWallBox b = scheme_.wallBoxRow[n] ? scheme_.boxes[n] : TWallBox{};
        CheckBox[n]->setChecked(b.on);
        showSize(KW[n], b.a);
        showSize(KH[n], b.b);
        ComboBoxA[n]->setCurrentIndex(b.comboA);
        ComboBoxB[n]->setCurrentIndex(b.comboB);
        KW[n]->setVisible(CheckBox[n]->isChecked());
        KH[n]->setVisible(CheckBox[n]->isChecked());
        paintSize(KW[n]);
        paintSize(KH[n]);
        // The sketch copies the switches after they are set and is repainted once, at the end.
        sketch_->box[n] = CheckBox[n]->isChecked();
        const TCeilBox c = scheme_.ceilBoxRow[n] ? scheme_.ceil[n] : TCeilBox{};
        PCheckBox[n]->setChecked(c.on);
        showSize(WPK[n], c.width);
        WPK[n]->setEnabled(PCheckBox[n]->isChecked());
        paintSize(WPK[n]);
        sketch_->ceil[n] = PCheckBox[n]->isChecked();
    }
    const TCeilBox circle = scheme_.circleRow ? scheme_.circle : TCeilBox{};
    PCheckBoxCircle->setChecked(circle.on);
    showSize(WPC, circle.width);
    WPC->setEnabled(PCheckBoxCircle->isChecked());
    paintSize(WPC);
    sketch_->circle = PCheckBoxCircle->isChecked();
    sketch_->update();
}

// Works from scheme_, which must be up to date. The signal goes out last, when the totals and the
// list both match it.
void TShemaFrame::recalc() {
    totals_ = calcScheme(scheme_);
    showTotals();
    ElectroCalc();
    Q_EMIT totalsChanged();
}

void TShemaFrame::showTotals() {
    if (!totalsBuilt_)
        return;
    for (int k = 0; k < CorrCount; ++k)
        showResult(ed[k], totals_.value(k));
    for (int n = 0; n < 4; ++n) {
        showResult(Sk[n], totals_.Sk[n]);
        showResult(Pk[n], totals_.Pk[n]);
        showResult(SPK[n], totals_.SPK[n]);
        showResult(PPK[n], totals_.PPK[n]);
    }
    showResult(SCircle, totals_.SCircle);
    showResult(PMCircle, totals_.PMCircle);
}

// After every stored input: the editors show the store (mirrored lengths and heights included),
// the totals follow and the document counts as changed.
void TShemaFrame::stored() {
    // The whole scheme is read again because one input can change other walls, as when L1 carries
    // over to L3.
    scheme_ = store_.read(name_);
    refresh();
    recalc();
    if (hooks_.EnableSave)
        hooks_.EnableSave();
}

// n counts from 0, the store's boxes from 1. The store receives the changed box and the present
// state of all four, read from the widgets, so the plan must have been made.
void TShemaFrame::storeBox(int n) {
    if (filling_)
        return;
    std::array<TWallBox, 4> all;
    for (int i = 0; i < 4; ++i)
        all[i] = {typedSize(KW[i]), typedSize(KH[i]), ComboBoxA[i]->currentIndex(), ComboBoxB[i]->currentIndex(),
                  CheckBox[i]->isChecked()};
    store_.setWallBox(name_, n + 1, all[n], all);
    stored();
}

void TShemaFrame::storeCeil(int n) {
    if (filling_)
        return;
    std::array<TCeilBox, 4> all;
    for (int i = 0; i < 4; ++i)
        all[i] = {typedSize(WPK[i]), PCheckBox[i]->isChecked()};
    store_.setCeilBox(name_, n + 1, all[n], all);
    stored();
}

// Stores sign and amount together, so a change of either one sends the other as it stands in the
// fields.
void TShemaFrame::storeCorrection(int key) {
    if (filling_)
        return;
    store_.setCorrection(name_, key, btn[key]->text(), typedSize(edPop[key]));
    stored();
}

void TShemaFrame::btnClearBoxClick() {
    // The store is cleared first and the fields follow. Setting them by code triggers no storeBox,
    // so the four boxes are not written back one by one; stored() then resets the drop-downs and
    // hides the size fields.
    store_.clearWallBoxes(name_);
    for (int n = 0; planBuilt_ && n < 4; ++n) {
        CheckBox[n]->setChecked(false);
        KW[n]->setText(QStringLiteral("0,00"));
        KH[n]->setText(QStringLiteral("0,00"));
    }
    stored();
}

// Clears the ceiling boxes and the circle together. The widgets are touched only if the plan
// exists; the store is cleared either way.
void TShemaFrame::btnClearPBoxClick() {
    store_.clearCeiling(name_);
    if (planBuilt_) {
        for (int n = 0; n < 4; ++n) {
            PCheckBox[n]->setChecked(false);
            WPK[n]->setText(QStringLiteral("0,00"));
        }
        PCheckBoxCircle->setChecked(false);
        WPC->setText(QStringLiteral("0,00"));
    }
    stored();
}

void TShemaFrame::CountStenChange(int walls) {
    // Taken before scheme_ is read again, to tell below whether walls came or went.
    const int had = int(scheme_.walls.size());
    // The store answers with the count that now applies; from here on that number is used and put
    // back into the spin box, not the typed one.
    walls = store_.setWallCount(name_, walls);
    if (walls != 4 && planBuilt_)
        for (int n = 0; n < 4; ++n) {
            CheckBox[n]->setChecked(false);
            KW[n]->setText(QStringLiteral("0,00"));
            KH[n]->setText(QStringLiteral("0,00"));
        }
    filling_ = true;
    CountSten->setValue(walls);
    filling_ = false;
    // If the plan was on show, this may bring up the walls page for the first time, made from the
    // scheme not yet reread. The steps below then bring it to the new count, for they go by the
    // editors present.
    showPlanPage(walls == 4);
    // Read before editors are added, because they are filled from scheme_. From four walls to six,
    // walls 5 and 6 would otherwise start from defaults.
    scheme_ = store_.read(name_);
    if (walls < had)
        removeWallEditors(walls + 1);
    else if (walls > had)
        growEditors(walls);
    stored();
}

void TShemaFrame::spdNameShemClick() {
    if (!hooks_.askText)
        return;
    const auto typed = hooks_.askText(QStringLiteral("Имя схемы"), QStringLiteral("Введите новое имя схемы"), name_);
    // No value means the dialog was cancelled, which is different from an empty name; that one
    // goes on to the store.
    if (!typed)
        return;
    try {
        // name_ changes only when rename returns, so after an AppError the frame still works under
        // the old name. The store's answer is used, not the typed text.
        name_ = store_.rename(name_, *typed);
    } catch (const AppError& e) {
        messages_.warning(e.message(), e.caption());
        return;
    }
    labNameShem->setText(name_);
    // The owner is told after name_ and the label have changed, so it can ask the frame for its
    // state. scheme_ is not read again, as only the name is new.
    if (hooks_.renamed)
        hooks_.renamed(name_);
    if (hooks_.EnableSave)
        hooks_.EnableSave();
}

} // namespace vort::schemes::ui
