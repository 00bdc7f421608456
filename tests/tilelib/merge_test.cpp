/*
 * Joins several tile libraries saved on disk into one working library and compares the tiles,
 * header, three pictures and report that come out. The fixture writes made-up libraries to a
 * temporary folder and keeps their headers in a list; tests pass positions in that list to the
 * merge. The working library and pictures live on between calls in a test, so stale values put
 * there first show whether a success replaces them and a failure leaves them alone. Later tests go
 * through ChooseWorkingLib, which loads one selected library or merges the checked ones, and hold
 * ChooseLibraryTiles, which gives tiles without pictures, against it.
 */
#include "tilelib/merge.h"

#include "library_fixtures.h"
#include "test_support.h"
#include "tilelib/builders.h"
#include "tilelib/maps.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace pc;
using testsupport::DistinctColors;
using testsupport::MakeTestLibrary;
using testsupport::SaveTestLibrary;

namespace {
// Libraries saved in a temporary folder, listed in the order they were added,
// and a working library with pictures to merge into.
class MergeFixture : public testing::Test {
protected:
    MergeFixture() : working(new TTileLib)
    {
        // Every byte gets a known value, padding and unused tile slots too, because some tests
        // compare the whole struct as raw memory.
        std::memset(static_cast<void*>(working.get()), 0, sizeof(TTileLib));
    }

    // Saves a library in a folder of its own name and returns its position in the list, which is
    // the number Merge expects among the checked ones. The name doubles as the folder name, so
    // each library in a test needs a different one.
    int Add(const QString& name, const QList<TAlphaColor>& colors, bool withMaps = true)
    {
        // The last two numbers are the tile width and height. They are the same for every library
        // added here, since libraries of different tile sizes refuse to merge.
        list.push_back(SaveTestLibrary(tmp.mkdir(name), MakeTestLibrary(name, colors, 8, 10, 10, withMaps)));
        return int(list.size()) - 1;
    }

    // Results land in the fixture's own library and pictures, so a second call in the same test
    // starts from what the first one left.
    Status Merge(const QList<int>& checked, MergeReport* report = nullptr)
    {
        return MergeCheckedTileLibs(list, checked, *working, source, fast, picker, NullProgress(), report);
    }

    // Takes a deep copy, so the snapshot stays as it was when the library changes afterwards.
    QByteArray WorkingBytes() const { return QByteArray(reinterpret_cast<const char*>(working.get()), sizeof(TTileLib)); }

    testsupport::TempFolder tmp;
    std::vector<TTileLibHeader> list;
    std::unique_ptr<TTileLib> working;
    QImage source, fast, picker;
};
} // namespace

