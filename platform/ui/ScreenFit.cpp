#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vort::ui {

QRect workArea(const QWidget* window)
{
    QScreen* s = window ? window->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1366, 768);
}

QMargins windowFrame(const QWidget* window)
{
    const QRect f = window->frameGeometry(), g = window->geometry();
    const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    // Until the window manager has framed the window (X11 before mapping, or no manager at all)
    // the platform reports no title bar; the manager adds one later, above the client area.
    if (window->isVisible() && m.top() >= kTitleBarMin)
        return m;
    return QMargins(4, 30, 4, 4);
}

void fitToWorkArea(QWidget* window, bool centre)
{
    if (!window || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect area = workArea(window);
    const QMargins frame = windowFrame(window);
    const QSize room = area.size().shrunkBy(frame);
    const bool fixed = window->minimumSize() == window->maximumSize();
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height()) {
        const QSize min = window->minimumSize().boundedTo(room);
        if (fixed)
            window->setFixedSize(min);
        else
            window->setMinimumSize(min);
    }
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    const QSize outer = window->size().grownBy(frame);
    QPoint at = centre ? area.center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1)
                       : window->geometry().topLeft() - QPoint(frame.left(), frame.top());
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    // The client area is placed, not the frame: a window manager that frames the window only when
    // it maps it keeps the client where it was put and draws the title bar above it.
    const QPoint client = at + QPoint(frame.left(), frame.top());
    if (client != window->geometry().topLeft())
        window->setGeometry(QRect(client, window->size()));
}

int titleWidth(const QWidget* window)
{
    // Title bars use a bold face of about the program's size; icon and three buttons beside it.
    QFont f = window->font();
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(window->windowTitle()) + 120;
}

namespace {

class DialogFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest && o->isWidgetType() && o != delivering_)
            return relaid(static_cast<QWidget*>(o), e);
        if (e->type() != QEvent::Show || !o->isWidgetType() || o == delivering_)
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->isWindow() && w->windowType() == Qt::Popup) {
            keepInside(w);
            return false;
        }
        if (!w->isWindow() || !qobject_cast<QDialog*>(w) || w->windowTitle().isEmpty())
            return false;
        // The dialog's own show handling comes first: a message box takes its final size there and
        // a dialog no one has placed is centred on its parent's window. Fitting it before would
        // mark it as placed and leave it in the screen's corner.
        const bool placed = w->testAttribute(Qt::WA_Moved);
        delivering_ = w;
        QCoreApplication::sendEvent(w, e);
        delivering_ = nullptr;
        if (!placed)
            centreOnOwner(w);
        fit(w);
        if (!placed)
            w->setAttribute(Qt::WA_Moved, false);  // centred again when shown again
        return true;
    }

private:
    // A box lays itself out again after it is shown (a message box takes its own narrow size once
    // its text has been laid out anew): it gets its title's width back about the same centre.
    bool relaid(QWidget* w, QEvent* e)
    {
        if (!w->isWindow() || !w->isVisible() || !qobject_cast<QDialog*>(w) || w->windowTitle().isEmpty())
            return false;
        const int centre = w->geometry().center().x();
        delivering_ = w;
        QCoreApplication::sendEvent(w, e);
        delivering_ = nullptr;
        if (w->width() < std::min(titleWidth(w), workArea(w).width() - windowFrame(w).left() - windowFrame(w).right())) {
            fit(w);
            const int off = w->geometry().center().x() - centre;
            if (off != 0)
                w->move(w->pos() - QPoint(off, 0));
            fitToWorkArea(w, false);
        }
        return true;
    }

    // The window a dialog belongs to on the screen: its parent's window when shown, else the
    // nearest shown window above that (a dialog of an off-screen preview belongs to the window
    // whose command made it), else the active window or the shown main window.
    static QWidget* shownOwner(QWidget* w)
    {
        for (QWidget* p = w->parentWidget(); p; p = p->window()->parentWidget())
            if (p->window()->isVisible())
                return p->window();
        QWidget* a = QApplication::activeWindow();
        if (a && a != w && a->isVisible() && a->windowType() != Qt::Popup && a->windowType() != Qt::ToolTip)
            return a;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != w && t->isVisible() && t->inherits("QMainWindow"))
                return t;
        return nullptr;
    }

    // Qt centres a dialog on its parent, hidden or not, or on the screen without one: it is put
    // over the middle of the window the user works in instead.
    static void centreOnOwner(QWidget* w)
    {
        QWidget* parent = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (parent && parent->isVisible())
            return;
        QWidget* owner = shownOwner(w);
        if (!owner)
            return;
        const QPoint at = owner->geometry().center() - QPoint(w->width() / 2, w->height() / 2) + QPoint(1, 1);
        if (at != w->geometry().topLeft())
            w->setGeometry(QRect(at, w->size()));
    }

    // A popup is placed by its owner from its size hint, but a window is shown at least 200 pixels
    // wide (a date's calendar): what sticks out of the work area is moved back in.
    static void keepInside(QWidget* w)
    {
        const QRect area = workArea(w);
        QRect g = w->geometry();
        if (g.right() > area.right())
            g.moveRight(area.right());
        if (g.bottom() > area.bottom())
            g.moveBottom(area.bottom());
        g.moveLeft(std::max(g.left(), area.left()));
        g.moveTop(std::max(g.top(), area.top()));
        if (g.topLeft() != w->pos())
            w->move(g.topLeft());
    }

    static void fit(QWidget* w)
    {
        const int room = workArea(w).width() - windowFrame(w).left() - windowFrame(w).right();
        const int need = std::min(titleWidth(w), room);
        const bool fixed = w->minimumSize() == w->maximumSize();
        if (w->width() < need) {
            const int grow = need - w->width();
            if (fixed)
                w->setFixedWidth(need);
            else {
                w->setMinimumWidth(need);
                w->resize(need, w->height());
            }
            // Widened about its centre.
            w->move(w->pos() - QPoint(grow / 2, 0));
        }
        fitToWorkArea(w, false);
    }

    QObject* delivering_ = nullptr;
};

} // namespace

void installDialogFit()
{
    if (!qApp || qApp->findChild<DialogFit*>(QStringLiteral("vortDialogFit"), Qt::FindDirectChildrenOnly))
        return;
    auto* f = new DialogFit(qApp);
    f->setObjectName(QStringLiteral("vortDialogFit"));
    qApp->installEventFilter(f);
}

} // namespace vort::ui
