// The order a maker places: spare and packs per tile, each tile priced and
// weighed by its own library in a merged working library, and the keys a
// plan prints for the tiles.
#include "outputs/brief.h"
#include "outputs/csv_export.h"
#include "outputs/parts_list.h"
#include "outputs/plan_keys.h"

#include "mosaic_fixtures.h"
#include "test_support.h"

#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// Two libraries merged into one working library: tiles 0..1 from "Cheap"
// (18 per 1000, 0.9 kg per 1000, sheets of 225 at 4.05), tiles 2..3 from
// "Dear" (25000 per 1000, 1.5 kg per 1000, no pack). Cell (c, r) of the
// cols x rows grid shows tile(c, r).
struct MergedFixture {
    testsupport::LocaleGuard locale;
    std::unique_ptr<Workspace> ws = testsupport::NewWorkspace();
    LibraryParts parts;

    MergedFixture(int cols, int rows, const std::function<int(int, int)>& tile,
                  const QStringList& names = {"CH001 Black", "CH002 White", "DR001 Gold", "DR002 Red"})
    {
        QLocale::setDefault(QLocale::c());
        testsupport::SetSolidTiles(ws->WorkingLib, {{0, 0, 0}, {250, 250, 250}, {200, 160, 20}, {200, 0, 0}}, 16,
                                   16);
        for (int i = 0; i < 4; ++i)
            ws->WorkingLib.Tiles[i].ShortName.Assign(names.value(i));
        // The merged header is the last library's, as a merge leaves it.
        TTileLibHeader& h = ws->WorkingLib.Header;
        h.LibName.Assign("CheapDear");
        h.CostRaw = 25000;
        h.Weight = 1.5f;
        ws->CurrentProject() = testsupport::PlainProject(cols, rows, 16, 16);
        testsupport::FillCells(*ws->RenderState, cols, rows, tile);
        RecountUses(*ws->RenderState, ws->WorkingLib);

        LibraryPart cheap;
        cheap.Name = "Cheap";
        cheap.Manufacturer = "Cheap Glass";
        cheap.OrderLink = "https://cheap.example";
        cheap.CostRaw = 18;
        cheap.CostFinish = 45;
        cheap.Weight = 0.9f;
        cheap.Pack = TilePack{225, 4.05};
        cheap.FirstTile = 0;
        cheap.TileCount = 2;
        LibraryPart dear;
        dear.Name = "Dear";
        dear.Brand = "Dear Smalti";
        dear.OrderLink = "https://dear.example";
        dear.CostRaw = 25000;
        dear.CostFinish = 30000;
        dear.Weight = 1.5f;
        dear.FirstTile = 2;
        dear.TileCount = 2;
        parts = {cheap, dear};
    }
    const TRenderState& State() const { return *ws->RenderState; }
    const TTileLib& Lib() const { return ws->WorkingLib; }
    PlanChoices Choices(double spare = 10) const
    {
        PlanChoices c;
        c.Parts = &parts;
        c.SparePercent = spare;
        return c;
    }
};

} // namespace

TEST(OrderList, SpareAndPacksRoundUpPerTile)
{
    struct Case {
        int Placed;
        double Spare;
        int64_t Order;
        int64_t Packs;
    };
    // Pack of 225: the order is placed + ceil(placed x spare), in whole packs.
    const Case cases[] = {{1, 0, 1, 1},     {224, 0, 224, 1},  {225, 0, 225, 1},  {226, 0, 226, 2},
                          {1, 10, 2, 1},    {224, 10, 247, 2}, {225, 10, 248, 2}, {226, 10, 249, 2},
                          {204, 10, 225, 1}, {205, 10, 226, 2}, {100, 12.5, 113, 1}};
    for (const Case& c : cases) {
        // Tile 0 (Cheap, packs of 225) in c.Placed cells of one row, tile 2 elsewhere.
        MergedFixture f(c.Placed + 1, 1, [&](int col, int) { return col < c.Placed ? 0 : 2; });
        const PartsList list = MakePartsList(f.State(), f.Lib(), f.Choices(c.Spare));
        ASSERT_EQ(list.Lines.size(), 2u);
        const PartsLine& line = list.Lines[0];
        SCOPED_TRACE(testing::Message() << c.Placed << " placed, " << c.Spare << " % spare");
        EXPECT_EQ(line.Count, c.Placed);
        EXPECT_EQ(line.Order, c.Order);
        EXPECT_EQ(line.Spare, c.Order - c.Placed);
        EXPECT_EQ(line.PackSize, 225);
        EXPECT_EQ(line.Packs, c.Packs);
        EXPECT_DOUBLE_EQ(line.Price, c.Packs * 4.05);
    }
}