TEST_F(MergeFixture, ThreeAndTwoTilesKeepListOrderAndGetNewPlaces)
{
    const QList<TAlphaColor> a = DistinctColors(3, 1), b = DistinctColors(2, 2);
    Add("Alpha", a);
    // Lies between the two checked libraries in the list. If it slipped in, the merge would hold 9
    // tiles instead of 5.
    Add("Unchecked", DistinctColors(4, 3));
    Add("Beta", b);
    working->TileCount = 7; // whatever it held before

    MergeReport report;
    ASSERT_TRUE(Ok(Merge({2, 0}, &report))); // checked order does not matter; list order does
    EXPECT_EQ(report.TileCount, 5);
    EXPECT_EQ(report.LeftOut, 0);
    EXPECT_TRUE(report.Warning().isEmpty());
    EXPECT_EQ(report.Merged, QStringList({"Alpha", "Beta"}));
    // Each library keeps its own header for its tiles.
    ASSERT_EQ(report.Parts.size(), 2u);
    EXPECT_EQ(report.Parts[0].Name, "Alpha");
    EXPECT_EQ(report.Parts[0].Brand, "Alpha brand");
    EXPECT_EQ(report.Parts[0].FirstTile, 0);
    EXPECT_EQ(report.Parts[0].TileCount, 3);
    EXPECT_EQ(report.Parts[1].Name, "Beta");
    // Beta starts right after Alpha's tiles 0 to 2.
    EXPECT_EQ(report.Parts[1].FirstTile, 3);
    EXPECT_EQ(report.Parts[1].TileCount, 2);

    ASSERT_EQ(working->TileCount, 5);
    EXPECT_EQ(working->Header.ColorCount, 5);
    EXPECT_EQ(working->Header.LibName.ToQString(), QStringLiteral("AlphaBeta"));
    EXPECT_EQ(working->Header.Brand.ToQString(), QStringLiteral("Beta brand")); // header of the last library
    const QStringList names{"Alpha-0", "Alpha-1", "Alpha-2", "Beta-0", "Beta-1"};
    const QList<TAlphaColor> colors = a + b;
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        const TTileRec& t = working->Tiles[id];
        EXPECT_EQ(t.ShortName.ToQString(), names[id]);
        EXPECT_EQ(t.AvgColor, PixelFromColor(colors[id]));
        // The expected count is the tile's position in its own library, so merged tiles 3 and 4
        // still carry 0 and 1.
        EXPECT_EQ(t.UseCount, id < 3 ? id : id - 3); // copied as stored
        EXPECT_EQ(t.MapCol, id);
        EXPECT_EQ(t.MapRow, 0);
        // Places are given anew: Beta's first tile was at column 0 in its own map and is now at
        // column 3, 300 pixels from the left. The colours are sampled at the middle of each cell,
        // away from its edges.
        EXPECT_EQ(ToQRect(t.SourceRect), QRect(100 * id, 0, 100, 100));
        EXPECT_EQ(source.pixel(100 * id + 50, 50), colors[id]);
        EXPECT_EQ(fast.pixel(8 * id + 4, 4), colors[id]);
        const QPoint cell = PickerCellOrigin(id);
        EXPECT_EQ(picker.pixel(cell.x() + 16, cell.y() + 16), colors[id]);
    }
    // A row holds 80 tiles, at 100 pixels each in the source map and 8 in the fast map. Both maps
    // have room for two rows although five tiles fill only part of the first.
    EXPECT_EQ(source.size(), QSize(8000, 200));
    EXPECT_EQ(fast.size(), QSize(640, 16));
    // The cell after the last tile was never painted, so it still shows the background.
    EXPECT_EQ(fast.pixel(8 * 5 + 4, 4), kBuildBackground);
    EXPECT_EQ(picker.size(), QSize(160, 48));
}

TEST_F(MergeFixture, JoinedNameIsCutToFiftyBytesAndMissingFoldersAreSkipped)
{
    // Together the names take 60 bytes. The first fits whole and leaves 20 of the 50 for the
    // second.
    const QString longA(30, QLatin1Char('a')), longB(30, QLatin1Char('b'));
    Add(longA, DistinctColors(1), false);
    const int gone = Add("gone", DistinctColors(2), false);
    Add(longB, DistinctColors(1, 4), false);
    // The header stays in the list while its file is gone, so the merge meets a checked library it
    // cannot find. It is passed over without an error and adds neither tiles nor its name.
    QFile::remove(TileLibFileName(list[size_t(gone)].Folder.ToQString()));

    ASSERT_TRUE(Ok(Merge({0, 1, 2})));
    EXPECT_EQ(working->TileCount, 2);
    EXPECT_EQ(working->Header.LibName.ToQString(), longA + QString(20, QLatin1Char('b')));
}

TEST_F(MergeFixture, SixtyAndThirtyTilesWrapIntoTheSecondRow)
{
    Add("sixty", DistinctColors(60));
    Add("thirty", DistinctColors(30, 5));
    ASSERT_TRUE(Ok(Merge({0, 1})));
    ASSERT_EQ(working->TileCount, 90);
    // With 80 tiles to a row, slot 80 opens the second one. The first library fills slots 0 to 59,
    // so slot 80 holds tile 80 - 60 = 20 of the second.
    EXPECT_EQ(working->Tiles[80].MapCol, 0);
    EXPECT_EQ(working->Tiles[80].MapRow, 1);
    EXPECT_EQ(working->Tiles[80].ShortName.ToQString(), QStringLiteral("thirty-20"));
    EXPECT_EQ(source.size(), QSize(8000, 400));
    // The point 50, 150 is the middle of column 0 in row 1, so the picture has to follow the tile
    // into the new row.
    EXPECT_EQ(source.pixel(50, 150), DistinctColors(30, 5)[20]);
}

