// The plans of a flowing mosaic: its counts, its sections, the cartoon
// measured on printed pixels, the sheets and the ID view.
#include "outputs/flowing_plan.h"

#include "outputs/brief.h"
#include "outputs/csv_export.h"
#include "imaging/shapes.h"
#include "mosaic_fixtures.h"
#include "pdf_tools.h"
#include "test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

using namespace pc;
using namespace testsupport::pdftools;

namespace {

// Tiles laid by hand over a width x height mm mosaic of w x h mm tiles with
// a 1 mm gap; tile i shows slot tiles[i] of a library of `colours`.
struct FlowingFixture {
    std::unique_ptr<Workspace> ws = testsupport::NewWorkspace();
    testsupport::TempFolder dir;
    FlowingMosaic mosaic;
    PlanChoices choices;

    FlowingFixture(double width, double height, double w, double h, const std::vector<LaidTile>& laid,
                   const std::vector<int32_t>& tiles, const std::vector<testsupport::Rgb>& colours)
    {
        testsupport::SetSolidTiles(ws->WorkingLib, colours, 32, 32);
        ws->CurrentProject() = testsupport::PlainProject(int(width / 11), int(height / 11), 32, 32);
        ws->CurrentProject().RealWidth = float(width);
        ws->CurrentProject().RealHeight = float(height);
        ws->MosaicThumbnail = testsupport::solidImage(400, 400, 0xFF336699);
        FlowingLayoutSettings& s = mosaic.Layout.Settings;
        s.Width = width;
        s.Height = height;
        s.TileWidth = w;
        s.TileHeight = h;
        s.Shape = tsSquare;
        s.Gap = 1;
        mosaic.Layout.Tiles = laid;
        for (size_t i = 0; i < laid.size(); ++i)
            mosaic.Layout.Tiles[i].Order = int32_t(i);
        mosaic.Tiles = tiles;
    }

    FlowingPlanInputs In() const
    {
        return FlowingPlanInputs{mosaic, ws->CurrentProject(), ws->WorkingLib, ws->PickerMap, ws->MosaicThumbnail,
                                 choices};
    }

    QString Save(const PdfWorkplanOptions& o, const QString& name = QStringLiteral("cartoon.pdf"))
    {
        const QString file = dir.file(name);
        EXPECT_TRUE(Ok(SaveFlowingPdf(file, In(), o)));
        return file;
    }
};

const std::vector<testsupport::Rgb> kColours = {{30, 30, 30}, {200, 40, 40}, {40, 160, 60}, {240, 240, 240}};

// A grid-like spread of tiles over the mosaic, each turned a little, their
// slots cycling through the library.
FlowingFixture Spread(double width, double height, int step = 13)
{
    std::vector<LaidTile> laid;
    std::vector<int32_t> tiles;
    int n = 0;
    for (double y = 7; y < height - 6; y += step)
        for (double x = 7; x < width - 6; x += step, ++n) {
            laid.push_back({x, y, double((n * 7) % 40 - 20), 0});
            tiles.push_back(n % 3);
        }
    return FlowingFixture(width, height, 10, 10, laid, tiles, kColours);
}

// An isolated dark tile's place and angle as printed: the ink of its
// outline and fill found around `near` (pixels), the key's holes filled,
// its centre the region's centroid and its angle its long axis (second
// moments), counterclockwise as seen, in (-90, 90].
struct Measured {
    QPointF Centre; // pixels
    double AngleDeg = 0;
    int Pixels = 0;
};

Measured MeasureTile(const QImage& page, const QPointF& near, int radius)
{
    const QRect box = QRect(int(near.x()) - radius, int(near.y()) - radius, 2 * radius, 2 * radius)
                          .intersected(page.rect());
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // The paper round the tile, reached from the box's edge over light pixels.
    std::vector<char> outside(size_t(box.width()) * size_t(box.height()), 0);
    std::vector<QPoint> todo;
    auto visit = [&](int x, int y) {
        if (!box.contains(x, y))
            return;
        char& o = outside[size_t(y - box.top()) * size_t(box.width()) + size_t(x - box.left())];
        if (o || dark(x, y))
            return;
        o = 1;
        todo.emplace_back(x, y);
    };
    for (int x = box.left(); x <= box.right(); ++x) {
        visit(x, box.top());
        visit(x, box.bottom());
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        visit(box.left(), y);
        visit(box.right(), y);
    }
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        visit(p.x() + 1, p.y());
        visit(p.x() - 1, p.y());
        visit(p.x(), p.y() + 1);
        visit(p.x(), p.y() - 1);
    }
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (!outside[size_t(y - box.top()) * size_t(box.width()) + size_t(x - box.left())]) {
                const double px = x + 0.5, py = y + 0.5;
                n += 1;
                sx += px;
                sy += py;
                sxx += px * px;
                syy += py * py;
                sxy += px * py;
            }
    Measured m;
    if (n == 0)
        return m;
    const double cx = sx / n, cy = sy / n;
    const double mxx = sxx / n - cx * cx, myy = syy / n - cy * cy, mxy = sxy / n - cx * cy;
    m.Centre = QPointF(cx, cy);
    // y runs down the page: the axis turned clockwise on the image is a
    // counterclockwise angle as seen.
    m.AngleDeg = -0.5 * std::atan2(2 * mxy, mxx - myy) * 180 / M_PI;
    m.Pixels = int(n);
    return m;
}

