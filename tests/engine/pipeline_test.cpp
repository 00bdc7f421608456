// The headless make-mosaic pipeline, Render Again, and saving and loading a
// whole project folder, on a real photograph with a library built from
// real pictures.
#include "engine/pipeline.h"

#include "common/file_io.h"
#include "engine/drawing.h"
#include "engine/matching.h"
#include "engine/project_file.h"
#include "imaging/fitting.h"
#include "outputs/brief.h"
#include "mosaic_fixtures.h"
#include "reference_checks.h"
#include "test_support.h"
#include "tilelib/library_save.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// The folder is a string literal set at build time and joined to the literal after it, so the
// pictures are found whatever directory the tests run from.
QString SamplePicture(const char* name)
{
    return QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples/") + QLatin1String(name);
}

// Values collects numbers from both ReportProgress and ProgressValue in the order they arrive,
// while Texts grows only with ReportProgress. Texts sent through ProgressText are counted, not
// kept.
struct RecordingSink : ProgressSink {
    std::vector<double> Values;
    QStringList Texts;
    int BuilderTexts = 0;
    void ReportProgress(const QString& text, double value) override
    {
        Texts << text;
        Values.push_back(value);
    }
    void ProgressValue(double value) override { Values.push_back(value); }
    void ProgressText(const QString&) override { ++BuilderTexts; }
};

// Compares the raw memory, padding and unused array entries included, so it is stricter than
// comparing fields. Both objects must have been filled from zeroed or copied memory, or equal
// values could still differ here.
template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The folder with the library is shared by the whole suite, while each test gets its own workspace
// from SetUp. A test may change its workspace freely, but must not alter the library under "docs".
class Pipeline : public ::testing::Test {
protected:
    // One library of 24 tiles cut from two photographs, built once for all tests.
    static void SetUpTestSuite()
    {
        root_ = new testsupport::TempFolder;
        const QString samples = root_->mkdir("samples");
        QList<SampleRow> rows;
        int n = 0;
        for (const char* name : {"coffee.png", "astronaut.png"}) {
            QImage photo;
            ASSERT_TRUE(LoadImageFile(SamplePicture(name), photo).ok());
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    const QString file = samples + QStringLiteral("/tile%1.png").arg(n++);
                    // The last cut starts at x = 40 + 3 * 110 = 370 and y = 30 + 2 * 110 = 250, so
                    // a photograph needs at least 430 x 310 pixels. QImage::copy fills what lies
                    // outside a picture with transparent pixels instead of failing.
                    ASSERT_TRUE(photo.copy(40 + x * 110, 30 + y * 110, 60, 60).save(file));
                    // n was already raised when the file was named, so "tile0.png" becomes
                    // "Photo1" and "tile23.png" becomes "Photo24".
                    rows << SampleRow{QStringLiteral("Photo%1").arg(n), file, QStringLiteral("1")};
                }
        }
        auto lib = MakeZeroed<TTileLib>();
        NewTileLib(*lib);
        lib->Header.LibName.Assign("photos");
        lib->Header.CellWidthPx = 12;
        lib->Header.CellHeightPx = 12;
        lib->Header.CostRaw = 25;
        lib->Header.Weight = 2;
        QImage src, fast, picker;
        QString error;
        // The path below "docs" matters: Start is given root_->file("docs"), and ListTileLibs has
        // to find this library from there.
        const QString folder = root_->mkdir("docs/Pebblecraft2022/Tilelibs/photos");
        ASSERT_TRUE(BuildAndSaveTileLib(*lib, rows, folder, src, fast, picker, NullProgress()).ToError(&error))
            << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete root_;
        root_ = nullptr;
    }

    void SetUp() override { ws_ = NewStartedWorkspace(); }

    // Also used for the second and third workspaces of a test, which all see the same library. The
    // checks are EXPECT, not ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    static std::unique_ptr<Workspace> NewStartedWorkspace()
    {
        auto ws = testsupport::NewWorkspace();
        ws->Start(root_->file("prog"), root_->file("docs"));
        EXPECT_EQ(ws->ListTileLibs().size(), 1);
        EXPECT_TRUE(LoadImageFile(SamplePicture("chelsea.png"), ws->SourcePicture).ok());
        return ws;
    }

    // The tests expect 36 x 27 cells from these sizes. That fits a step of 11 each way: 36 * 11 =
    // 396 of the 400 and 27 * 11 = 297 of the 300, the rest being too small for another cell.
    static MakeMosaicSettings Settings()
    {
        MakeMosaicSettings s;
        s.Library.Selected = 0;
        s.Project.Pattern = DefaultPattern();
        s.Width = 400;
        s.Height = 300;
        s.Gap = 1;
        s.GapColor = 0xFF202020;
        s.Crop = QRectF(20.5, 10, 380, 275);
        s.Brightness = 10;
        s.Contrast = -5;
        s.Saturation = 120;
        s.Exposure = 0;
        return s;
    }

    // Works out the expected cells separately from the ready picture, stretched to 6 x 6 pixels a
    // cell (216 x 162 for 36 x 27 cells). It reads the working library as it is now, so call it
    // before switching tiles on or off after a render.
    void ExpectCellsFollowTheRules(const Workspace& ws)
    {
        const TMosaicProject& p = ws.CurrentProject();
        QImage stretched;
        StretchToSize(ws.ReadyPicture, stretched, p.Cols * 6, p.Rows * 6);
        testsupport::ExpectMatchesReference(ws, testsupport::ReferenceRender(stretched, p.Cols, p.Rows, ws.WorkingLib),
                                            p.Cols, p.Rows);
    }

    static testsupport::TempFolder* root_;
    std::unique_ptr<Workspace> ws_;
};

