// The PDF workplan, checked as a reader sees it: poppler's tools give the
// page count and size, the words and their places, and the printed pixels.
#include "outputs/pdf_workplan.h"

#include "mosaic_fixtures.h"
#include "pdf_tools.h"
#include "program_runner.h"
#include "test_support.h"

#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pc;
using namespace testsupport::pdftools;

namespace {

// A made mosaic of cols x rows cells of 10 mm tiles with 1 mm gaps (an 11 mm
// pitch); cell (c, r) shows tile(c, r) of `tiles` solid-colour tiles.
struct PdfFixture {
    std::unique_ptr<Workspace> ws = testsupport::NewWorkspace();
    testsupport::TempFolder dir;

    PdfFixture(int cols, int rows, const std::vector<testsupport::Rgb>& colours,
               const std::function<int(int, int)>& tile)
    {
        testsupport::SetSolidTiles(ws->WorkingLib, colours, 32, 32);
        ws->CurrentProject() = testsupport::PlainProject(cols, rows, 32, 32);
        testsupport::FillCells(*ws->RenderState, cols, rows, tile);
        ws->MosaicThumbnail = testsupport::solidImage(800, 800, 0xFF336699);
        ws->PickerMap = testsupport::solidImage(160, 48 * 10, 0xFF808080);
    }

    PlanChoices choices;

    WorkplanInputs In() const
    {
        return WorkplanInputs{*ws->RenderState, ws->CurrentProject(), ws->WorkingLib, ws->PickerMap,
                              ws->MosaicThumbnail, choices};
    }

    void NameTiles(const QStringList& names)
    {
        for (qsizetype i = 0; i < names.size(); ++i)
            ws->WorkingLib.Tiles[i].ShortName.Assign(names[i]);
    }

    QString Save(const PdfWorkplanOptions& o, const QString& name = QStringLiteral("plan.pdf"))
    {
        const QString file = dir.file(name);
        EXPECT_TRUE(Ok(SavePdfWorkplan(file, In(), o, {})));
        return file;
    }
};

} // namespace

TEST(PdfWorkplan, SectionLabelsCountRowsInLettersAndColumnsFromOne)
{
    const struct {
        int Col, Row;
        const char* Label;
    } cases[] = {{0, 0, "A1"}, {2, 1, "B3"}, {9, 25, "Z10"}, {0, 26, "AA1"}, {0, 27, "AB1"}, {0, 701, "ZZ1"},
                 {0, 702, "AAA1"}};
    for (const auto& c : cases)
        EXPECT_EQ(SectionLabel(c.Col, c.Row), QLatin1String(c.Label)) << c.Col << "," << c.Row;
    PaperSize paper = PaperSize::A4;
    EXPECT_TRUE(PaperFromName(QStringLiteral("letter"), paper));
    EXPECT_EQ(paper, PaperSize::Letter);
    EXPECT_FALSE(PaperFromName(QStringLiteral("A5"), paper));
}

TEST(PdfWorkplan, PagesHaveThePapersSizeAndOneSectionEach)
{
    // 61 x 45 cells at 30 x 30 a page: 3 x 2 sections, after the cover and
    // one page of parts.
    PdfFixture f(61, 45, {{200, 30, 30}, {30, 30, 200}, {240, 240, 240}}, [](int c, int r) { return (c + r) % 3; });
    const struct {
        PaperSize Paper;
        double W, H; // portrait, points
    } papers[] = {{PaperSize::A4, 595.28, 841.89},
                  {PaperSize::A3, 841.89, 1190.55},
                  {PaperSize::Letter, 612, 792},
                  {PaperSize::Legal, 612, 1008}};
    for (const auto& paper : papers)
        for (bool landscape : {false, true}) {
            SCOPED_TRACE(PaperName(paper.Paper).toStdString() + (landscape ? " landscape" : " portrait"));
            PdfWorkplanOptions o;
            o.Paper = paper.Paper;
            o.Landscape = landscape;
            const PdfInfo fit = Info(f.Save(o));
            EXPECT_EQ(fit.Pages, 1 + 1 + 6);
            EXPECT_NEAR(fit.Width, landscape ? paper.H : paper.W, 0.5);
            EXPECT_NEAR(fit.Height, landscape ? paper.W : paper.H, 0.5);

            // At real size the paper decides the most cells a page holds:
            // they fit on the page, and the page is not wasted; the
            // sections then share the mosaic evenly below that.
            o.RealSize = true;
            PdfWorkplanLayout layout;
            ASSERT_TRUE(Ok(PlanPdfWorkplan(f.In(), o, layout)));
            const double pitch = 11 * 72 / 25.4;
            const double pageW = landscape ? paper.H : paper.W, pageH = landscape ? paper.W : paper.H;
            EXPECT_LE(layout.MaxColsPerPage * pitch, pageW - 2 * 28);
            EXPECT_LE(layout.MaxRowsPerPage * pitch, pageH - 2 * 28);
            EXPECT_GT((layout.MaxColsPerPage + 6) * pitch, pageW);
            EXPECT_GT((layout.MaxRowsPerPage + 9) * pitch, pageH) << "the legend and the calibration bar take two rows";
            const int across = (61 + layout.MaxColsPerPage - 1) / layout.MaxColsPerPage;
            const int down = (45 + layout.MaxRowsPerPage - 1) / layout.MaxRowsPerPage;
            EXPECT_EQ(layout.ColsPerSection, (61 + across - 1) / across);
            EXPECT_EQ(layout.RowsPerSection, (45 + down - 1) / down);
            const PdfInfo real = Info(f.Save(o));
            EXPECT_EQ(real.Pages, 2 + across * down);
            EXPECT_NEAR(real.Width, fit.Width, 0.01);
        }
}

