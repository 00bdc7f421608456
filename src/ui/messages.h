#pragma once
// The one way the windows tell the user that something failed: a critical
// message box with the window's title and the message, which names the file
// or value and what is wrong. A cancelled operation is not a failure: the
// user asked for it, so nothing is shown.

#include "common/status.h"

#include <QString>

class QWidget;

namespace pc {

void ShowFailure(QWidget* parent, const QString& title, const QString& message);
// Nothing for a status that succeeded or was cancelled.
void ShowFailure(QWidget* parent, const QString& title, const Status& status);

} // namespace pc