TEST_F(MergeFixture, MoreThan1001TilesStopAtTheLastSlotAndCountTheRest)
{
    Add("first", DistinctColors(600), false);
    Add("second", DistinctColors(500, 1), false);
    Add("third", DistinctColors(7, 2), false);
    MergeReport report;
    ASSERT_TRUE(Ok(Merge({0, 1, 2}, &report)));
    EXPECT_EQ(working->TileCount, kMaxTiles);
    EXPECT_EQ(working->Header.ColorCount, kMaxTiles);
    EXPECT_EQ(report.TileCount, kMaxTiles);
    // 1107 tiles arrive for 1001 slots, which leaves 106 out; the warning must give that number.
    EXPECT_EQ(report.LeftOut, 600 + 500 + 7 - kMaxTiles);
    EXPECT_FALSE(report.Warning().isEmpty());
    EXPECT_TRUE(report.Warning().contains(QStringLiteral("106")));
    ASSERT_EQ(report.Parts.size(), 2u) << "a library none of whose tiles went in is no part";
    // The second library is cut in the middle: 401 of its 500 tiles fit, in slots 600 to 1000.
    EXPECT_EQ(report.Parts[1].TileCount, kMaxTiles - 600);
    EXPECT_TRUE(PartsCoverLibrary(report.Parts, *working));
    // The third library contributed nothing: neither its name nor its header.
    EXPECT_EQ(working->Header.LibName.ToQString(), QStringLiteral("firstsecond"));
    EXPECT_EQ(working->Tiles[1000].ShortName.ToQString(), QStringLiteral("second-400"));
    // 1000 = 12 * 80 + 40, hence row 12, column 40.
    EXPECT_EQ(working->Tiles[1000].MapCol, 40);
    EXPECT_EQ(working->Tiles[1000].MapRow, 12);
}

TEST_F(MergeFixture, HeaderThatUndercountsItsTilesStillGetsEveryPicture)
{
    testsupport::TestLibrary lib = MakeTestLibrary("liar", DistinctColors(85), 8);
    lib.Lib->Header.ColorCount = 1; // the map is sized for 1 tile, 85 arrive
    list.push_back(SaveTestLibrary(tmp.mkdir("liar"), lib));
    ASSERT_TRUE(Ok(Merge({0})));
    ASSERT_EQ(working->TileCount, 85);
    // Tile 84 goes to column 4 of the second row, so the map has to grow beyond what the header's
    // count asks for. The height is asserted first because reading a pixel outside the image would
    // tell nothing.
    ASSERT_GE(source.height(), 400);
    EXPECT_EQ(source.pixel(4 * 100 + 50, 150), DistinctColors(85)[84]);
}

TEST_F(MergeFixture, NothingCheckedWithAFileGivesAnEmptyLibrary)
{
    const int gone = Add("gone", DistinctColors(2), false);
    QFile::remove(TileLibFileName(list[size_t(gone)].Folder.ToQString()));
    working->TileCount = 3;
    // One library without a file and two positions outside the list. All three are passed over,
    // and a merge with nothing to join still succeeds: it clears the old count and the pictures.
    ASSERT_TRUE(Ok(Merge({gone, 42, -1})));
    EXPECT_EQ(working->TileCount, 0);
    EXPECT_EQ(working->Header.ColorCount, 0);
    EXPECT_EQ(working->Header.LibName.Length, 0);
    EXPECT_TRUE(source.isNull());
    EXPECT_TRUE(fast.isNull());
    EXPECT_TRUE(picker.isNull());
}

TEST_F(MergeFixture, DamagedLibraryFileChangesNothing)
{
    Add("good", DistinctColors(2), false);
    const int bad = Add("bad", DistinctColors(2), false);
    const QString badFile = TileLibFileName(list[size_t(bad)].Folder.ToQString());
    // The good library comes first in the list, so the damage may be met only after sound tiles
    // were read. None of those may reach the working library.
    testsupport::writeAll(badFile, QByteArray(1000, 'x'));
    working->TileCount = 4;
    // Marks in the tiles and an odd-sized picture make any partial write visible.
    working->Tiles[0].UseCount = 99;
    source = testsupport::solidImage(3, 3, 0xFF112233);
    const QByteArray before = WorkingBytes();
    QString error;
    EXPECT_FALSE(Merge({0, 1}).ToError(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("tilelib.dat"))) << error.toStdString();
    EXPECT_EQ(WorkingBytes(), before);
    EXPECT_EQ(source.size(), QSize(3, 3));
}

