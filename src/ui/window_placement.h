#pragma once
// Placing tool windows relative to the window that owns them, and controls
// at fixed places inside them.

#include <QRect>
#include <QString>
#include <QWidget>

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

} // namespace pc
