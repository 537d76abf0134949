/*
 * Runs a callback one time when a window first appears, watching the widget for Show and then its
 * native window for Expose. The exposure and a one-second fallback timer both lead to run(), and
 * the first to arrive wins.
 */
#include "platform/ui/AfterFirstExposure.h"
#include "platform/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vort::ui {

AfterFirstExposure::AfterFirstExposure(QWidget* window, std::function<void()> work)
    : QObject(window), window_(window), work_(std::move(work))
{
    window->installEventFilter(this);
}

bool AfterFirstExposure::eventFilter(QObject* o, QEvent* e)
{
    // watching_ keeps a second Show from starting another fallback timer.
    if (o == window_ && e->type() == QEvent::Show && window_->windowHandle() && !watching_) {
        watching_ = true;
        window_->windowHandle()->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { run(); });
    } else if (o == window_->windowHandle() && e->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
        // A filter sees the Expose before the window handles it; the zero timer defers the work
        // until afterwards.
        QTimer::singleShot(0, this, [this] { run(); });
    }
    return false;
}

void AfterFirstExposure::run()
{
    if (done_)
        return;
    // Set before work_ runs, so an event loop inside it cannot start the work again.
    done_ = true;
    window_->removeEventFilter(this);
    if (window_->windowHandle())
        window_->windowHandle()->removeEventFilter(this);
    work_();
}

void releaseWhenShown(QWidget* window, vort::firstpaint::Hold& hold)
{
    new AfterFirstExposure(window, [window, &hold] {
        QTimer::singleShot(0, window, [&hold] { hold.release(); });
    });
}

} // namespace vort::ui