TEST(PdfWorkplan, RealSizeCellsMeasureTheirRealPitchOnPaper)
{
    // Black tiles on white gaps: rendered at 254 dpi a millimetre is 10
    // pixels, so a row of tiles shows 10 mm dark runs every 11 mm.
    PdfFixture f(6, 4, {{0, 0, 0}}, [](int, int) { return 0; });
    PdfWorkplanOptions o;
    o.RealSize = true;
    const QImage page = Render(f.Save(o), 3, 254, f.dir.file(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), 2100, 2) << "A4 is 210 mm wide";

    // The image row with the most long dark runs crosses a row of tiles
    // clear of the white numbers.
    QList<int> bestStarts, bestLengths;
    for (int y = 0; y < page.height(); ++y) {
        QList<int> starts, lengths;
        int run = 0;
        for (int x = 0; x <= page.width(); ++x) {
            const bool dark = x < page.width() && qGray(page.pixel(x, y)) < 60;
            if (dark) {
                ++run;
            } else {
                if (run >= 60) {
                    starts << x - run;
                    lengths << run;
                }
                run = 0;
            }
        }
        if (starts.size() > bestStarts.size()) {
            bestStarts = starts;
            bestLengths = lengths;
        }
    }
    ASSERT_EQ(bestStarts.size(), 6) << "one run per column";
    for (qsizetype i = 0; i < bestStarts.size(); ++i) {
        EXPECT_NEAR(bestLengths[i], 100, 3) << "a 10 mm tile";
        if (i > 0) {
            EXPECT_NEAR(bestStarts[i] - bestStarts[i - 1], 110, 2) << "an 11 mm pitch";
        }
    }
}

TEST(PdfWorkplan, MirrorFlipsTheColumnsLeftToRight)
{
    // Column c shows tile 10 + c, printed by its slot number, so the IDs
    // never collide with the column numbers 1 to 8 or the row numbers 1 to
    // 3; the cells are the words above the page's legend.
    std::vector<testsupport::Rgb> colours;
    for (int i = 0; i < 20; ++i)
        colours.push_back({i * 12, 255 - i * 12, 128});
    PdfFixture f(8, 3, colours, [](int c, int) { return 10 + c; });
    f.choices.Ids = IdStyle::Slot;
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirrored" : "as seen");
        PdfWorkplanOptions o;
        o.Mirror = mirror;
        const QList<Word> page = Words(f.Save(o), 3);
        const QList<Word> legend = WordsNamed(page, QStringLiteral("Tiles"));
        ASSERT_EQ(legend.size(), 1);
        QList<Word> words;
        for (const Word& w : page)
            if (w.Y < legend[0].Y)
                words << w;
        QList<double> xs;
        for (int c = 0; c < 8; ++c) {
            const QList<Word> ids = WordsNamed(words, QString::number(10 + c));
            ASSERT_EQ(ids.size(), 3) << "tile " << 10 + c << " in each row";
            xs << ids[0].X;
            // The column's number sits above its cells.
            const QList<Word> numbers = WordsNamed(words, QString::number(c + 1));
            ASSERT_FALSE(numbers.isEmpty());
            const auto above = std::min_element(numbers.begin(), numbers.end(),
                                                [](const Word& a, const Word& b) { return a.Y < b.Y; });
            EXPECT_NEAR(above->X, ids[0].X, 2) << "column " << c + 1;
        }
        for (int c = 1; c < 8; ++c) {
            if (mirror) {
                EXPECT_LT(xs[c], xs[c - 1]) << "column 0 on the right";
            } else {
                EXPECT_GT(xs[c], xs[c - 1]);
            }
        }
    }
}

