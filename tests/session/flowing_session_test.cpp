// A flowing mosaic in the session: painted by hand as undoable steps drawn
// in place, saved with its tiles file and loaded back to the same tiles and
// the same picture; a grid project saved over it leaves no tiles file.

#include "session_fixtures.h"
#include "session/session.h"

#include "common/file_io.h"
#include "engine/flowing_file.h"
#include "library_fixtures.h"
#include "patterns/pattern.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace pc;

namespace {

class FlowingSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString libFolder = root.mkdir("docs/Pebblecraft2022/Tilelibs/tiny");
        testsupport::SaveTestLibrary(libFolder, testsupport::MakeTestLibrary("tiny", testsupport::DistinctColors(9)));
        Open(session);
        ASSERT_EQ(testsupport::FixtureWorkspace(session).ListTileLibs().size(), 1);
        testsupport::FixtureWorkspace(session).SourcePicture = testsupport::gradientImage(120, 90);
    }
    void Open(Session& s) { testsupport::FixtureWorkspace(s).Start(root.file("prog"), root.file("docs")); }
    static Status Run(Session& s, const Status& started) { return started ? s.Wait() : started; }

    static MakeMosaicSettings Choices()
    {
        MakeMosaicSettings s;
        s.Library.Selected = 0;
        s.Project.Pattern = DefaultPattern();
        s.Width = 220;
        s.Height = 165;
        s.Gap = 1;
        s.GapColor = 0xFF203040;
        s.Crop = QRectF(0, 0, 120, 90);
        return s;
    }
    void MakeFlowing()
    {
        ASSERT_TRUE(Run(session, session.StartMakeFlowingMosaic(Choices(), 50)).ok());
        ASSERT_NE(session.LastFlowingMosaic(), nullptr);
        ASSERT_GT(session.LastFlowingMosaic()->Tiles.size(), 50u);
    }
    // The picture drawn anew, whole, from the session's flowing mosaic.
    QImage DrawnWhole(const Session& s) const
    {
        const Workspace& w = s.workspace();
        QImage whole;
        EXPECT_TRUE(DrawFlowingMosaic(*s.LastFlowingMosaic(), w.WorkingLib, w.SourceMap, w.MosaicPicture.width(),
                                      w.MosaicPicture.height(), w.CurrentProject().GapColor, whole)
                        .ok());
        return whole;
    }
    static void ExpectCountsFollowTheTiles(const Session& s, const char* when)
    {
        std::vector<int> counts(9, 0);
        for (int32_t t : s.LastFlowingMosaic()->Tiles)
            ++counts[size_t(t)];
        for (int t = 0; t < 9; ++t)
            EXPECT_EQ(s.workspace().WorkingLib.Tiles[t].UseCount, counts[size_t(t)]) << when << ", tile " << t;
    }

    testsupport::TempFolder root;
    Session session;
    QString project = root.file("out/garden.fmp");
};

} // namespace

