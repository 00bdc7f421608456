// Project brief and package quote lines.
#include "outputs/brief.h"

#include "mosaic_fixtures.h"
#include "test_support.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

using namespace pc;

namespace {

// Builds one made-up order, a 50 x 40 mosaic with 2000 tiles in use, and compares the brief and
// quote texts with literal expected lines. Each test makes its own BriefFixture, changes header
// fields, use counts or the locale where needed, and then calls the writers, which take the
// project and the library. Both texts share their first eight lines, so kExampleHead is joined to
// what differs and later tests index from 8 onwards. The default locale is process-wide state that
// the texts depend on, so it must be set before a writer is called.
struct BriefFixture {
    testsupport::LocaleGuard locale; // the texts below use the C locale's decimal point
    std::unique_ptr<TTileLib> lib = MakeZeroed<TTileLib>();
    TMosaicProject project = testsupport::PlainProject(50, 40, 10, 10);

    BriefFixture()
    {
        QLocale::setDefault(QLocale::c());
        testsupport::SetSolidTiles(*lib, {{0, 0, 0}, {9, 9, 9}, {200, 200, 200}}, 10, 10);
        TTileLibHeader& h = lib->Header;
        h.LibName.Assign("demo10");
        h.Material.Assign("Glass");
        h.Brand.Assign("Pebble");
        h.Manufacturer.Assign("Kiln Works");
        h.OrderLink.Assign("https://tiles.example/demo10");
        h.CostRaw = 25.0f;
        h.CostFinish = 80.0f;
        h.Weight = 1.5f;
        project.RealWidth = 550.0f;
        project.RealHeight = 440.0f;
        // Tile 1 gets no count, so the quote has an unused tile to leave out between two used
        // ones. The total is 1200 + 800 = 2000.
        lib->Tiles[0].UseCount = 1200;
        lib->Tiles[2].UseCount = 800;
    }
};

// Lines 1 to 8 of both texts for the example project.
const QStringList kExampleHead = {
        "Mosaic size = 550.00x440.00mm",
        "Total tile count = 2000",
        " ",
        "Tile Lib = demo10",
        " Material = Glass",
        " Brand = Pebble",
        " Mady by = Kiln Works",
        " Tile size = 10.00x10.00mm",
};

} // namespace

// Prices and weight are per thousand tiles: 2000 tiles give 2 x 25 = 50.00, 2 x 80 = 160.00 and 2
// x 1.5 = 3.00 Kg.
TEST(ProjectBrief, LinesForTheExampleProject)
{
    BriefFixture f;
    const QStringList expected = kExampleHead + QStringList{
        " Cost of DIY Package = $50.00",
        " Cost of Assembled Mosaic = $160.00",
        " Weight of tiles = 3.00 Kg",
        " ",
        "Visit https://tiles.example/demo10 to get the process time and shipping fee.",
    };
    EXPECT_EQ(WriteProjectBrief(f.project, *f.lib), expected);
}

TEST(PackageQuote, LinesForTheExampleProjectListOnlyUsedTiles)
{
    BriefFixture f;
    const QStringList expected = kExampleHead + QStringList{
        " Estimate Cost of DIY Package = $50.00",
        " Estimate Weight of tiles = 3.00 Kg",
        " Shipping and Handling : To be negotiated ",
        " ",
        " Tile Count List ",
        "  T0  = 1200",
        "  T2  = 800",
        " ",
        " Email this content to orders@pebblecraft.example, or",
        "Visit https://tiles.example/demo10to place your order",
    };
    EXPECT_EQ(WritePackageQuote(f.project, *f.lib), expected);
}

TEST(ProjectBrief, MissingValuesAndThePresenceThreshold)
{
    BriefFixture f;
    struct Case {
        float costRaw, costFinish, weight;
        const char* line9;
        const char* line10;
        const char* line11;
    };
    // A value counts as present only above 0.01, and each field is judged by itself: in the last
    // row a negative raw cost is missing while the finished cost still prints. 0.02 gives 0.02 x
    // 2000 / 1000 = 0.04.
    const Case cases[] = {
        {0, 0, 0, " No price info ", " No price info ", " No Weight info "},
        {0.01f, 0.01f, 0.01f, " No price info ", " No price info ", " No Weight info "}, // 0.0099999998 in float
        {0.02f, 0.02f, 0.02f, " Cost of DIY Package = $0.04", " Cost of Assembled Mosaic = $0.04",
         " Weight of tiles = 0.04 Kg"},
        {-5, 25, 0, " No price info ", " Cost of Assembled Mosaic = $50.00", " No Weight info "},
    };
    for (const Case& c : cases) {
        f.lib->Header.CostRaw = c.costRaw;
        f.lib->Header.CostFinish = c.costFinish;
        f.lib->Header.Weight = c.weight;
        const QStringList brief = WriteProjectBrief(f.project, *f.lib);
        EXPECT_EQ(brief[8], c.line9);
        EXPECT_EQ(brief[9], c.line10);
        EXPECT_EQ(brief[10], c.line11);
    }
    // The quote has no line for the assembled mosaic, so its weight sits at index 9, not 10.
    f.lib->Header.CostRaw = 0;
    f.lib->Header.Weight = 0;
    const QStringList quote = WritePackageQuote(f.project, *f.lib);
    EXPECT_EQ(quote[8], " No price info ");
    EXPECT_EQ(quote[9], " No Weight info ");
}

TEST(PackageQuote, EmptyTileListAndEmptyOrderLink)
{
    BriefFixture f;
    for (int i = 0; i < 3; ++i)
        f.lib->Tiles[i].UseCount = 0;
    f.lib->Header.OrderLink.Clear();
    const QStringList quote = WritePackageQuote(f.project, *f.lib);
    // Eight shared lines, three estimates, a blank, the list title, a blank and two closing lines
    // make 16. The assertion also guards the indexing below.
    ASSERT_EQ(quote.size(), 16);
    EXPECT_EQ(quote[12], " Tile Count List ");
    EXPECT_EQ(quote[13], " ");
    EXPECT_EQ(quote[15], "Visit to place your order");
    EXPECT_EQ(WriteProjectBrief(f.project, *f.lib).last(), "Visit  to get the process time and shipping fee.");
}

TEST(ProjectBrief, NumbersUseTheLocaleDecimalSeparator)
{
    BriefFixture f;
    // This must follow the fixture, whose constructor sets the C locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList brief = WriteProjectBrief(f.project, *f.lib);
    EXPECT_EQ(brief[0], "Mosaic size = 550,00x440,00mm");
    EXPECT_EQ(brief[8], " Cost of DIY Package = $50,00");
}