TEST(PdfWorkplan, SectionPagesShowTheirNeighboursLabels)
{
    PdfFixture f(12, 8, {{10, 10, 10}, {250, 250, 250}}, [](int c, int r) { return (c + r) % 2; });
    PdfWorkplanOptions o;
    o.ColsPerPage = 5;
    o.RowsPerPage = 4;
    const QString pdf = f.Save(o);
    EXPECT_EQ(Info(pdf).Pages, 2 + 3 * 2);
    // Page of section B2 (second row, second column): neighbours A2, B1, B3.
    QStringList texts;
    for (const Word& w : Words(pdf, 2 + 3 + 2))
        texts << w.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("B2"))) << texts.join(' ').toStdString();
    for (const char* neighbour : {"A2", "B1", "B3"})
        EXPECT_TRUE(texts.contains(QLatin1String(neighbour))) << neighbour;
    // The cover names every section.
    QStringList cover;
    for (const Word& w : Words(pdf, 1))
        cover << w.Text;
    for (const char* label : {"A1", "A2", "A3", "B1", "B2", "B3"})
        EXPECT_TRUE(cover.contains(QLatin1String(label))) << label;
}

TEST(PdfWorkplan, RefusesWhatCannotBePrinted)
{
    PdfFixture f(4, 4, {{0, 0, 0}}, [](int, int) { return 0; });
    QString error;
    PdfWorkplanLayout layout;
    PdfWorkplanOptions o;
    o.RealSize = true;
    f.ws->CurrentProject().CellPitchX = 200; // 200 mm cells
    f.ws->CurrentProject().CellPitchY = 200;
    EXPECT_FALSE(PlanPdfWorkplan(f.In(), o, layout).ToError(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("A4"))) << error.toStdString();
    o.Paper = PaperSize::A3;
    o.Landscape = true;
    EXPECT_TRUE(Ok(PlanPdfWorkplan(f.In(), o, layout))) << "a 200 mm cell fits on A3 landscape";

    f.ws->RenderState->GridCols = 0;
    EXPECT_FALSE(PlanPdfWorkplan(f.In(), o, layout).ToError(&error));

    // A failed save leaves the earlier file as it was.
    const QString file = f.dir.file(QStringLiteral("keep.pdf"));
    testsupport::writeAll(file, "earlier");
    EXPECT_FALSE(SavePdfWorkplan(file, f.In(), o, {}).ToError(&error));
    EXPECT_EQ(testsupport::readAll(file), QByteArray("earlier"));
}

namespace {

// A mosaic of cols x rows cells whose tiles change in bands and blocks, so
// that its sections hold different sets of tiles.
int Patchwork(int c, int r) { return (c / 7 + 3 * (r / 5) + (c * r) % 4) % 12; }

std::vector<testsupport::Rgb> Colours(int n)
{
    std::vector<testsupport::Rgb> colours;
    for (int i = 0; i < n; ++i)
        colours.push_back({(i * 53) % 256, 255 - (i * 29) % 256, (i * 97) % 256});
    return colours;
}

QString PageText(const QString& pdf, int page)
{
    return RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                               QString::number(page), QStringLiteral("-l"), QString::number(page),
                                               pdf, QStringLiteral("-")})
        .Out;
}

} // namespace

