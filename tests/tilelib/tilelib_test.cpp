/*
 * Checks the tile library record, its way to disk and back, and the texts built from it. ZeroLib
 * and DemoLib make records in memory, WriteLib saves one into a folder, and the tests then load it
 * again or inspect its raw bytes. The offsets and limits share one layout: an 840-byte header, a
 * 4-byte tile count, then 1001 slots of 428 bytes, so 844 + 1001 * 428 = 429272 bytes. Pictures
 * are separate bitmaps beside the record. Failure tests compare the target before and after,
 * because a refused load must leave it as it was.
 */
#include "common/file_io.h"
#include "common/format.h"
#include "tilelib/tilelib.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace pc;
using namespace testsupport;

namespace {

// The record takes about 429 KB, so it is held on the heap instead of in each test's stack frame.
std::unique_ptr<TTileLib> ZeroLib() { return std::make_unique<TTileLib>(); }

// A small library as the editor would leave it: two tiles, named fields set.
std::unique_ptr<TTileLib> DemoLib(const QString& name = QStringLiteral("demo10"), float w = 10, float h = 10)
{
    auto lib = ZeroLib();
    // NewTileLib sets the identity, shape and tile size but not the pixel sizes or TileCount, so
    // those are filled in below. Header.Folder stays empty, and a test that calls SaveTileLib must
    // assign it first.
    NewTileLib(*lib);
    lib->Header.LibName.Assign(name);
    lib->Header.Material.Assign(QStringLiteral("Glass"));
    lib->Header.TileWidth = w;
    lib->Header.TileHeight = h;
    lib->Header.CellWidthPx = 32;
    lib->Header.CellHeightPx = 32;
    lib->Header.CellWidthPx2 = 16;
    lib->Header.CellHeightPx2 = 16;
    lib->Header.ColorCount = 2;
    lib->TileCount = 2;
    // The two slots differ in every value derived from i, so a mix-up of slots shows. Slot 1 gets
    // the source rectangle 100,0 to 200,100, map column 1, red 11 and use count 8.
    for (int i = 0; i < 2; ++i) {
        TTileRec& t = lib->Tiles[i];
        t.SampleCount = 1;
        t.SourceRect = TRectI{i * 100, 0, i * 100 + 100, 100};
        t.MapCol = i;
        t.AvgColor = TPixelRec{uint8_t(10 + i), 20, 30, 255, 19};
        t.Enabled = 1;
        t.UseCount = 7 + i;
        t.Cost = 1.5f;
    }
    // Slot 0 keeps an empty name, which gives the tests both a named and an unnamed tile.
    lib->Tiles[1].ShortName.Assign(QStringLiteral("blue"));
    return lib;
}

QImage AlphaMap(int w, int h, int seed)
{
    // The unpremultiplied format keeps the colour of nearly transparent pixels exactly. A
    // premultiplied one would round it, and a comparison after a round trip could fail.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 13 + seed) % 256, (y * 29) % 256, seed % 256, (x + y * 3 + seed) % 256));
    return img;
}

// Writes a library file in a sub-folder of root; returns the sub-folder.
QString WriteLib(const QString& root, const QString& sub, const TTileLib& lib)
{
    const QString folder = JoinPath(root, sub);
    QString error;
    // The sub-folder need not exist beforehand. EXPECT is used because ASSERT can't return from a
    // function with a result, so after a failed save the path is still returned and the caller
    // goes on.
    EXPECT_TRUE(SaveTileLibTo(folder, lib, QImage(), QImage(), QImage()).ToError(&error)) << error.toStdString();
    return folder;
}

} // namespace