// The difference of two angles of a rectangle's long axis, in (-90, 90].
double AxisDifference(double a, double b)
{
    double d = std::fmod(a - b, 180.0);
    if (d > 90)
        d -= 180;
    if (d <= -90)
        d += 180;
    return d;
}

} // namespace

// The counts come from the tiles laid: one line per slot in use, keys by
// first use in laying order, slots outside the library not counted.
TEST(FlowingPlan, PartsCountTheTilesLaidAndKeyThemByLayingOrder)
{
    FlowingFixture f(100, 100, 10, 10, {{20, 20, 0, 0}, {40, 20, 5, 0}, {60, 20, 0, 0}, {20, 50, 0, 0}, {50, 50, 0, 0}},
                     {2, 0, 2, 99, 2}, kColours);
    for (int i = 0; i < 4; ++i)
        f.ws->WorkingLib.Tiles[i].ShortName.Assign(QStringLiteral("Colour %1").arg(i));
    f.choices.SparePercent = 50;
    const PartsList parts = MakeFlowingPartsList(f.mosaic, f.ws->WorkingLib, f.choices);
    ASSERT_EQ(parts.Lines.size(), 2u);
    EXPECT_EQ(parts.Lines[0].Id, 0);
    EXPECT_EQ(parts.Lines[0].Count, 1);
    EXPECT_EQ(parts.Lines[1].Id, 2);
    EXPECT_EQ(parts.Lines[1].Count, 3);
    EXPECT_EQ(parts.Lines[1].Spare, 2) << "50 % of 3, rounded up";
    EXPECT_EQ(parts.TotalCount, 4) << "the tile of slot 99 lies outside the library";
    EXPECT_EQ(parts.Keys.Style, IdStyle::Key) << "names without codes";
    EXPECT_EQ(parts.Keys.Of(2), "A") << "the first tile laid";
    EXPECT_EQ(parts.Keys.Of(0), "B");

    const QList<QByteArray> csv = PartsCsv(parts).split('\n');
    EXPECT_EQ(csv[0].trimmed(), "id,name,color,count");
    EXPECT_EQ(csv[1].trimmed(), "0,Colour 0,#1E1E1E,1");
    EXPECT_EQ(csv[2].trimmed(), "2,Colour 2,#28A03C,3");
    const QList<QByteArray> order = OrderCsv(parts).split('\n');
    EXPECT_TRUE(order[1].contains(",A,Colour 2,") || order[2].contains(",A,Colour 2,")) << OrderCsv(parts).constData();
}

