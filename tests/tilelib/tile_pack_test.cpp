/*
 * Covers the small JSON file beside a tile library that records how many tiles a pack holds and
 * what it costs. Tests save a library with a pack, without one or through the save that takes no
 * pack, then read the file back and compare values and bytes. Damaged files are written by hand to
 * check that each is refused with its reason. The library file itself must not change with the
 * pack.
 */
#include "common/file_io.h"
#include "tilelib/library_save.h"
#include "tilelib/tile_pack.h"
#include "tilelib/tilelib.h"

#include "test_support.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

using namespace pc;
using namespace testsupport;

namespace {

// A library of no tiles with a fixed save time, so that two saves of it give
// the same bytes.
std::unique_ptr<TTileLib> PlainLib()
{
    auto lib = std::make_unique<TTileLib>();
    NewTileLib(*lib);
    TTileLibHeader& h = lib->Header;
    h.LibName.Assign(QStringLiteral("smalti"));
    h.CellWidthPx = h.CellHeightPx = 32;
    h.CostRaw = 18;
    h.CostFinish = 45;
    h.LastUpdate = 44'634.5;
    return lib;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. A missing file is a success with an empty optional, so callers test
// has_value for that.
std::optional<TilePack> ReadPack(const QString& folder)
{
    std::optional<TilePack> pack;
    EXPECT_TRUE(Ok(ReadTilePack(folder, pack)));
    return pack;
}

} // namespace

TEST(TilePack, SavedWithTheLibraryAndReadBack)
{
    TempFolder tmp;
    const QString folder = tmp.mkdir("lib");
    auto lib = PlainLib();

    // No pack file: no pack.
    EXPECT_FALSE(ReadPack(folder).has_value());

    ASSERT_TRUE(Ok(SaveTileLibWithPackTo(folder, *lib, TilePack{225, 4.05}, {}, {}, {})));
    const std::optional<TilePack> pack = ReadPack(folder);
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->TilesPerPack, 225);
    EXPECT_EQ(pack->PricePerPack, 4.05);
    // Pins the file to the byte: keys in alphabetical order, four spaces of indent and a final
    // line break.
    EXPECT_EQ(readAll(TilePackFileName(folder)), QByteArray("{\n    \"pricePerPack\": 4.05,\n    \"tilesPerPack\": 225\n}\n"));

    // A save that leaves the pack alone keeps it; one without a pack removes it.
    ASSERT_TRUE(Ok(SaveTileLibTo(folder, *lib, {}, {}, {})));
    // The two saves differ in meaning: SaveTileLibTo has no pack argument and leaves the file
    // alone, while passing nullopt says that the library has no pack.
    EXPECT_TRUE(ReadPack(folder).has_value());
    ASSERT_TRUE(Ok(SaveTileLibWithPackTo(folder, *lib, std::nullopt, {}, {}, {})));
    EXPECT_FALSE(QFile::exists(TilePackFileName(folder)));
    EXPECT_FALSE(ReadPack(folder).has_value());
}