TEST_F(FlowingSessionTest, PaintedTilesAreOneUndoStepDrawnInPlaceAsAWholeDrawingWould)
{
    MakeFlowing();
    const FlowingMosaic& m = *session.LastFlowingMosaic();
    const QImage before = session.workspace().MosaicPicture.copy();
    const std::vector<int32_t> matched = m.Tiles;
    const int32_t brush = (matched[3] + 1) % 9;
    QStringList heard;
    QList<int> named;
    QObject::connect(&session, &Session::laidTilesRepainted, [&](const QList<int>& tiles) {
        heard << "tiles";
        named = tiles;
    });
    QObject::connect(&session, &Session::mosaicChanged, [&] { heard << "changed"; });

    // A tile named twice and one the mosaic does not have.
    ASSERT_TRUE(session.PaintFlowingTiles({3, 20, 3, -1, int(matched.size())}, brush));
    EXPECT_EQ(heard, (QStringList{"tiles", "changed"}));
    EXPECT_EQ(named, (QList<int>{3, 20}));
    EXPECT_EQ(m.Tiles[3], brush);
    EXPECT_EQ(m.Tiles[20], brush);
    EXPECT_EQ(m.Painted[3], 1);
    EXPECT_EQ(m.Painted[4], 0);
    EXPECT_TRUE(session.IsModified());
    ExpectCountsFollowTheTiles(session, "painted");
    EXPECT_FALSE(testsupport::SamePixels(session.workspace().MosaicPicture, before));
    EXPECT_TRUE(testsupport::SamePixels(session.workspace().MosaicPicture, DrawnWhole(session)))
        << "the tiles drawn in place give the pixels of a whole drawing";

    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(m.Tiles, matched);
    EXPECT_EQ(m.Painted[3], 0);
    EXPECT_TRUE(testsupport::SamePixels(session.workspace().MosaicPicture, before));
    ExpectCountsFollowTheTiles(session, "undone");
    ASSERT_TRUE(session.Redo());
    EXPECT_EQ(m.Tiles[3], brush);
    EXPECT_EQ(m.Painted[20], 1);
    EXPECT_TRUE(testsupport::SamePixels(session.workspace().MosaicPicture, DrawnWhole(session)));

    // Nothing to change, a slot the library does not have.
    heard.clear();
    EXPECT_FALSE(session.PaintFlowingTiles({3}, brush));
    EXPECT_FALSE(session.PaintFlowingTiles({4}, 9));
    EXPECT_FALSE(session.PaintFlowingTiles({4}, -1));
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(session.History().UndoCount(), 1);

    // Drawn again, the picture is the laid tiles' as they are now.
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(Run(session, session.StartRedrawMosaic(MosaicDrawing::Photo)).ok());
    EXPECT_TRUE(testsupport::SamePixels(session.workspace().MosaicPicture, before));

    // A grid mosaic has no laid tiles to paint.
    ASSERT_TRUE(Run(session, session.StartMakeMosaic(Choices())).ok());
    EXPECT_EQ(session.LastFlowingMosaic(), nullptr);
    EXPECT_FALSE(session.PaintFlowingTiles({0}, 1));
}

TEST_F(FlowingSessionTest, TheIdViewIsDrawnOnTheWorkerAndPaintingKeepsItsNumbers)
{
    MakeFlowing();
    const FlowingMosaic& m = *session.LastFlowingMosaic();
    const Workspace& w = session.workspace();
    const QImage photo = w.MosaicPicture.copy();
    const auto idsWhole = [&] {
        QImage whole;
        EXPECT_TRUE(DrawFlowingIds(m, w.WorkingLib, nullptr, photo.width(), photo.height(),
                                   w.CurrentProject().GapColor, whole)
                        .ok());
        return whole;
    };
    ASSERT_TRUE(Run(session, session.StartRedrawMosaic(MosaicDrawing::Ids)).ok());
    EXPECT_EQ(w.Drawing, MosaicDrawing::Ids);
    const QImage ids = w.MosaicPicture.copy();
    EXPECT_EQ(ids.size(), photo.size());
    EXPECT_TRUE(testsupport::SamePixels(ids, idsWhole()));
    EXPECT_FALSE(testsupport::SamePixels(ids, photo));

    // Painted in the ID view: the tiles get their new numbers, no photographs.
    const int32_t brush = (m.Tiles[3] + 1) % 9;
    ASSERT_TRUE(session.PaintFlowingTiles({3, 20}, brush));
    EXPECT_FALSE(testsupport::SamePixels(w.MosaicPicture, ids));
    EXPECT_TRUE(testsupport::SamePixels(w.MosaicPicture, idsWhole())) << "numbers drawn in place as a whole drawing";
    ASSERT_TRUE(session.Undo());
    EXPECT_TRUE(testsupport::SamePixels(w.MosaicPicture, ids));

    // Back to the photographs: painting draws photographs again.
    ASSERT_TRUE(Run(session, session.StartRedrawMosaic(MosaicDrawing::Photo)).ok());
    EXPECT_EQ(w.Drawing, MosaicDrawing::Photo);
    EXPECT_TRUE(testsupport::SamePixels(w.MosaicPicture, photo));
    ASSERT_TRUE(session.PaintFlowingTiles({3}, brush));
    EXPECT_TRUE(testsupport::SamePixels(w.MosaicPicture, DrawnWhole(session)));
}

