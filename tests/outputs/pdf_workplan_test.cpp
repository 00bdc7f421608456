// The PDF workplan, checked as a reader sees it: poppler's tools give the
// page count and size, the words and their places, and the printed pixels.
#include "outputs/pdf_workplan.h"

#include "mosaic_fixtures.h"
#include "program_runner.h"
#include "test_support.h"

#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pc;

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

testsupport::ProgramResult RunTool(const QString& program, const QStringList& args)
{
    const testsupport::ProgramResult r = testsupport::RunPrograms(program, {args}).first();
    EXPECT_EQ(r.ExitCode, 0) << program.toStdString() << ": " << r.Err.toStdString();
    return r;
}

struct PdfInfo {
    int Pages = 0;
    double Width = 0, Height = 0; // of page 1, in points
};

PdfInfo Info(const QString& pdf)
{
    const QString out = RunTool(QStringLiteral("pdfinfo"), {pdf}).Out;
    PdfInfo info;
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(out);
    EXPECT_TRUE(pages.hasMatch() && size.hasMatch()) << out.toStdString();
    info.Pages = pages.captured(1).toInt();
    info.Width = size.captured(1).toDouble();
    info.Height = size.captured(2).toDouble();
    return info;
}

struct Word {
    QString Text;
    double X = 0, Y = 0; // centre, points from the top-left corner
    QRectF Box;
};

// The words of one page with their places (pdftotext -bbox).
QList<Word> Words(const QString& pdf, int page)
{
    const QString html =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")})
            .Out;
    QList<Word> words;
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        words.append({m.captured(5), box.center().x(), box.center().y(), box});
    }
    return words;
}

QList<Word> WordsNamed(const QList<Word>& words, const QString& text)
{
    QList<Word> out;
    for (const Word& w : words)
        if (w.Text == text)
            out << w;
    return out;
}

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
    const QString pdf = f.Save(o);
    const QString prefix = f.dir.file(QStringLiteral("page"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-f"),
                                     QStringLiteral("3"), QStringLiteral("-l"), QStringLiteral("3"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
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
