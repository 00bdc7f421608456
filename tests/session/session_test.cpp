// The session: one operation at a time, work on copies, cancel and failure
// leave the workspace and the files as they were.

#include "session_fixtures.h"
#include "session/session.h"

#include "common/file_io.h"
#include "common/large_memory.h"
#include "library_fixtures.h"
#include "patterns/pattern.h"
#include "test_support.h"
#include "tilelib/library_save.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QSemaphore>
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// Every file below a folder (hidden ones too) with its bytes.
QMap<QString, QByteArray> FilesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        files.insert(QDir(folder).relativeFilePath(f), testsupport::readAll(f));
    }
    return files;
}

// What an operation may change in the workspace.
struct Snapshot {
    explicit Snapshot(const Workspace& ws)
        : State(reinterpret_cast<const char*>(ws.RenderState.get()), sizeof(TRenderState)),
          Lib(reinterpret_cast<const char*>(&ws.WorkingLib), sizeof(TTileLib)),
          Pictures{ws.MosaicPicture, ws.MosaicThumbnail, ws.SourcePicture, ws.ReadyPicture,
                   ws.SourceMap,     ws.FastMap,         ws.PickerMap}
    {
    }
    void ExpectSame(const Workspace& ws, const char* what) const
    {
        const Snapshot now(ws);
        EXPECT_TRUE(now.State == State) << what << ": render state";
        EXPECT_TRUE(now.Lib == Lib) << what << ": working library";
        for (int i = 0; i < Pictures.size(); ++i)
            EXPECT_TRUE(testsupport::SamePixels(now.Pictures[i], Pictures[i])) << what << ": picture " << i;
    }
    QByteArray State, Lib;
    QList<QImage> Pictures;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString libFolder = root.mkdir("docs/Pebblecraft2022/Tilelibs/tiny");
        testsupport::SaveTestLibrary(libFolder, testsupport::MakeTestLibrary("tiny", testsupport::DistinctColors(9)));
        ws().Start(root.file("prog"), root.file("docs"));
        ASSERT_EQ(ws().ListTileLibs().size(), 1);
        ws().SourcePicture = testsupport::gradientImage(120, 90);
    }
    void TearDown() override { SetLargeBlockLimit(0); }

    Workspace& ws() { return testsupport::FixtureWorkspace(session); }
    // Waits for an operation that was started; a refusal as it came.
    Status Run(const Status& started) { return started ? session.Wait() : started; }

    static MakeMosaicSettings Settings(double width = 220)
    {
        MakeMosaicSettings s;
        s.Library.Selected = 0;
        s.Project.Pattern = DefaultPattern();
        s.Width = width;
        s.Height = 165;
        s.Gap = 1;
        s.Crop = QRectF(0, 0, 120, 90);
        return s;
    }

    void MakeAndSave()
    {
        ASSERT_TRUE(Ok(session.StartMakeMosaic(Settings())));
        ASSERT_TRUE(Ok(session.Wait()));
        ASSERT_TRUE(Ok(session.StartSaveProject(project, false)));
        ASSERT_TRUE(Ok(session.Wait()));
        ASSERT_TRUE(SaveImageAtomic(ws().MosaicPicture, picture).ok());
        RefreshMosaicThumbnail(ws());
        ASSERT_TRUE(Ok(session.StartWorkplanSheets(WorkplanSettings(), sheets)));
        ASSERT_TRUE(Ok(session.Wait()));
        ASSERT_TRUE(testsupport::solidImage(40, 30, 0xFF3060A0).save(root.file("sample.png")));
    }

    TWorkplanSettings WorkplanSettings()
    {
        const WorkplanInputs in{*ws().RenderState, ws().CurrentProject(), ws().WorkingLib, ws().PickerMap,
                                ws().MosaicThumbnail};
        return MakeWorkplanSettings(in, 8, 8, 12, true, true);
    }

    // Every long operation, started with choices that differ from the made mosaic.
    struct Op {
        const char* Name;
        std::function<Status(SessionTest&)> Start;
    };
    static std::vector<Op> Operations()
    {
        return {
            {"make", [](SessionTest& t) { return t.session.StartMakeMosaic(Settings(330)); }},
            {"render again", [](SessionTest& t) { return t.session.StartRenderAgain({{0, false}, {1, false}}); }},
            {"load", [](SessionTest& t) { return t.session.StartLoadProject(t.project); }},
            {"save", [](SessionTest& t) { return t.session.StartSaveProject(t.project, true); }},
            {"export", [](SessionTest& t) { return t.session.StartExportPicture(t.picture); }},
            {"load library", [](SessionTest& t) { return t.session.StartLoadLibrary(0); }},
            {"draw as ids", [](SessionTest& t) { return t.session.StartRedrawMosaic(MosaicDrawing::Ids); }},
            {"workplan",
             [](SessionTest& t) {
                 TWorkplanSettings s = t.WorkplanSettings();
                 s.ColsPerSheet = 5; // other sheets than the folder holds
                 s.RowsPerSheet = 5;
                 UpdateSheetCounts(s, *t.ws().RenderState);
                 return t.session.StartWorkplanSheets(s, t.sheets);
             }},
            {"library build",
             [](SessionTest& t) {
                 const QString folder = t.root.file("docs/Pebblecraft2022/Tilelibs/tiny");
                 const QString sample = t.root.file("sample.png");
                 return t.session.Start(Operation::BuildLibrary, [folder, sample](ProgressSink& progress) {
                     auto lib = MakeZeroed<TTileLib>();
                     NewTileLib(*lib);
                     lib->Header.CellWidthPx = lib->Header.CellHeightPx = 8;
                     QImage s, f, p;
                     QString error;
                     return StatusOf(BuildAndSaveTileLib(*lib, {{"blue", sample, "1"}}, folder, s, f, p, progress).ToError(&error),
                                     error);
                 });
             }},
        };
    }

    testsupport::TempFolder root;
    Session session;
    QString project = root.file("out/garden.fmp");
    QString picture = root.file("out/garden.png");
    QString sheets = root.file("out/sheets");
};

