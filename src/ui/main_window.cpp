#include "ui/main_window.h"

#include <QLabel>

namespace pc {

TForm1::TForm1(Workspace& workspace, QWidget* parent) : QMainWindow(parent), ws_(workspace)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pebblecraft"));
    auto* label = new QLabel(QStringLiteral("Pebblecraft"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(1200, 800);
    // The creation handler: folders, shared pictures, thumbnail size.
    ws_.Start();
}

} // namespace pc