TEST(PdfWorkplan, BalancedSplitLeavesNoSliverPage)
{
    const struct {
        int Cells, Max;
        std::vector<int> Sizes;
    } cases[] = {
        {61, 30, {20, 20, 21}}, {60, 30, {30, 30}},  {31, 30, {15, 16}}, {10, 3, {2, 3, 2, 3}},
        {5, 30, {5}},           {1, 1, {1}},         {7, 1, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BalancedSplit(c.Cells, c.Max), c.Sizes) << c.Cells << " at most " << c.Max;
    // Every split: as few pages as the maximum allows, none above it, all
    // within one cell of each other (so none below half a full page).
    for (int cells = 1; cells <= 130; ++cells)
        for (int most = 1; most <= 40; ++most) {
            const std::vector<int> sizes = BalancedSplit(cells, most);
            ASSERT_EQ(int(sizes.size()), (cells + most - 1) / most) << cells << "/" << most;
            int sum = 0;
            for (int s : sizes)
                sum += s;
            const auto [small, large] = std::minmax_element(sizes.begin(), sizes.end());
            EXPECT_EQ(sum, cells);
            EXPECT_LE(*large, most);
            EXPECT_LE(*large - *small, 1) << cells << "/" << most;
        }
}

TEST(PdfWorkplan, SectionsOfALayoutAreBalanced)
{
    PdfFixture f(61, 45, Colours(12), Patchwork);
    const struct {
        int Cols, Rows;
        int Across, Down;
    } asked[] = {{30, 30, 3, 2}, {20, 15, 4, 3}, {61, 45, 1, 1}, {100, 100, 1, 1}};
    for (const auto& a : asked) {
        PdfWorkplanOptions o;
        o.ColsPerPage = a.Cols;
        o.RowsPerPage = a.Rows;
        PdfWorkplanLayout l;
        ASSERT_TRUE(Ok(PlanPdfWorkplan(f.In(), o, l)));
        EXPECT_EQ(l.SectionCols, a.Across) << a.Cols;
        EXPECT_EQ(l.SectionRows, a.Down) << a.Rows;
        int cols = 0, rows = 0;
        for (int px = 0; px < l.SectionCols; ++px) {
            const PdfSectionCells s = SectionCells(l, px, 0);
            EXPECT_EQ(s.FirstCol, cols);
            EXPECT_LE(s.Cols, a.Cols);
            EXPECT_GE(2 * s.Cols, l.ColsPerSection);
            cols += s.Cols;
        }
        for (int py = 0; py < l.SectionRows; ++py) {
            const PdfSectionCells s = SectionCells(l, 0, py);
            EXPECT_EQ(s.FirstRow, rows);
            EXPECT_GE(2 * s.Rows, l.RowsPerSection);
            rows += s.Rows;
        }
        EXPECT_EQ(cols, 61);
        EXPECT_EQ(rows, 45);
    }

    // A large mosaic at real size: A3 landscape holds twice what A4
    // portrait does, so it needs about half the pages.
    PdfFixture big(180, 140, Colours(12), Patchwork);
    auto pages = [&](PaperSize paper, bool landscape) {
        PdfWorkplanOptions o;
        o.RealSize = true;
        o.Paper = paper;
        o.Landscape = landscape;
        PdfWorkplanLayout l;
        EXPECT_TRUE(Ok(PlanPdfWorkplan(big.In(), o, l)));
        for (int px = 0; px < l.SectionCols; ++px)
            EXPECT_GE(2 * SectionCells(l, px, 0).Cols, l.ColsPerSection);
        return l.SectionCount();
    };
    const int a4 = pages(PaperSize::A4, false), a3 = pages(PaperSize::A3, true);
    EXPECT_GE(a3, 0.4 * a4) << a3 << " A3 pages, " << a4 << " A4 pages";
    EXPECT_LE(a3, 0.6 * a4) << a3 << " A3 pages, " << a4 << " A4 pages";
}

TEST(PdfWorkplan, AutomaticPagesHoldAsManyCellsAsReadableKeysAllow)
{
    // 0 x 0 cells per page: as many as fit with keys of at least 6 pt; the
    // next cell across or down would make them smaller.
    PdfFixture f(200, 150, Colours(12), Patchwork);
    for (PaperSize paper : {PaperSize::A4, PaperSize::A3}) {
        PdfWorkplanOptions o;
        o.Paper = paper;
        o.ColsPerPage = 0;
        o.RowsPerPage = 0;
        PdfWorkplanLayout l;
        ASSERT_TRUE(Ok(PlanPdfWorkplan(f.In(), o, l)));
        EXPECT_GE(l.KeyPoints, kMinKeyPoints);
        EXPECT_TRUE(l.Warnings.isEmpty());
        EXPECT_GT(l.MaxColsPerPage, 20) << "a cell of about 5 mm";
        // A mosaic of one page that size keeps readable keys, one of a cell
        // more across and down does not.
        for (int more : {0, 1}) {
            const int cols = l.MaxColsPerPage + more, rows = l.MaxRowsPerPage + more;
            PdfFixture page(cols, rows, Colours(12), Patchwork);
            PdfWorkplanOptions one = o;
            one.ColsPerPage = cols;
            one.RowsPerPage = rows;
            PdfWorkplanLayout single;
            ASSERT_TRUE(Ok(PlanPdfWorkplan(page.In(), one, single)));
            EXPECT_EQ(single.SectionCount(), 1);
            EXPECT_EQ(single.KeyPoints >= kMinKeyPoints, more == 0)
                << PaperName(paper).toStdString() << " " << cols << " x " << rows << ": " << single.KeyPoints;
        }
    }
}

TEST(PdfWorkplan, KeysBelowSixPointsAreWarnedOf)
{
    PdfFixture f(60, 60, Colours(12), Patchwork);
    const struct {
        int Cells;
        bool Warned;
    } cases[] = {{60, true}, {30, false}};
    for (const auto& c : cases) {
        PdfWorkplanOptions o;
        o.ColsPerPage = o.RowsPerPage = c.Cells;
        PdfWorkplanLayout l;
        ASSERT_TRUE(Ok(PlanPdfWorkplan(f.In(), o, l)));
        ASSERT_EQ(l.Warnings.size(), c.Warned ? 1 : 0) << c.Cells << ": " << l.Warnings.join('\n').toStdString();
        if (c.Warned) {
            const QString size = QString::number(l.KeyPoints, 'f', 1) + QStringLiteral(" pt");
            EXPECT_TRUE(l.Warnings[0].contains(size)) << l.Warnings[0].toStdString();
            EXPECT_TRUE(l.Warnings[0].contains(QStringLiteral("6 pt"))) << l.Warnings[0].toStdString();
        }
    }
}

TEST(PdfWorkplan, EveryPagesLegendCountsItsOwnCells)
{
    PdfFixture f(61, 45, Colours(12), Patchwork);
    const PartsList parts = MakePartsList(*f.ws->RenderState, f.ws->WorkingLib);
    struct Case {
        const char* Name;
        PdfWorkplanOptions O;
    };
    std::vector<Case> cases(4);
    cases[0].Name = "fit 30 x 30";
    cases[1].Name = "fit 13 x 11, mirrored";
    cases[1].O.ColsPerPage = 13;
    cases[1].O.RowsPerPage = 11;
    cases[1].O.Mirror = true;
    cases[2].Name = "real size A4";
    cases[2].O.RealSize = true;
    cases[3].Name = "automatic";
    cases[3].O.ColsPerPage = cases[3].O.RowsPerPage = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PdfWorkplanLayout l;
        ASSERT_TRUE(Ok(PlanPdfWorkplan(f.In(), c.O, l)));
        std::vector<int64_t> perTile(12, 0);
        int most = 0;
        for (int py = 0; py < l.SectionRows; ++py)
            for (int px = 0; px < l.SectionCols; ++px) {
                const PdfSectionCells s = SectionCells(l, px, py);
                const std::vector<PdfLegendEntry> legend = SectionLegend(f.In(), l, px, py);
                int64_t sum = 0;
                for (const PdfLegendEntry& e : legend) {
                    sum += e.Count;
                    perTile[size_t(e.Tile)] += e.Count;
                }
                EXPECT_EQ(sum, int64_t(s.Cols) * s.Rows) << SectionLabel(px, py).toStdString();
                most = std::max(most, int(legend.size()));
            }
        for (const PartsLine& line : parts.Lines)
            EXPECT_EQ(perTile[size_t(line.Id)], line.Count) << "tile " << line.Id;
        EXPECT_GE(l.LegendEntries, most) << "the band holds the longest legend";
    }

    // On paper: the legend of the last page names its count of cells.
    PdfWorkplanOptions o;
    o.ColsPerPage = 13;
    o.RowsPerPage = 11;
    PdfWorkplanLayout l;
    ASSERT_TRUE(Ok(PlanPdfWorkplan(f.In(), o, l)));
    const QString pdf = f.Save(o);
    const PdfSectionCells last = SectionCells(l, l.SectionCols - 1, l.SectionRows - 1);
    const QString text = PageText(pdf, l.PageCount());
    EXPECT_TRUE(text.contains(QStringLiteral("Tiles on this page: %1 cells of %2 colours")
                                  .arg(last.Cols * last.Rows)
                                  .arg(SectionLegend(f.In(), l, l.SectionCols - 1, l.SectionRows - 1).size())))
        << text.toStdString();
}

