/*
 * Builds a main window on a fresh session for each test and gives the tests short ways to a
 * finished mosaic, the other windows and the print preview. Session, workspace pointer and windows
 * are shared by the helpers through the fixture's members. Making a mosaic runs in a fixed order:
 * put in a tile library, set the source picture, start the work, wait for its end, then tell the
 * main window.
 */
#include "session_fixtures.h"
#include "mosaic_windows_fixture.h"

#include "library_fixtures.h"
#include "patterns/pattern.h"
#include "ui/about_box.h"
#include "ui/compare_view.h"
#include "ui/display_texts.h"
#include "ui/order_list_window.h"
#include "ui/plan_print.h"
#include "ui/start_screen.h"
#include "ui/tilelib_editor.h"
#include "ui/tilelib_manager.h"
#include "ui/user_guide.h"
#include "ui/wizard.h"

#include <QDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <cstring>

namespace testsupport {

using namespace pc;

void MosaicWindows::SetUp()
{
    ClearDisplayLanguage();
    session = std::make_unique<Session>();
    ws = &testsupport::FixtureWorkspace(*session);
    form = std::make_unique<TForm1>(*session, QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin"),
                                    home.mkdir(QStringLiteral("docs")));
    thumb = new TFThumbView(*session, form.get());
    form->SetThumbView(thumb);
    quote = new TFbuypackage(*session, form.get());
    form->SetPackageQuote(quote);
    workplan = new TFWPS(*session, form.get());
    form->SetWorkplan(workplan);
    selector = new TFtileSelector(*session, form.get());
    form->SetTileSelector(selector);
    form->show();
}

void MosaicWindows::TearDown()
{
    // Owned by the main window as well: gone before it.
    windows_.clear();
    // A child widget deleted first leaves its parent's list, so the main window does not delete it
    // a second time.
    owned_.clear();
    form.reset();
    ClearDisplayLanguage();
}

void MosaicWindows::UseLibrary(int tiles, int cellPx)
{
    const TestLibrary lib = MakeTestLibrary(QStringLiteral("tiny"), DistinctColors(tiles), cellPx);
    // Overwrites the working library in place, byte for byte, so the record must hold nothing that
    // owns memory: the source is freed when this method returns.
    std::memcpy(static_cast<void*>(&ws->WorkingLib), lib.Lib.get(), sizeof(TTileLib));
    ws->SourceMap = lib.SourceMap;
    ws->FastMap = lib.FastMap;
    ws->PickerMap = lib.PickerMap;
    // With no library listed, Make Mosaic keeps the working library.
    ws->SetListedLibraries({});
}

namespace {
// A colour gradient of cols x rows cells of 6 x 6 pixels as the source
// picture, and the settings of a mosaic of width x height mm over all of it.
MakeMosaicSettings GradientMosaic(Workspace& ws, int cols, int rows, double width, double height)
{
    QImage gradient(cols * 6, rows * 6, QImage::Format_ARGB32);
    // Red grows to the right and green downwards, while blue stays at 128. With 12 columns the
    // picture is 72 pixels wide, so red runs from 0 to 255 * 71 / 72 = 251.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(255 * x / gradient.width(), 255 * y / gradient.height(), 128));
    ws.SourcePicture = gradient;
    MakeMosaicSettings settings;
    settings.Project.Pattern = DefaultPattern();
    settings.Width = width;
    settings.Height = height;
    settings.Gap = 1;
    settings.Crop = QRectF(0, 0, gradient.width(), gradient.height());
    return settings;
}
} // namespace

// The millimetres follow from the cells wanted: 12 by 10 asks for 132 by 110 mm. Only a non-empty
// grid is checked, so tests read the real size from GridCols and GridRows.
void MosaicWindows::MakeSmallMosaic(int tiles, int cols, int rows)
{
    UseLibrary(tiles);
    ASSERT_TRUE(Ok(session->StartMakeMosaic(GradientMosaic(*ws, cols, rows, cols * 11, rows * 11))));
    ASSERT_TRUE(Ok(session->Wait()));
    ASSERT_GT(ws->RenderState->GridCols, 0);
    ASSERT_GT(ws->RenderState->GridRows, 0);
    form->MosaicMade();
}

// The source picture is 72 by 60 pixels whatever the size asked for; width and height set only the
// millimetres of the mosaic.
void MosaicWindows::MakeSmallFlowingMosaic(int tiles, double width, double height)
{
    UseLibrary(tiles);
    ASSERT_TRUE(Ok(session->StartMakeFlowingMosaic(GradientMosaic(*ws, 12, 10, width, height), 50)));
    ASSERT_TRUE(Ok(session->Wait()));
    ASSERT_NE(session->LastFlowingMosaic(), nullptr);
    ASSERT_GT(session->LastFlowingMosaic()->Layout.Tiles.size(), 50u);
    form->MosaicMade();
}

// The list is built on the first call and kept until TearDown, so repeated calls return the same
// windows.
const std::vector<std::pair<const char*, QWidget*>>& MosaicWindows::AllWindows()
{
    if (!windows_.empty())
        return windows_;
    // Only windows created here go through this; those from SetUp are listed as they are and stay
    // out of owned_.
    auto make = [this](QWidget* w) {
        owned_.emplace_back(w);
        return w;
    };
    windows_ = {
        {"main window", form.get()},
        {"wizard", make(new TFAllSteps(*session, form.get()))},
        {"thumb view", thumb},
        {"tile selector", selector},
        {"package quote", quote},
        {"order list", make(new TFOrderList(*session, form.get()))},
        {"workplan", workplan},
        {"library editor", make(new TFTilelibEditor(*session, form.get()))},
        {"library manager", make(new TForm_Tilelibmanage(*session, form.get()))},
        {"about box", make(new TFAbout(form.get()))},
        {"start screen", make(new TFStartScreen(form.get()))},
        {"user guide", make(new TFUserGuide(form.get()))},
        {"compare", make(new TFCompare(*ws, form.get()))},
    };
    return windows_;
}

void MosaicWindows::Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Returns -1 if the preview dialog never came up.
int MosaicWindows::PrintPreviewPages(const PdfWorkplanOptions& options)
{
    int previewed = -1;
    OnNextModal("QPrintPreviewDialog", [&previewed](QWidget* w) {
        auto* view = w->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(view, nullptr);
        // Generates the pages now, as the count covers only pages already generated.
        view->updatePreview();
        previewed = view->pageCount();
        qobject_cast<QDialog*>(w)->reject();
    });
    // The handler has to be in place before this call, and the dialog has to close within it,
    // because the count is returned right after.
    ShowWorkplanPrintPreview(form.get(), *session, options, {});
    return previewed;
}

} // namespace testsupport