TEST_F(SessionTest, ASecondOperationIsRefusedWhileOneRunsAndChangesNothing)
{
    MakeAndSave();
    for (const Op& first : Operations()) {
        ASSERT_TRUE(Ok(first.Start(*this))) << first.Name;
        EXPECT_TRUE(session.IsBusy()) << first.Name;
        EXPECT_FALSE(session.ReadyToPaint()) << first.Name << ": no painting while it runs";
        // Whatever the second would write lands nowhere.
        const QString otherProject = root.file("other/x.fmp"), otherPicture = root.file("other/x.png");
        const Status refused[] = {
            session.StartMakeMosaic(Settings(440)),
            session.StartRenderAgain({}),
            session.StartLoadProject(project),
            session.StartSaveProject(otherProject, false),
            session.StartExportPicture(otherPicture),
            session.StartWorkplanSheets(WorkplanSettings(), root.file("other/sheets")),
            session.Start(Operation::BuildLibrary, [](ProgressSink&) { return Status::Ok(); }),
        };
        for (const Status& s : refused) {
            EXPECT_EQ(s.code(), Status::Code::Busy) << first.Name;
            EXPECT_TRUE(s.message().contains(OperationTitle(session.CurrentOperation()))) << s.message().toStdString();
        }
        EXPECT_TRUE(Ok(session.Wait())) << first.Name;
        EXPECT_FALSE(QDir(root.file("other")).exists()) << first.Name;
        EXPECT_NE(ws().CurrentProject().Cols, 40) << first.Name << ": the refused Make Mosaic ran";
    }
}

TEST_F(SessionTest, ACancelLeavesTheWorkspaceAndEveryFileAsTheyWere)
{
    MakeAndSave();
    for (const Op& op : Operations()) {
        const Snapshot before(ws());
        const QMap<QString, QByteArray> files = FilesBelow(root.path());
        QStringList progress;
        const auto connection = QObject::connect(&session, &Session::progressChanged,
                                                 [&](const QString& text, double) { progress << text; });
        // The worker waits until the cancel is in, so that it cannot finish first.
        QSemaphore cancelled;
        session.SetWorkerStartHook([&cancelled] { cancelled.acquire(); });
        ASSERT_TRUE(Ok(op.Start(*this))) << op.Name;
        session.Cancel();
        cancelled.release();
        const Status s = session.Wait();
        session.SetWorkerStartHook({});
        QObject::disconnect(connection);
        EXPECT_TRUE(s.cancelled()) << op.Name << ": " << s.message().toStdString();
        EXPECT_EQ(session.LastStatus().code(), Status::Code::Cancelled);
        before.ExpectSame(ws(), op.Name);
        EXPECT_EQ(FilesBelow(root.path()).keys().join(", ").toStdString(), files.keys().join(", ").toStdString())
            << op.Name << ": no file added or removed";
        EXPECT_TRUE(FilesBelow(root.path()) == files) << op.Name << ": every file byte for byte";
        EXPECT_TRUE(session.ReadyToPaint()) << op.Name;
        EXPECT_FALSE(session.IsBusy());
    }
}

