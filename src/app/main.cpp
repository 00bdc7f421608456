#include "engine/workspace.h"
#include "ui/about_box.h"
#include "ui/main_window.h"
#include "ui/start_screen.h"
#include "ui/wizard.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pebblecraft"));
    pc::Workspace workspace;

    // The windows, in their creation order; the first is the main window.
    // Every other window is a tool window owned by it, so it stays above it.
    pc::TForm1 mainWindow(workspace);
    // Tile library manager (TForm_Tilelibmanage): mainWindow.SetTileLibManager(...).
    // Tile library editor (TFTilelibEditor): mainWindow.SetTileLibEditor(...).
    // Thumb view (TFThumbView): mainWindow.SetThumbView(...).
    auto* about = new pc::TFAbout(&mainWindow);
    mainWindow.SetAboutBox(about);
    auto* wizard = new pc::TFAllSteps(workspace, &mainWindow);
    mainWindow.SetWizard(wizard);
    // Package quote (TFbuypackage): mainWindow.SetPackageQuote(...).
    auto* startScreen = new pc::TFStartScreen(&mainWindow);
    startScreen->setAttribute(Qt::WA_DeleteOnClose);
    // Workplan generator (TFWPS): mainWindow.SetWorkplan(...).
    // Tile selector (TFtileSelector): mainWindow.SetTileSelector(...).

    mainWindow.show();
    startScreen->CenterOnOwner();
    startScreen->show();
    return app.exec();
}