TEST(TilePack, LibraryFileIsTheSameWithOrWithoutAPack)
{
    TempFolder tmp;
    auto lib = PlainLib();
    lib->Header.CostRaw = 25'000;
    // Near 100,000 a float32 moves in steps of 0.0078125. The value is stored as 99999.9921875,
    // which still rounds to 99999.99 when printed with two decimals.
    lib->Header.CostFinish = 99'999.99f;
    const QString plain = tmp.mkdir("plain"), packed = tmp.mkdir("packed"), none = tmp.mkdir("none");
    ASSERT_TRUE(Ok(SaveTileLibTo(plain, *lib, {}, {}, {})));
    ASSERT_TRUE(Ok(SaveTileLibWithPackTo(packed, *lib, TilePack{100, 350}, {}, {}, {})));
    ASSERT_TRUE(Ok(SaveTileLibWithPackTo(none, *lib, std::nullopt, {}, {}, {})));

    // The folder name inside the file differs; every other byte is the same.
    auto withoutFolder = [](const QString& folder) {
        QByteArray bytes = readAll(TileLibFileName(folder));
        EXPECT_EQ(bytes.size(), kTileLibFileSize);
        // The offset is counted from the start of the header, so this cuts the right bytes only
        // while the header opens the file. The size is checked first, since a short file would
        // shift or clip the cut.
        return bytes.remove(offsetof(TTileLibHeader, Folder), sizeof(TTileLibHeader::Folder));
    };
    EXPECT_EQ(withoutFolder(packed), withoutFolder(plain));
    EXPECT_EQ(withoutFolder(none), withoutFolder(plain));

    // Costs up to 100,000 per 1000 tiles keep their cents in the float32 fields.
    auto back = std::make_unique<TTileLib>();
    ASSERT_TRUE(Ok(LoadTileLib(*back, nullptr, nullptr, nullptr, TileLibFileName(packed))));
    EXPECT_EQ(back->Header.CostRaw, 25'000.0f);
    LocaleGuard locale;
    // Fixes the decimal point and leaves out group separators, so the expected texts hold on a
    // machine with any regional setting.
    QLocale::setDefault(QLocale::c());
    const QStringList info = TileLibInfo(back->Header);
    EXPECT_EQ(info[10], QStringLiteral("Cost of 1000 (Raw): 25000.00 $"));
    EXPECT_EQ(info[11], QStringLiteral("Cost of 1000 (Done): 99999.99 $"));
}

TEST(TilePack, DamagedPackFilesAreNamedWithTheirValue)
{
    // Reason is only the start of what must follow "is damaged:". The JSON cases stop at the
    // bracket, so the parser's own wording is not pinned. Values are reported as read, not as
    // spelled: 2e7 comes back as 20000000.
    const struct {
        const char* Bytes;
        const char* Reason;
    } cases[] = {
        {"{\"tilesPerPack\": -3, \"pricePerPack\": 1}",
         "\"tilesPerPack\" is -3, not a whole number of at least 1 and at most 1000000"},
        {"{\"tilesPerPack\": 0, \"pricePerPack\": 1}", "\"tilesPerPack\" is 0, not a whole"},
        {"{\"tilesPerPack\": 2.5, \"pricePerPack\": 1}", "\"tilesPerPack\" is 2.5, not a whole"},
        {"{\"tilesPerPack\": 2000000, \"pricePerPack\": 1}", "\"tilesPerPack\" is 2000000, not a whole"},
        {"{\"tilesPerPack\": \"225\", \"pricePerPack\": 1}", "\"tilesPerPack\" is \"225\", not a whole"},
        {"{\"tilesPerPack\": 225, \"pricePerPack\": -0.5}",
         "\"pricePerPack\" is -0.5, not a number of at least 0 and at most 1000000"},
        {"{\"tilesPerPack\": 225, \"pricePerPack\": null}", "\"pricePerPack\" is null, not a number"},
        {"{\"tilesPerPack\": 225, \"pricePerPack\": 2e7}", "\"pricePerPack\" is 20000000, not a number"},
        {"{\"pricePerPack\": 4}", "\"tilesPerPack\" is missing"},
        {"{\"tilesPerPack\": 225}", "\"pricePerPack\" is missing"},
        {"[225, 4]", "it holds no JSON object"},
        {"{\"tilesPerPack\": 225,", "it is not JSON ("},
        {"", "it is not JSON ("},
    };
    TempFolder tmp;
    const QString folder = tmp.mkdir("lib");
    const QString file = TilePackFileName(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        writeAll(file, c.Bytes);
        // Filled beforehand, so the check below shows that a failed read empties the pack instead
        // of leaving the caller with old values.
        std::optional<TilePack> pack = TilePack{9, 9};
        const Status s = ReadTilePack(folder, pack);
        ASSERT_FALSE(s.ok());
        EXPECT_FALSE(pack.has_value());
        // Both arguments go into one arg call, so a percent sign in the temporary path is not
        // taken for a place marker.
        const QString expected = QStringLiteral("The pack file \"%1\" is damaged: %2").arg(file, QLatin1String(c.Reason));
        EXPECT_TRUE(s.message().startsWith(expected)) << s.message().toStdString();
    }

    // One byte over the limit of 65536. The message must give the size and not complain that
    // blanks are no JSON.
    writeAll(file, QByteArray(kMaxPackFileSize + 1, ' '));
    std::optional<TilePack> pack;
    EXPECT_TRUE(ReadTilePack(folder, pack).message().contains(QStringLiteral("it holds 65537 bytes")));
}

TEST(TilePack, OutOfRangePackIsNotSaved)
{
    TempFolder tmp;
    // Only a path at this point; the folder is not made here, so the successful save further down
    // has to create it.
    const QString folder = tmp.path() + QStringLiteral("/lib");
    auto lib = PlainLib();
    QImage src, fast, picker;
    const Status s = BuildAndSaveTileLib(*lib, {}, folder, TilePack{0, 5}, src, fast, picker);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("\"tilesPerPack\" is 0"))) << s.message().toStdString();
    // The pack must be checked before anything is written, or a refused save would leave a library
    // behind without its pack.
    EXPECT_FALSE(QFile::exists(TileLibFileName(folder)));

    // A price of 0 is in range although 0 tiles is not, so free packs can be saved and read back.
    ASSERT_TRUE(Ok(BuildAndSaveTileLib(*lib, {}, folder, TilePack{225, 0}, src, fast, picker)));
    ASSERT_TRUE(ReadPack(folder).has_value());
    EXPECT_EQ(ReadPack(folder)->PricePerPack, 0.0);
}

TEST(TilePack, InfoLine)
{
    LocaleGuard locale;
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TilePackInfoLine(TilePack{225, 4.05}), QStringLiteral("Pack: 225 tiles for 4.05 $"));
}