// The brief and the quote count the tiles laid, not the grid's cells, and
// say the mosaic is flowing.
TEST(FlowingPlan, BriefAndQuoteCountTheTilesLaid)
{
    FlowingFixture f = Spread(110, 110);
    TMosaicProject& p = f.ws->CurrentProject();
    p.Width = 115;
    p.Height = 110;
    const qint64 laid = qint64(f.mosaic.Tiles.size());
    for (const QStringList& lines : {WriteProjectBrief(p, f.ws->WorkingLib, nullptr, laid),
                                     WritePackageQuote(p, f.ws->WorkingLib, nullptr, laid)}) {
        EXPECT_TRUE(lines.contains(QStringLiteral("Total tile count = %1").arg(laid))) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral(" Layout = flowing, %1 tiles").arg(laid)))
            << lines.last().toStdString();
        EXPECT_TRUE(lines.last().contains("size asked for = 115.00x110.00mm, made 110.00x110.00mm"))
            << lines.last().toStdString();
        EXPECT_FALSE(lines.join('\n').contains("in whole tiles (")) << "no grid of columns and rows";
    }
    EXPECT_TRUE(WriteProjectBrief(p, f.ws->WorkingLib).contains(QStringLiteral("Total tile count = 100")))
        << "a grid's brief counts its cells as before";
}

// Every tile belongs to exactly one section, whatever the paper, scale and
// mirror; the sections cover the mosaic in equal parts that fit the page.
TEST(FlowingPlan, EveryTileBelongsToOneSectionOnEveryPlan)
{
    FlowingFixture f = Spread(420, 300, 11);
    // Tiles on the sections' edges and on the mosaic's far edges.
    f.mosaic.Layout.Tiles.push_back({420, 300, 0, 0});
    f.mosaic.Layout.Tiles.push_back({0, 0, 0, 0});
    f.mosaic.Tiles.push_back(1);
    f.mosaic.Tiles.push_back(1);
    const struct {
        PaperSize Paper;
        bool Landscape, RealSize, Mirror;
        int PerPage;
        int Cols, Rows; // sections expected; 0: not checked
    } cases[] = {
        {PaperSize::A4, false, true, false, 0, 3, 2},  {PaperSize::A4, true, true, true, 0, 2, 3},
        {PaperSize::A3, false, true, false, 0, 2, 1},  {PaperSize::A4, false, false, false, 10, 4, 3},
        {PaperSize::Letter, false, false, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PdfWorkplanOptions o;
        o.Paper = c.Paper;
        o.Landscape = c.Landscape;
        o.RealSize = c.RealSize;
        o.Mirror = c.Mirror;
        o.ColsPerPage = o.RowsPerPage = c.PerPage;
        FlowingPdfLayout l;
        ASSERT_TRUE(Ok(PlanFlowingPdf(f.In(), o, l))) << PaperName(c.Paper).toStdString();
        if (c.Cols > 0) {
            EXPECT_EQ(l.Pages.SectionCols, c.Cols) << PaperName(c.Paper).toStdString() << " " << c.RealSize;
            EXPECT_EQ(l.Pages.SectionRows, c.Rows) << PaperName(c.Paper).toStdString() << " " << c.RealSize;
        }
        EXPECT_NEAR(l.SectionWidth * l.Pages.SectionCols, 420, 1e-9);
        EXPECT_NEAR(l.SectionHeight * l.Pages.SectionRows, 300, 1e-9);
        // The section and its band lie on the paper, inside the margins.
        const QPointF far = l.Origin + QPointF(l.SectionWidth + l.Overlap, l.SectionHeight + l.Overlap) * l.Scale;
        EXPECT_LE(far.x(), l.Pages.Page.width() - 28);
        EXPECT_LE(far.y(), l.Pages.Page.height() - 40 - l.Pages.LegendHeight);
        if (c.RealSize)
            EXPECT_NEAR(l.Scale, 72 / 25.4, 1e-9);
        std::vector<int> seen(f.mosaic.Tiles.size(), 0);
        for (int r = 0; r < l.Pages.SectionRows; ++r)
            for (int col = 0; col < l.Pages.SectionCols; ++col)
                for (int i : FlowingSectionTiles(f.In(), l, col, r)) {
                    ++seen[size_t(i)];
                    // Its printed centre lies in the section (edges of the mosaic included).
                    const LaidTile& t = f.mosaic.Layout.Tiles[size_t(i)];
                    const QPointF at = PrintedPoint(l, QPointF(t.X, t.Y));
                    EXPECT_TRUE(FlowingSectionRect(l, col, r).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(at));
                }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }))
            << PaperName(c.Paper).toStdString() << " mirror " << c.Mirror;
    }
}

