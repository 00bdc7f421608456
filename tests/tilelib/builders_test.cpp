/*
 * Checks how a tile library's pictures are built: the source map from sample files, the fast map
 * from the source map, and the picker map from either the source map or the samples. Most samples
 * have one uniform colour, which scaling leaves unchanged, so a few exact pixel reads show which
 * tile landed in which slot. Other tests feed in missing files, unreadable files and damaged slot
 * numbers, and compare whole records byte by byte to prove what stayed untouched. The last test
 * takes real photos through building, saving and loading.
 */
#include "tilelib/builders.h"

#include "imaging/shapes.h"
#include "library_fixtures.h"
#include "test_support.h"
#include "tilelib/maps.h"

#include <QDir>
#include <QLocale>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace pc;

namespace {
// Records every progress text and how often events were let through.
class RecordingProgress : public ProgressSink {
public:
    void ProgressText(const QString& text) override { texts.append(text); }
    void ProcessEvents() override { ++events; }
    QStringList texts;
    int events = 0;
};

std::unique_ptr<TTileLib> NewLib(int32_t shape = tsSquare, float tileW = 10, float tileH = 10, int cellPx = 16)
{
    std::unique_ptr<TTileLib> lib(new TTileLib);
    // Zeroing covers padding and unused tile slots too, which gives byte comparisons of whole
    // records a defined content. It has to come before NewTileLib, whose settings it would
    // otherwise wipe out.
    std::memset(static_cast<void*>(lib.get()), 0, sizeof(TTileLib));
    NewTileLib(*lib);
    lib->Header.Shape = shape;
    lib->Header.TileWidth = tileW;
    lib->Header.TileHeight = tileH;
    lib->Header.CellWidthPx = cellPx;
    lib->Header.CellHeightPx = cellPx;
    return lib;
}

// Writes one uniformly coloured PNG per colour into folder.
QList<SampleRow> WriteSamples(const QString& folder, const QList<TAlphaColor>& colors, QSize size = QSize(12, 9))
{
    QList<SampleRow> rows;
    for (int i = 0; i < colors.size(); ++i) {
        const QString file = QDir(folder).filePath(QStringLiteral("s%1.png").arg(i));
        EXPECT_TRUE(testsupport::solidImage(size.width(), size.height(), colors[i]).save(file));
        // The cost text is the sample's index, so a test can expect Cost to equal the tile number.
        // PNG is lossless, so the colours can be compared exactly later.
        rows.append(SampleRow{QStringLiteral("tile %1").arg(i), file, QStringLiteral("%1").arg(i)});
    }
    return rows;
}

// Compares alpha as well as colour. QRect's bottom and right are inclusive, and an empty rectangle
// counts as a match, so the tests check the size of the map first.
bool SlotIs(const QImage& map, QRect slot, TAlphaColor color)
{
    for (int y = slot.top(); y <= slot.bottom(); ++y)
        for (int x = slot.left(); x <= slot.right(); ++x)
            if (map.pixel(x, y) != color)
                return false;
    return true;
}
} // namespace

TEST(SampleTileMasked, OpaqueInsideTheTileBackgroundWithoutAlphaElsewhere)
{
    const auto lib = NewLib(tsSquare, 10, 10, 32);
    const QImage picture = testsupport::solidImage(100, 100, 0xFF336699);
    QImage out;

    SampleTileMasked(lib->Header, picture, out, 0.0f, 0xFFFF0000);
    ASSERT_EQ(out.size(), QSize(32, 32));
    EXPECT_TRUE(SlotIs(out, out.rect(), 0xFF336699));

    // Gap 1 with 10 x 10 tiles: the tile covers the middle 10/11, an inset of
    // 32/22 = 1.45 pixels; the partly covered ring is transparent too.
    SampleTileMasked(lib->Header, picture, out, 1.0f, 0xFFFF0000);
    // With an inset of 1.45, pixel 0 lies fully in the gap and pixel 1 partly; 30 and 31 mirror
    // them on the far side. That leaves 2 to 29, the 28 pixels checked below.
    for (int i : {0, 1, 30, 31}) {
        // The background was passed as opaque red: its colour stays and only its alpha is cleared.
        EXPECT_EQ(out.pixel(i, 16), 0x00FF0000u) << i;
        EXPECT_EQ(out.pixel(16, i), 0x00FF0000u) << i;
    }
    EXPECT_TRUE(SlotIs(out, QRect(2, 2, 28, 28), 0xFF336699));

    // A shape without geometry leaves the whole slot background.
    const auto odd = NewLib(7, 10, 10, 32);
    SampleTileMasked(odd->Header, picture, out, 0.0f, 0xFF000000);
    EXPECT_TRUE(SlotIs(out, out.rect(), 0x00000000));
}

