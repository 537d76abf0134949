#pragma once
#include <QMargins>
#include <QRect>

class QWidget;

namespace vort::ui {

// The work area (screen less panels) of the screen a window is on.
QRect workArea(const QWidget* window);

// The frame the window manager puts around a top-level window: what it reports once the window is
// mapped, a typical title bar and border before that (or when the platform reports a frame with no
// title bar).
QMargins windowFrame(const QWidget* window);

// The thinnest top edge that can be a window manager's title bar.
inline constexpr int kTitleBarMin = 16;

// Keeps a top-level window, frame included, within its screen's work area: its size (a fixed size
// too) bounded by the area, then centred in it (`centre`) or moved just enough to be inside. The
// client area is what is placed, below the frame's title bar.
void fitToWorkArea(QWidget* window, bool centre);

// The width a window needs for its title to read whole in the title bar (with the window
// manager's icon and buttons).
int titleWidth(const QWidget* window);

// From now on every dialog of the program, when shown, is wide enough for its title and stays
// within the work area (Qt's own boxes and input dialogs included), and every popup (a date's
// calendar) opens inside the work area. Safe to call more than once.
void installDialogFit();

} // namespace vort::ui
