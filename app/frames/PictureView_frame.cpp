/*
 * Shows one picture at a time with a toolbar for stepping, rotating and a timed slide show, and
 * opens it in a modal window. A picture must be loaded before the folder is entered, because the
 * hidden label filled by loading tells which folder to list. The buttons and the timer share one
 * path: the list steps, the new file is decoded into HotImage1, and a copy fitted to the label is
 * drawn. Rotation and resizing redraw from that full-size image without reading the file again.
 */
#include "app/frames/PictureView_frame.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Services.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

TPictureView::TPictureView(QWidget* parent, vort::IMessageService& messages) : QFrame(parent), messages_(messages) {
    setObjectName(QStringLiteral("PictureView"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(1, 1);
    // With the size hint ignored, a large pixmap cannot stretch the layout or keep the window from
    // being made smaller.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Label1 = new QLabel(this);
    Label1->hide();
    ListBox1 = new QListWidget(this);
    ListBox1->hide();
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(40);
    // Panel1 has no layout, so its resize events are caught here to place the buttons by hand.
    Panel1->installEventFilter(this);
    auto button = [this](const QString& hint, QStyle::StandardPixmap px) {
        auto* b = new QToolButton(Panel1);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(px));
        b->setFixedSize(32, 32);
        return b;
    };
    spdPrevious = button(QStringLiteral("Назад"), QStyle::SP_ArrowLeft);
    spdRotateLeft = button(QStringLiteral("Повернуть против часовй стрелки"), QStyle::SP_BrowserReload);
    spdStopPause = button(QString(), QStyle::SP_MediaPlay);
    spdRotateRight = button(QStringLiteral("Повернуть по часовой стрелке"), QStyle::SP_BrowserReload);
    spdNext = button(QStringLiteral("Вперёд"), QStyle::SP_ArrowRight);
    TrackBar1 = new QSlider(Qt::Horizontal, Panel1);
    TrackBar1->setRange(1, 10);
    TrackBar1->setValue(1);
    TrackBar1->setToolTip(QStringLiteral("Скорость просмотра изображений в секундах"));
    TrackBar1->setFixedWidth(120);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // Needs spdStopPause to exist already, as it sets the button's tag and icon.
    setStopPause(2);
    lay->addWidget(Image1, 1);
    lay->addWidget(Panel1);
    connect(spdNext, &QToolButton::clicked, this, &TPictureView::spdNextClick);
    connect(spdPrevious, &QToolButton::clicked, this, &TPictureView::spdPreviousClick);
    connect(spdRotateLeft, &QToolButton::clicked, this, &TPictureView::spdRotateLeftClick);
    connect(spdRotateRight, &QToolButton::clicked, this, &TPictureView::spdRotateRightClick);
    connect(spdStopPause, &QToolButton::clicked, this, &TPictureView::spdStopPauseClick);
    connect(Timer1, &QTimer::timeout, this, &TPictureView::Timer1Timer);
    connect(TrackBar1, &QSlider::valueChanged, this, &TPictureView::TrackBar1Change);
    resize(800, 500);
}

int TPictureView::stopPauseTag() const { return spdStopPause->property("tag").toInt(); }

// The tag is the slide show's state as well as the icon's: spdStopPauseClick reads it to decide
// whether to start or stop. The timer itself is not touched here.
void TPictureView::setStopPause(int tag) {
    spdStopPause->setProperty("tag", tag);
    spdStopPause->setIcon(style()->standardIcon(tag == 3 ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

bool TPictureView::loadPicture(const QString& path) {
    QImageReader r(path);
    // Applies the orientation stored in the file's metadata, so camera photos appear upright.
    r.setAutoTransform(true);
    QImage img = r.read();
    // Returns before anything is changed, so after a failed read the former picture and its path
    // stay.
    if (img.isNull())
        return false;
    HotImage1 = img;
    Label1->setText(path);
    showHot();
    return true;
}

void TPictureView::showHot() {
    if (HotImage1.isNull()) {
        Image1->clear();
        return;
    }
    // While the label has no area, the 800 x 500 frame less the 40 high toolbar is taken instead.
    const QSize area = Image1->size().isEmpty() ? QSize(800, 460) : Image1->size();
    QPixmap pm = QPixmap::fromImage(HotImage1);
    // Pictures are only ever scaled down. In an 800 x 460 area a 1600 x 800 picture becomes 800 x
    // 400, while one of 300 x 200 keeps its size. HotImage1 is left whole, so repeated resizing
    // costs no sharpness.
    if (pm.width() > area.width() || pm.height() > area.height())
        pm = pm.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image1->setPixmap(pm);
}

void TPictureView::FrameEnter() {
    setStopPause(2);
    list_.enter(Label1->text());
    ListBox1->clear();
    ListBox1->addItems(list_.names());
    if (!list_.isEmpty())
        ListBox1->setCurrentRow(list_.index());
}

void TPictureView::stepTo(const QString& path) {
    // The list has already moved when this runs, so the row follows even if the file then fails to
    // load. The next step therefore goes on past an unreadable file instead of trying it again.
    ListBox1->setCurrentRow(list_.index());
    if (!loadPicture(path)) {
        messages_.error(QStringLiteral("Не удалось открыть файл \"%1\"").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // window() returns the frame itself when it has no parent window; then no title is set.
    if (QWidget* host = window(); host && host != this)
        host->setWindowTitle(path);
}

void TPictureView::spdNextClick() {
    if (list_.isEmpty())
        return;
    stepTo(list_.next());
}

void TPictureView::spdPreviousClick() {
    if (list_.isEmpty())
        return;
    stepTo(list_.previous());
}

void TPictureView::spdRotateLeftClick() {
    // Turns add up in memory and the file is not written; loading another picture replaces the
    // turned image.
    HotImage1 = vort::frames::rotateQuarterTurns(HotImage1, 1);
    showHot();
}

void TPictureView::spdRotateRightClick() {
    // Three quarter turns counter-clockwise equal one clockwise.
    HotImage1 = vort::frames::rotateQuarterTurns(HotImage1, 3);
    showHot();
}

void TPictureView::spdStopPauseClick() {
    if (stopPauseTag() == 3) {
        setStopPause(2);
        Timer1->stop();
        return;
    }
    setStopPause(3);
    // The slider counts seconds and the timer milliseconds, so position 3 gives 3000.
    Timer1->setInterval(TrackBar1->value() * 1000);
    Timer1->start();
}

void TPictureView::Timer1Timer() { spdNextClick(); }

// A stopped timer only takes the new interval and does not start; a running one begins counting
// afresh with it.
void TPictureView::TrackBar1Change() { Timer1->setInterval(TrackBar1->value() * 1000); }

void TPictureView::Panel1Resize() {
    const int w = Panel1->width();
    const int y = (Panel1->height() - spdStopPause->height()) / 2;
    // The play button is centred and the others stand 38 pixels apart, a 32 pixel button and a gap
    // of 6. For a panel 800 wide cx is 384, so the outer buttons start at 308 and 460, and the
    // slider at 800 - 120 - 8 = 672.
    const int cx = (w - spdStopPause->width()) / 2;
    spdStopPause->move(cx, y);
    spdRotateRight->move(cx + 38, y);
    spdNext->move(cx + 76, y);
    spdRotateLeft->move(cx - 38, y);
    spdPrevious->move(cx - 76, y);
    TrackBar1->move(w - TrackBar1->width() - 8, (Panel1->height() - TrackBar1->height()) / 2);
}

void TPictureView::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // The fitted copy depends on the label's size, so it is made again from HotImage1.
    showHot();
}

bool TPictureView::eventFilter(QObject* o, QEvent* e) {
    if (o == Panel1 && e->type() == QEvent::Resize)
        Panel1Resize();
    // The resize is only observed; the panel still receives the event.
    return QFrame::eventFilter(o, e);
}

void openPictureViewer(QWidget* mainWindow, const QString& saveFolder, vort::IMessageService& messages,
                       const std::function<QString(const QString&, const QString&)>& chooseFile) {
    try {
        const QString start = saveFolder + QStringLiteral("/Picture");
        QDir().mkpath(start);
        const QString file = chooseFile(start, vort::frames::pictureDialogFilter());
        if (file.isEmpty())
            return;
        // Owned by this scope although it has a parent, so the window and the frame inside it are
        // destroyed on every way out, including the early return and an exception.
        auto host = std::make_unique<TDynamic_Form>(mainWindow);
        // A plain resizable dialog window. Clearing only the Tool flag would also clear the
        // window bit it shares, and the viewer would be drawn inside the main window.
        host->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                             | Qt::WindowMaximizeButtonHint);
        host->setSizeGripEnabled(true);
        host->setWindowTitle(QDir::toNativeSeparators(file));
        auto* frame = new TPictureView(host.get(), messages);
        host->layout()->addWidget(frame);
        host->resize(800, 500);
        if (!frame->loadPicture(file))
            return;  // an unreadable file ends the launch silently
        // Comes after the load because it takes the folder from the path that loading stored in
        // Label1.
        frame->FrameEnter();
        host->centreOnOwner();
        // Blocks until the window is closed, which keeps the host and the frame alive while they
        // are in use.
        host->exec();
    } catch (...) {
        // any failure on the way ends the launch, as the dialog did
    }
}