TEST_F(SessionTest, OperationsTakeTheirResultsOverOnlyWhenTheySucceed)
{
    ASSERT_TRUE(Ok(session.StartMakeMosaic(Settings())));
    const Snapshot empty(ws());
    QList<double> values;
    QObject::connect(&session, &Session::progressChanged, [&](const QString&, double v) {
        if (v >= 0)
            values << v;
    });
    // Until the session's thread takes the result over, the workspace is untouched.
    empty.ExpectSame(ws(), "while making");
    ASSERT_TRUE(Ok(session.Wait()));
    EXPECT_EQ(values, (QList<double>{0, 20, 25, 30, 40, 80, 100}));
    EXPECT_EQ(ws().CurrentProject().Cols, 20);
    EXPECT_EQ(ws().RenderState->MosaicReady, 1);
    EXPECT_TRUE(session.ReadyToPaint());

    // A failing operation (a folder that cannot be made) changes nothing.
    const Snapshot made(ws());
    testsupport::writeAll(root.file("blocked"), "a file, not a folder");
    const Status s = Run(session.StartSaveProject(root.file("blocked/p.fmp"), false));
    EXPECT_FALSE(s);
    EXPECT_TRUE(s.message().contains("blocked")) << s.message().toStdString();
    made.ExpectSame(ws(), "failed save");
}

TEST_F(SessionTest, RunningOutOfMemoryForTheMosaicPictureIsAMessage)
{
    const Snapshot before(ws());
    // Room for the working copy of the render state, not for the 4000 x 4000 mosaic picture.
    SetLargeBlockLimit(sizeof(TRenderState) + (1 << 20));
    MakeMosaicSettings big = Settings(5500);
    big.Height = 5500;
    ASSERT_TRUE(Ok(session.StartMakeMosaic(big)));
    const Status s = session.Wait();
    SetLargeBlockLimit(0);
    EXPECT_FALSE(s);
    EXPECT_TRUE(s.message().contains("not enough memory for the mosaic picture of 4000 x 4000 pixels"))
        << s.message().toStdString();
    before.ExpectSame(ws(), "out of memory");
    EXPECT_FALSE(session.ReadyToPaint());
}

TEST_F(SessionTest, MakeMosaicWithoutALibraryIsRefused)
{
    MakeMosaicSettings s = Settings();
    s.Library.Selected = -1;
    const Snapshot before(ws());
    const Status made = Run(session.StartMakeMosaic(s));
    EXPECT_FALSE(made);
    EXPECT_TRUE(made.message().contains("No tile library")) << made.message().toStdString();
    before.ExpectSame(ws(), "no library");
}

} // namespace

namespace {

// Each tile's UseCount equals the number of cells of the grid showing it.
void ExpectCountsFollowTheCells(const Workspace& ws, const char* when)
{
    QList<int> shown(UsedTileCount(ws.WorkingLib), 0);
    const TRenderState& s = *ws.RenderState;
    for (int c = 0; c < s.GridCols; ++c)
        for (int r = 0; r < s.GridRows; ++r)
            ++shown[s.Cell(c, r).Tile];
    for (int t = 0; t < shown.size(); ++t)
        EXPECT_EQ(ws.WorkingLib.Tiles[t].UseCount, shown[t]) << when << ": tile " << t;
}

} // namespace

// Painted cells are the user's work: Render Again keeps them while their
// tile stays switched on and is one step that undo takes back whole; the
// counts follow the cells through every edit.
TEST_F(SessionTest, RenderAgainKeepsPaintedCellsAndIsOneUndoStep)
{
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    // Brush tiles that differ from what the matcher chose for the painted cells.
    const QList<TCellPos> stroke{{0, 0}, {1, 0}, {2, 0}};
    auto matched = [&](TCellPos p) { return ws().RenderState->Cell(p.Col, p.Row).MatchedTile; };
    int keptTile = 0;
    while (std::any_of(stroke.begin(), stroke.end(), [&](TCellPos p) { return matched(p) == keptTile; }))
        ++keptTile;
    int offTile = 0;
    while (offTile == keptTile || offTile == matched({3, 1}))
        ++offTile;
    ASSERT_TRUE(session.Paint(stroke, PaintButton::Left, keptTile)) << "one stroke";
    ASSERT_TRUE(session.Paint({{3, 1}}, PaintButton::Left, offTile));
    EXPECT_EQ(session.History().UndoCount(), 2);
    EXPECT_EQ(session.PaintedCellCount(), 4);
    ExpectCountsFollowTheCells(ws(), "after painting");
    const Snapshot painted(ws());

    // The tile of (3, 1) is switched off: that cell alone is matched anew.
    QList<TileEnabledFlag> flags;
    for (int t = 0; t < 9; ++t)
        flags.append({t, t != offTile});
    ASSERT_TRUE(Ok(Run(session.StartRenderAgain(flags))));
    for (TCellPos p : {TCellPos{0, 0}, {1, 0}, {2, 0}})
        EXPECT_EQ(ws().RenderState->Cell(p.Col, p.Row).Tile, keptTile) << p.Col;
    EXPECT_NE(ws().RenderState->Cell(3, 1).Tile, offTile);
    EXPECT_EQ(session.LastRenderAgainReport().RematchedPainted, 1);
    EXPECT_EQ(session.LastRenderAgainReport().Notice(),
              QStringLiteral("1 cell painted with a tile now switched off was matched anew."));
    ExpectCountsFollowTheCells(ws(), "after Render Again");
    EXPECT_EQ(ws().WorkingLib.Tiles[offTile].UseCount, 0);
    const Snapshot rendered(ws());

    ASSERT_TRUE(session.Undo());
    painted.ExpectSame(ws(), "Render Again undone");
    ASSERT_TRUE(session.Redo());
    rendered.ExpectSame(ws(), "Render Again redone");
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(session.Undo()) << "the stroke is one step";
    EXPECT_FALSE(session.Undo());
    EXPECT_EQ(session.PaintedCellCount(), 0);
    ExpectCountsFollowTheCells(ws(), "after undoing everything");
}

