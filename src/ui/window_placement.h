#pragma once
// Placing tool windows relative to the window that owns them, and controls
// at fixed places inside them; keeping fixed-size windows usable on screens
// smaller than their design size.

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QEvent;
class QScrollArea;

namespace pc {

// Moves the window so that its frame is centred on its owner's frame
// (nothing without an owner).
void CenterOnOwner(QWidget* window);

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

// From now on, each time the window is shown it is fitted into the available
// area of its screen (less its frame) and kept inside that area.
void FitToScreenOnShow(QWidget* window);

// Whether the event tells a widget that its window went to another screen
// or that its device pixel ratio changed: what is drawn at the screen's
// pixels is drawn again.
bool IsScreenChange(const QEvent* event);

// The client area left for a window on its screen: the available geometry
// less the window's frame.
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