// At real size a tile printed measures as laid: its centre within 0.3 mm of
// its place and its long side within 1 degree of its angle, measured on the
// page printed by pdftoppm, also between two tiles and on a mirrored plan.
TEST(FlowingPlan, RealSizeTilesSitAtTheirPlaceAndAngleOnThePrintedPage)
{
    const std::vector<LaidTile> laid = {{40.3, 35.7, 23.0, 0}, {112.6, 88.2, -31.5, 0}, {70.0, 120.0, 61.0, 0}};
    FlowingFixture f(150, 140, 16, 8, laid, {0, 0, 0}, kColours);
    constexpr int kDpi = 300;
    const double pxPerMm = kDpi / 25.4;
    for (const bool mirror : {false, true}) {
        PdfWorkplanOptions o;
        o.RealSize = true;
        o.Mirror = mirror;
        FlowingPdfLayout l;
        ASSERT_TRUE(Ok(PlanFlowingPdf(f.In(), o, l)));
        ASSERT_EQ(l.Pages.SectionCount(), 1);
        const QString pdf = f.Save(o, mirror ? QStringLiteral("m.pdf") : QStringLiteral("p.pdf"));
        const QImage page = Render(pdf, 3, kDpi, f.dir.file(mirror ? QStringLiteral("m") : QStringLiteral("p")));
        ASSERT_FALSE(page.isNull());
        std::vector<Measured> found;
        for (const LaidTile& t : laid) {
            const QPointF expected = FlowingPagePoint(l, 0, 0, QPointF(t.X, t.Y)) * (kDpi / 72.0);
            const Measured m = MeasureTile(page, expected, int(12 * pxPerMm));
            // A 16 x 8 mm tile: 128 square mm.
            EXPECT_NEAR(m.Pixels / (pxPerMm * pxPerMm), 128, 6) << "mirror " << mirror;
            EXPECT_LE(QLineF(m.Centre, expected).length() / pxPerMm, 0.3)
                << "tile at " << t.X << "," << t.Y << " mirror " << mirror;
            EXPECT_LE(std::abs(AxisDifference(m.AngleDeg, mirror ? -t.AngleDeg : t.AngleDeg)), 1.0)
                << "tile at " << t.X << "," << t.Y << " measured " << m.AngleDeg << " mirror " << mirror;
            found.push_back(m);
        }
        // The print's own scale: the tiles lie as far apart on paper as in the mosaic.
        for (size_t a = 0; a < laid.size(); ++a)
            for (size_t b = a + 1; b < laid.size(); ++b) {
                const double real = std::hypot(laid[a].X - laid[b].X, laid[a].Y - laid[b].Y);
                EXPECT_NEAR(QLineF(found[a].Centre, found[b].Centre).length() / pxPerMm, real, 0.3);
            }
        // Mirrored, the leftmost tile is printed on the right.
        EXPECT_EQ(found[0].Centre.x() < found[1].Centre.x(), !mirror);
    }
}