TEST_F(SessionTest, DisableAllThenRenderAgainIsUndoneStepByStepToTheFlagsAndCellsBefore)
{
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    // One tile already off, so that "before" is not simply "all on".
    ASSERT_TRUE(Ok(Run(session.StartRenderAgain({{2, false}}))));
    const Snapshot before(ws());
    const int steps = session.History().UndoCount();

    ASSERT_TRUE(session.SetAllTilesEnabled(false));
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(ws().WorkingLib.Tiles[t].Enabled, 0) << t;
    EXPECT_EQ(session.History().UndoCount(), steps + 1) << "one step";
    // Render Again with the tiles the user then checks again.
    QList<TileEnabledFlag> flags;
    for (int t = 0; t < 9; ++t)
        flags.append({t, t % 2 == 0});
    ASSERT_TRUE(Ok(Run(session.StartRenderAgain(flags))));

    ASSERT_TRUE(session.Undo()); // Render Again: back to all off, the old cells
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(ws().WorkingLib.Tiles[t].Enabled, 0) << t;
    ASSERT_TRUE(session.Undo()); // Disable All
    before.ExpectSame(ws(), "Disable All and Render Again undone");
    ExpectCountsFollowTheCells(ws(), "after the undo");
}

// The windows learn which cells were drawn again in place, before the change
// is announced, so that views of the picture follow there alone: painting
// (also a middle click that only redraws), each part of a stroke at once, an
// undone or redone painting step. A Render Again and its undo redraw the
// whole picture and name no cells.
TEST_F(SessionTest, CellsDrawnAgainInPlaceAreNamedBeforeTheChange)
{
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    QStringList heard;
    QList<TCellPos> named;
    QObject::connect(&session, &Session::cellsRepainted, [&](const QList<TCellPos>& cells) {
        heard << QStringLiteral("cells");
        named = cells;
    });
    QObject::connect(&session, &Session::mosaicChanged, [&] { heard << QStringLiteral("changed"); });
    const int32_t brush = (ws().RenderState->Cell(0, 0).MatchedTile + 1) % 9;
    auto expectHeard = [&](const QStringList& what, const QList<TCellPos>& cells, const char* step) {
        EXPECT_EQ(heard, what) << step;
        EXPECT_TRUE(named == cells) << step;
        heard.clear();
        named.clear();
    };
    const QStringList cellsThenChange{QStringLiteral("cells"), QStringLiteral("changed")};

    ASSERT_TRUE(session.Paint({{0, 0}, {2, 1}}, PaintButton::Left, brush));
    expectHeard(cellsThenChange, {{0, 0}, {2, 1}}, "painted");
    ASSERT_TRUE(session.Paint({{4, 4}}, PaintButton::Middle, brush));
    expectHeard(cellsThenChange, {{4, 4}}, "redrawn only");

    session.BeginStroke();
    ASSERT_TRUE(session.Paint({{1, 1}}, PaintButton::Left, brush));
    expectHeard({QStringLiteral("cells")}, {{1, 1}}, "in a stroke");
    session.EndStroke();
    expectHeard({QStringLiteral("changed")}, {}, "stroke ended");

    ASSERT_TRUE(session.Undo());
    expectHeard(cellsThenChange, {{1, 1}}, "stroke undone");
    ASSERT_TRUE(session.Redo());
    expectHeard(cellsThenChange, {{1, 1}}, "stroke redone");

    QList<TileEnabledFlag> flags;
    for (int t = 0; t < 9; ++t)
        flags.append({t, t != ws().RenderState->Cell(5, 5).Tile});
    ASSERT_TRUE(Ok(Run(session.StartRenderAgain(flags))));
    heard.clear();
    ASSERT_TRUE(session.Undo());
    expectHeard({QStringLiteral("changed")}, {}, "Render Again undone");
}

