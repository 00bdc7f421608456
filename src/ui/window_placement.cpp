#include "ui/window_placement.h"

#include <QWidget>

namespace pc {

void CenterOnOwner(QWidget* window)
{
    QWidget* owner = window ? window->parentWidget() : nullptr;
    if (!owner)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    window->move(frame.topLeft());
}

} // namespace pc