// A tile across a section's edge is drawn whole on its own page and faded
// on the neighbour's; the legends of the pages count every tile once.
TEST(FlowingPlan, ATileAcrossASectionEdgeIsDrawnOnBothPages)
{
    FlowingFixture f = Spread(300, 150, 20);
    // A dark tile whose centre lies just left of the middle.
    f.mosaic.Layout.Tiles.push_back({148, 75, 0, 0});
    f.mosaic.Tiles.push_back(0);
    PdfWorkplanOptions o;
    o.RealSize = true;
    FlowingPdfLayout l;
    ASSERT_TRUE(Ok(PlanFlowingPdf(f.In(), o, l)));
    ASSERT_EQ(l.Pages.SectionCols, 2);
    ASSERT_EQ(l.Pages.SectionRows, 1);
    ASSERT_NEAR(l.SectionWidth, 150, 1e-9);
    const QString pdf = f.Save(o);
    constexpr int kDpi = 100;
    const int first = 1 + l.Pages.PartsPages + 1;
    const QImage own = Render(pdf, first, kDpi, f.dir.file(QStringLiteral("a1")));
    const QImage neighbour = Render(pdf, first + 1, kDpi, f.dir.file(QStringLiteral("a2")));
    // 2 mm right of the section's edge, inside the tile (it reaches to 153 mm).
    const QPointF beyond(152, 76);
    const QPoint onOwn = (FlowingPagePoint(l, 0, 0, beyond) * (kDpi / 72.0)).toPoint();
    const QPoint onNeighbour = (FlowingPagePoint(l, 1, 0, beyond) * (kDpi / 72.0)).toPoint();
    EXPECT_LT(qGray(own.pixel(onOwn)), 80) << "drawn whole on its own page";
    const int faded = qGray(neighbour.pixel(onNeighbour));
    EXPECT_GT(faded, 120) << "faded on the neighbour's";
    EXPECT_LT(faded, 235) << "but drawn there";

    int64_t counted = 0;
    for (int page = first; page < first + 2; ++page) {
        QString text;
        for (const Word& w : Words(pdf, page))
            text += w.Text + QLatin1Char(' ');
        const auto m = QRegularExpression(QStringLiteral("Tiles on this page: (\\d+) tiles")).match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        counted += m.captured(1).toLongLong();
    }
    EXPECT_EQ(counted, int64_t(f.mosaic.Tiles.size()));
}

// The document: a cover, the parts pages, one page per section, each
// section page of the paper's size; a stopped run writes no file.
TEST(FlowingPlan, TheCartoonHasItsPagesAndAStoppedRunLeavesNoFile)
{
    FlowingFixture f = Spread(400, 260);
    PdfWorkplanOptions o;
    o.RealSize = true;
    o.Landscape = true;
    FlowingPdfLayout l;
    ASSERT_TRUE(Ok(PlanFlowingPdf(f.In(), o, l)));
    const PdfInfo info = Info(f.Save(o));
    EXPECT_EQ(info.Pages, 1 + l.Pages.PartsPages + l.Pages.SectionCount());
    EXPECT_NEAR(info.Width, 842, 1);
    EXPECT_NEAR(info.Height, 595, 1);
    const QString stopped = f.dir.file(QStringLiteral("stopped.pdf"));
    EXPECT_FALSE(Ok(SaveFlowingPdf(stopped, f.In(), o, [](int done, int) { return done < 2; })));
    EXPECT_FALSE(QFileInfo::exists(stopped));

    FlowingFixture empty(100, 100, 10, 10, {}, {}, kColours);
    FlowingPdfLayout none;
    const Status s = PlanFlowingPdf(empty.In(), o, none);
    EXPECT_FALSE(Ok(s));
    EXPECT_TRUE(s.message().contains("no tiles")) << s.message().toStdString();
    o.Paper = PaperSize::A4;
    FlowingFixture huge(400, 400, 300, 200, {{200, 200, 0, 0}}, {0}, kColours);
    const Status big = PlanFlowingPdf(huge.In(), o, none);
    EXPECT_TRUE(big.message().contains("does not fit on A4 paper at real size")) << big.message().toStdString();
}

