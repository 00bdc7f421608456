// The stock list file: tiles named by slot number, by the code printed on
// them or by their whole name, "," or ";" between tile and count, a header
// line; a line that cannot be matched is refused naming the file and line.

#include "engine/match_options.h"
#include "library_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

namespace {

// Each test gets its own temporary folder and a five-tile library, so expected slot numbers run
// from 0 to 4. Read passes text through a real file because the refusals must name that file.
struct StockFile : ::testing::Test {
    StockFile()
    {
        // The library name is quoted in a refusal below. Two tiles start with a code, and two
        // share the word "Light", so that word alone is ambiguous.
        lib = testsupport::MakeTestLibrary(QStringLiteral("glass"), testsupport::DistinctColors(5), 8, 10, 10, false).Lib;
        const char* names[] = {"DG021 Dark Grey", "DG126 Black", "White", "Light Blue", "Light Green"};
        for (int t = 0; t < 5; ++t)
            lib->Tiles[t].ShortName.Assign(QLatin1String(names[t]));
    }

    // With withLibrary false, the overload that knows no tiles is called, so codes and names
    // cannot be resolved.
    Status Read(const QByteArray& text, QMap<int, int>& stock, bool withLibrary = true)
    {
        const QString file = folder.file(QStringLiteral("stock.csv"));
        testsupport::writeAll(file, text);
        return withLibrary ? ReadStockCsv(file, *lib, stock) : ReadStockCsv(file, stock);
    }

    testsupport::TempFolder folder;
    std::unique_ptr<TTileLib> lib;
};

} // namespace

TEST_F(StockFile, ReadsSlotsCodesAndNamesWithEitherSeparatorAndAHeader)
{
    struct Case {
        const char* text;
        QMap<int, int> stock;
    };
    // A count of 0 is kept as an entry, blank lines are skipped, and "dg126 , 7" matches despite
    // its case and spaces. Under a "name" header a bare slot number still works: "1;9" gives tile
    // 1.
    const Case cases[] = {
        {"0,5\n3,40\n", {{0, 5}, {3, 40}}},
        {"id,count\n0,5\n\n4,0\n", {{0, 5}, {4, 0}}},
        {"code,count\nDG021,5\ndg126 , 7\n", {{0, 5}, {1, 7}}},
        {"code;count\r\nDG021;5\r\nWhite;2\r\n", {{0, 5}, {2, 2}}},
        {"\xEF\xBB\xBFname;count\nlight blue;3\nLight Green;1\n1;9\n", {{3, 3}, {4, 1}, {1, 9}}},
        {"Tile,Stock\nDG126 Black,12\n", {{1, 12}}},
    };
    for (const Case& c : cases) {
        // The entry for 9 must be gone afterwards: a successful read replaces the map instead of
        // adding to it.
        QMap<int, int> stock{{9, 9}};
        EXPECT_TRUE(Ok(Read(c.text, stock))) << c.text;
        EXPECT_EQ(stock, c.stock) << c.text;
    }
    // Without the library only slot numbers are known, as before.
    QMap<int, int> stock;
    // Slot 300 passes here, though the library has five tiles.
    EXPECT_TRUE(Ok(Read("id;count\n0;5\n300;1\n", stock, false)));
    EXPECT_EQ(stock, (QMap<int, int>{{0, 5}, {300, 1}}));
}

TEST_F(StockFile, RefusesWhatItCannotMatchNamingTheLineAndChangingNothing)
{
    struct Case {
        const char* text;
        const char* said;
    };
    const Case cases[] = {
        {"code,count\nDG021,5\nDG999,2\n", "line 3: no tile of the library \"glass\" has the code or name \"DG999\""},
        {"Light,4\n", "line 1: \"Light\" fits 2 tiles"},
        {"id,count\nDG021,5\n", "line 2: expected a tile number from 0 to 4, found \"DG021\""},
        {"0,5\n7,1\n", "line 2: expected a tile number from 0 to 4, a code or a name, found \"7\""},
        {"0,5\nDG021,1\n", "line 2: tile 0 DG021 Dark Grey is listed twice"},
        {"0,5\n1,many\n", "line 2: expected a count of 0 or more, found \"many\""},
        {"0,5\n1,-1\n", "line 2: expected a count of 0 or more"},
        {"0;5;1\n", "line 1: expected a tile and its count separated by"},
    };
    for (const Case& c : cases) {
        QMap<int, int> stock{{9, 9}};
        const Status s = Read(c.text, stock);
        EXPECT_FALSE(s.ok()) << c.text;
        EXPECT_TRUE(s.message().contains(QLatin1String(c.said)) && s.message().contains(QLatin1String("stock.csv\"")))
            << s.message().toStdString();
        // Several cases have a valid first line, such as "0,5", which must not reach the map
        // either.
        EXPECT_EQ(stock, (QMap<int, int>{{9, 9}})) << c.text;
    }
}