testsupport::TempFolder* Pipeline::root_ = nullptr;

} // namespace

TEST_F(Pipeline, MakesTheMosaicFromTheWizardsChoices)
{
    RecordingSink sink;
    MakeMosaicResult result;
    ASSERT_TRUE(Ok(MakeMosaic(*ws_, Settings(), sink, &result)));

    // Seven values against five texts: each ReportProgress call adds one to both lists, so two of
    // the values arrive through ProgressValue without a text.
    EXPECT_EQ(sink.Values, (std::vector<double>{0, 20, 25, 30, 40, 80, 100}));
    EXPECT_EQ(sink.Texts, (QStringList{"Lib selection done", "updatesizeinfo done", "rebuildtilemap done",
                                       "MakeFinalMainImage_FAS done", "Mosaic done, finalizing"}));
    EXPECT_EQ(sink.BuilderTexts, 4 + 2 * 24 + 1) << "the fast-map builder's texts";
    EXPECT_EQ(ws_->RenderState->MosaicReady, 1);

    const TMosaicProject& p = ws_->CurrentProject();
    // The project kept in the workspace must be just what the settings and the library header
    // give, with no byte changed by the later steps.
    EXPECT_TRUE(SameBytes(p, ProjectForSettings(Settings(), ws_->WorkingLib.Header)));
    EXPECT_EQ(p.Cols, 36);
    EXPECT_EQ(p.Rows, 27);
    EXPECT_EQ(ws_->WorkingLib.TileCount, 24);
    // The crop is 380 x 275, so the width is the limit: 1000 * 275 / 380 = 723.7, which becomes
    // 723.
    EXPECT_EQ(ws_->ReadyPicture.size(), QSize(1000, 723)) << "the crop fitted into 1000 x 1000";
    ExpectCellsFollowTheRules(*ws_);
    EXPECT_EQ(ws_->MosaicPicture.size(), QSize(36 * 12, 27 * 12));
    EXPECT_EQ(ws_->MosaicPicture.pixel(0, 0), 0xFF202020u) << "the gap shows around the inset tiles";
    EXPECT_EQ(qAlpha(ws_->FastMap.pixel(0, 0)), 0) << "slots rebuilt with the project's gap";
    // The middle of the first 12-pixel slot is opaque tile, while its corner, checked above, is
    // left clear for the gap.
    EXPECT_EQ(qAlpha(ws_->FastMap.pixel(6, 6)), 255);
    EXPECT_EQ(ws_->MosaicThumbnail.size(), QSize(800, 800));
    const QStringList brief = WriteProjectBrief(ws_->CurrentProject(), ws_->WorkingLib);
    // Fatal, because the lines below index into the list up to entry 13.
    ASSERT_EQ(brief.size(), 14) << "the one-library brief and the size made";
    EXPECT_EQ(brief[1], "Total tile count = 972");
    EXPECT_EQ(brief[3], "Tile Lib = photos");
    EXPECT_TRUE(brief[13].startsWith(" Size asked for = ")) << brief[13].toStdString();
}

