#pragma once
// Placing tool windows relative to the window that owns them, and controls
// at fixed places inside them; keeping fixed-size windows usable on screens
// smaller than their design size.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class QEvent;
class QScrollArea;

namespace pc {

// Moves the window so that its frame is centred on its owner's frame
// (nothing without an owner).
void CenterOnOwner(QWidget* window);

// The widget given its object name (controls are found by it).
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A new control of type T with the given object name at a fixed place in its parent.
template <typename T>
T* Placed(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

// Makes the window fit a client area of the given size. A window with
// controls at fixed places keeps its design size while that fits; otherwise
// its controls move, unchanged, into a scroll area of the design size and the
// window shrinks to the area. A window with a layout is only made smaller.
void FitIntoArea(QWidget* window, QSize area);

// The scroll area FitIntoArea put around the window's controls, if any.
QScrollArea* FitScrollArea(const QWidget* window);

// From now on, each time the window is shown it is fitted, with its frame,
// into the available area of its screen and kept inside that area: its title
// bar, close box and lower edge are on the screen. Once the window system
// tells the window's real frame (a little after the showing) it is fitted
// again with that frame. A window other than a main window also closes on
// Escape.
void FitToScreenOnShow(QWidget* window);

// The frame the window system draws around a window: the one it told for
// this window, else one assumed until it tells (before the first showing):
// a title bar and thin borders.
QMargins FrameMargins(const QWidget* window);
// Tests stand for a window manager: windows are fitted as if it drew this
// frame around each, whatever the platform tells; nullopt ends that.
void SimulateFrameMargins(std::optional<QMargins> frame);

// Fits the window with the given frame into area (screen coordinates): its
// client part into the area less the frame, then moved so that the whole
// frame lies inside the area. Returns where the frame is then.
QRect FitFrameIntoArea(QWidget* window, const QRect& area, const QMargins& frame);

// A size for a main window opened for the first time: most of the area
// left on its screen (less its frame; all of its height on a screen lower
// than 800), never below its minimum size.
QSize FirstOpeningSize(const QWidget* window);

// Escape closes the window (a tool window: Escape anywhere inside it).
void CloseOnEscape(QWidget* window);

// Whether the event tells a widget that its window went to another screen
// or that its device pixel ratio changed: what is drawn at the screen's
// pixels is drawn again.
bool IsScreenChange(const QEvent* event);

// The client area left for a window on its screen: the available geometry
// less the window's frame (FrameMargins).
QSize AvailableClientSize(const QWidget* window);

// A page of controls at fixed places, in a scroll area that scrolls it
// vertically when it is taller than the room given to it. While the scroll bar
// shows, widen (if given) grows by the bar's width, so nothing on the right of
// the page goes under the bar.
QScrollArea* VerticallyScrolled(QWidget* page, QWidget* widen = nullptr);

// The width a control's text may take without being cut off (buttons,
// labels and group box titles; the whole width for other controls).
int TextRoom(const QWidget* control);
// Whether the control's single-line text fits its box.
bool TextFits(const QWidget* control);
// Makes the control's font smaller, a step at a time down to 6 points, until
// its text fits its box; again each time its window is shown (with
// FitToScreenOnShow), for a text changed meanwhile.
void ShrinkFontToFit(QWidget* control);

} // namespace pc