TEST(BuildFastMap, SlotsFollowMapPlacesAndProgressTextsComeInOrder)
{
    testsupport::TestLibrary t = testsupport::MakeTestLibrary("fast", testsupport::DistinctColors(3), 16);
    TTileLib& lib = *t.Lib;
    // Place tile 2 elsewhere in the grid: the fast map follows MapCol/MapRow.
    lib.Tiles[2].MapCol = 5;
    lib.Tiles[2].MapRow = 1;
    // A raw copy of the record, to prove that building the fast map does not write to the library.
    const QByteArray before(reinterpret_cast<const char*>(&lib), sizeof(TTileLib));

    RecordingProgress progress;
    QImage fast;
    BuildFastMap(lib, t.SourceMap, fast, 1.0f, kMosaicBuildBackground, progress);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&lib), sizeof(TTileLib)), before);
    // A row holds 80 slots of 16 pixels, 1280 in all. Three tiles need one row but the map gets
    // two, so the moved tile 2 in row 1 still fits.
    ASSERT_EQ(fast.size(), QSize(80 * 16, 2 * 16));

    const QList<TAlphaColor> colors = testsupport::DistinctColors(3);
    // The probes sit at slot centres, clear of the gap. Tile 2 in column 5, row 1 is read at x = 5
    // * 16 + 8 = 88 and y = 16 + 8 = 24.
    EXPECT_EQ(fast.pixel(8, 8), colors[0]);
    EXPECT_EQ(fast.pixel(16 + 8, 8), colors[1]);
    EXPECT_EQ(fast.pixel(5 * 16 + 8, 16 + 8), colors[2]);
    EXPECT_EQ(fast.pixel(0, 0), 0x00000000u);          // gap of a slot: transparent background
    EXPECT_EQ(fast.pixel(2 * 16 + 8, 8), 0xFF000000u); // an unused slot: opaque background

    // The texts are compared exactly, trailing spaces included. Three tiles give 4 opening texts,
    // 2 for each tile and 1 at the end, 11 in all.
    QStringList want{"Tile Map creation init ", "temp bmp created ", "tp fc resized ", "init done"};
    for (int i = 0; i < 3; ++i)
        want << "before mask sample " << "after mask sample ";
    want << "Sample Ready";
    EXPECT_EQ(progress.texts, want);
    // Events are let through once per text, so a window showing the progress can repaint at each
    // step.
    EXPECT_EQ(progress.events, want.size());

    // No tiles: every text is still reported and the map has no pixels.
    lib.TileCount = 0;
    progress.texts.clear();
    BuildFastMap(lib, t.SourceMap, fast, 0.0f, kBuildBackground, progress);
    EXPECT_TRUE(fast.isNull());
    // Without tiles the pairs drop out: 4 opening texts and the final one remain.
    EXPECT_EQ(progress.texts.size(), 5);
}

