#include "session_fixtures.h"
#include "mosaic_windows_fixture.h"

#include "library_fixtures.h"
#include "patterns/pattern.h"
#include "ui/display_texts.h"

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
    form.reset();
    ClearDisplayLanguage();
}

void MosaicWindows::UseLibrary(int tiles)
{
    const TestLibrary lib = MakeTestLibrary(QStringLiteral("tiny"), DistinctColors(tiles), 8);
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

void MosaicWindows::MakeSmallMosaic(int tiles, int cols, int rows)
{
    UseLibrary(tiles);
    ASSERT_TRUE(Ok(session->StartMakeMosaic(GradientMosaic(*ws, cols, rows, cols * 11, rows * 11))));
    ASSERT_TRUE(Ok(session->Wait()));
    ASSERT_GT(ws->RenderState->GridCols, 0);
    ASSERT_GT(ws->RenderState->GridRows, 0);
    form->MosaicMade();
}

void MosaicWindows::MakeSmallFlowingMosaic(int tiles, double width, double height)
{
    UseLibrary(tiles);
    ASSERT_TRUE(Ok(session->StartMakeFlowingMosaic(GradientMosaic(*ws, 12, 10, width, height), 50)));
    ASSERT_TRUE(Ok(session->Wait()));
    ASSERT_NE(session->LastFlowingMosaic(), nullptr);
    ASSERT_GT(session->LastFlowingMosaic()->Layout.Tiles.size(), 50u);
    form->MosaicMade();
}

void MosaicWindows::Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

} // namespace testsupport