TEST_F(MergeFixture, ChooseWorkingLibLoadsTheSelectedOrMergesTheChecked)
{
    Add("one", DistinctColors(3));
    Add("two", DistinctColors(2, 1));
    QString error;

    // Nothing checked: the selected library with its pictures from its folder.
    LibraryChoice choice;
    // Position 1 is the library "two", with two tiles.
    choice.Selected = 1;
    ASSERT_TRUE(Ok(ChooseWorkingLib(list, choice, *working, source, fast, picker, NullProgress(), nullptr)));
    EXPECT_EQ(working->TileCount, 2);
    EXPECT_EQ(working->Header.LibName.ToQString(), QStringLiteral("two"));
    EXPECT_EQ(fast.size(), QSize(640, 16));

    // Checked libraries win over the selection.
    choice.Checked = {0, 1};
    MergeReport report;
    ASSERT_TRUE(Ok(ChooseWorkingLib(list, choice, *working, source, fast, picker, NullProgress(), &report)));
    EXPECT_EQ(working->TileCount, 5);
    EXPECT_EQ(report.TileCount, 5);
    EXPECT_EQ(working->Header.LibName.ToQString(), QStringLiteral("onetwo"));

    // No selection and nothing checked: the working library ends without tiles.
    ASSERT_TRUE(Ok(ChooseWorkingLib(list, LibraryChoice{}, *working, source, fast, picker)));
    EXPECT_EQ(working->TileCount, 0);

    // An empty list changes nothing.
    working->TileCount = 5;
    ASSERT_TRUE(Ok(ChooseWorkingLib({}, choice, *working, source, fast, picker)));
    EXPECT_EQ(working->TileCount, 5);

    // A damaged selected library is reported and changes nothing.
    testsupport::writeAll(TileLibFileName(list[0].Folder.ToQString()), QByteArray(10, 'x'));
    const QByteArray before = WorkingBytes();
    // The checked libraries are dropped as well, or they would win and the selected one would not
    // be loaded by itself.
    choice = LibraryChoice{};
    choice.Selected = 0;
    EXPECT_FALSE(ChooseWorkingLib(list, choice, *working, source, fast, picker, NullProgress(), nullptr).ToError(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(WorkingBytes(), before);
}

TEST(CanMerge, SameShapeAndTileSizeWithinATolerance)
{
    struct Case {
        const char* What;
        int32_t Shape;
        float Width, Height;
        bool Merges;
        const char* Says; // part of the refusal
    };
    // Near 10 a float moves in steps of about 0.00000095, so the two rounding cases are one step
    // away from 10 and must pass. A difference of 0.001 is already a different size.
    const Case cases[] = {
        {"identical", tsSquare, 10, 10, true, ""},
        {"width off by a rounding error", tsSquare, 10.000001f, 10, true, ""},
        {"height off by a rounding error", tsSquare, 10, 9.999999f, true, ""},
        {"other shape", tsRound, 10, 10, false, "tile shapes differ (Square and Round)"},
        {"wider", tsSquare, 10.001f, 10, false, "tile sizes differ (10 x 10 and 10.001 x 10)"},
        {"taller", tsSquare, 10, 12, false, "tile sizes differ (10 x 10 and 10 x 12)"},
        {"rotated", tsSquare, 12, 10, false, "tile sizes differ"},
    };
    TTileLibHeader a{};
    a.LibName.Assign("squares");
    a.Shape = tsSquare;
    a.TileWidth = a.TileHeight = 10;
    for (const Case& c : cases) {
        TTileLibHeader b{};
        b.LibName.Assign("other");
        b.Shape = c.Shape;
        b.TileWidth = c.Width;
        b.TileHeight = c.Height;
        EXPECT_EQ(CanMerge(a, b), c.Merges) << c.What;
        // The answer must not depend on which library comes first.
        EXPECT_EQ(CanMerge(b, a), c.Merges) << c.What;
        // CheckMerge has to reach the same verdict as CanMerge and adds the reason. The message
        // names the libraries in the order they were passed.
        const Status s = CheckMerge(a, b);
        EXPECT_EQ(s.ok(), c.Merges) << c.What;
        if (!c.Merges) {
            EXPECT_TRUE(s.message().contains("\"squares\" and \"other\"")) << s.message().toStdString();
            EXPECT_TRUE(s.message().contains(c.Says)) << s.message().toStdString();
        }
    }
}

TEST_F(MergeFixture, LibrariesOfAnotherTileSizeAreNotMerged)
{
    Add("Ten", DistinctColors(3, 1));
    list.push_back(SaveTestLibrary(tmp.mkdir("Twelve"), MakeTestLibrary("Twelve", DistinctColors(2, 2), 8, 12, 12)));
    working->TileCount = 7;
    const QByteArray before = WorkingBytes();
    QString error;
    // Both files are readable and the shapes agree; only 10 against 12 stands in the way. The
    // refusal has to come before anything is written to the working library.
    EXPECT_FALSE(Merge({0, 1}).ToError(&error));
    EXPECT_TRUE(error.contains("\"Ten\" and \"Twelve\"")) << error.toStdString();
    EXPECT_EQ(WorkingBytes(), before);
}

// The tiles alone, for matching before the mosaic is made: the same tiles,
// colours and switches ChooseWorkingLib gives for each choice.
TEST_F(MergeFixture, ChosenTilesAreThoseOfTheWorkingLibraryTheChoiceMakes)
{
    Add("first", DistinctColors(600), false);
    Add("second", DistinctColors(500, 1), false);
    Add("third", DistinctColors(7, 2), false);
    const QStringList noFolders;
    LibraryChoice selectedOnly;
    selectedOnly.Selected = 2;
    LibraryChoice checkedWin = selectedOnly;
    // Checked in reverse and with a selection set too, so both the list order and the precedence
    // of checked libraries are put to the test.
    checkedWin.Checked = {2, 0};
    LibraryChoice overflowing;
    // 1107 tiles in all, so both functions must stop at the same last slot.
    overflowing.Checked = {0, 1, 2};
    const struct {
        const char* name;
        LibraryChoice choice;
    } cases[] = {{"selected", selectedOnly}, {"checked", checkedWin}, {"beyond 1001", overflowing}, {"none", {}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(ChooseWorkingLib(list, k.choice, *working, source, fast, picker));
        std::unique_ptr<TTileLib> tiles(new TTileLib);
        // A stale count that has to go, also in the case where nothing is chosen and the result is
        // 0.
        tiles->TileCount = 77;
        ASSERT_TRUE(ChooseLibraryTiles(list, noFolders, k.choice, *tiles));
        ASSERT_EQ(tiles->TileCount, working->TileCount);
        // Without tiles only the count is compared; what the header then holds is left open.
        if (tiles->TileCount > 0) {
            EXPECT_EQ(tiles->Header.Shape, working->Header.Shape);
            EXPECT_EQ(tiles->Header.TileWidth, working->Header.TileWidth);
        }
        for (int t = 0; t < tiles->TileCount; ++t) {
            EXPECT_EQ(tiles->Tiles[t].AvgColor, working->Tiles[t].AvgColor) << t;
            EXPECT_EQ(tiles->Tiles[t].Enabled, working->Tiles[t].Enabled) << t;
            EXPECT_EQ(tiles->Tiles[t].ShortName.ToQString(), working->Tiles[t].ShortName.ToQString()) << t;
        }
    }
}

TEST_F(MergeFixture, ChosenTilesOfUnreadableOrUnmergeableLibrariesAreRefused)
{
    Add("Ten", DistinctColors(3, 1), false);
    const int bad = Add("bad", DistinctColors(2), false);
    list.push_back(SaveTestLibrary(tmp.mkdir("Twelve"), MakeTestLibrary("Twelve", DistinctColors(2, 2), 8, 12, 12)));
    testsupport::writeAll(TileLibFileName(list[size_t(bad)].Folder.ToQString()), QByteArray(1000, 'x'));
    LibraryChoice damaged;
    damaged.Checked = {0, 1};
    LibraryChoice mixed;
    mixed.Checked = {0, 2};
    for (const LibraryChoice& choice : {damaged, mixed}) {
        std::unique_ptr<TTileLib> tiles(new TTileLib);
        // Zeroed so that the snapshot below covers known bytes only, padding included.
        std::memset(static_cast<void*>(tiles.get()), 0, sizeof(TTileLib));
        tiles->TileCount = 7;
        const QByteArray before(reinterpret_cast<const char*>(tiles.get()), sizeof(TTileLib));
        const Status s = ChooseLibraryTiles(list, QStringList(), choice, *tiles);
        EXPECT_FALSE(s);
        // Each choice fails for its own reason: the damaged one must name the file, the mixed one
        // both libraries.
        EXPECT_TRUE(s.message().contains(choice.Checked == damaged.Checked ? "tilelib.dat" : "\"Ten\" and \"Twelve\""))
            << s.message().toStdString();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(tiles.get()), sizeof(TTileLib)), before);
    }
}