TEST(BuildFastMap, DamagedSlotNumbersStayInsideThePictures)
{
    testsupport::TestLibrary t = testsupport::MakeTestLibrary("bad", testsupport::DistinctColors(2), 8);
    // Multiplied by the 8-pixel slot width this column gives 16,000,000,000, beyond a 32-bit int,
    // so the position has to be rejected before it is computed in that type.
    t.Lib->Tiles[0].MapCol = 2'000'000'000;
    t.Lib->Tiles[0].MapRow = -7;
    t.Lib->Tiles[1].SourceRect = TRectI{-50, 7950, 50, 8050};
    QImage fast;
    BuildFastMap(*t.Lib, t.SourceMap, fast, 0.0f, kBuildBackground);
    ASSERT_EQ(fast.size(), QSize(640, 16));
    EXPECT_EQ(fast.pixel(0, 0), kBuildBackground); // tile 0 went nowhere
    // x = 8 is the first column of slot 1. Only alpha is checked: the slot has to be drawn,
    // whatever colour results.
    EXPECT_EQ(fast.pixel(8, 0) >> 24, 0xFFu);      // tile 1 drawn from what its slot still covers
}

TEST(BuildSourceMapFromSamples, EightyOneSamplesFillTwoRowsOfSlots)
{
    testsupport::TempFolder tmp;
    // 81 is one more than the 80 slots of a row, the smallest count that wraps to a second row.
    const QList<TAlphaColor> colors = testsupport::DistinctColors(81);
    const QList<SampleRow> rows = WriteSamples(tmp.path(), colors);
    auto lib = NewLib();
    QImage source, fast;
    ASSERT_TRUE(Ok(BuildSourceMapFromSamples(*lib, rows, source, fast, NullProgress())));

    ASSERT_EQ(lib->TileCount, 81);
    // 80 slots of 100 pixels make 8000. The 81 tiles fill two rows, and the map has twice that,
    // four rows of 100.
    EXPECT_EQ(source.size(), QSize(8000, 400));
    EXPECT_EQ(fast.size(), QSize(80 * 16, 4 * 16));
    const TTileRec& t80 = lib->Tiles[80];
    // Tile 80 wraps: 80 % 80 = 0 is its column and 80 / 80 = 1 its row, so its source slot starts
    // at (0, 100).
    EXPECT_EQ(t80.MapCol, 0);
    EXPECT_EQ(t80.MapRow, 1);
    EXPECT_EQ(ToQRect(t80.SourceRect), QRect(0, 100, 100, 100));
    // Both ends of the first row and the only tile of the second.
    for (int i : {0, 1, 79, 80}) {
        SCOPED_TRACE(i);
        const TTileRec& t = lib->Tiles[i];
        EXPECT_EQ(t.AvgColor, PixelFromColor(colors[i]));
        EXPECT_EQ(t.SampleCount, 1);
        EXPECT_EQ(t.Enabled, 1);
        EXPECT_EQ(t.UseCount, 0);
        EXPECT_EQ(t.Cost, float(i));
        EXPECT_EQ(t.ShortName.ToQString(), QStringLiteral("tile %1").arg(i));
        EXPECT_EQ(t.SampleFile.ToQString(), rows[i].SampleFile);
        EXPECT_TRUE(SlotIs(source, ToQRect(t.SourceRect), colors[i]));
        EXPECT_TRUE(SlotIs(fast, SlotRect(t.MapCol, t.MapRow, QSize(16, 16)), colors[i]));
    }
    // y = 250 lies in the third row, the first one without tiles.
    EXPECT_EQ(source.pixel(50, 250), 0xFF000000u); // the unused lower half stays black
}

