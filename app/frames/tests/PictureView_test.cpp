/*
 * Tests the picture viewer as a frame and as the window that openPictureViewer puts up. The frame
 * tests load one picture, call FrameEnter to list the pictures of its folder and then call the
 * button and timer handlers directly. The window tests replace the file dialog with a function,
 * and the modal one looks at the viewer from a queued callback. Small images written to a
 * temporary folder serve as input.
 */
#include "app/frames/PictureView_frame.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include "platform/ui/ScreenFit.h"
#include <gtest/gtest.h>

namespace {

// The ASSERT ends only this helper, not the test that called it, so a failed save shows up again
// where the picture is loaded.
void makePicture(const QString& path, int w, int h, QColor c, const char* fmt) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(path, fmt));
}

} // namespace

TEST(PictureView, BrowsesRotatesAndStepsTheSlideShow) {
    vort::test::TempDir dir;
    makePicture(dir.file("a.png"), 40, 20, Qt::red, "PNG");
    // Mixed extensions on purpose: "JPG" in capitals must be listed like the others, while
    // notes.txt must not, which leaves three entries.
    makePicture(dir.file("b.JPG"), 30, 10, Qt::green, "JPEG");
    makePicture(dir.file("c.jpeg"), 20, 50, Qt::blue, "JPEG");
    QFile notes(dir.file("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    vort::ScriptedMessages msg;
    TPictureView v(nullptr, msg);
    ASSERT_TRUE(v.loadPicture(dir.file("b.JPG")));
    // Comes after loadPicture, because the folder of the loaded picture is the one listed and its
    // file becomes the current entry.
    v.FrameEnter();
    ASSERT_EQ(v.ListBox1->count(), 3);
    EXPECT_EQ(v.ListBox1->currentItem()->text(), QStringLiteral("b.JPG"));
    // The tag holds the show's state: 2 while it is stopped and 3 while it runs.
    EXPECT_EQ(v.stopPauseTag(), 2);

    // Forward three times comes back to the start; back once goes to the previous.
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        v.spdNextClick();
        seen << QFileInfo(v.Label1->text()).fileName();
    }
    EXPECT_EQ(seen.last(), QStringLiteral("b.JPG"));
    // Sorted because only the set of visited names matters; the order within the list is not fixed
    // by this test.
    seen.sort();
    EXPECT_EQ(seen, QStringList({"a.png", "b.JPG", "c.jpeg"}));
    v.spdPreviousClick();
    v.spdNextClick();
    EXPECT_EQ(QFileInfo(v.Label1->text()).fileName(), QStringLiteral("b.JPG"));

    // Rotation turns the loaded picture, not the file.
    EXPECT_EQ(v.HotImage1.size(), QSize(30, 10));
    v.spdRotateLeftClick();
    // A quarter turn swaps the sides: 30 x 10 becomes 10 x 30, and the turn to the right restores
    // it.
    EXPECT_EQ(v.HotImage1.size(), QSize(10, 30));
    v.spdRotateRightClick();
    EXPECT_EQ(v.HotImage1.size(), QSize(30, 10));
    EXPECT_EQ(QImage(dir.file("b.JPG")).size(), QSize(30, 10));

    // Slide show at speed 3: the timer ticks every 3 s, each tick steps forward.
    v.TrackBar1->setValue(3);
    v.spdStopPauseClick();
    EXPECT_EQ(v.stopPauseTag(), 3);
    EXPECT_TRUE(v.Timer1->isActive());
    // The slider counts seconds and the timer milliseconds, so 3 gives 3000.
    EXPECT_EQ(v.Timer1->interval(), 3000);
    const QString before = v.Label1->text();
    // Called directly so the test need not wait three seconds for a real tick.
    v.Timer1Timer();
    EXPECT_NE(v.Label1->text(), before);
    v.spdStopPauseClick();
    EXPECT_EQ(v.stopPauseTag(), 2);
    EXPECT_FALSE(v.Timer1->isActive());
    EXPECT_TRUE(msg.shown.isEmpty());
}

TEST(PictureView, OnePictureKeepsShowingIt) {
    vort::test::TempDir dir;
    makePicture(dir.file("only.png"), 8, 8, Qt::black, "PNG");
    vort::ScriptedMessages msg;
    TPictureView v(nullptr, msg);
    ASSERT_TRUE(v.loadPicture(dir.file("only.png")));
    v.FrameEnter();
    // With a single entry both directions wrap round to the same picture.
    v.spdNextClick();
    EXPECT_EQ(v.Label1->text(), dir.file("only.png"));
    v.spdPreviousClick();
    EXPECT_EQ(v.Label1->text(), dir.file("only.png"));
}

TEST(PictureView, OpenDialogStartsInThePictureFolderAndCancelShowsNothing) {
    vort::test::TempDir dir;
    vort::ScriptedMessages msg;
    QString startDir, filter;
    // Records what the dialog would be given; the empty name it returns means that the user
    // cancelled.
    openPictureViewer(nullptr, dir.path(), msg, [&](const QString& s, const QString& f) {
        startDir = s;
        filter = f;
        return QString();
    });
    EXPECT_EQ(startDir, dir.path() + "/Picture");
    // The folder did not exist in the fresh home, so opening the viewer has to create it even when
    // nothing is chosen.
    EXPECT_TRUE(QDir(startDir).exists());
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Все изображения (*.png *.gif *.jpg *.jpeg *.bmp *.tif *.tiff *.ico *.emf *.wmf)")));
}

TEST(PictureView, ViewerIsItsOwnResizableWindowOverTheMainWindow) {
    vort::test::TempDir dir;
    makePicture(dir.file("photo.png"), 40, 20, Qt::blue, "PNG");
    vort::ScriptedMessages msg;
    QWidget mainWindow;
    mainWindow.resize(1000, 700);
    mainWindow.show();
    // Proves that the callback ran to its end. A failed ASSERT inside it leaves only the lambda,
    // and without this flag a callback that never ran would pass unnoticed.
    bool checked = false;
    // The viewer runs modally: look at it once it is up, then close it.
    QTimer::singleShot(0, [&] {
        QWidget* viewer = QApplication::activeModalWidget();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isWindow());
        EXPECT_FALSE(viewer->windowFlags().testFlag(Qt::Tool));
        EXPECT_EQ(viewer->parentWidget(), &mainWindow);
        // 800 x 500 unless the screen is smaller (the test screen is 800 x 600): the frame stays on it.
        EXPECT_EQ(viewer->size(), QSize(800, 500).boundedTo(vort::ui::workArea(viewer).size().shrunkBy(
                                      vort::ui::windowFrame(viewer))));
        // The frame is checked with its borders and title bar, since a client area that fits could
        // still push them off the screen.
        EXPECT_TRUE(vort::ui::workArea(viewer).contains(viewer->frameGeometry()));
        EXPECT_EQ(viewer->windowTitle(), QDir::toNativeSeparators(dir.file("photo.png")));
        checked = true;
        viewer->close();
    });
    openPictureViewer(&mainWindow, dir.path(), msg, [&](const QString&, const QString&) {
        return dir.file("photo.png");
    });
    EXPECT_TRUE(checked);
}
