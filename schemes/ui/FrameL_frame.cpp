/*
 * Edits one wall's sizes, doors and windows, typed either in numbered rows or on a small picture
 * for the first door and window. fill() shows a stored wall and writes nothing; a user's change
 * goes through put(), which writes it in one transaction and then emits stored. A write does not
 * refresh the other fields here: rows, picture and marks follow at the next fill(), so whoever
 * owns the frame has to call it. doorCount_ and winCount_ hold the current numbers of openings,
 * and filling_ tells code-made changes from the user's.
 */
#include "schemes/ui/FrameL_frame.h"

#include "platform/NumText.h"
#include "schemes/ui/SchemeWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

namespace vort::schemes::ui {

// The wall's picture: a door (brown, light when it is a balcony door), a window with its sill.
class TWallSketch : public QWidget {
public:
    // The height is fixed because the shapes use fixed offsets: at 150 the wall runs from 10 to
    // 140, the door from 40 to 140 and the window from 40 to 95. The 30 pixels above the openings
    // hold the width fields.
    explicit TWallSketch(QWidget* parent) : QWidget(parent) { setFixedHeight(150); }
    // Set directly by TFrameL::fill, which calls update() afterwards; changing a flag alone
    // repaints nothing.
    bool door = false, window = false, sill = false, balcony = false;
    // Called after a resize so the owner can move the size fields, which lie on the picture
    // without a layout.
    std::function<void()> resized;