TEST(BuildSourceMapFromSamples, MissingFilesAreSkippedWithoutGapsAndTextsAreConverted)
{
    testsupport::TempFolder tmp;
    const QList<TAlphaColor> colors = testsupport::DistinctColors(3);
    QList<SampleRow> rows = WriteSamples(tmp.path(), colors);
    // The insertion shifts the later rows: rows[2] now describes the sample with colors[1], which
    // becomes tile 1. Its cost text set below is therefore checked on tile 1.
    rows.insert(1, SampleRow{"gone", tmp.file("missing.png"), "1"});
    rows[0].ShortName = QString(60, QLatin1Char('n'));
    rows[2].CostText = QStringLiteral("abc");

    auto lib = NewLib(tsSquare, 20, 10);
    // Slots after the new tile count keep their old contents.
    lib->Tiles[3].UseCount = 77;
    // A count left from an earlier build, which the new build has to replace rather than add to.
    lib->TileCount = 9;
    // The build reads the header for its sizes but must leave every byte of it as it was.
    const TTileLibHeader header = lib->Header;
    QImage source, fast;
    ASSERT_TRUE(Ok(BuildSourceMapFromSamples(*lib, rows, source, fast)));
    EXPECT_EQ(lib->TileCount, 3);
    EXPECT_EQ(std::memcmp(&lib->Header, &header, sizeof header), 0);
    // Tiles of 20 x 10 mm give slots half as high as wide, and three tiles get two rows of 50.
    EXPECT_EQ(source.size(), QSize(8000, 100)); // slots of 100 x 50
    EXPECT_EQ(lib->Tiles[1].AvgColor, PixelFromColor(colors[1])); // the next existing file takes slot 1
    EXPECT_EQ(lib->Tiles[1].MapCol, 1);
    // The 60 characters given are cut to 50 without failing the build.
    EXPECT_EQ(lib->Tiles[0].ShortName.Length, 50);
    // The text "abc" is not a number, which gives a cost of zero instead of an error.
    EXPECT_EQ(lib->Tiles[1].Cost, 0.0f);
    EXPECT_EQ(lib->Tiles[3].UseCount, 77);
}

TEST(BuildSourceMapFromSamples, CostsAreReadWithTheUsersLocale)
{
    testsupport::TempFolder tmp;
    QList<SampleRow> rows = WriteSamples(tmp.path(), testsupport::DistinctColors(3));
    rows[0].CostText = QStringLiteral("1,5");
    rows[1].CostText = QStringLiteral("2.5");
    rows[2].CostText = QStringLiteral("1.234,5");
    // A default-constructed QLocale takes the current default, so this remembers what to put back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto lib = NewLib();
    QImage source, fast;
    const Status built = BuildSourceMapFromSamples(*lib, rows, source, fast);
    // The locale is restored before the first ASSERT, because a failing ASSERT returns from the
    // test and would leave German set for the tests that follow.
    QLocale::setDefault(previous);
    ASSERT_TRUE(Ok(built));
    EXPECT_EQ(lib->Tiles[0].Cost, 1.5f);
    EXPECT_EQ(lib->Tiles[1].Cost, 0.0f); // not a number in a comma locale
    EXPECT_EQ(lib->Tiles[2].Cost, 0.0f); // group separators are not accepted
}

TEST(BuildSourceMapFromSamples, UnreadableSampleChangesNothing)
{
    testsupport::TempFolder tmp;
    QList<SampleRow> rows = WriteSamples(tmp.path(), testsupport::DistinctColors(2));
    testsupport::writeAll(tmp.file("broken.png"), QByteArray("not a picture"));
    // The broken file comes last, after two good samples, so the build has already had usable
    // input when it fails. Unlike a missing file, which is skipped, an existing file that cannot
    // be read fails the whole build.
    rows.append(SampleRow{"broken", tmp.file("broken.png"), "1"});

    testsupport::TestLibrary old = testsupport::MakeTestLibrary("old", testsupport::DistinctColors(4, 2), 16);
    const QByteArray before(reinterpret_cast<const char*>(old.Lib.get()), sizeof(TTileLib));
    // These copies share their pixels with the originals until one side is written to, at which
    // point QImage separates them, so they keep the old content.
    const QImage oldSource = old.SourceMap, oldFast = old.FastMap;
    QString error;
    // ToError returns false for a failure and fills in the message, which has to name the file.
    EXPECT_FALSE(BuildSourceMapFromSamples(*old.Lib, rows, old.SourceMap, old.FastMap, NullProgress()).ToError(&error));
    EXPECT_TRUE(error.contains(tmp.file("broken.png"))) << error.toStdString();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(old.Lib.get()), sizeof(TTileLib)), before);
    EXPECT_EQ(old.SourceMap, oldSource);
    EXPECT_EQ(old.FastMap, oldFast);
}