TEST_F(Pipeline, ASecondRunOffersNoMosaicToPaintUntilItIsComplete)
{
    ASSERT_TRUE(MakeMosaic(*ws_, Settings()));
    // The steps let window events through; whatever runs then must not see
    // the previous mosaic as ready while the sizes and pictures change.
    struct ReadySink : RecordingSink {
        // Has to be set before the sink is passed on, as each ReportProgress call reads through
        // it.
        const Workspace* ws = nullptr;
        std::vector<int> ReadyAtSteps;
        void ReportProgress(const QString& text, double value) override
        {
            RecordingSink::ReportProgress(text, value);
            ReadyAtSteps.push_back(ws->RenderState->MosaicReady);
        }
    } sink;
    sink.ws = ws_.get();
    MakeMosaicSettings bigger = Settings();
    // A width of 800 gives room for 72 columns instead of 36, so the grid and the pictures really
    // change size during the second run.
    bigger.Width *= 2;
    ASSERT_TRUE(Ok(MakeMosaic(*ws_, bigger, sink)));
    // The first run left the flag at 1. A zero at the first of the five steps therefore shows that
    // it is cleared before any progress is reported.
    EXPECT_EQ(sink.ReadyAtSteps, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(ws_->RenderState->MosaicReady, 1);
}

TEST_F(Pipeline, RenderAgainHonoursTheSwitchedOffTiles)
{
    ASSERT_TRUE(MakeMosaic(*ws_, Settings()));
    // A copy, not a reference, since the workspace's own project is compared with it after the
    // second render.
    const TMosaicProject before = ws_->CurrentProject();
    // Finds the tile used most, the lowest index winning a tie, so that switching it off is sure
    // to change cells.
    int most = 0;
    for (int i = 1; i < ws_->WorkingLib.TileCount; ++i)
        if (ws_->WorkingLib.Tiles[i].UseCount > ws_->WorkingLib.Tiles[most].UseCount)
            most = i;
    ASSERT_GT(ws_->WorkingLib.Tiles[most].UseCount, 0);
    ws_->RenderState->Cell(3, 4).Tile = most; // painted by hand

    // Only the first entry has to take effect. The second asks for a tile that is already on, or
    // for index 24 if the last tile is the most used, and 5000 lies far beyond the 24 tiles.
    // Neither may make the call fail.
    ASSERT_TRUE(Ok(RenderAgain(*ws_, {{most, false}, {most + 1, true}, {5000, false}})));
    EXPECT_EQ(ws_->WorkingLib.Tiles[most].Enabled, 0);
    EXPECT_EQ(ws_->WorkingLib.Tiles[most].UseCount, 0);
    for (int c = 0; c < before.Cols; ++c)
        for (int r = 0; r < before.Rows; ++r)
            ASSERT_NE(ws_->RenderState->Cell(c, r).Tile, most);
    EXPECT_TRUE(SameBytes(ws_->CurrentProject(), before));
    // The reference is worked out from the library with the tile switched off, so the replacement
    // tiles are checked too, not just the absence of the old one.
    ExpectCellsFollowTheRules(*ws_);
}

TEST_F(Pipeline, RefusesBeforeChangingAnything)
{
    struct Case {
        const char* what;
        std::function<void(MakeMosaicSettings&, Workspace&)> change;
    };
    // Each case spoils one thing in settings that otherwise work. With a step of 11, a width of 5
    // holds no column, 11 * 1001 gives 1001 columns and a height of 20000 gives 1818 rows.
    const Case cases[] = {
        {"no columns", [](MakeMosaicSettings& s, Workspace&) { s.Width = 5; }},
        {"no rows", [](MakeMosaicSettings& s, Workspace&) { s.Height = 0; }},
        {"more than 1000 columns", [](MakeMosaicSettings& s, Workspace&) { s.Width = 11 * 1001; }},
        {"more than 1000 rows", [](MakeMosaicSettings& s, Workspace&) { s.Height = 20000; }},
        {"no source picture", [](MakeMosaicSettings&, Workspace& ws) { ws.SourcePicture = QImage(); }},
        {"empty crop", [](MakeMosaicSettings& s, Workspace&) { s.Crop = QRectF(10, 10, 0, 50); }},
    };
    const QImage source = ws_->SourcePicture;
    for (const Case& c : cases) {
        MakeMosaicSettings s = Settings();
        c.change(s, *ws_);
        RecordingSink sink;
        const Status made = MakeMosaic(*ws_, s, sink);
        EXPECT_FALSE(made) << c.what;
        EXPECT_FALSE(made.message().isEmpty()) << c.what;
        EXPECT_TRUE(sink.Values.empty()) << c.what;
        // The workspace has never made a mosaic, so zero tiles, zero columns and a null picture
        // are its starting state. The cases share it, and anything one of them left behind would
        // show in the next ones too.
        EXPECT_EQ(ws_->WorkingLib.TileCount, 0) << c.what;
        EXPECT_EQ(ws_->CurrentProject().Cols, 0) << c.what;
        EXPECT_TRUE(ws_->ReadyPicture.isNull()) << c.what;
        // One case clears the source picture. Without this line the cases after it would be
        // refused for the wrong reason.
        ws_->SourcePicture = source;
    }
    const Status again = RenderAgain(*ws_, {});
    EXPECT_FALSE(again) << "nothing made yet";
    EXPECT_FALSE(again.message().isEmpty());
}

TEST_F(Pipeline, ALibraryWithoutTilesGivesNoMosaicOfGaps)
{
    // A library saved before any sample file was added has no tiles.
    testsupport::TempFolder root;
    auto lib = MakeZeroed<TTileLib>();
    NewTileLib(*lib);
    lib->Header.LibName.Assign("empty");
    lib->Header.CellWidthPx = 12;
    lib->Header.CellHeightPx = 12;
    QImage src, fast, picker;
    ASSERT_TRUE(Ok(BuildAndSaveTileLib(*lib, {}, root.mkdir("docs/Pebblecraft2022/Tilelibs/empty"), src, fast,
                                       picker, NullProgress())));
    // Not ws_, which was started on the shared folder and would list "photos" instead of the empty
    // library.
    auto ws = testsupport::NewWorkspace();
    ws->Start(root.file("prog"), root.file("docs"));
    ASSERT_EQ(ws->ListTileLibs().size(), 1);
    ASSERT_TRUE(Ok(LoadImageFile(SamplePicture("chelsea.png"), ws->SourcePicture)));

    // Selected alone, and checked (merged).
    for (const LibraryChoice& choice : {LibraryChoice{{}, 0}, LibraryChoice{{0}, -1}}) {
        MakeMosaicSettings s = Settings();
        s.Library = choice;
        const Status made = MakeMosaic(*ws, s);
        EXPECT_FALSE(made) << choice.Selected;
        EXPECT_TRUE(made.message().contains(QStringLiteral("\"empty\" has no tiles"))) << made.message().toStdString();
        EXPECT_EQ(ws->CurrentProject().Cols, 0);
        EXPECT_EQ(ws->RenderState->MosaicReady, 0);
    }
}

TEST_F(Pipeline, SavedProjectLoadsIntoAFreshWorkspace)
{
    ASSERT_TRUE(MakeMosaic(*ws_, Settings()));
    ASSERT_TRUE(RenderAgain(*ws_, {{2, false}}));
    ws_->RenderState->Cell(5, 6).Tile = 2; // painted by hand with a switched-off tile
    // Setting the cell's tile does not draw it. The picture has to be brought up to date here,
    // because the loaded one is compared with it pixel by pixel below.
    RepaintCell(*ws_, 5, 6, ws_->CurrentProject());
    const QString file = root_->mkdir("projects/garden") + "/garden.fmp";
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws_, file, false)));

    auto fresh = NewStartedWorkspace();
    // Cleared so that the source picture found after loading can only have come from the project
    // folder.
    fresh->SourcePicture = QImage();
    ProjectLoadReport report;
    ASSERT_TRUE(Ok(LoadProjectFolder(*fresh, file, &report)));
    EXPECT_TRUE(report.Warnings.isEmpty()) << report.Warnings.join('\n').toStdString();
    EXPECT_TRUE(report.SourcePictureLoaded);
    EXPECT_TRUE(report.ReadyPictureFromFile);
    EXPECT_TRUE(SameBytes(*fresh->RenderState, *ws_->RenderState));
    EXPECT_TRUE(SameBytes(fresh->WorkingLib, ws_->WorkingLib));
    EXPECT_EQ(fresh->ReadyPicture, ws_->ReadyPicture);
    EXPECT_EQ(fresh->FastMap, ws_->FastMap);
    EXPECT_EQ(fresh->MosaicPicture, ws_->MosaicPicture) << "redrawn from the cells, hand painting included";
    // Only the size is compared, since the source picture is kept as a JPG and its pixels change
    // in saving. The ready picture is a BMP and is compared exactly.
    EXPECT_EQ(fresh->SourcePicture.size(), ws_->SourcePicture.size());
    EXPECT_EQ(fresh->MosaicThumbnail.size(), QSize(800, 800));
    // With cells of 12 pixels the point is (63, 81): 63 / 12 gives column 5 and 81 / 12 gives row
    // 6.
    EXPECT_EQ(CellAtPoint(*fresh->RenderState, 5 * 12 + 3, 6 * 12 + 9), (TCellPos{5, 6}));

    // Without "Mainimage_ready.bmp" the picture to match comes from the cells,
    // and Render Again gives the tiles of the saved mosaic.
    ASSERT_TRUE(QFile::remove(ReadyPictureFileName(DirectoryOf(file))));
    auto third = NewStartedWorkspace();
    ASSERT_TRUE(Ok(LoadProjectFolder(*third, file, &report)));
    EXPECT_FALSE(report.ReadyPictureFromFile);
    ASSERT_EQ(report.Warnings.size(), 1);
    EXPECT_TRUE(report.Warnings[0].contains("Mainimage_ready.bmp")) << report.Warnings[0].toStdString();
    // Checked before Render Again, while the cells still hold the hand-painted tile. The loss of
    // the ready picture must not affect the drawn mosaic.
    EXPECT_EQ(third->MosaicPicture, ws_->MosaicPicture);
    ASSERT_TRUE(RenderAgain(*third, {}));
    for (int c = 0; c < 36; ++c)
        for (int r = 0; r < 27; ++r) {
            const TCellRec& a = ws_->RenderState->Cell(c, r);
            const TCellRec& b = third->RenderState->Cell(c, r);
            ASSERT_EQ(b.MatchedTile, a.MatchedTile) << c << "," << r;
            // Compared with the matched tile, not with a.Tile: cell (5, 6) was painted by hand in
            // the saved mosaic, and rendering again puts the matched tile back there.
            ASSERT_EQ(b.Tile, a.MatchedTile);
            ASSERT_EQ(b.Work, a.Work);
            ASSERT_EQ(b.Sample, a.Sample);
        }
}

