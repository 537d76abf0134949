#pragma once
#include <QObject>
#include <functional>

class QWidget;

namespace vort::firstpaint {
class Hold;
}

namespace vort::ui {

// Runs a piece of work once the window is on the screen: after its first exposure has been
// handled (so it is mapped and painted first), or a second after it was shown when no exposure
// comes (a window started minimized). Owned by the window.
class AfterFirstExposure : public QObject {
public:
    AfterFirstExposure(QWidget* window, std::function<void()> work);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void run();

    QWidget* window_;
    std::function<void()> work_;
    bool watching_ = false;
    bool done_ = false;
};

// Lets the work a first start held back run once the window is on the screen, after the window's
// own first-exposure work (a document given on the command line is shown first).
void releaseWhenShown(QWidget* window, vort::firstpaint::Hold& hold);

} // namespace vort::ui