TEST_F(FlowingSessionTest, TheRightButtonGivesTilesBackTheirMatchedTilesAlsoAfterReopening)
{
    MakeFlowing();
    const FlowingMosaic& m = *session.LastFlowingMosaic();
    const std::vector<int32_t> matched = m.Tiles;
    ASSERT_EQ(m.Matched, matched);
    ASSERT_TRUE(session.PaintFlowingTiles({5, 6, 9}, (matched[5] + 2) % 9));
    ASSERT_TRUE(session.PaintFlowingTiles({6}, (matched[6] + 3) % 9));
    EXPECT_EQ(m.Matched, matched) << "painting keeps what the matching chose";
    // Tile 4 shows its matched tile already; 5 and 6 are given theirs back, one step.
    ASSERT_TRUE(session.RestoreFlowingTiles({4, 5, 6}));
    EXPECT_EQ(m.Tiles[5], matched[5]);
    EXPECT_EQ(m.Tiles[6], matched[6]);
    EXPECT_EQ(m.Painted[5], 0);
    EXPECT_EQ(m.Painted[9], 1);
    EXPECT_NE(m.Tiles[9], matched[9]);
    ExpectCountsFollowTheTiles(session, "restored");
    EXPECT_TRUE(testsupport::SamePixels(session.workspace().MosaicPicture, DrawnWhole(session)));
    EXPECT_EQ(session.History().UndoCount(), 3);
    EXPECT_FALSE(session.RestoreFlowingTiles({4, 5})) << "nothing left to give back";
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(m.Tiles[6], (matched[6] + 3) % 9);
    EXPECT_EQ(m.Painted[5], 1);

    // Saved with a painted tile and opened again: its matched tile comes along.
    ASSERT_TRUE(Run(session, session.StartSaveProject(project, false)).ok());
    Session other;
    Open(other);
    ASSERT_TRUE(Run(other, other.StartLoadProject(project)).ok());
    ASSERT_NE(other.LastFlowingMosaic(), nullptr);
    EXPECT_EQ(other.LastFlowingMosaic()->Matched, matched);
    ASSERT_TRUE(other.RestoreFlowingTiles({5, 6, 9}));
    EXPECT_EQ(other.LastFlowingMosaic()->Tiles, matched);

    // Render Again matches anew; its undo gives back the matched tiles of before.
    ASSERT_TRUE(Run(session, session.StartRenderAgain({TileEnabledFlag{matched[9], false}})).ok());
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(session.LastFlowingMosaic()->Matched, matched);
}

