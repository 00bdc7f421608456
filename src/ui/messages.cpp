/*
 * Shows failures in a modal critical box; the status overload forwards to the message overload,
 * where only the title passes through DisplayText.
 */
#include "ui/messages.h"

#include "ui/display_texts.h"

#include <QMessageBox>

namespace pc {

void ShowFailure(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox::critical(parent, DisplayText(title), message);
}

void ShowFailure(QWidget* parent, const QString& title, const Status& status)
{
    if (!status.ok() && !status.cancelled())
        ShowFailure(parent, title, status.message());
}

} // namespace pc