// A drag of the brush paints cell by cell as the pointer moves, but is one
// step for undo; the windows hear of it once, when the stroke ends.
TEST_F(SessionTest, AStrokeIsOneUndoStepAndOneChange)
{
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    const Snapshot before(ws());
    int changes = 0;
    QObject::connect(&session, &Session::mosaicChanged, [&] { ++changes; });
    auto other = [&](TCellPos p) { return (ws().RenderState->Cell(p.Col, p.Row).MatchedTile + 1) % 9; };
    const int brush = other({0, 0});

    session.BeginStroke();
    ASSERT_TRUE(session.Paint({{0, 0}}, PaintButton::Left, brush));
    ASSERT_TRUE(session.Paint({{1, 0}, {2, 0}}, PaintButton::Left, brush));
    ASSERT_TRUE(session.Paint({{1, 0}}, PaintButton::Left, brush)) << "crossed again on the way back";
    EXPECT_EQ(ws().RenderState->Cell(2, 0).Tile, brush) << "painted at once";
    EXPECT_EQ(changes, 0) << "no change signal in the middle of a stroke";
    EXPECT_FALSE(session.History().CanUndo());
    session.EndStroke();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(session.History().UndoCount(), 1);
    ExpectCountsFollowTheCells(ws(), "after the stroke");
    const Snapshot stroked(ws());

    // Undo in the middle of a second stroke ends it first: both strokes come off one by one.
    session.BeginStroke();
    ASSERT_TRUE(session.Paint({{3, 1}}, PaintButton::Left, other({3, 1})));
    ASSERT_TRUE(session.Undo());
    EXPECT_FALSE(session.InStroke());
    stroked.ExpectSame(ws(), "second stroke undone");
    ASSERT_TRUE(session.Undo());
    before.ExpectSame(ws(), "first stroke undone");
    EXPECT_FALSE(session.Undo());

    // A stroke that changed no tile leaves no step.
    session.BeginStroke();
    ASSERT_TRUE(session.Paint({{0, 0}}, PaintButton::Right, brush));
    session.EndStroke();
    EXPECT_FALSE(session.History().CanUndo());
}

// An operation started in the middle of a stroke ends the stroke first: the
// stroke is one undo step of its own, before the operation's, and the
// operation runs on a copy that holds all of it.
TEST_F(SessionTest, AnOperationStartedInAStrokeEndsTheStrokeFirst)
{
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    const Snapshot before(ws());
    auto other = [&](TCellPos p) { return (ws().RenderState->Cell(p.Col, p.Row).MatchedTile + 1) % 9; };
    const int brush00 = other({0, 0}), brush10 = other({1, 0});
    int changes = 0;
    QObject::connect(&session, &Session::mosaicChanged, [&] { ++changes; });

    session.BeginStroke();
    ASSERT_TRUE(session.Paint({{0, 0}}, PaintButton::Left, brush00));
    ASSERT_TRUE(session.Paint({{1, 0}}, PaintButton::Left, brush10));
    // A tile shown elsewhere is switched off, so that Render Again changes cells.
    int offTile = -1;
    for (int c = 2; c < ws().RenderState->GridCols && offTile < 0; ++c)
        if (const int t = ws().RenderState->Cell(c, 3).Tile; t != brush00 && t != brush10)
            offTile = t;
    ASSERT_GE(offTile, 0);
    QList<TileEnabledFlag> flags;
    for (int t = 0; t < 9; ++t)
        flags.append({t, t != offTile});
    ASSERT_TRUE(Ok(session.StartRenderAgain(flags)));
    EXPECT_FALSE(session.InStroke());
    EXPECT_EQ(session.History().UndoCount(), 1) << "the stroke, recorded as the operation starts";
    EXPECT_EQ(changes, 1) << "the stroke ended";
    ASSERT_TRUE(Ok(session.Wait()));
    EXPECT_EQ(changes, 2) << "and Render Again";
    EXPECT_EQ(ws().RenderState->Cell(0, 0).Tile, brush00) << "the copy held the stroke";
    EXPECT_EQ(ws().RenderState->Cell(1, 0).Tile, brush10);
    EXPECT_EQ(session.History().UndoCount(), 2);

    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(ws().RenderState->Cell(0, 0).Tile, brush00) << "Render Again comes off first";
    ASSERT_TRUE(session.Undo());
    before.ExpectSame(ws(), "the stroke undone whole");
    EXPECT_FALSE(session.Undo());
}