TEST_F(FlowingSessionTest, AFlowingProjectIsLoadedBackToItsTilesAndThePictureOfThoseBytes)
{
    MakeMosaicSettings guided = Choices();
    guided.GuideLines = {QPolygonF({QPointF(10, 150), QPointF(110, 20.5), QPointF(210, 150)})};
    ASSERT_TRUE(Run(session, session.StartMakeFlowingMosaic(guided, 35)).ok());
    ASSERT_NE(session.LastFlowingMosaic(), nullptr);
    ASSERT_TRUE(session.PaintFlowingTiles({7}, (session.LastFlowingMosaic()->Tiles[7] + 4) % 9));
    ASSERT_TRUE(Run(session, session.StartSaveProject(project, false)).ok());
    EXPECT_FALSE(session.IsModified());
    const QString tilesFile = FlowingTilesFileName(project);
    ASSERT_TRUE(QFileInfo::exists(tilesFile));
    const FlowingMosaic& made = *session.LastFlowingMosaic();

    Session other;
    Open(other);
    ASSERT_TRUE(Run(other, other.StartLoadProject(project)).ok());
    const FlowingMosaic* loaded = other.LastFlowingMosaic();
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(other.IsModified());
    EXPECT_EQ(loaded->Tiles, made.Tiles);
    EXPECT_EQ(loaded->Painted, made.Painted);
    EXPECT_EQ(loaded->Sampled, made.Sampled);
    EXPECT_EQ(loaded->Layout.Neighbours, made.Layout.Neighbours);
    EXPECT_EQ(loaded->Layout.Tiles.size(), made.Layout.Tiles.size());
    // What the tiles were laid with, to lay them again.
    EXPECT_EQ(loaded->Layout.Settings.GuideLines, guided.GuideLines);
    EXPECT_EQ(loaded->Layout.Settings.FlowDetail, 35);
    ExpectCountsFollowTheTiles(other, "loaded");
    EXPECT_TRUE(testsupport::SamePixels(other.workspace().MosaicPicture, session.workspace().MosaicPicture));
    EXPECT_NEAR(other.workspace().LastMatch.Error.Mean, MeasureFlowingError(made, session.workspace().WorkingLib).Mean,
                1e-9);
    // Painting goes on in the loaded mosaic.
    ASSERT_TRUE(other.PaintFlowingTiles({0}, (loaded->Tiles[0] + 1) % 9));
    EXPECT_TRUE(other.IsModified());

    // A damaged tiles file: the load is refused and the open mosaic stays.
    // So is a tiles file laid with other tiles than the library's, and a
    // flowing project whose tiles file is gone (not an empty grid).
    const QByteArray good = testsupport::readAll(tilesFile);
    const std::vector<int32_t> open = loaded->Tiles;
    struct Damage {
        const char* Name;
        std::function<void(QByteArray&)> Apply; // empty: the file is removed
        const char* Says;
    };
    const Damage damages[] = {
        {"a slot past the library", [](QByteArray& b) { b[kFlowingFileHeadBytes + 24] = char(200); }, "tile 200"},
        {"tiles of half the library's size",
         [](QByteArray& b) {
             // The tile width at byte 32, a little-endian double.
             quint64 bits = qFromLittleEndian<quint64>(b.constData() + 32);
             double width;
             std::memcpy(&width, &bits, 8);
             width /= 2;
             std::memcpy(&bits, &width, 8);
             qToLittleEndian(bits, b.data() + 32);
         },
         "does not belong to"},
        {"no tiles file", {}, "its tiles file"},
    };
    for (const Damage& d : damages) {
        QByteArray bytes = good;
        if (d.Apply) {
            d.Apply(bytes);
            testsupport::writeAll(tilesFile, bytes);
        } else {
            ASSERT_TRUE(QFile::remove(tilesFile));
        }
        const Status refused = Run(other, other.StartLoadProject(project));
        ASSERT_FALSE(refused.ok()) << d.Name;
        EXPECT_TRUE(refused.message().contains("garden.tiles.dat")) << d.Name << ": " << refused.message().toStdString();
        EXPECT_TRUE(refused.message().contains(QLatin1String(d.Says))) << d.Name << ": " << refused.message().toStdString();
        ASSERT_NE(other.LastFlowingMosaic(), nullptr) << d.Name;
        EXPECT_EQ(other.LastFlowingMosaic()->Tiles, open) << d.Name;
    }
    testsupport::writeAll(tilesFile, good);

    // A grid mosaic saved over the flowing project takes its tiles file away.
    ASSERT_TRUE(Run(session, session.StartMakeMosaic(Choices())).ok());
    ASSERT_TRUE(Run(session, session.StartSaveProject(project, false)).ok());
    EXPECT_FALSE(QFileInfo::exists(tilesFile));
    ASSERT_TRUE(Run(other, other.StartLoadProject(project)).ok());
    EXPECT_EQ(other.LastFlowingMosaic(), nullptr);
    EXPECT_TRUE(other.HasMosaic());
}

// Guide lines drawn after the tiles were laid are unsaved work: they mark the
// project changed, are saved with it and come back when it is opened, and
// undoing them back to the saved lines clears the mark.
TEST_F(FlowingSessionTest, GuideLinesDrawnAfterLayingAreSavedWithTheProject)
{
    MakeFlowing();
    ASSERT_TRUE(Run(session, session.StartSaveProject(project, false)).ok());
    ASSERT_FALSE(session.IsModified());
    const FlowingGuides drawn{{QPolygonF({QPointF(20, 30), QPointF(120, 90)})}, false};
    ASSERT_TRUE(session.SetGuides(drawn));
    EXPECT_TRUE(session.IsModified()) << "a line drawn";
    ASSERT_TRUE(session.UndoGuides());
    EXPECT_FALSE(session.IsModified()) << "back to the saved lines";
    ASSERT_TRUE(session.RedoGuides());
    EXPECT_TRUE(session.IsModified());
    const std::vector<int32_t> tiles = session.LastFlowingMosaic()->Tiles;

    ASSERT_TRUE(Run(session, session.StartSaveProject(project, false)).ok());
    EXPECT_FALSE(session.IsModified());
    EXPECT_EQ(session.LastFlowingMosaic()->Tiles, tiles) << "the tiles stay as they were laid";
    Session other;
    Open(other);
    ASSERT_TRUE(Run(other, other.StartLoadProject(project)).ok());
    EXPECT_TRUE(other.Guides() == drawn);
    EXPECT_FALSE(other.IsModified());
    EXPECT_EQ(other.LastFlowingMosaic()->Tiles, tiles);
}
