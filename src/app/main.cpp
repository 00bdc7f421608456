#include "engine/workspace.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pebblecraft"));
    pc::Workspace workspace;
    pc::TForm1 mainWindow(workspace);
    mainWindow.show();
    return app.exec();
}
