#pragma once
// Controls laid out at fixed places that grow with their caption: in English
// the designed places stay exactly as they are; a longer caption in another
// language widens its control and moves the ones after it along.

#include <QList>

class QWidget;

namespace pc {

// The controls of one row, left to right by their designed places: each is
// as wide as its designed width or its caption needs, whichever is more, and
// keeps at least `gap` pixels to the one before it.
void FitRowToTexts(const QList<QWidget*>& row, int gap);

// A control that keeps its designed right edge and grows to the left; the
// control beside it on the left gives up the room (down to nothing).
void FitLeftwardToText(QWidget* control, QWidget* leftNeighbour, int gap);

} // namespace pc