TEST(TileLibNames, ShapesAndUnits)
{
    // The codes have gaps, so a neighbour such as 1 must give an empty name and not the nearest
    // shape. Unknown units differ from unknown shapes: they give the word "Unknown".
    const std::pair<int, const char*> shapes[] = {{0, "Square"},  {10, "Round"},    {20, "Leaf"},
                                                  {30, "Triangle"}, {40, "Rhombus"}, {41, "Pave"},
                                                  {42, "Trapezium"}, {60, "Hexagon"}, {80, "Octagon"},
                                                  {99, ""},         {-1, ""},        {1, ""}};
    for (const auto& [code, name] : shapes)
        EXPECT_EQ(ShapeName(code), QString::fromLatin1(name)) << code;
    const std::pair<int, const char*> units[] = {{0, "mm"}, {1, "inch"}, {2, "pixel"}, {7, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [unit, name] : units)
        EXPECT_EQ(SizeUnitName(unit), QString::fromLatin1(name)) << unit;
}

// The brush label and the status bar name a tile the same way; a slot
// beyond the library's tiles (a stale name left in it included) has no name.
TEST(TileLibNames, TileIdAndName)
{
    auto lib = DemoLib();
    lib->Tiles[1].ShortName.Assign(QStringLiteral("Blue Glass"));
    lib->Tiles[2].ShortName.Assign(QStringLiteral("stale"));
    // The number and the space after it appear even for an invalid index. Slot 2 holds a name, but
    // TileCount is 2, so the valid indexes are 0 and 1 and the stale text stays hidden.
    const std::pair<int, const char*> cases[] = {
        {0, "0 "}, {1, "1 Blue Glass"}, {2, "2 "}, {-1, "-1 "}, {1001, "1001 "}};
    for (const auto& [index, text] : cases)
        EXPECT_EQ(TileIdAndName(*lib, index), QString::fromLatin1(text)) << index;
    // A damaged count never reads beyond the last slot.
    lib->TileCount = 50000;
    // With 1001 slots the last index is 1000. The count of 50000 lets both indexes below pass a
    // plain count check, so it is the slot limit that separates them.
    lib->Tiles[1000].ShortName.Assign(QStringLiteral("last"));
    EXPECT_EQ(TileIdAndName(*lib, 1000), QStringLiteral("1000 last"));
    EXPECT_EQ(TileIdAndName(*lib, 1001), QStringLiteral("1001 "));
}

TEST(TileLibNames, FilesOfALibraryFolder)
{
    // The folder is given with and without its closing slash, and both forms must produce the same
    // path without a doubled slash.
    for (const QString& folder : {QStringLiteral("/libs/demo10"), QStringLiteral("/libs/demo10/")}) {
        EXPECT_EQ(TileLibFileName(folder), "/libs/demo10/tilelib.dat");
        EXPECT_EQ(SourceMapFileName(folder), "/libs/demo10/srcmap.bmp");
        EXPECT_EQ(FastMapFileName(folder), "/libs/demo10/fastmap.bmp");
        EXPECT_EQ(PickerMapFileName(folder), "/libs/demo10/pickermap.bmp");
        EXPECT_EQ(SingleSampleFileName(folder), "/libs/demo10/singlesample.bmp");
    }
    TempFolder tmp;
    EXPECT_FALSE(TileLibExists(tmp.path()));
    QDir(tmp.path()).mkdir("tilelib.dat"); // a folder of that name is not a library
    EXPECT_FALSE(TileLibExists(tmp.path()));
    WriteLib(tmp.path(), "lib", *DemoLib());
    EXPECT_TRUE(TileLibExists(tmp.file("lib")));
}

TEST(NewTileLib, ResetsLibraryFieldsAndKeepsTheRest)
{
    auto lib = ZeroLib();
    // Filling the record with a non-zero pattern makes a field that NewTileLib sets to zero
    // distinguishable from one it leaves alone.
    std::memset(static_cast<void*>(lib.get()), 0x41, sizeof(TTileLib));
    lib->Header.Note.Assign(QStringLiteral("kept note"));
    lib->TileCount = 5;
    // The snapshot is taken after the note and count are set, so it holds exactly what NewTileLib
    // receives.
    const QByteArray before = RecordBytes(*lib);

    NewTileLib(*lib);
    const TTileLibHeader& h = lib->Header;
    EXPECT_EQ(h.Magic, 314160u);
    EXPECT_EQ(h.Version, 202201u);
    EXPECT_EQ(h.Shape, 0);
    EXPECT_EQ(h.SizeUnit, 0);
    EXPECT_EQ(h.TileWidth, 10.0f);
    EXPECT_EQ(h.TileHeight, 10.0f);
    EXPECT_EQ(h.ColorCount, 0);
    // The time is counted in days, so the tolerance of 1/24 is one hour.
    EXPECT_NEAR(h.LastUpdate, NowAsDays(), 1.0 / 24);
    // An empty text is judged by its length alone; what the characters behind it hold is not
    // checked here.
    for (int len : {h.Folder.Length, h.LibName.Length, h.Brand.Length, h.Material.Length, h.Manufacturer.Length,
                    h.ShipTo.Length, h.MOQ.Length, h.OrderLink.Length})
        EXPECT_EQ(len, 0);
    EXPECT_EQ(h.Note.ToQString(), "kept note");
    EXPECT_EQ(lib->TileCount, 5);

    // Costs, weight, reserved words, pixel sizes and every tile slot are untouched.
    const QByteArray after = RecordBytes(*lib);
    // Bytes 44 to 60 are the four 4-byte pixel sizes. The range has to end at 60 because
    // ColorCount starts there and is reset.
    for (auto [from, to] : {std::pair{24, 44}, std::pair{44, 60}})
        EXPECT_EQ(after.mid(from, to - from), before.mid(from, to - from));
    // This runs to the end of the record and so takes in the tile count at 840 and all the slots
    // from 844 on.
    EXPECT_EQ(after.mid(735), before.mid(735));
}

TEST(SaveTileLib, FileIsTheRecordImageAtItsOffsets)
{
    TempFolder tmp;
    auto lib = DemoLib();
    // SaveTileLib takes its target from Header.Folder, while SaveTileLibTo, used by WriteLib, is
    // given the folder as an argument.
    lib->Header.Folder.Assign(tmp.file("demo10") + "/");
    QString error;
    ASSERT_TRUE(SaveTileLib(*lib, QImage(), QImage(), QImage()).ToError(&error)) << error.toStdString();

    const QByteArray file = testsupport::readAll(tmp.file("demo10/tilelib.dat"));
    ASSERT_EQ(file.size(), 429272);
    // Comparing with the record in memory alone would miss a changed layout, since both sides
    // would move together. The fixed offsets below tie the format down.
    EXPECT_EQ(file, RecordBytes(*lib));
    EXPECT_EQ(ReadAt<uint32_t>(file, 0), 314160u);
    EXPECT_EQ(ReadAt<uint32_t>(file, 4), 202201u);
    EXPECT_EQ(ReadAt<float>(file, 16), 10.0f);
    EXPECT_EQ(ReadAt<int32_t>(file, 44), 32);
    EXPECT_EQ(ReadAt<int32_t>(file, 52), 16);
    EXPECT_EQ(ReadAt<int32_t>(file, 60), 2);
    // A text is stored as one length byte followed by its characters: 6 at offset 328, then
    // "demo10" from 329.
    EXPECT_EQ(uint8_t(file[328]), 6);
    EXPECT_EQ(file.mid(329, 6), QByteArray("demo10"));
    EXPECT_EQ(uint8_t(file[430]), 5);
    EXPECT_EQ(file.mid(431, 5), QByteArray("Glass"));
    EXPECT_EQ(ReadAt<int32_t>(file, 840), 2);

    // Slot 1 starts at 1272. Checking the second slot and not the first also proves the stride of
    // 428 bytes.
    const qsizetype slot1 = 844 + 428;
    EXPECT_EQ(ReadAt<int32_t>(file, slot1 + 0), 1);      // SampleCount
    EXPECT_EQ(ReadAt<int32_t>(file, slot1 + 4), 100);    // SourceRect.Left
    EXPECT_EQ(ReadAt<int32_t>(file, slot1 + 12), 200);   // SourceRect.Right
    EXPECT_EQ(ReadAt<int32_t>(file, slot1 + 20), 1);     // MapCol
    // The bytes are 11, 20, 30, 255 and 19 in hex; the 11 is DemoLib's 10 + i for slot 1.
    EXPECT_EQ(file.mid(slot1 + 356, 5), QByteArray("\x0b\x14\x1e\xff\x13", 5)); // AvgColor R G B A Gray
    EXPECT_EQ(ReadAt<int32_t>(file, slot1 + 364), 8);    // UseCount
    EXPECT_EQ(uint8_t(file[slot1 + 368]), 1);        // Enabled
    EXPECT_EQ(ReadAt<float>(file, slot1 + 372), 1.5f);   // Cost
    EXPECT_EQ(uint8_t(file[slot1 + 376]), 4);        // ShortName
    EXPECT_EQ(file.mid(slot1 + 377, 4), QByteArray("blue"));
}

TEST(SaveTileLib, EmptyLibraryIsStillFullSizeAndReplacesALongerFile)
{
    TempFolder tmp;
    const QString folder = tmp.mkdir("empty");
    // The old file is 500000 bytes long, so a save that overwrote it in place without shortening
    // it would leave a tail and fail the size check.
    testsupport::writeAll(TileLibFileName(folder), QByteArray(500000, '\x7f'));
    auto lib = ZeroLib();
    NewTileLib(*lib);
    // NewTileLib leaves the pixel sizes alone, and a cell size of 0 is refused on load, so without
    // this line the load below would fail.
    lib->Header.CellWidthPx = lib->Header.CellHeightPx = 32; // the editor's default pixel size
    ASSERT_TRUE(SaveTileLibTo(folder, *lib, QImage(), QImage(), QImage()).ok());
    EXPECT_EQ(FileSize(TileLibFileName(folder)), 429272);

    // The target starts with two tiles and a name, so the zeros checked below must come from the
    // file.
    auto back = DemoLib();
    ASSERT_TRUE(LoadTileLib(*back, nullptr, nullptr, nullptr, TileLibFileName(folder)).ok());
    EXPECT_EQ(back->TileCount, 0);
    EXPECT_EQ(back->Header.LibName.Length, 0);
}

TEST(SaveTileLib, WithoutAFolderNothingIsWritten)
{
    TempFolder tmp;
    auto lib = DemoLib();
    QString error;
    // DemoLib leaves Header.Folder empty, so there is no target. The error names the library, as
    // there is no path to report.
    EXPECT_FALSE(SaveTileLib(*lib, QImage(), QImage(), QImage()).ToError(&error));
    EXPECT_TRUE(error.contains("demo10")) << error.toStdString();
    // The relative name looks in the working directory, where a path built from an empty folder
    // would end up.
    EXPECT_FALSE(FileExists("tilelib.dat"));
}

TEST(LoadTileLib, FolderIsTheOneReadFrom)
{
    TempFolder tmp;
    auto lib = DemoLib();
    // A library folder may be copied or moved, so the loader must report where the file was found,
    // with a closing slash, and not the folder held by the saved record.
    lib->Header.Folder.Assign(QStringLiteral("/somewhere/else/"));
    WriteLib(tmp.path(), "copy", *lib);

    auto back = ZeroLib();
    QString error;
    ASSERT_TRUE(LoadTileLib(*back, nullptr, nullptr, nullptr, TileLibFileName(tmp.file("copy"))).ToError(&error))
        << error.toStdString();
    EXPECT_EQ(back->Header.Folder.ToQString(), tmp.file("copy") + "/");
    EXPECT_EQ(back->Header.LibName.ToQString(), "demo10");
    EXPECT_EQ(back->TileCount, 2);
    EXPECT_EQ(back->Tiles[1].ShortName.ToQString(), "blue");
    EXPECT_EQ(back->Tiles[1].AvgColor, (TPixelRec{11, 20, 30, 255, 19}));

    // The header-only read must apply the same folder rule as the full load.
    TTileLibHeader header{};
    ASSERT_TRUE(ReadTileLibHeader(TileLibFileName(tmp.file("copy")), header).ToError(&error));
    EXPECT_EQ(header.Folder.ToQString(), tmp.file("copy") + "/");
    EXPECT_EQ(header.ColorCount, 2);
}

TEST(LoadTileLib, DamagedFilesAreRefusedAndTheRecordKept)
{
    TempFolder tmp;
    // The file's name and tile size differ from those of the DemoLib target used below, so even a
    // partly copied header would show in the byte comparison.
    const QString good = TileLibFileName(WriteLib(tmp.path(), "good", *DemoLib("other", 5, 5)));
    const QByteArray image = testsupport::readAll(good);

    struct Case { const char* name; QByteArray bytes; };
    // Both helpers patch a copy of the valid image, so each case is wrong in one field and is
    // refused for that reason alone.
    auto withCount = [&](int32_t n) {
        QByteArray b = image;
        WriteAt<int32_t>(b, 840, n);
        return b;
    };
    auto withCellPx = [&](int32_t w, int32_t h) {
        QByteArray b = image;
        WriteAt<int32_t>(b, 44, w);
        WriteAt<int32_t>(b, 48, h);
        return b;
    };
    // The accepted ranges are 0 to 1001 for the count and 1 to 80 for the cell size. The 840-byte
    // case ends just before the tile count, and 429271 is one byte under the full size.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", image.left(840)},
        {"one byte short", image.left(429271)},
        {"negative count", withCount(-1)},
        {"count 1002", withCount(1002)},
        {"huge count", withCount(std::numeric_limits<int32_t>::max())},
        {"cell width 0", withCellPx(0, 32)},
        {"cell height 81", withCellPx(32, 81)},
        {"cell width negative", withCellPx(-32, 32)},
    };
    for (const Case& c : cases) {
        const QString file = tmp.file(QString::fromLatin1(c.name) + ".dat");
        testsupport::writeAll(file, c.bytes);
        // A fresh target for each case keeps one failure from hiding or causing another.
        auto lib = DemoLib();
        const QByteArray before = RecordBytes(*lib);
        QImage fast = testsupport::solidImage(2, 2, 0xFF123456);
        QString error;
        EXPECT_FALSE(LoadTileLib(*lib, nullptr, &fast, nullptr, file).ToError(&error)) << c.name;
        // The message must contain the full path, so the user can tell which library was refused.
        EXPECT_TRUE(error.contains(file)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(RecordBytes(*lib), before) << c.name;
        EXPECT_EQ(fast.pixel(0, 0), 0xFF123456u) << c.name;
    }

    // The limits themselves are accepted.
    for (int32_t n : {0, 1001}) {
        const QString file = tmp.file(QString("count%1.dat").arg(n));
        testsupport::writeAll(file, withCount(n));
        auto lib = DemoLib();
        EXPECT_TRUE(LoadTileLib(*lib, nullptr, nullptr, nullptr, file).ok()) << n;
        EXPECT_EQ(lib->TileCount, n);
    }
    for (int32_t px : {1, 80}) {
        const QString file = tmp.file(QString("cell%1.dat").arg(px));
        testsupport::writeAll(file, withCellPx(px, px));
        auto lib = DemoLib();
        EXPECT_TRUE(LoadTileLib(*lib, nullptr, nullptr, nullptr, file).ok()) << px;
        EXPECT_EQ(lib->Header.CellWidthPx, px);
    }

    // A header read needs 840 bytes and otherwise leaves the header alone.
    const QString stub = tmp.file("stub.dat");
    testsupport::writeAll(stub, image.left(839));
    // The stub is one byte short of a header. The name set here must survive, which shows that
    // nothing is copied before the size is known to be enough.
    TTileLibHeader header = DemoLib()->Header;
    EXPECT_FALSE(ReadTileLibHeader(stub, header).ok());
    EXPECT_EQ(header.LibName.ToQString(), "demo10");
}

TEST(LoadTileLib, MapsRoundTripWithAlpha)
{
    TempFolder tmp;
    auto lib = DemoLib();
    const QString folder = tmp.file("maps");
    lib->Header.Folder.Assign(folder + "/");
    // Different sizes and seeds make the three pictures distinct, so a map saved or loaded under
    // another's name is caught.
    const QImage src = AlphaMap(200, 100, 1), fast = AlphaMap(64, 32, 2), picker = AlphaMap(160, 48, 3);
    QString error;
    ASSERT_TRUE(SaveTileLib(*lib, src, fast, picker).ToError(&error)) << error.toStdString();

    auto back = ZeroLib();
    QImage s, f, p;
    ASSERT_TRUE(LoadTileLib(*back, &s, &f, &p, TileLibFileName(folder)).ToError(&error)) << error.toStdString();
    EXPECT_TRUE(SamePixels(s, src));
    EXPECT_TRUE(SamePixels(f, fast));
    EXPECT_TRUE(SamePixels(p, picker));
}

TEST(LoadTileLib, MissingOrUnrequestedPicturesLeaveTheirTargets)
{
    TempFolder tmp;
    auto lib = DemoLib();
    const QString folder = tmp.file("partial");
    lib->Header.Folder.Assign(folder + "/");
    ASSERT_TRUE(SaveTileLib(*lib, AlphaMap(20, 10, 1), AlphaMap(8, 8, 2), AlphaMap(16, 16, 3)).ok());
    // Deleting the file after a complete save imitates a library without a fast map. That is no
    // error: the load succeeds and the caller's picture stays.
    ASSERT_TRUE(QFile::remove(FastMapFileName(folder)));

    const QImage marker = testsupport::solidImage(3, 3, 0xFF00FF00);
    QImage s = marker, f = marker, p = marker;
    ASSERT_TRUE(LoadTileLib(*lib, &s, &f, &p, TileLibFileName(folder)).ok());
    EXPECT_EQ(s.size(), QSize(20, 10));
    EXPECT_TRUE(SamePixels(f, marker));
    EXPECT_EQ(p.size(), QSize(16, 16));

    // Without a fast-map target the source map is not loaded either.
    s = marker;
    p = marker;
    // The picker map does not depend on the fast-map target and is still read.
    ASSERT_TRUE(LoadTileLib(*lib, &s, nullptr, &p, TileLibFileName(folder)).ok());
    EXPECT_TRUE(SamePixels(s, marker));
    EXPECT_EQ(p.size(), QSize(16, 16));
}

TEST(LoadTileLib, UndecodablePictureRefusesTheWholeLoad)
{
    TempFolder tmp;
    const QString folder = WriteLib(tmp.path(), "broken", *DemoLib("broken"));
    // The record itself is valid here; the picker map alone can't be decoded. The library must
    // therefore not be replaced until the requested pictures have been read.
    testsupport::writeAll(PickerMapFileName(folder), QByteArray("not a bmp"));
    auto lib = DemoLib();
    const QByteArray before = RecordBytes(*lib);
    QImage s, f, p;
    QString error;
    EXPECT_FALSE(LoadTileLib(*lib, &s, &f, &p, TileLibFileName(folder)).ToError(&error));
    EXPECT_TRUE(error.contains(PickerMapFileName(folder))) << error.toStdString();
    EXPECT_EQ(RecordBytes(*lib), before);
}

TEST(SaveTileLib, EmptyMapRemovesAStaleFile)
{
    TempFolder tmp;
    auto lib = DemoLib();
    const QString folder = tmp.file("stale");
    lib->Header.Folder.Assign(folder + "/");
    ASSERT_TRUE(SaveTileLib(*lib, AlphaMap(4, 4, 1), AlphaMap(4, 4, 2), AlphaMap(4, 4, 3)).ok());
    // The second save has no fast map. If the file from the first save stayed, the next load would
    // pair the record with an outdated picture.
    ASSERT_TRUE(SaveTileLib(*lib, AlphaMap(4, 4, 1), QImage(), AlphaMap(4, 4, 3)).ok());
    EXPECT_TRUE(FileExists(SourceMapFileName(folder)));
    EXPECT_FALSE(FileExists(FastMapFileName(folder)));
}

TEST(TileLibText, LongNamesAreCut)
{
    // Each text field has its own capacity and drops the excess: 60 characters become 50 here, and
    // 300 become 100 or 255 below. 255 is also the most a one-byte length can express.
    auto lib = DemoLib(QString(60, QLatin1Char('x')));
    EXPECT_EQ(lib->Header.LibName.ToQString(), QString(50, QLatin1Char('x')));
    lib->Header.OrderLink.Assign(QString(300, QLatin1Char('w')));
    EXPECT_EQ(lib->Header.OrderLink.Length, 100);
    lib->Header.Folder.Assign(QString(300, QLatin1Char('f')));
    EXPECT_EQ(lib->Header.Folder.Length, 255);
}

TEST(ResetUseCounts, ClearsUsedSlotsOnly)
{
    auto lib = DemoLib();
    // Slot 1 is now outside the count, so it must keep the 8 that DemoLib gave it.
    lib->TileCount = 1;
    ResetUseCounts(*lib);
    EXPECT_EQ(lib->Tiles[0].UseCount, 0);
    EXPECT_EQ(lib->Tiles[1].UseCount, 8);

    // A damaged count never reaches beyond the last slot.
    lib->TileCount = 50000;
    lib->Tiles[1000].UseCount = 3;
    ResetUseCounts(*lib);
    EXPECT_EQ(lib->Tiles[1000].UseCount, 0);
}

TEST(TileLibInfo, EighteenLines)
{
    LocaleGuard locale;
    auto lib = DemoLib();
    TTileLibHeader& h = lib->Header;
    h.Brand.Assign("Brightglass");
    h.Manufacturer.Assign("Tessera Works");
    h.OrderLink.Assign("http://example.com/glass");
    h.CostRaw = 12.5f;
    // Costs are rounded to two decimals, not cut, so 99.999 is shown as 100.00.
    h.CostFinish = 99.999f;
    h.Weight = 0.75f;
    h.ShipTo.Assign("EU");
    h.MOQ.Assign("10 kg");
    h.Note.Assign("none");
    h.ColorCount = 120;
    // Noon keeps the date well away from a day boundary when the time is turned into days and
    // back.
    h.LastUpdate = DateTimeToDays(QDateTime(QDate(2022, 3, 14), QTime(12, 0)));
    const QStringList expected = {
        "-= demo10 =-",
        "Material: Glass",
        "Colors: 120",
        "Shape: Square",
        "Size: 10.00,10.00mm",
        "-------",
        "Brand: Brightglass",
        "Made by: Tessera Works",
        "Web: http://example.com/glass",
        "-------",
        "Cost of 1000 (Raw): 12.50 $",
        "Cost of 1000 (Done): 100.00 $",
        "Weight of 1000 : 0.75 Kg",
        "Delivery to: EU",
        "MOQ: 10 kg",
        "Notes: none",
        "-------",
        "Last Update: " + QLocale().toString(QDate(2022, 3, 14), QLocale::ShortFormat),
    };
    EXPECT_EQ(TileLibInfo(h), expected);

    // Unknown codes still yield a line, so the positions of the other lines don't shift.
    h.Shape = 99;
    h.SizeUnit = 7;
    const QStringList odd = TileLibInfo(h);
    EXPECT_EQ(odd[3], "Shape: ");
    EXPECT_EQ(odd[4], "Size: 10.00,10.00Unknown");

    // The numbers follow the default locale, which is process-wide. In "10,00,10,00" the first and
    // last commas are decimal marks and the middle one separates width from height.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TileLibInfo(h)[4], "Size: 10,00,10,00Unknown");
}

TEST(ListTileLibs, BuiltinRootFirstWithSizeTexts)
{
    TempFolder tmp;
    const QString builtin = tmp.mkdir("Data/Tilelibs");
    const QString user = tmp.mkdir("Docs/Tilelibs");
    WriteLib(builtin, "demo10", *DemoLib());
    tmp.mkdir("Data/Tilelibs/not-a-library");
    // The folder is called "mine" but the library in it "demo10", so the entry must take its name
    // from the header.
    WriteLib(user, "mine", *DemoLib("demo10", 12.5f, 7.25f));
    WriteLib(user, "round", *DemoLib("round", 20, 20));
    WriteLib(user, ".", *DemoLib("loose", 1, 2)); // a library file lying in the root itself

    TTileLibHeader headers[5];
    // The pattern marks entries that were not written; an untouched Magic reads back as
    // 0x5A5A5A5A.
    std::memset(static_cast<void*>(headers), 0x5A, sizeof headers);
    const QStringList list = ListTileLibs({builtin, user}, headers, 5);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], "demo10 : 10.00 x 10.00");
    EXPECT_EQ(headers[0].Folder.ToQString(), builtin + "/demo10/");
    // The order of libraries within one root is not promised, so the user's entries are sorted
    // before comparing. Only the built-in one has a fixed place.
    QStringList rest = list.mid(1);
    rest.sort();
    EXPECT_EQ(rest, (QStringList{"demo10 : 12.50 x 7.25", "loose : 1.00 x 2.00", "round : 20.00 x 20.00"}));
    // Text i and header i must describe the same library, whatever order the folders were found
    // in.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(headers[i].LibName.ToQString(), list[i].section(" : ", 0, 0));
    EXPECT_EQ(headers[4].Magic, 0x5A5A5A5Au); // beyond the count: untouched

    // No more entries than the table holds.
    const QStringList capped = ListTileLibs({builtin, user}, headers, 2);
    EXPECT_EQ(capped.size(), 2);
    EXPECT_EQ(capped[0], "demo10 : 10.00 x 10.00");

    // Missing roots list nothing.
    EXPECT_TRUE(ListTileLibs({tmp.file("nowhere"), QString()}, headers, 5).isEmpty());
}