TEST(BuildPickerMap, SizesThumbnailsAndStripsFromSourceMapOrSamples)
{
    testsupport::TempFolder tmp;
    const QList<TAlphaColor> colors = testsupport::DistinctColors(6);
    const QList<SampleRow> rows = WriteSamples(tmp.path(), colors);
    auto lib = NewLib(tsSquare, 20, 10, 16);
    QImage source, fast, fromMap, fromSamples;
    ASSERT_TRUE(Ok(BuildSourceMapFromSamples(*lib, rows, source, fast)));

    BuildPickerMapFromSourceMap(*lib, source, fromMap);
    // Six tiles in cells of 32 x 48 pixels, five to a row, take two rows: 5 * 32 = 160 and 2 * 48
    // = 96.
    ASSERT_EQ(fromMap.size(), QSize(160, 96));
    // Tile 5 is the first cell of the second row; a square cell keeps its
    // thumbnail square, so the middle of the 32 x 32 square has the colour.
    EXPECT_EQ(fromMap.pixel(16, 48 + 16), colors[5]);
    // The thumbnail takes the upper 32 pixels of a cell, so row 40 falls in the 16-pixel strip
    // below it.
    EXPECT_EQ(fromMap.pixel(16, 48 + 40), 0xFFFFFFFFu); // strip for the count
    // x = 96 is the start of column 3, and in the second row that is cell 5 + 3 = 8, past the last
    // tile 5.
    EXPECT_EQ(fromMap.pixel(96, 48 + 16), 0xFFFFFFFFu); // no tile 8

    QString error;
    ASSERT_TRUE(Ok(BuildPickerMapFromSamples(*lib, fromSamples)));
    // Both ways of building must agree to the pixel, which uniform samples make possible despite
    // the different scaling.
    EXPECT_EQ(fromSamples, fromMap);

    // A sample that disappeared since the build is reported and changes nothing.
    QFile::remove(rows[3].SampleFile);
    // fromSamples still holds the picture of the successful call, so the last check shows that a
    // failure leaves the output alone.
    EXPECT_FALSE(BuildPickerMapFromSamples(*lib, fromSamples).ToError(&error));
    EXPECT_TRUE(error.contains(rows[3].SampleFile)) << error.toStdString();
    EXPECT_EQ(fromSamples, fromMap);
}

TEST(BuildPickerMap, RoundTilesLeaveTheCornersWhite)
{
    testsupport::TestLibrary t = testsupport::MakeTestLibrary("round", {0xFF204080}, 32);
    // The shape is set after the library was made, so the picker's mask has to follow the header
    // as it is at the call.
    t.Lib->Header.Shape = tsRound;
    QImage picker;
    BuildPickerMapFromSourceMap(*t.Lib, t.SourceMap, picker);
    EXPECT_EQ(picker.pixel(16, 16), 0xFF204080u);
    // The circle has a radius of at most 16 around (16, 16); the pixel at (1, 1) is about 20 away
    // and stays background.
    EXPECT_EQ(picker.pixel(1, 1), 0xFFFFFFFFu);
}