// Every way of starting an operation ends an open stroke before it starts.
TEST_F(SessionTest, EveryOperationEndsAnOpenStrokeAsItStarts)
{
    MakeAndSave();
    for (const Op& op : Operations()) {
        ASSERT_TRUE(session.ReadyToPaint()) << op.Name;
        const int tile = ws().RenderState->Cell(2, 2).Tile;
        const int brush = tile == 8 ? 7 : 8; // switched on by every operation in the list
        const int steps = session.History().UndoCount();
        session.BeginStroke();
        ASSERT_TRUE(session.Paint({{2, 2}}, PaintButton::Left, brush)) << op.Name;
        ASSERT_TRUE(Ok(op.Start(*this))) << op.Name;
        EXPECT_FALSE(session.InStroke()) << op.Name;
        EXPECT_EQ(session.History().UndoCount(), steps + 1) << op.Name << ": the stroke is a step of its own";
        EXPECT_TRUE(Ok(session.Wait())) << op.Name;
    }
}

TEST_F(SessionTest, SwitchingEveryTileOffIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    const Snapshot before(ws());
    QList<TileEnabledFlag> flags;
    for (int t = 0; t < 9; ++t)
        flags.append({t, false});
    const Status s = Run(session.StartRenderAgain(flags));
    EXPECT_FALSE(s);
    EXPECT_TRUE(s.message().contains(QStringLiteral("Every tile is switched off"))) << s.message().toStdString();
    before.ExpectSame(ws(), "refused");
    EXPECT_FALSE(session.History().CanUndo());
}

// The document: a new mosaic is unsaved, a save or a load names the file and
// clears the mark, every edit sets it; the counts of a loaded project follow
// its cells.
TEST_F(SessionTest, TheModifiedMarkAndTheProjectFileFollowTheDocument)
{
    QStringList seen;
    QObject::connect(&session, &Session::documentChanged, [&] {
        seen << QFileInfo(session.ProjectFile()).fileName() + (session.IsModified() ? "*" : "");
    });
    EXPECT_FALSE(session.HasMosaic());
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    EXPECT_TRUE(session.IsModified());
    ASSERT_TRUE(Ok(Run(session.StartSaveProject(project, false))));
    EXPECT_FALSE(session.IsModified());
    EXPECT_EQ(session.ProjectFile(), QFileInfo(project).absoluteFilePath());
    ASSERT_TRUE(session.Paint({{1, 1}}, PaintButton::Left, (ws().RenderState->Cell(1, 1).MatchedTile + 1) % 9));
    EXPECT_TRUE(session.IsModified());
    ASSERT_TRUE(Ok(Run(session.StartSaveProject(project, false))));

    // A stored library whose counts disagree with its cells is corrected on loading.
    Session other;
    testsupport::FixtureWorkspace(other).Start(root.file("prog"), root.file("docs"));
    ASSERT_TRUE(Ok(other.StartLoadProject(project)));
    ASSERT_TRUE(Ok(other.Wait()));
    EXPECT_FALSE(other.IsModified());
    ExpectCountsFollowTheCells(other.workspace(), "after loading");
    ASSERT_TRUE(Ok(Run(session.StartLoadProject(project))));
    EXPECT_EQ(seen, (QStringList{"*", "garden.fmp", "garden.fmp*", "garden.fmp", "garden.fmp"}));
}

