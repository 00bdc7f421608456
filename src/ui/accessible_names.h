#pragma once
// Names for screen readers and other assistive technology. Every control of
// a window gets an accessible name: the one set for it, else one taken from
// what a sighted user reads for it (its text, the label that names it or
// stands beside or above it, its group's title, its tooltip) and, where
// nothing tells, one made from its kind and object name. A tooltip that is
// not the name becomes the description.

#include <QString>

class QWidget;

namespace pc {

// The name the control would get: its own accessible name when it has one.
QString AccessibleNameFor(const QWidget* control);
// Names every control inside root (and root itself) that has no accessible name.
void NameControls(QWidget* root);
// Names again every control inside root whose name (or description) was
// made by NameControls, from the texts it shows now (after a language switch).
void RenameControls(QWidget* root);
// Whether the control's accessible name is one NameControls made.
bool IsDerivedAccessibleName(const QWidget* control);
// From now on, every time the window is shown its controls are named (those
// made since the last showing too).
void NameControlsOnShow(QWidget* window);

} // namespace pc