TEST(PdfWorkplan, EverySymbolHasItsGlyphInThePrintedFont)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    ASSERT_TRUE(raw.familyName().contains(QStringLiteral("DejaVu"))) << raw.familyName().toStdString();
    QStringList missing;
    for (const QString& symbol : PlanSymbols()) {
        const QList<uint> ucs4 = symbol.toUcs4();
        ASSERT_EQ(ucs4.size(), 1) << symbol.toStdString();
        if (!raw.supportsCharacter(ucs4[0]))
            missing << symbol;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    EXPECT_EQ(QSet<QString>(PlanSymbols().begin(), PlanSymbols().end()).size(), PlanSymbols().size())
        << "every symbol distinct";
}

namespace {

// Six tiles in slots 40 to 45, cell (c, r) showing slot 40 + (c + r) % 6, so
// a slot number never reads as a column or row number of the 8 x 6 grid.
struct NamedFixture : PdfFixture {
    NamedFixture() : PdfFixture(8, 6, Colours(46), [](int c, int r) { return 40 + (c + r) % 6; }) {}
};

QStringList Texts(const QList<Word>& words)
{
    QStringList texts;
    for (const Word& w : words)
        texts << w.Text;
    return texts;
}

} // namespace

TEST(PdfWorkplan, CellsAndListsPrintThePlansKeys)
{
    const struct {
        const char* Case;
        QStringList Names; // of slots 40 to 45
        std::optional<IdStyle> Ids;
        QStringList Keys; // printed for slots 40 to 45
    } cases[] = {
        {"codes", {"DG094 Light Grey", "DG001 Black", "DG113 Pale Red", "DG126 Black", "DG032 Grey", "DG125 White"},
         std::nullopt, {"DG094", "DG001", "DG113", "DG126", "DG032", "DG125"}},
        // Names without codes: keys by first use, row by row from the top left.
        {"keys", {"Light Grey", "Black", "Pale Red", "Deep Black", "Grey", "White"}, std::nullopt,
         {"A", "B", "C", "D", "E", "F"}},
        {"slots asked for", {"DG094 Light Grey", "DG001 Black", "DG113 Pale Red", "DG126 Black", "DG032 Grey",
                             "DG125 White"},
         IdStyle::Slot, {"40", "41", "42", "43", "44", "45"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        NamedFixture f;
        QStringList names(40, QStringLiteral("unused"));
        f.NameTiles(names + c.Names);
        f.choices.Ids = c.Ids;
        const QString pdf = f.Save(PdfWorkplanOptions{});
        const QList<Word> section = Words(pdf, 3);
        const QStringList parts = Texts(Words(pdf, 2));
        for (int i = 0; i < 6; ++i) {
            // 8 cells of each tile, and once more in the legend.
            EXPECT_EQ(WordsNamed(section, c.Keys[i]).size(), 8 + 1) << c.Keys[i].toStdString();
            EXPECT_TRUE(parts.contains(c.Keys[i])) << c.Keys[i].toStdString();
        }
        if (!c.Ids) {
            for (int slot = 40; slot < 46; ++slot) {
                EXPECT_FALSE(Texts(section).contains(QString::number(slot))) << slot;
                EXPECT_FALSE(parts.contains(QString::number(slot))) << slot;
            }
        }
    }
}

TEST(PdfWorkplan, SymbolsStandBesideTheKeysWhenAskedFor)
{
    const QString first = PlanSymbols().first(), sixth = PlanSymbols()[5], seventh = PlanSymbols()[6];
    const struct {
        const char* Case;
        bool Option, Choice, Shown;
    } cases[] = {{"off", false, false, false}, {"option", true, false, true}, {"plan choice", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        NamedFixture f;
        f.choices.Symbols = c.Choice;
        PdfWorkplanOptions o;
        o.Symbols = c.Option;
        const QString text = PageText(f.Save(o), 3);
        EXPECT_EQ(text.count(first), c.Shown ? 8 + 1 : 0) << text.toStdString();
        EXPECT_EQ(text.contains(sixth), c.Shown);
        EXPECT_FALSE(text.contains(seventh)) << "six tiles, six symbols";
    }
}

TEST(PdfWorkplan, PartsPageIsTheOrderListBySupplier)
{
    NamedFixture f;
    QStringList names(40, QStringLiteral("unused"));
    names << "DG094 Light Grey"
          << "DG001 A black so deep and long of name that no column of any paper holds it whole"
          << "DG113 Pale Red"
          << "ST1 Slate"
          << "ST2 Sand"
          << "ST3 Chalk";
    f.NameTiles(names);
    LibraryParts two(2);
    two[0].Name = QStringLiteral("Glass");
    two[0].FirstTile = 0;
    two[0].TileCount = 43;
    two[0].Pack = TilePack{225, 4.05};
    two[1].Name = QStringLiteral("Stone");
    two[1].FirstTile = 43;
    two[1].TileCount = 3;
    two[1].CostRaw = 20;
    two[1].Weight = 900;
    const struct {
        const char* Case;
        const LibraryParts* Parts;
        bool Subtotals;
    } cases[] = {{"one library", nullptr, false}, {"two libraries", &two, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        f.choices.Parts = c.Parts;
        const PartsList parts = MakePartsList(*f.ws->RenderState, f.ws->WorkingLib, f.choices);
        const QString text = PageText(f.Save(PdfWorkplanOptions{}), 2);
        for (const char* head : {"Key", "Name", "Supplier", "Placed", "Spare", "Order", "Packs", "Money"})
            EXPECT_TRUE(text.contains(QLatin1String(head))) << head;
        EXPECT_TRUE(text.contains(QStringLiteral("Spare 10 % for breakage and cutting; packs rounded up")));
        EXPECT_EQ(text.contains(QStringLiteral("Subtotal Glass")), c.Subtotals) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Subtotal Stone")), c.Subtotals);
        // The long name is cut short with an ellipsis, not clipped.
        EXPECT_TRUE(text.contains(QStringLiteral("A black so deep"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("holds it whole")));
        EXPECT_TRUE(text.contains(QStringLiteral("\u2026")));
        if (c.Parts) {
            // 8 placed + 1 spare = 9 of a pack of 225: one pack of $4.05.
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b8\\s+1\\s+9\\s+1 x 225\\s+\\$4\\.05"))))
                << text.toStdString();
            EXPECT_TRUE(text.contains(Money(parts.TotalPrice))) << Money(parts.TotalPrice).toStdString();
        }
        const QString total = QStringLiteral("Total\\s+%1\\s+%2\\s+%3").arg(parts.TotalCount).arg(parts.TotalSpare)
                                  .arg(parts.TotalOrder);
        EXPECT_TRUE(text.contains(QRegularExpression(total))) << text.toStdString();
    }
}

TEST(PdfWorkplan, CalibrationBarMeasuresItsLength)
{
    EXPECT_NEAR(CalibrationBarPoints(suMM), 283.46, 0.01);
    EXPECT_DOUBLE_EQ(CalibrationBarPoints(suInch), 288.0);
    // On paper at 254 dpi, 100 mm are 1000 pixels: the longest dark run of
    // any pixel row of a real-size page.
    PdfFixture f(6, 4, {{250, 250, 250}}, [](int, int) { return 0; });
    PdfWorkplanOptions o;
    o.RealSize = true;
    const QString pdf = f.Save(o);
    const QImage page = Render(pdf, 3, 254, f.dir.file(QStringLiteral("bar")));
    ASSERT_FALSE(page.isNull());
    int longest = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0, run = 0; x < page.width(); ++x) {
            run = qGray(page.pixel(x, y)) < 60 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    EXPECT_NEAR(longest, 1000, 2);
    EXPECT_TRUE(PageText(pdf, 3).contains(QStringLiteral("100 mm \u2014 measure to check the print scale")));
    EXPECT_FALSE(PageText(f.Save(PdfWorkplanOptions{}), 3).contains(QStringLiteral("measure to check")))
        << "fitted pages have no scale to check";
}

TEST(PdfWorkplan, GridNumbersAndTenLinesFollowTheMosaicsColumns)
{
    // 60 x 25 cells on one A4 page: too narrow for every column's number,
    // so every 5th is printed (and the first); a heavier line runs through
    // the gaps after every 10th column and row. Gaps of 3 in an 11 pitch
    // leave the line room clear of the tiles.
    PdfFixture f(60, 25, {{235, 235, 235}}, [](int, int) { return 0; });
    f.ws->CurrentProject().GapSize = 3;
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirrored" : "as seen");
        PdfWorkplanOptions o;
        o.ColsPerPage = 60;
        o.RowsPerPage = 25;
        o.Mirror = mirror;
        PdfWorkplanLayout l;
        ASSERT_TRUE(Ok(PlanPdfWorkplan(f.In(), o, l)));
        ASSERT_EQ(l.SectionCount(), 1);
        const QString pdf = f.Save(o);
        const QList<Word> words = Words(pdf, 3);
        double top = 1e9;
        for (const Word& w : words)
            if (QRegularExpression(QStringLiteral("^\\d+$")).match(w.Text).hasMatch())
                top = std::min(top, w.Y);
        QMap<int, double> columns; // number -> x
        for (const Word& w : words)
            if (std::abs(w.Y - top) < 2 && QRegularExpression(QStringLiteral("^\\d+$")).match(w.Text).hasMatch())
                columns[w.Text.toInt()] = w.X;
        QList<int> expected{1};
        for (int n = 5; n <= 60; n += 5)
            expected << n;
        EXPECT_EQ(columns.keys(), expected);
        // Column n's number over its cell, counted from the mosaic's left
        // edge also when the page shows it mirrored.
        const double pitch = 32 * l.ScaleX, left = 28.35 + 16 + l.OverlapX;
        for (int n : expected) {
            const double x = mirror ? left + (60 - n + 0.5) * pitch : left + (n - 0.5) * pitch;
            EXPECT_NEAR(columns[n], x, 1.5) << "column " << n;
        }

        // At 288 dpi (4 pixels a point), the middle of the gap after
        // columns 10, 20, ... is dark, after the others light.
        const QImage page = Render(pdf, 3, 288, f.dir.file(QStringLiteral("lines")));
        ASSERT_FALSE(page.isNull());
        const double rowY = 28.35 + 24 + 16 + l.OverlapY + 2.5 * 32 * l.ScaleY;
        for (int after = 8; after <= 21; ++after) {
            const double x = mirror ? left + (60 - after) * pitch : left + after * pitch;
            const int gray = qGray(page.pixel(int(std::lround(x * 4)), int(std::lround(rowY * 4))));
            EXPECT_EQ(gray < 128, after % 10 == 0) << "after column " << after << ": " << gray;
        }
        const double colX = left + (mirror ? 57.5 : 2.5) * pitch;
        for (int after = 9; after <= 11; ++after) {
            const double y = 28.35 + 24 + 16 + l.OverlapY + after * 32 * l.ScaleY;
            const int gray = qGray(page.pixel(int(std::lround(colX * 4)), int(std::lround(y * 4))));
            EXPECT_EQ(gray < 128, after == 10) << "after row " << after << ": " << gray;
        }
    }
}

TEST(PdfWorkplan, TickBoxesAndLabelsNeverOverlapOtherText)
{
    // Few sections: labelled boxes on the cover; many: tick boxes only,
    // the edges naming rows and columns. No two words of the cover meet.
    PdfFixture f(200, 150, Colours(12), Patchwork);
    const struct {
        int Cells;
        bool Labelled;
    } cases[] = {{70, true}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cells);
        PdfWorkplanOptions o;
        o.ColsPerPage = o.RowsPerPage = c.Cells;
        const QString pdf = f.Save(o);
        const QList<Word> cover = Words(pdf, 1);
        for (qsizetype i = 0; i < cover.size(); ++i)
            for (qsizetype j = i + 1; j < cover.size(); ++j)
                EXPECT_FALSE(cover[i].Box.adjusted(0.5, 0.5, -0.5, -0.5).intersects(cover[j].Box))
                    << cover[i].Text.toStdString() << " meets " << cover[j].Text.toStdString();
        EXPECT_EQ(Texts(cover).contains(QStringLiteral("B2")), c.Labelled);
        const QString text = PageText(pdf, 1);
        EXPECT_TRUE(text.contains(QStringLiteral("not mirrored (seen from the front)"))) << text.toStdString();

        // Each section page: a "done" box beside its title.
        const QList<Word> section = Words(pdf, 3);
        const QList<Word> title = WordsNamed(section, QStringLiteral("Section"));
        const QList<Word> done = WordsNamed(section, QStringLiteral("done"));
        ASSERT_EQ(title.size(), 1);
        ASSERT_EQ(done.size(), 1);
        EXPECT_NEAR(done[0].Y, title[0].Y, 4);
        EXPECT_GT(done[0].X, title[0].X);
    }
    PdfWorkplanOptions o;
    o.Mirror = true;
    const QString pdf = f.Save(o);
    for (int page : {1, 3}) {
        const QString text = PageText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("mirrored"))) << page;
        EXPECT_FALSE(text.contains(QStringLiteral("not mirrored"))) << page;
    }
}
