#pragma once
#include "app/frames/PictureList.h"

#include <QFrame>
#include <QImage>
#include <functional>

class QLabel;
class QListWidget;
class QSlider;
class QTimer;
class QToolButton;
class QWidget;

namespace vort {
class IMessageService;
}

// The picture viewer: the pictures of one folder one at a time, with rotation and a slide show.
class TPictureView : public QFrame {
    Q_OBJECT
public:
    TPictureView(QWidget* parent, vort::IMessageService& messages);

    // Loads a file into HotImage1 and shows it; false when it cannot be read.
    bool loadPicture(const QString& path);

    QImage HotImage1;          // the loaded picture, rotatable
    QLabel* Image1 = nullptr;  // the display copy, centred and proportional
    QLabel* Label1 = nullptr;  // hidden: full path of the shown file
    QListWidget* ListBox1 = nullptr;  // hidden: picture files of that folder
    QWidget* Panel1 = nullptr;        // the toolbar
    QToolButton* spdPrevious = nullptr;
    QToolButton* spdRotateLeft = nullptr;
    QToolButton* spdStopPause = nullptr;  // tag 2 shows play, tag 3 pause
    QToolButton* spdRotateRight = nullptr;
    QToolButton* spdNext = nullptr;
    QSlider* TrackBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    int stopPauseTag() const;

public Q_SLOTS:
    void FrameEnter();
    void spdNextClick();
    void spdPreviousClick();
    void spdRotateLeftClick();
    void spdRotateRightClick();
    void spdStopPauseClick();
    void Timer1Timer();
    void TrackBar1Change();
    void Panel1Resize();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showHot();
    void setStopPause(int tag);
    void stepTo(const QString& path);

    vort::IMessageService& messages_;
    vort::frames::PictureList list_;
};

// spdOpenPictureClick of the main window: an open-picture dialog in saveFolder + "/Picture" (made
// when absent); on OK a resizable 800 x 500 host captioned with the file's path shows the viewer.
// chooseFile(startDir, filter) stands for the dialog (empty = cancelled). Failures end silently.
void openPictureViewer(QWidget* mainWindow, const QString& saveFolder, vort::IMessageService& messages,
                       const std::function<QString(const QString&, const QString&)>& chooseFile);
