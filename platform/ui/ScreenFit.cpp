#include "ScreenFit.h"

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
    if (window->isVisible() && !m.isNull())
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
                       : window->frameGeometry().topLeft();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    window->move(at);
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
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && qobject_cast<QDialog*>(w) && !w->windowTitle().isEmpty()) {
                const int room = workArea(w).width() - windowFrame(w).left() - windowFrame(w).right();
                const int need = std::min(titleWidth(w), room);
                const bool fixed = w->minimumSize() == w->maximumSize();
                if (w->width() < need) {
                    if (fixed)
                        w->setFixedWidth(need);
                    else {
                        w->setMinimumWidth(need);
                        w->resize(need, w->height());
                    }
                }
                fitToWorkArea(w, false);
            }
        }
        return false;
    }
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