TEST_F(SessionTest, UndoingBackToTheSavedStepIsUnchangedWhileAStockChangeIsAChange)
{
    MakeAndSave();
    ASSERT_FALSE(session.IsModified());
    const int tile = (ws().RenderState->Cell(1, 1).MatchedTile + 1) % 9;
    ASSERT_TRUE(session.Paint({{1, 1}}, PaintButton::Left, tile));
    EXPECT_TRUE(session.IsModified());
    ASSERT_TRUE(session.Undo());
    EXPECT_FALSE(session.IsModified()) << "back at the saved step";
    ASSERT_TRUE(session.Redo());
    EXPECT_TRUE(session.IsModified());

    // A new step after undoing past the saved one never leads back to it.
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(session.Paint({{2, 2}}, PaintButton::Left, (ws().RenderState->Cell(2, 2).Tile + 1) % 9));
    ASSERT_TRUE(session.Undo());
    EXPECT_FALSE(session.IsModified());
    ASSERT_TRUE(session.Paint({{3, 3}}, PaintButton::Left, (ws().RenderState->Cell(3, 3).Tile + 1) % 9));
    EXPECT_TRUE(session.IsModified());
    ASSERT_TRUE(Ok(Run(session.StartSaveProject(project, false))));

    // The stock is outside the history: undoing cannot take it back.
    QMap<int, int> stock = ws().Matching.Stock;
    EXPECT_TRUE(session.SetStock(stock));
    EXPECT_FALSE(session.IsModified()) << "the same stock again";
    stock.insert(0, 5);
    EXPECT_TRUE(session.SetStock(stock));
    EXPECT_EQ(ws().Matching.Stock.value(0), 5);
    EXPECT_TRUE(session.IsModified());
    ASSERT_TRUE(Ok(Run(session.StartSaveProject(project, false))));
    EXPECT_FALSE(session.IsModified());

    // A new mosaic is a change until it is saved, whatever the history holds.
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    EXPECT_TRUE(session.IsModified());
}

TEST_F(SessionTest, TheLibraryIsReadOnTheWorkerAndTakenOverWholeWhenItSucceeds)
{
    ASSERT_EQ(ws().WorkingLib.Header.LibName.ToQString(), QString());
    int changes = 0;
    QObject::connect(&session, &Session::libraryChanged, [&] { ++changes; });
    ASSERT_TRUE(Ok(session.StartLoadLibrary(0)));
    EXPECT_TRUE(session.IsBusy());
    EXPECT_EQ(ws().WorkingLib.Header.LibName.ToQString(), QString()) << "taken over before the work ended";
    ASSERT_TRUE(Ok(session.Wait()));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ws().WorkingLib.Header.LibName.ToQString(), "tiny");
    EXPECT_EQ(UsedTileCount(ws().WorkingLib), 9);
    EXPECT_FALSE(ws().FastMap.isNull());
    EXPECT_FALSE(ws().PickerMap.isNull());

    const Status none = session.StartLoadLibrary(1);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.message(), "There is no library number 2 in the list of 1 libraries");
    // A damaged library file fails and leaves the library in use.
    testsupport::writeAll(TileLibFileName(ws().ListedFolder(0)), "not a library");
    EXPECT_FALSE(Run(session.StartLoadLibrary(0)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ws().WorkingLib.Header.LibName.ToQString(), "tiny");
}

TEST_F(SessionTest, DrawingAgainReplacesThePictureAndThumbnailAndKeepsCellsAndHistory)
{
    MakeAndSave();
    ASSERT_TRUE(session.Paint({{1, 1}}, PaintButton::Left, (ws().RenderState->Cell(1, 1).MatchedTile + 1) % 9));
    const QImage photo = ws().MosaicPicture.copy();
    const QImage thumb = ws().MosaicThumbnail.copy();
    const int32_t painted = ws().RenderState->Cell(1, 1).Tile;
    int changes = 0;
    QObject::connect(&session, &Session::mosaicChanged, [&] { ++changes; });
    ASSERT_TRUE(Ok(Run(session.StartRedrawMosaic(MosaicDrawing::Ids))));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ws().Drawing, MosaicDrawing::Ids);
    EXPECT_EQ(ws().MosaicPicture.size(), photo.size());
    EXPECT_FALSE(testsupport::SamePixels(ws().MosaicPicture, photo));
    EXPECT_FALSE(testsupport::SamePixels(ws().MosaicThumbnail, thumb));
    EXPECT_EQ(ws().RenderState->Cell(1, 1).Tile, painted);
    EXPECT_EQ(session.History().UndoCount(), 1);
    EXPECT_TRUE(session.ReadyToPaint());
    ASSERT_TRUE(Ok(Run(session.StartRedrawMosaic(MosaicDrawing::Photo))));
    EXPECT_TRUE(testsupport::SamePixels(ws().MosaicPicture, photo));
}