    QRectF wallRect() const { return QRectF(10, 10, width() - 20, height() - 20); }
    QRectF doorRect() const {
        const QRectF wall = wallRect();
        // A balcony door starts 60 left of the middle, so that door and window together sit about
        // the centre. In a picture 326 wide the wall spans 10 to 316 and the door 103 to 148; a
        // plain door spans 40 to 85.
        const qreal doorX = balcony ? wall.center().x() - 60 : wall.left() + 30;
        return QRectF(doorX, wall.bottom() - 100, 45, 100);
    }
    QRectF windowRect() const {
        const QRectF wall = wallRect();
        // A balcony window begins exactly where the door ends (148 to 218 in that picture) and
        // shares its top edge, which draws the two as one block. Otherwise it keeps to the right
        // end, at 216 to 286.
        const qreal x = balcony ? doorRect().right() : wall.right() - 100;
        return QRectF(x, wall.bottom() - 100, 70, 55);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (resized)
            resized();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF wall = wallRect();
        p.fillRect(wall, QColor(0xF9, 0xF6, 0xEB));
        p.setPen(QPen(Qt::darkGray, 1));
        p.drawRect(wall);
        if (door) {
            const QRectF d = doorRect();
            p.fillRect(d, balcony ? QColor(0xEF, 0xF6, 0xF6) : QColor(0x88, 0x45, 0x35));
            // The painter has no brush, so drawRect adds just the outline and leaves the fill
            // visible.
            p.drawRect(d);
        }
        if (window) {
            const QRectF w = windowRect();
            p.fillRect(w, QColor(0xCF, 0xE8, 0xF6));
            p.drawRect(w);
            p.drawLine(QPointF(w.center().x(), w.top()), QPointF(w.center().x(), w.bottom()));
            // The sill hangs below the frame and sticks out 4 pixels on either side, so it does
            // not cover the glass.
            if (sill)
                p.fillRect(QRectF(w.left() - 4, w.bottom(), w.width() + 8, 4), QColor(0x70, 0x70, 0x70));
        }
    }
};

namespace {

QLabel* head(const QString& t, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QSpinBox* countEdit(const QString& name, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The upper bound is the one setDoorCount, setWinCount and fill clamp to, so the box can show
    // any count they keep.
    s->setRange(0, kMaxOpenings);
    s->setAlignment(Qt::AlignCenter);
    s->setKeyboardTracking(false);  // "12" must not pass through 1
    return s;
}

void paintCount(QSpinBox* s) {
    QPalette p = s->palette();
    // Grey stands for no openings. The colour is set from fill, so it changes when the stored
    // count comes back.
    p.setColor(QPalette::Base, s->value() > 0 ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    s->setPalette(p);
}

} // namespace

TFrameL::TFrameL(TSchemeStore& store, std::function<QString()> schemeName, int wall, QWidget* parent)
    : QWidget(parent), store_(store), name_(std::move(schemeName)), wall_(wall) {
    setObjectName(QStringLiteral("FrameL") + QString::number(wall));
    setFixedWidth(330);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    sketch_ = new TWallSketch(this);
    top->addWidget(sketch_);
    // These four belong to the picture and to no layout: placePictureEdits sets their geometry in
    // the picture's own coordinates.
    DW = makeSizeEdit(sketch_, QStringLiteral("DW"));
    DH = makeSizeEdit(sketch_, QStringLiteral("DH"));
    WW = makeSizeEdit(sketch_, QStringLiteral("WW"));
    WH = makeSizeEdit(sketch_, QStringLiteral("WH"));
    for (QLineEdit* e : {DW, DH, WW, WH})
        e->setFixedWidth(46);
    sketch_->resized = [this] { placePictureEdits(); };

    GroupL = new QGroupBox(wallCaption(wall), this);
    GroupL->setObjectName(QStringLiteral("GroupL"));
    auto* g = new QGridLayout(GroupL);
    LW = makeSizeEdit(GroupL, QStringLiteral("LW"));
    LH = makeSizeEdit(GroupL, QStringLiteral("LH"));
    LabelLH = new QLabel(wall == 1 ? QStringLiteral("* Высота") : QStringLiteral("Высота"), GroupL);
    g->addWidget(new QLabel(QStringLiteral("Длина"), GroupL), 0, 0);
    g->addWidget(LW, 0, 1);
    g->addWidget(LabelLH, 0, 2);
    g->addWidget(LH, 0, 3);
    CheckDoor = new QCheckBox(QStringLiteral(" Дверь"), GroupL);
    CheckDoor->setObjectName(QStringLiteral("CheckDoor"));
    CountDoor = countEdit(QStringLiteral("CountDoor"), GroupL);
    CheckWindow = new QCheckBox(QStringLiteral("Окно"), GroupL);
    CheckWindow->setObjectName(QStringLiteral("CheckWindow"));
    CountWin = countEdit(QStringLiteral("CountWin"), GroupL);
    g->addWidget(CheckDoor, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Кол-во"), GroupL), 1, 2);
    g->addWidget(CountDoor, 1, 3);
    g->addWidget(CheckWindow, 2, 0);
    g->addWidget(new QLabel(QStringLiteral("Кол-во"), GroupL), 2, 2);
    g->addWidget(CountWin, 2, 3);
    CheckWindowSill = new QCheckBox(QStringLiteral("Подоконник"), GroupL);
    CheckWindowSill->setObjectName(QStringLiteral("CheckWindowSill"));
    CheckBalconBlock = new QCheckBox(QStringLiteral("Балконный блок"), GroupL);
    CheckBalconBlock->setObjectName(QStringLiteral("CheckBalconBlock"));
    CheckOtkosBBlock = new QCheckBox(QStringLiteral("Откосы б. блок"), GroupL);
    CheckOtkosBBlock->setObjectName(QStringLiteral("CheckOtkosBBlock"));
    g->addWidget(CheckWindowSill, 3, 0, 1, 2);
    g->addWidget(CheckBalconBlock, 4, 0, 1, 2);
    g->addWidget(CheckOtkosBBlock, 4, 2, 1, 2);
    top->addWidget(GroupL);

    auto* tables = new QWidget(this);
    auto* tl = new QVBoxLayout(tables);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* dw = new QWidget(tables);
    // Row 0 holds the headings, so opening k goes into grid row k without an offset.
    doorGrid_ = new QGridLayout(dw);
    doorGrid_->setVerticalSpacing(1);
    const QStringList dh{QStringLiteral("Имя"), QStringLiteral("Ширина"), QStringLiteral("Высота"), QStringLiteral("Откос")};
    for (int c = 0; c < dh.size(); ++c)
        doorGrid_->addWidget(head(dh[c], dw), 0, c);
    auto* ww = new QWidget(tables);
    winGrid_ = new QGridLayout(ww);
    winGrid_->setVerticalSpacing(1);
    const QStringList wh{QStringLiteral("Имя"), QStringLiteral("Ширина"), QStringLiteral("Высота"), QStringLiteral("Откос"),
                         QStringLiteral("Под.")};
    for (int c = 0; c < wh.size(); ++c)
        winGrid_->addWidget(head(wh[c], ww), 0, c);
    tl->addWidget(dw);
    tl->addWidget(ww);
    tl->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(tables);
    top->addWidget(scroll, 1);

    // The flag given to put goes out with stored. It is true for the wall's length, door widths,
    // the door count and the balcony block, and false for heights, reveals, sills and everything
    // about windows alone.
    connect(LW, &QLineEdit::textEdited, this, [this] {
        paintSize(LW);
        put([this](const QString& n) { store_.setLength(n, wall_, typedSize(LW)); }, true);
    });
    connect(LH, &QLineEdit::textEdited, this, [this] {
        paintSize(LH, true);
        put([this](const QString& n) { store_.setHeight(n, wall_, typedSize(LH)); }, false);
    });
    // A value typed on the picture is door 1's (window 1's): it goes through row 1 into the store,
    // and the refresh from the store shows it in both.
    auto picture = [this](QLineEdit* e, bool door, bool height) {
        // The handler copies e, door and height, because the parameters of this helper are gone by
        // the time the user types.
        connect(e, &QLineEdit::textEdited, this, [this, e, door, height] {
            paintSize(e);
            if (door)
                put([this, e, height](const QString& n) { store_.setDoorSize(n, wall_, 1, height, typedSize(e)); },
                    !height);
            else
                put([this, e, height](const QString& n) { store_.setWindowSize(n, wall_, 1, height, typedSize(e)); },
                    false);
        });
    };
    picture(DW, true, false);
    picture(DH, true, true);
    picture(WW, false, false);
    picture(WH, false, true);
    // setValue in fill fires valueChanged as well, hence the test; a count shown from the store
    // must not count as one entered.
    connect(CountDoor, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            setDoorCount(v);
    });
    // clicked answers to the user and not to setChecked. Ticking gives at least one door, so a
    // count of 0 becomes 1; unticking gives 0.
    connect(CheckDoor, &QCheckBox::clicked, this, [this](bool on) { setDoorCount(on ? std::max(1, doorCount_) : 0); });
    connect(CountWin, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            setWinCount(v);
    });
    connect(CheckWindow, &QCheckBox::clicked, this, [this](bool on) { setWinCount(on ? std::max(1, winCount_) : 0); });
    // This box stands for the sill of window 1 only; the other windows have their own tick in
    // their rows.
    connect(CheckWindowSill, &QCheckBox::clicked, this, [this](bool on) {
        put([this, on](const QString& n) { store_.setWindowSill(n, wall_, 1, on); }, false);
    });
    connect(CheckBalconBlock, &QCheckBox::clicked, this, [this](bool on) {
        put(
            [this, on](const QString& n) {
                // The block is door 1 and window 1: both come into being with it.
                if (on && doorCount_ == 0) {
                    // The store is called directly instead of through setDoorCount, which would
                    // start a put of its own inside this one and emit stored twice. A count
                    // already above 0 is left as it is, and switching the block off keeps the door
                    // and the window.
                    store_.setDoorCount(n, wall_, 1);
                    doorCount_ = 1;
                }
                if (on && winCount_ == 0) {
                    store_.setWindowCount(n, wall_, 1, true);
                    winCount_ = 1;
                }
                store_.setBalcony(n, wall_, on);
            },
            true);
    });
    connect(CheckOtkosBBlock, &QCheckBox::clicked, this, [this](bool on) {
        put([this, on](const QString& n) { store_.setBalconyReveals(n, wall_, on); }, false);
    });
    // One row of each kind exists from the start, even with no openings; enableCells then greys it
    // out.
    setRows(1, 1);
    enableCells();
}

// A single door with zero width and height counts as none unless it is part of a balcony block.
// One door of 0 by 0 gives 0, one of 0,9 by 0 gives 1, and two of 0 by 0 give 2, since the sizes
// matter only for a lone row. An empty list gives 0, as value(0) then supplies a default door and
// the size is 0 either way.
int TFrameL::storedDoors(const TWall& w) {
    const TDoor& d = w.doors.value(0);
    // A balcony block is door 1 and window 1, sized or not.
    if (w.doors.size() <= 1 && numtext::toNum(d.width) == 0 && numtext::toNum(d.height) == 0 && !d.bblock)
        return 0;
    return std::min<int>(int(w.doors.size()), kMaxOpenings);
}

int TFrameL::storedWindows(const TWall& w) {
    // The same rule as for doors: a lone window without sizes is counted only as part of a balcony
    // block.
    const TWindow& x = w.windows.value(0);
    if (w.windows.size() <= 1 && numtext::toNum(x.width) == 0 && numtext::toNum(x.height) == 0 && !x.bblock)
        return 0;
    return std::min<int>(int(w.windows.size()), kMaxOpenings);
}

void TFrameL::put(const std::function<void(const QString&)>& write, bool floor) {
    if (filling_)
        return;
    // The name is read once, so every call inside one write goes to the same scheme. stored
    // follows after the transaction, and its receivers can read the finished state.
    const QString n = name_();
    store_.atomically([&] { write(n); });
    Q_EMIT stored(floor);
}

void TFrameL::setDoorCount(int n) {
    n = std::clamp(n, 0, kMaxOpenings);
    // Set before the write, so the count is already current when put emits stored.
    doorCount_ = n;
    put([this, n](const QString& name) { store_.setDoorCount(name, wall_, n); }, true);
}

void TFrameL::setWinCount(int n) {
    n = std::clamp(n, 0, kMaxOpenings);
    // Taken before winCount_ is overwritten: going from 0 to 3 is switching on, from 2 to 3 is
    // not. The store is told which of the two it was.
    const bool switchedOn = winCount_ == 0 && n > 0;
    winCount_ = n;
    put([this, n, switchedOn](const QString& name) { store_.setWindowCount(name, wall_, n, switchedOn); }, false);
}

// Brings the rows to the given numbers by hiding surplus ones, then taking spares back, then
// making new ones. Row k must stay at index k - 1, because its handlers captured k when it was
// made and write to opening k. Going from 3 rows to 1 puts aside row 3 and then row 2; a later
// call for 2 takes row 2 back first.
void TFrameL::setRows(int doors, int windows) {
    // Rows beyond the count are kept out of sight for the next wall with more openings (the frame
    // shows every scheme in turn); the spares are the highest rows, the lowest last.
    while (doors_.size() > doors) {
        spareDoors_ << doors_.takeLast();
        for (QWidget* w : std::initializer_list<QWidget*>{spareDoors_.last().DN, spareDoors_.last().DW,
                                                         spareDoors_.last().DH, spareDoors_.last().DT})
            w->hide();
    }
    while (doors_.size() < doors && !spareDoors_.isEmpty()) {
        doors_ << spareDoors_.takeLast();
        for (QWidget* w : std::initializer_list<QWidget*>{doors_.last().DN, doors_.last().DW, doors_.last().DH,
                                                         doors_.last().DT})
            w->show();
    }
    QWidget* dp = doorGrid_->parentWidget();
    while (doors_.size() < doors) {
        // New rows are made only once the spares are used up, so the next number is free. It
        // serves as label, object name, grid row and the opening's number in the store.
        const int k = int(doors_.size()) + 1;
        DoorRow r{new QLabel(QStringLiteral("Д") + QString::number(k), dp),
                  makeSizeEdit(dp, QStringLiteral("DW") + QString::number(k)),
                  makeSizeEdit(dp, QStringLiteral("DH") + QString::number(k)), new QCheckBox(dp)};
        r.DN->setObjectName(QStringLiteral("DN") + QString::number(k));
        r.DN->setAlignment(Qt::AlignCenter);
        r.DT->setObjectName(QStringLiteral("DT") + QString::number(k));
        doorGrid_->addWidget(r.DN, k, 0);
        doorGrid_->addWidget(r.DW, k, 1);
        doorGrid_->addWidget(r.DH, k, 2);
        doorGrid_->addWidget(r.DT, k, 3, Qt::AlignCenter);
        // The field is captured as a pointer of its own, since r is a local copy that ends with
        // the loop step.
        connect(r.DW, &QLineEdit::textEdited, this, [this, k, e = r.DW] {
            paintSize(e);
            put([this, k, e](const QString& n) { store_.setDoorSize(n, wall_, k, false, typedSize(e)); }, true);
        });
        connect(r.DH, &QLineEdit::textEdited, this, [this, k, e = r.DH] {
            paintSize(e);
            put([this, k, e](const QString& n) { store_.setDoorSize(n, wall_, k, true, typedSize(e)); }, false);
        });
        connect(r.DT, &QCheckBox::clicked, this, [this, k](bool on) {
            put([this, k, on](const QString& n) { store_.setDoorReveals(n, wall_, k, on); }, false);
        });
        doors_ << r;
    }
    while (wins_.size() > windows) {
        spareWins_ << wins_.takeLast();
        const WinRow& r = spareWins_.last();
        for (QWidget* w : std::initializer_list<QWidget*>{r.WN, r.WW, r.WH, r.WT, r.WS})
            w->hide();
    }
    while (wins_.size() < windows && !spareWins_.isEmpty()) {
        wins_ << spareWins_.takeLast();
        const WinRow& r = wins_.last();
        for (QWidget* w : std::initializer_list<QWidget*>{r.WN, r.WW, r.WH, r.WT, r.WS})
            w->show();
    }
    QWidget* wp = winGrid_->parentWidget();
    while (wins_.size() < windows) {
        // Numbered from 1 like the doors; the same k goes to the store with each change in this
        // row.
        const int k = int(wins_.size()) + 1;
        WinRow r{new QLabel(QStringLiteral("О") + QString::number(k), wp),
                 makeSizeEdit(wp, QStringLiteral("WW") + QString::number(k)),
                 makeSizeEdit(wp, QStringLiteral("WH") + QString::number(k)), new QCheckBox(wp), new QCheckBox(wp)};
        r.WN->setObjectName(QStringLiteral("WN") + QString::number(k));
        r.WN->setAlignment(Qt::AlignCenter);
        r.WT->setObjectName(QStringLiteral("WT") + QString::number(k));
        r.WS->setObjectName(QStringLiteral("WS") + QString::number(k));
        winGrid_->addWidget(r.WN, k, 0);
        winGrid_->addWidget(r.WW, k, 1);
        winGrid_->addWidget(r.WH, k, 2);
        winGrid_->addWidget(r.WT, k, 3, Qt::AlignCenter);
        winGrid_->addWidget(r.WS, k, 4, Qt::AlignCenter);
        connect(r.WW, &QLineEdit::textEdited, this, [this, k, e = r.WW] {
            paintSize(e);
            put([this, k, e](const QString& n) { store_.setWindowSize(n, wall_, k, false, typedSize(e)); }, false);
        });
        connect(r.WH, &QLineEdit::textEdited, this, [this, k, e = r.WH] {
            paintSize(e);
            put([this, k, e](const QString& n) { store_.setWindowSize(n, wall_, k, true, typedSize(e)); }, false);
        });
        connect(r.WT, &QCheckBox::clicked, this, [this, k](bool on) {
            put([this, k, on](const QString& n) { store_.setWindowReveals(n, wall_, k, on); }, false);
        });
        // In row 1 this writes the same value as the sill box above the tables; the next fill
        // brings the two into step.
        connect(r.WS, &QCheckBox::clicked, this, [this, k](bool on) {
            put([this, k, on](const QString& n) { store_.setWindowSill(n, wall_, k, on); }, false);
        });
        wins_ << r;
    }
}

// The counts come separately from the wall and may exceed its lists: value(k) then yields a
// default opening and the row shows that. Spare rows keep their old contents until they are taken
// back, when the loops below fill them again.
void TFrameL::fill(const TWall& w, int doors, int windows) {
    filling_ = true;
    doorCount_ = std::clamp(doors, 0, kMaxOpenings);
    winCount_ = std::clamp(windows, 0, kMaxOpenings);
    showSize(LW, w.length);
    paintSize(LW);
    showSize(LH, w.height);
    paintSize(LH, true);
    CheckDoor->setChecked(doorCount_ > 0);
    CountDoor->setValue(doorCount_);
    paintCount(CountDoor);
    CheckWindow->setChecked(winCount_ > 0);
    CountWin->setValue(winCount_);
    paintCount(CountWin);
    // At least one row of each kind is kept. This has to come before the loops, which run over the
    // rows that exist.
    setRows(std::max(1, doorCount_), std::max(1, winCount_));
    for (int k = 0; k < doors_.size(); ++k) {
        const TDoor d = w.doors.value(k);
        showSize(doors_[k].DW, d.width);
        paintSize(doors_[k].DW);
        showSize(doors_[k].DH, d.height);
        paintSize(doors_[k].DH);
        doors_[k].DT->setChecked(d.otkos);
    }
    for (int k = 0; k < wins_.size(); ++k) {
        const TWindow x = w.windows.value(k);
        showSize(wins_[k].WW, x.width);
        paintSize(wins_[k].WW);
        showSize(wins_[k].WH, x.height);
        paintSize(wins_[k].WH);
        wins_[k].WT->setChecked(x.otkos);
        wins_[k].WS->setChecked(x.sill);
    }
    // The picture's fields show opening 1 a second time, so they are filled from the same values
    // as row 1.
    const TDoor d1 = w.doors.value(0);
    const TWindow w1 = w.windows.value(0);
    showSize(DW, d1.width);
    showSize(DH, d1.height);
    showSize(WW, w1.width);
    showSize(WH, w1.height);
    for (QLineEdit* e : {DW, DH, WW, WH})
        paintSize(e);
    // Both halves must carry the mark; a door alone with it is drawn and treated as a plain one.
    const bool balcony = d1.bblock && w1.bblock;
    CheckBalconBlock->setChecked(balcony);
    CheckOtkosBBlock->setChecked(balcony && d1.otkos);
    // With no windows the box stays off, whatever the stored window says, and the picture draws no
    // sill.
    CheckWindowSill->setChecked(winCount_ > 0 && w1.sill);
    sketch_->door = doorCount_ > 0;
    sketch_->window = winCount_ > 0;
    sketch_->sill = CheckWindowSill->isChecked();
    sketch_->balcony = balcony;
    sketch_->update();
    // These steps come last because they read what was set above: enableCells the balcony tick,
    // placePictureEdits the picture's flags, and markOpenings the texts of all the fields.
    enableCells();
    placePictureEdits();
    markOpenings();
    // Cleared at the very end, since the count boxes have sent their signals by then.
    filling_ = false;
}

// DW above the door and DH beside it; WW above the window and WH beside it, on the side away from
// a balcony door.
void TFrameL::placePictureEdits() {
    const QRectF d = sketch_->doorRect(), w = sketch_->windowRect();
    // No layout gives these fields a height, so it comes from the size hint; the width is the
    // fixed 46.
    const int ew = DW->width(), eh = DW->sizeHint().height();
    DW->setGeometry(int(d.center().x() - ew / 2.0), int(d.top() - eh - 2), ew, eh);
    DH->setGeometry(int(d.right() + 2), int(d.bottom() - eh - 2), ew, eh);
    WW->setGeometry(int(w.center().x() - ew / 2.0), int(w.top() - eh - 2), ew, eh);
    // With a balcony door the left side is taken, so the field goes 2 pixels right of the window,
    // at 220 in a picture 326 wide. Otherwise it stands at 168, clear of the door's height field,
    // which ends at 133.
    WH->setGeometry(sketch_->balcony ? int(w.right() + 2) : int(w.left() - ew - 2), int(w.center().y() - eh / 2.0),
                    ew, eh);
    DW->setVisible(sketch_->door);
    DH->setVisible(sketch_->door);
    WW->setVisible(sketch_->window);
    WH->setVisible(sketch_->window);
}

// An opening wider or taller than its wall is kept (the user may be typing the wall's size next)
// but marked, with the wall's size in the tooltip.
void TFrameL::markOpenings() {
    // The wall's sizes are rounded to 2 places, as the tooltip prints them. A missing or
    // unreadable size becomes 0, and a limit of 0 marks nothing.
    const long double len = numtext::roundTo(numtext::toNum(LW->text(), 0.0L), 2);
    const long double hgt = numtext::roundTo(numtext::toNum(LH->text(), 0.0L), 2);
    auto check = [&](QLineEdit* e, bool height) {
        const long double v = numtext::toNum(e->text(), 0.0L);
        const long double limit = height ? hgt : len;
        const bool over = limit > 0 && v > limit;
        // An empty text is passed when the opening fits, so a mark from earlier sizes does not
        // remain. A door 2,1 high in a wall of 2 is marked, with the wall's height in the text.
        markSize(e, !over ? QString()
                          : height ? QStringLiteral("Выше стены: высота стены %1 м").arg(numtext::fmt(limit, 2))
                                   : QStringLiteral("Шире стены: длина стены %1 м").arg(numtext::fmt(limit, 2)));
    };
    // Openings are compared one at a time, not summed: two doors of 2 on a wall of 3 get no mark.
    for (const DoorRow& r : doors_) {
        check(r.DW, false);
        check(r.DH, true);
    }
    for (const WinRow& r : wins_) {
        check(r.WW, false);
        check(r.WH, true);
    }
    check(DW, false);
    check(DH, true);
    check(WW, false);
    check(WH, true);
}

void TFrameL::enableCells() {
    const bool door = doorCount_ > 0, win = winCount_ > 0, balcony = CheckBalconBlock->isChecked();
    DW->setEnabled(door);
    DH->setEnabled(door);
    WW->setEnabled(win);
    WH->setEnabled(win);
    // Only row 1 can exist without an opening behind it; higher rows appear with counts of 2 and
    // more, so they need no switching. In a balcony block the reveals of row 1 are locked for door
    // and window, and the block's own reveals box is enabled in their place.
    if (!doors_.isEmpty()) {
        doors_[0].DW->setEnabled(door);
        doors_[0].DH->setEnabled(door);
        doors_[0].DT->setEnabled(door && !balcony);
    }
    if (!wins_.isEmpty()) {
        wins_[0].WW->setEnabled(win);
        wins_[0].WH->setEnabled(win);
        wins_[0].WT->setEnabled(win && !balcony);
        wins_[0].WS->setEnabled(win);
    }
    CheckWindowSill->setEnabled(win);
    CheckOtkosBBlock->setEnabled(balcony);
}

} // namespace vort::schemes::ui