TEST(OrderList, TilesWithoutPacksArePricedByTheTileAndTotalsAddUpPerSupplier)
{
    // 30 cells: 12 Black, 8 White (Cheap), 6 Gold, 4 Red (Dear).
    MergedFixture f(10, 3, [](int c, int r) {
        const int i = r * 10 + c;
        return i < 12 ? 0 : i < 20 ? 1 : i < 26 ? 2 : 3;
    });
    const PartsList list = MakePartsList(f.State(), f.Lib(), f.Choices(0));
    ASSERT_EQ(list.Suppliers.size(), 2u);
    EXPECT_EQ(list.Suppliers[0].Supplier, "Cheap Glass");
    EXPECT_EQ(list.Suppliers[1].Supplier, "Dear Smalti") << "the brand where the maker is not named";
    EXPECT_EQ(list.Suppliers[0].Packs, 2);
    EXPECT_DOUBLE_EQ(list.Suppliers[0].Price, 8.10);
    EXPECT_EQ(list.Lines[2].PackSize, 0);
    EXPECT_EQ(list.Lines[2].Packs, 0);
    EXPECT_DOUBLE_EQ(list.Lines[2].Price, 6 * 25.0) << "25000 per 1000 tiles";
    EXPECT_DOUBLE_EQ(list.Suppliers[1].Price, 10 * 25.0);
    EXPECT_DOUBLE_EQ(list.TotalPrice, 8.10 + 250.0);
    EXPECT_EQ(list.TotalOrder, 30);
}

// Every output's money and weight is the sum over the cells of each cell's
// own library, never the merged header's figures for all cells.
TEST(OrderList, MergedLibrariesArePricedAndWeighedByEachCellsOwnLibrary)
{
    // 100 cells: 60 of Cheap's tile 0, 40 of Dear's tile 3.
    MergedFixture f(10, 10, [](int c, int r) { return r < 6 ? 0 : (c >= 0 ? 3 : 0); });
    const double cost = 60 * 18 / 1000.0 + 40 * 25000 / 1000.0;
    const double weight = 60 * 0.9 / 1000.0 + 40 * 1.5 / 1000.0;
    const PartsList list = MakePartsList(f.State(), f.Lib(), f.Choices());
    EXPECT_NEAR(list.TotalCost, cost, 1e-6);
    EXPECT_NEAR(list.TotalWeight, weight, 1e-6);

    const QStringList brief = WriteProjectBrief(f.ws->CurrentProject(), f.Lib(), &f.parts);
    EXPECT_TRUE(brief.contains("Tile Lib = Cheap")) << brief.join('\n').toStdString();
    EXPECT_TRUE(brief.contains("Tile Lib = Dear"));
    EXPECT_TRUE(brief.contains(" Cost of DIY Package = $1.08"));    // 60 x 18 / 1000
    EXPECT_TRUE(brief.contains(" Cost of DIY Package = $1000.00")); // 40 x 25000 / 1000
    EXPECT_TRUE(brief.contains(QStringLiteral(" Total Cost of DIY Package = $%1").arg(cost, 0, 'f', 2)));
    EXPECT_TRUE(brief.contains(QStringLiteral(" Total Weight of tiles = %1 Kg").arg(weight, 0, 'f', 2)));
    EXPECT_TRUE(brief.contains("Visit https://cheap.example to get the process time and shipping fee."));
    EXPECT_TRUE(brief.contains("Visit https://dear.example to get the process time and shipping fee."));

    const QStringList quote = WritePackageQuote(f.ws->CurrentProject(), f.Lib(), &f.parts);
    EXPECT_TRUE(quote.contains(QStringLiteral(" Total Estimate Cost of DIY Package = $%1").arg(cost, 0, 'f', 2)));
    EXPECT_TRUE(quote.contains("Visit https://dear.exampleto place your order"));

    // The order CSV: the Dear line is 40 + 4 spare at 25 a tile.
    const QList<QByteArray> lines = OrderCsv(f.State(), f.Lib(), f.Choices()).split('\n');
    EXPECT_EQ(lines[0], "supplier,code,name,color,placed,spare,order,packs,pack_size,price\r");
    EXPECT_EQ(lines[1], "Cheap Glass,CH001,CH001 Black,#000000,60,6,66,1,225,4.05\r");
    EXPECT_EQ(lines[2], "Dear Smalti,DR002,DR002 Red,#C80000,40,4,44,0,0,1100.00\r");
}