TEST_F(Pipeline, BadProjectFoldersAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(MakeMosaic(*ws_, Settings()));
    const QString folder = root_->mkdir("projects/bad");
    const QString file = folder + "/bad.fmp";
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws_, file, false)));

    auto other = NewStartedWorkspace();
    ASSERT_TRUE(MakeMosaic(*other, Settings()));
    // Both workspaces made the same mosaic from the same library. This difference makes a library
    // taken over from the folder show in the byte comparison.
    other->WorkingLib.Tiles[0].Enabled = 0;
    const auto libBefore = std::make_unique<TTileLib>(other->WorkingLib);
    const QImage mosaicBefore = other->MosaicPicture;
    auto expectUnchanged = [&](const char* what) {
        EXPECT_TRUE(SameBytes(other->WorkingLib, *libBefore)) << what;
        EXPECT_EQ(other->MosaicPicture, mosaicBefore) << what;
        EXPECT_EQ(other->RenderState->GridCols, 36) << what;
    };

    QFile(file).resize(1000);
    Status loaded = LoadProjectFolder(*other, file);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(loaded.message().contains("bad.fmp")) << loaded.message().toStdString();
    expectUnchanged("short project file");

    // The project file is still cut to 1000 bytes, so a message naming "tilelib.dat" also shows
    // that the missing library is reported ahead of the short project file.
    ASSERT_TRUE(QFile::remove(TileLibFileName(folder)));
    loaded = LoadProjectFolder(*other, file);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(loaded.message().contains("tilelib.dat")) << loaded.message().toStdString();
    expectUnchanged("no library");
}