TEST_F(SessionTest, AContinuationRunsOnceAfterEveryFinishedHandlerAndNotForAGoneWindow)
{
    QStringList seen;
    QObject::connect(&session, &Session::finished, [&](Operation, const Status&) { seen << "finished"; });
    QObject window;
    ASSERT_TRUE(Ok(session.StartMakeMosaic(Settings())));
    session.WhenFinished(&window, [&](const Status& s) { seen << (s ? "then ok" : "then failed"); });
    testsupport::Settle(session);
    EXPECT_EQ(seen, (QStringList{"finished", "then ok"}));

    // The next operation does not run it again; a failure reaches its own.
    seen.clear();
    testsupport::writeAll(root.file("blocked"), "a file, not a folder");
    ASSERT_TRUE(Ok(session.StartSaveProject(root.file("blocked/p.fmp"), false)));
    session.WhenFinished(&window, [&](const Status& s) { seen << (s ? "then ok" : "then failed"); });
    testsupport::Settle(session);
    EXPECT_EQ(seen, (QStringList{"finished", "then failed"}));

    // A window closed meanwhile is not called.
    seen.clear();
    auto gone = std::make_unique<QObject>();
    ASSERT_TRUE(Ok(session.StartMakeMosaic(Settings())));
    session.WhenFinished(gone.get(), [&](const Status&) { seen << "then"; });
    gone.reset();
    testsupport::Settle(session);
    EXPECT_EQ(seen, (QStringList{"finished"}));
}

TEST_F(SessionTest, ForgettingTheMosaicEndsPaintingAndTheHistory)
{
    MakeAndSave();
    ASSERT_TRUE(session.Paint({{1, 1}}, PaintButton::Left, (ws().RenderState->Cell(1, 1).MatchedTile + 1) % 9));
    int changes = 0;
    QObject::connect(&session, &Session::mosaicChanged, [&] { ++changes; });
    session.ForgetMosaic();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(session.HasMosaic());
    EXPECT_FALSE(session.ReadyToPaint());
    EXPECT_FALSE(session.History().CanUndo());
    EXPECT_FALSE(session.Paint({{2, 2}}, PaintButton::Left, 0));
    session.ForgetMosaic();
    EXPECT_EQ(changes, 1) << "nothing to forget the second time";
}

// Replace everywhere, a rectangle fill and a fill of connected cells each
// change exactly their cells as one undo step; the counts follow, and Undo
// gives back the grid as it was. An edit that changes nothing leaves no step.
TEST_F(SessionTest, TileEditsAreEachOneUndoStep)
{
    ASSERT_TRUE(Ok(Run(session.StartMakeMosaic(Settings()))));
    const TRenderState& state = *ws().RenderState;
    auto tileAt = [&](int c, int r) { return state.Cell(c, r).Tile; };
    const int32_t corner = tileAt(0, 0);
    const int32_t other = (corner + 1) % 9;
    std::vector<int32_t> before;
    for (int r = 0; r < state.GridRows; ++r)
        for (int c = 0; c < state.GridCols; ++c)
            before.push_back(tileAt(c, r));
    auto was = [&](int c, int r) { return before[size_t(r) * state.GridCols + c]; };
    const QList<TCellPos> joined = session.ConnectedCells({0, 0});
    ASSERT_FALSE(joined.isEmpty());
    EXPECT_EQ(joined.first(), (TCellPos{0, 0}));

    struct Edit {
        const char* name;
        std::function<bool()> run;
        // Whether cell (c, r) is to get the new tile.
        std::function<bool(int c, int r)> changes;
    };
    const Edit edits[] = {
        {"replace everywhere", [&] { return session.ReplaceTileEverywhere(corner, other); },
         [&](int c, int r) { return was(c, r) == corner; }},
        {"rectangle", [&] { return session.FillCellRect({3, 2}, {1, 1}, other); },
         [&](int c, int r) { return c >= 1 && c <= 3 && r >= 1 && r <= 2; }},
        {"connected", [&] { return session.FillConnectedCells({0, 0}, other); },
         [&](int c, int r) { return joined.contains(TCellPos{c, r}); }},
    };
    for (const Edit& e : edits) {
        const Snapshot untouched(ws());
        const int steps = session.History().UndoCount();
        ASSERT_TRUE(e.run()) << e.name;
        EXPECT_EQ(session.History().UndoCount(), steps + 1) << e.name;
        for (int r = 0; r < state.GridRows; ++r)
            for (int c = 0; c < state.GridCols; ++c)
                ASSERT_EQ(tileAt(c, r), e.changes(c, r) ? other : was(c, r)) << e.name << " at " << c << "," << r;
        ExpectCountsFollowTheCells(ws(), e.name);
        EXPECT_TRUE(session.IsModified());
        ASSERT_TRUE(session.Undo()) << e.name;
        untouched.ExpectSame(ws(), e.name);
    }
    // Nothing to change: no step.
    const int steps = session.History().UndoCount();
    EXPECT_FALSE(session.ReplaceTileEverywhere(corner, corner));
    EXPECT_FALSE(session.FillCellRect({0, 0}, {0, 0}, corner));
    EXPECT_FALSE(session.FillCellRect({500, 500}, {503, 503}, other));
    EXPECT_EQ(session.History().UndoCount(), steps);
}