TEST(OrderList, AOneLibraryBriefKeepsItsOneHeaderText)
{
    MergedFixture f(10, 10, [](int, int) { return 0; });
    const LibraryParts single = SingleLibraryParts(f.Lib());
    // Without parts, or with one part, the brief is the library header's.
    EXPECT_EQ(WriteProjectBrief(f.ws->CurrentProject(), f.Lib(), &single),
              WriteProjectBrief(f.ws->CurrentProject(), f.Lib()));
    EXPECT_EQ(WriteProjectBrief(f.ws->CurrentProject(), f.Lib())[3], "Tile Lib = CheapDear");
}

TEST(PlanKeys, CodesFromTheNamesElseLettersByFirstUse)
{
    struct Case {
        QString Name;
        QString Code;
    };
    const Case codes[] = {{"DG094 Light Grey", "DG094"}, {"1012 Red", "1012"},     {"DG125", "DG125"},
                          {"Light Grey", ""},            {"Red-1 deep", ""},       {"  HC-7.2 Blue", "HC-7.2"},
                          {"", ""},                      {"ABCDEFGHIJKLMNOPQ1 x", ""}};
    for (const Case& c : codes)
        EXPECT_EQ(TileCode(c.Name), c.Code) << c.Name.toStdString();
    EXPECT_EQ(KeyLetters(0), "A");
    EXPECT_EQ(KeyLetters(25), "Z");
    EXPECT_EQ(KeyLetters(26), "AA");
    EXPECT_EQ(KeyLetters(27), "AB");
    EXPECT_EQ(KeyLetters(26 + 26 * 26), "AAA");

    // Row 0 shows tiles 3, 1; row 1 tile 0: first use is 3, 1, 0.
    auto tile = [](int c, int r) { return r == 0 ? (c == 0 ? 3 : 1) : 0; };
    {
        MergedFixture f(2, 2, tile);
        const PlanKeys keys = MakePlanKeys(f.State(), f.Lib());
        EXPECT_EQ(keys.Style, IdStyle::Code);
        EXPECT_EQ(keys.Of(3), "DR002");
        EXPECT_EQ(keys.Of(0), "CH001");
        EXPECT_EQ(MakePlanKeys(f.State(), f.Lib(), IdStyle::Slot).Of(3), "3");
        EXPECT_EQ(MakePlanKeys(f.State(), f.Lib(), IdStyle::Key).Of(3), "A");
    }
    for (const QStringList& names : {QStringList{"Black", "White", "Gold", "Red"},
                                     QStringList{"X1 Black", "X1 White", "X2 Gold", "X3 Red"}}) {
        // No codes, or two used tiles sharing one: letters by first use.
        MergedFixture f(2, 2, tile, names);
        const PlanKeys keys = MakePlanKeys(f.State(), f.Lib(), IdStyle::Code);
        EXPECT_EQ(keys.Style, IdStyle::Key) << names.join(',').toStdString();
        EXPECT_EQ(keys.Of(3), "A");
        EXPECT_EQ(keys.Of(1), "B");
        EXPECT_EQ(keys.Of(0), "C");
        QSet<QString> seen;
        for (int t : keys.Order)
            seen.insert(keys.Of(t));
        EXPECT_EQ(seen.size(), 3) << "one key per tile";
        EXPECT_EQ(keys.Symbols[3], PlanSymbols()[0]);
        EXPECT_NE(keys.Symbols[1], keys.Symbols[3]);
    }
}

TEST(PlanKeys, SymbolsAreDistinctSingleGlyphs)
{
    const QStringList& symbols = PlanSymbols();
    EXPECT_GE(symbols.size(), 60);
    EXPECT_EQ(QSet<QString>(symbols.begin(), symbols.end()).size(), symbols.size());
    for (const QString& s : symbols)
        EXPECT_EQ(s.toUcs4().size(), 1) << s.toStdString();
}
