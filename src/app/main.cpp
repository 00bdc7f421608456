#include "build_info.h"
#include "session/session.h"
#include "ui/about_box.h"
#include "ui/buy_package.h"
#include "ui/main_window.h"
#include "ui/ui_settings.h"
#include "ui/start_screen.h"
#include "ui/thumb_view.h"
#include "ui/tile_selector.h"
#include "ui/tilelib_editor.h"
#include "ui/tilelib_manager.h"
#include "ui/wizard.h"
#include "ui/workplan_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "usage: pebblecraft [FILE]\n"
                      "  FILE       a picture to start a new mosaic from (opens the wizard with it),\n"
                      "             or a saved project (.fmp) to open\n"
                      "  --help     this text\n"
                      "  --version  the program's version\n";

// --help and --version are answered before any window exists, so that they
// work without a display. Returns the exit status, or -1 to go on.
int AnswerInformationOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pebblecraft %s\n", pc::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", kUsage);
            return 0;
        }
    }
    return -1;
}

// The file given on the command line, once the main window has shown itself:
// a project is loaded as Load does, a picture goes into the wizard as its Load
// Pic does and the wizard opens. Failures are reported as those do.
void OpenFileArgument(const QString& file, pc::TForm1& mainWindow) { mainWindow.OpenFile(file); }

} // namespace

int main(int argc, char** argv)
{
    if (const int status = AnswerInformationOptions(argc, argv); status >= 0)
        return status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pebblecraft"));
    QApplication::setApplicationVersion(QLatin1String(pc::kVersion));
    // The desktop entry's name for the window manager, and the installed icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pebblecraft.Pebblecraft"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("pebblecraft")));
    // What Qt's own options (-platform, -style, ...) leave: at most one file.
    const QStringList files = QApplication::arguments().mid(1);
    for (const QString& a : files)
        if (a.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "pebblecraft: unknown option %s\n\n%s", qPrintable(a), kUsage);
            return 2;
        }
    if (files.size() > 1) {
        std::fprintf(stderr, "pebblecraft: one file at a time\n\n%s", kUsage);
        return 2;
    }
    // Window places, dialog folders and recent projects are remembered.
    pc::UiSettings::Open();
    pc::Session session;

    // The windows, in their creation order; the first is the main window.
    // Every other window is a tool window owned by it, so it stays above it.
    pc::TForm1 mainWindow(session);
    auto* tileLibManager = new pc::TForm_Tilelibmanage(session, &mainWindow);
    mainWindow.SetTileLibManager(tileLibManager);
    auto* tileLibEditor = new pc::TFTilelibEditor(session, &mainWindow);
    mainWindow.SetTileLibEditor(tileLibEditor);
    tileLibManager->SetEditor(tileLibEditor);
    auto* thumbView = new pc::TFThumbView(session, &mainWindow);
    mainWindow.SetThumbView(thumbView);
    auto* about = new pc::TFAbout(&mainWindow);
    mainWindow.SetAboutBox(about);
    auto* wizard = new pc::TFAllSteps(session, &mainWindow);
    mainWindow.SetWizard(wizard);
    // The wizard's library list follows what the manager lists and the editor saves.
    QObject::connect(tileLibManager, &pc::TForm_Tilelibmanage::librariesChanged, wizard,
                     &pc::TFAllSteps::FillLibraryList);
    QObject::connect(tileLibEditor, &pc::TFTilelibEditor::librariesChanged, wizard, &pc::TFAllSteps::FillLibraryList);
    auto* packageQuote = new pc::TFbuypackage(session, &mainWindow);
    mainWindow.SetPackageQuote(packageQuote);
    auto* startScreen = new pc::TFStartScreen(&mainWindow);
    startScreen->setAttribute(Qt::WA_DeleteOnClose);
    auto* workplan = new pc::TFWPS(session, &mainWindow);
    mainWindow.SetWorkplan(workplan);
    auto* tileSelector = new pc::TFtileSelector(session, &mainWindow);
    mainWindow.SetTileSelector(tileSelector);

    mainWindow.show();
    if (files.isEmpty() && pc::UiSettings::ShowStartScreen()) {
        startScreen->CenterOnOwner();
        startScreen->show();
    } else if (files.isEmpty()) {
        startScreen->close();
    } else {
        // The user asked for a file: it comes up in place of the start screen.
        startScreen->close();
        QTimer::singleShot(0, &mainWindow, [&] { OpenFileArgument(files.first(), mainWindow); });
    }
    return app.exec();
}