// The ID view: every tile white at its place and turned to its angle, its
// key dark at its centre, the gap colour between the tiles.
TEST(FlowingPlan, TheIdViewDrawsEveryTileTurnedWithItsKey)
{
    FlowingFixture f(100, 100, 20, 20, {{30, 30, 45, 0}, {70, 70, 0, 0}}, {1, 2}, kColours);
    QImage picture;
    ASSERT_TRUE(Ok(DrawFlowingMosaicAsID(f.mosaic, f.ws->WorkingLib, nullptr, 400, 400, 0xFF0000FF, picture)));
    ASSERT_EQ(picture.size(), QSize(400, 400));
    auto at = [&](double x, double y) { return picture.pixel(int(x * 4), int(y * 4)) & 0xFFFFFF; };
    // The turned tile reaches 14.1 mm up from its centre, but its box's corner is not covered.
    EXPECT_EQ(at(30, 30 - 12.5), 0xFFFFFFu) << "the turned tile's corner";
    EXPECT_EQ(at(30 - 9, 30 - 9), 0x0000FFu) << "outside the turned tile, inside its unturned box";
    EXPECT_EQ(at(70 - 9, 70 - 9), 0xFFFFFFu) << "the unturned tile's corner";
    EXPECT_EQ(at(50, 10), 0x0000FFu) << "the gap colour";
    // The key: dark pixels round each centre.
    for (const QPointF& c : {QPointF(30, 30), QPointF(70, 70)}) {
        int darkPixels = 0;
        for (int y = int(c.y() * 4) - 20; y < int(c.y() * 4) + 20; ++y)
            for (int x = int(c.x() * 4) - 30; x < int(c.x() * 4) + 30; ++x)
                darkPixels += qGray(picture.pixel(x, y)) < 100;
        EXPECT_GT(darkPixels, 40) << c.x();
    }
}

// The sheets: the cover map and one picture per section under the grid's
// names; a later run with fewer sheets leaves only its own.
TEST(FlowingPlan, SheetsAreWrittenPerSectionAndReplaceAnEarlierRun)
{
    FlowingFixture f = Spread(300, 200);
    FlowingSheetSettings s;
    s.PitchesAcross = 10; // 110 mm: 3 sheets across, 2 down
    s.PitchesDown = 10;
    s.PixelsPerUnit = 4;
    const QString folder = f.dir.file(QStringLiteral("sheets"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(Ok(SaveFlowingSheets(f.In(), s, folder)));
    auto names = [&]() { return QDir(folder).entryList(QDir::Files, QDir::Name); };
    EXPECT_EQ(names(), QStringList({"Sheet_Covermap.jpg", "Sheet_X0 Y0.jpg", "Sheet_X0 Y1.jpg", "Sheet_X1 Y0.jpg",
                                    "Sheet_X1 Y1.jpg", "Sheet_X2 Y0.jpg", "Sheet_X2 Y1.jpg"}));
    const QImage sheet(QDir(folder).filePath(QStringLiteral("Sheet_X0 Y0.jpg")));
    EXPECT_GE(sheet.width(), int(100 * 4)) << "a section of 100 mm at 4 pixels a mm and its band";
    s.PitchesAcross = s.PitchesDown = 30;
    ASSERT_TRUE(Ok(SaveFlowingSheets(f.In(), s, folder)));
    EXPECT_EQ(names(), QStringList({"Sheet_Covermap.jpg", "Sheet_X0 Y0.jpg"}));
    s.PitchesAcross = 0;
    EXPECT_FALSE(Ok(SaveFlowingSheets(f.In(), s, folder)));
}
