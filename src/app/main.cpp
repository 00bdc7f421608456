#include "engine/session.h"
#include "ui/about_box.h"
#include "ui/buy_package.h"
#include "ui/main_window.h"
#include "ui/start_screen.h"
#include "ui/thumb_view.h"
#include "ui/tile_selector.h"
#include "ui/tilelib_editor.h"
#include "ui/tilelib_manager.h"
#include "ui/wizard.h"
#include "ui/workplan_dialog.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pebblecraft"));
    pc::Session session;
    pc::Workspace& workspace = session.workspace();

    // The windows, in their creation order; the first is the main window.
    // Every other window is a tool window owned by it, so it stays above it.
    pc::TForm1 mainWindow(session);
    auto* tileLibManager = new pc::TForm_Tilelibmanage(workspace, &mainWindow);
    mainWindow.SetTileLibManager(tileLibManager);
    auto* tileLibEditor = new pc::TFTilelibEditor(session, &mainWindow);
    mainWindow.SetTileLibEditor(tileLibEditor);
    tileLibManager->SetEditor(tileLibEditor);
    auto* thumbView = new pc::TFThumbView(workspace, &mainWindow);
    mainWindow.SetThumbView(thumbView);
    auto* about = new pc::TFAbout(&mainWindow);
    mainWindow.SetAboutBox(about);
    auto* wizard = new pc::TFAllSteps(session, &mainWindow);
    mainWindow.SetWizard(wizard);
    // The wizard's library list follows what the manager lists and the editor saves.
    QObject::connect(tileLibManager, &pc::TForm_Tilelibmanage::librariesChanged, wizard,
                     &pc::TFAllSteps::FillLibraryList);
    QObject::connect(tileLibEditor, &pc::TFTilelibEditor::librariesChanged, wizard, &pc::TFAllSteps::FillLibraryList);
    auto* packageQuote = new pc::TFbuypackage(workspace, &mainWindow);
    mainWindow.SetPackageQuote(packageQuote);
    auto* startScreen = new pc::TFStartScreen(&mainWindow);
    startScreen->setAttribute(Qt::WA_DeleteOnClose);
    auto* workplan = new pc::TFWPS(session, &mainWindow);
    mainWindow.SetWorkplan(workplan);
    auto* tileSelector = new pc::TFtileSelector(session, &mainWindow);
    mainWindow.SetTileSelector(tileSelector);

    mainWindow.show();
    startScreen->CenterOnOwner();
    startScreen->show();
    return app.exec();
}