TEST(BuildPickerMap, SlotsOutsideTheSourceMapShowNoTile)
{
    // Damaged files: an empty slot rectangle (all zero), one past the map's
    // edge and one reaching far beyond it. None may show any part of the map.
    testsupport::TestLibrary t =
        testsupport::MakeTestLibrary("damaged", {0xFF204080, 0xFF802040, 0xFF408020, 0xFF206020}, 32);
    t.Lib->Tiles[1].SourceRect = TRectI{0, 0, 0, 0};
    // Ten of the slot's 100 columns still lie on the map, yet nothing of it may be shown. The fast
    // map differs here: it draws the part that is still covered.
    t.Lib->Tiles[2].SourceRect = TRectI{t.SourceMap.width() - 10, 0, t.SourceMap.width() + 90, 100};
    // The side is 8,388,608 pixels, so a picture of the slot's full size could not reasonably be
    // allocated.
    t.Lib->Tiles[3].SourceRect = TRectI{0, 0, 1 << 23, 1 << 23};
    QImage picker;
    BuildPickerMapFromSourceMap(*t.Lib, t.SourceMap, picker);
    // The intact tile 0 is the control: it shows that the blank cells below come from their
    // rectangles and not from an empty picker.
    EXPECT_EQ(picker.pixel(PickerCellOrigin(0) + QPoint(16, 16)), 0xFF204080u);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(picker.pixel(PickerCellOrigin(i) + QPoint(16, 16)), kPickerMapBackground);
    }
}

TEST(TileLibrary, BuiltFromPhotosSavesAndReloadsUnchanged)
{
    const QDir samples(QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples"));
    const QStringList photos = samples.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    // The colour comparison below needs more than one photo to check anything.
    ASSERT_GE(photos.size(), 3);
    QList<SampleRow> rows;
    for (const QString& photo : photos)
        rows.append(SampleRow{QFileInfo(photo).baseName(), samples.filePath(photo), QStringLiteral("0.25")});

    testsupport::TempFolder tmp;
    const QString folder = tmp.mkdir(QStringLiteral("photos"));
    auto lib = NewLib(tsRound, 15, 10, 30);
    // NewLib makes cells square; 30 x 20 matches the 15 x 10 mm tile.
    lib->Header.CellHeightPx = 20;
    lib->Header.LibName.Assign(QStringLiteral("photos"));
    QImage source, fast, picker;
    QString error;
    ASSERT_TRUE(Ok(BuildSourceMapFromSamples(*lib, rows, source, fast, NullProgress())));
    BuildPickerMapFromSourceMap(*lib, source, picker);
    ASSERT_EQ(lib->TileCount, photos.size());
    // 100 * 10 / 15 = 66.7 rounds to 67, and the two rows make 134.
    EXPECT_EQ(source.size(), QSize(8000, 134)); // slots of 100 x 67
    // Photographs have real colour: no two tiles average to the same colour.
    for (int i = 1; i < lib->TileCount; ++i)
        EXPECT_NE(lib->Tiles[i].AvgColor, lib->Tiles[0].AvgColor);

    ASSERT_TRUE(SaveTileLibTo(folder, *lib, source, fast, picker).ToError(&error)) << error.toStdString();
    const QByteArray file = testsupport::readAll(TileLibFileName(folder));
    // The library file is the plain memory image of the record, so its size and bytes must equal
    // those of TTileLib.
    ASSERT_EQ(file.size(), qsizetype(sizeof(TTileLib)));
    EXPECT_EQ(std::memcmp(file.constData(), lib.get(), sizeof(TTileLib)), 0);

    // This record is deliberately compared without being zeroed first: loading has to overwrite
    // all of it for the byte comparison to hold.
    std::unique_ptr<TTileLib> back(new TTileLib);
    QImage source2, fast2, picker2;
    ASSERT_TRUE(LoadTileLib(*back, &source2, &fast2, &picker2, TileLibFileName(folder)).ToError(&error))
        << error.toStdString();
    // Loading sets the folder; every other byte of the record is as built.
    back->Header.Folder = lib->Header.Folder;
    EXPECT_EQ(std::memcmp(back.get(), lib.get(), sizeof(TTileLib)), 0);
    // Loaded pictures may come back in another pixel format, and QImage's comparison takes the
    // format into account, so they are converted first.
    EXPECT_EQ(source2.convertToFormat(QImage::Format_ARGB32), source);
    EXPECT_EQ(fast2.convertToFormat(QImage::Format_ARGB32), fast);
    EXPECT_EQ(picker2.convertToFormat(QImage::Format_ARGB32), picker);
}
