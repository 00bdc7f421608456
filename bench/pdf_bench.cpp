// The PDF workplan: time per section page of the largest mosaic (1000 x 1000
// cells of demo10, A4, real size), against a plain page that draws the same
// cells as bare rectangles with their numbers in the same kind of document,
// the floor the PDF writer itself sets.
#include "bench_registry.h"
#include "bench_support.h"

#include "engine/drawing.h"
#include "engine/matching.h"
#include "outputs/parts_list.h"
#include "outputs/pdf_workplan.h"

#include <QIODevice>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <memory>

namespace pcbench {

namespace {

// Takes the document and keeps nothing: the pages' cost without the disk.
class NullDevice : public QIODevice {
public:
    // The PDF writer needs a device already open for writing.
    NullDevice() { open(QIODevice::WriteOnly); }
    qint64 Written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        // Reporting the full length tells the writer that everything was accepted; the sum later
        // gives KB/page.
        Written += length;
        return length;
    }
};

struct PdfInput {
    std::unique_ptr<pc::TRenderState> Cells;
    pc::TMosaicProject Project{};
    QImage Thumbnail;
    pc::PdfWorkplanLayout Layout;

    // Both the planning and the engine's page drawing get their inputs from here, so they see the
    // same cells, project and library. The first picture is null, and so is Thumbnail, which
    // Input() leaves unset.
    pc::WorkplanInputs Inputs() const
    {
        return pc::WorkplanInputs{*Cells, Project, *Demo10().Lib, QImage(), Thumbnail};
    }
};

const PdfInput& Input()
{
    // Made once, on the first call from RunPages, which comes before its timed loop.
    static PdfInput in = [] {
        PdfInput i;
        i.Project = MakeProject(Demo10().Lib->Header, Demo10Pattern(QStringLiteral("default.pat")), 11000, 11000, 1.0);
        // The grid size comes from the project, so MakeProject has to run first.
        i.Cells = SampledGrid(i.Project.Cols, i.Project.Rows);
        i.Cells->CurrentProject = i.Project;
        // Sets each cell's Tile, which the plain page uses as an index and prints as the number.
        pc::MatchCells(*i.Cells, *Demo10().Lib);
        pc::PdfWorkplanOptions o;
        o.RealSize = true;
        if (const pc::Status s = pc::PlanPdfWorkplan(i.Inputs(), o, i.Layout); !s)
            Fail(s.message());
        return i;
    }();
    return in;
}

// Runs one page per iteration, cycling through the sections.
template <typename DrawPage>
void RunPages(benchmark::State& state, DrawPage drawPage)
{
    const PdfInput& in = Input();
    NullDevice device;
    QPdfWriter writer(&device);
    // At 72 dots per inch one painter unit is one point, and with zero margins the origin is the
    // corner of the sheet.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter p(&writer);
    int n = 0;
    for (auto _ : state) {
        // Sections are numbered row by row. With 3 section columns and 6 sections, the eighth
        // iteration (n = 7) gives section 1, so column 1, row 0.
        const int section = n++ % in.Layout.SectionCount();
        drawPage(p, in, section % in.Layout.SectionCols, section / in.Layout.SectionCols);
        writer.newPage();
    }
    // Ending the painter completes the document, so Written must be read after this.
    p.end();
    state.counters["cells/page"] = double(in.Layout.ColsPerSection) * in.Layout.RowsPerSection;
    // The lower limit of 1 avoids dividing by zero when no iteration ran.
    state.counters["KB/page"] = double(device.Written) / 1024.0 / std::max(1, n);
    // The page count of the planned document, not the number of pages drawn in this run.
    state.counters["pages"] = in.Layout.PageCount();
}

} // namespace

void RegisterPdfBenchmarks()
{
    const std::string group = "PdfPage/1000x1000_cells_A4_real_size";
    // The "plain_" prefix makes the ratio table report engine time divided by this page's time.
    benchmark::RegisterBenchmark((group + "/plain_page").c_str(), [](benchmark::State& state) {
        RunPages(state, [](QPainter& p, const PdfInput& in, int px, int py) {
            const pc::PdfWorkplanLayout& l = in.Layout;
            const int c0 = px * l.ColsPerSection, r0 = py * l.RowsPerSection;
            // The last section may be narrower: with 30 columns per section and 1000 in all, px =
            // 33 covers columns 990 to 999.
            const int c1 = std::min(c0 + l.ColsPerSection, in.Project.Cols);
            const int r1 = std::min(r0 + l.RowsPerSection, in.Project.Rows);
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
            const double w = in.Project.CellWidthPx * l.ScaleX, h = in.Project.CellHeightPx * l.ScaleY;
            for (int c = c0; c < c1; ++c)
                for (int r = r0; r < r1; ++r) {
                    const pc::TTileRec& t = Demo10().Lib->Tiles[in.Cells->Cell(c, r).Tile];
                    // With w = h = 28, the cell two columns right and one row down from the
                    // section's first starts at (96, 108).
                    const QRectF cell(40 + (c - c0) * w, 80 + (r - r0) * h, w, h);
                    p.fillRect(cell, pc::TileQColor(t.AvgColor));
                    // The number starts at the cell's centre, so no text has to be measured.
                    p.drawText(cell.center(), QString::number(in.Cells->Cell(c, r).Tile));
                }
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "/engine").c_str(), [](benchmark::State& state) {
        RunPages(state, [](QPainter& p, const PdfInput& in, int px, int py) {
            // Inputs() is rebuilt for each page, inside the measured time.
            pc::DrawPdfSectionPage(p, in.Inputs(), in.Layout, px, py);
        });
    })->Unit(benchmark::kMillisecond);
}

} // namespace pcbench
