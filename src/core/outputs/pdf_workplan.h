#pragma once
// The printable workplan: a PDF with a cover page (the mosaic, its size and
// a map of the sections), the parts list, and one page per section of the
// mosaic with every cell at its place and shape, its tile's key (and symbol)
// on the tile's colour, column and row numbers along the margins, a heavier
// line every 10 cells, the neighbouring pages' cells faded around it, so the
// pages can be laid side by side, and a legend of the tiles of that page, so
// every page can be worked from alone.
//
// Two scales: "fit" draws a given number of cells per page as large as the
// paper allows; "real size" draws every cell at its real size (a 10 mm tile
// measures 10 mm on paper printed at 100 %), and the paper decides how many
// cells a page holds (a calibration bar on every page checks the print).
// Sections are balanced: a mosaic of N cells across, at most M a page, takes
// ceil(N / M) pages across, each of ceil or floor of N / pages cells, so no
// page holds a sliver. Mirrored pages show the mosaic left to right reversed,
// as tiles glued face down on paper (the indirect method) need it.
//
// Numbers stay text and cells stay vector shapes, so the files are small;
// pages are written one after the other and nothing of a page is kept once
// it is written, so the largest mosaic needs no more memory than one page.

#include "common/status.h"
#include "outputs/workplan.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pc {

enum class PaperSize { A4, A3, Letter, Legal };

// "A4", "A3", "Letter", "Legal".
QString PaperName(PaperSize paper);
QStringList PaperNames();
// Case-insensitive; false for any other name.
bool PaperFromName(const QString& name, PaperSize& paper);

struct PdfWorkplanOptions {
    PaperSize Paper = PaperSize::A4;
    bool Landscape = false;
    bool RealSize = false;
    bool Mirror = false;
    // The most cells per page; 0: as many as the paper holds with readable
    // keys (fit mode) or at real size. Sections are balanced below them.
    int ColsPerPage = 30;
    int RowsPerPage = 30;
    // Each tile's symbol beside its key (also on with the plan's choices).
    bool Symbols = false;
};

// The key text below which a printed key cannot be read, in points.
constexpr double kMinKeyPoints = 6.0;

// Where everything of a workplan lies: sections of cells, their scale on the
// paper and the pages of the document. Lengths are in points (1/72 inch).
struct PdfWorkplanLayout {
    PdfWorkplanOptions Options;
    QSizeF Page;             // the paper in its orientation
    int ColsPerSection = 0;  // cells of one section page
    int RowsPerSection = 0;
    int SectionCols = 0;     // sections across and down
    int SectionRows = 0;
    int GridCols = 0;        // the mosaic's cells across and down
    int GridRows = 0;
    int MaxColsPerPage = 0;  // the most cells a page may hold (asked for, or what the paper holds)
    int MaxRowsPerPage = 0;
    bool Symbols = false;    // symbols beside the keys
    double KeyPoints = 0;    // the key text in the cells of section pages
    double LegendHeight = 0; // the band of the page's legend above the footer
    int LegendEntries = 0;   // the most tiles on one section page
    double CalibrationHeight = 0; // the line of the calibration bar (real size)
    double ScaleX = 0;       // points per mosaic-picture pixel, across and down
    double ScaleY = 0;
    SheetSize MaxSection;    // largest section in mosaic-picture pixels
    double OverlapX = 0;     // the band of neighbouring cells around a section
    double OverlapY = 0;
    int PartsPages = 0;
    int LinesPerPartsPage = 0;
    // What the maker should know before printing (keys too small to read).
    QStringList Warnings;

    int SectionCount() const { return SectionCols * SectionRows; }
    int PageCount() const { return 1 + PartsPages + SectionCount(); }
};

// Points per unit of a library length: 72 / 25.4 for mm, 72 for inch, and
// 72 / 96 for pixel (a pixel taken as 1/96 inch).
double PointsPerUnit(int32_t sizeUnit);

// The cells of each page when `cells` are split into pages of at most
// maxPerPage: ceil(cells / maxPerPage) pages whose sizes differ by at most 1
// and sum to cells (page i starts at cell floor(i x cells / pages)).
std::vector<int> BalancedSplit(int cells, int maxPerPage);

// The length of the calibration bar of real-size pages in points: 4 inches
// for inch libraries, else 100 mm.
double CalibrationBarPoints(int32_t sizeUnit);

// Plans the document. Fails with a message when there are no cells, the cell
// pitch is unknown, a real-size cell does not fit on the paper, or the fit
// mode's page sizes are below 1 cell.
Status PlanPdfWorkplan(const WorkplanInputs& in, const PdfWorkplanOptions& options, PdfWorkplanLayout& layout);

// The label of a section as printed: its row of pages as letters (A, B, ...,
// Z, AA, AB, ...) and its column of pages counted from 1, both in the order
// the pages lie on the table (a mirrored plan counts its columns from the
// mosaic's right edge).
QString SectionLabel(int printedCol, int printedRow);
QString SectionRowLetters(int row);

// The mosaic's cells of the section printed at (printedCol, printedRow): its
// first column and row and its count of columns and rows.
struct PdfSectionCells {
    int FirstCol = 0, FirstRow = 0, Cols = 0, Rows = 0;
};
PdfSectionCells SectionCells(const PdfWorkplanLayout& layout, int printedCol, int printedRow);

// The legend of a section page: each tile placed in the section's own cells
// (not the faded neighbours) with its count there, by tile index.
struct PdfLegendEntry {
    int Tile = 0;
    int64_t Count = 0;
};
std::vector<PdfLegendEntry> SectionLegend(const WorkplanInputs& in, const PdfWorkplanLayout& layout,
                                          int printedCol, int printedRow);

// The pages, each into a painter on a page of the layout's size (points).
void DrawPdfCoverPage(QPainter& p, const WorkplanInputs& in, const PdfWorkplanLayout& layout);
void DrawPdfPartsPage(QPainter& p, const WorkplanInputs& in, const PdfWorkplanLayout& layout, int partsPage);
// The section printed at (printedCol, printedRow) of the layout.
void DrawPdfSectionPage(QPainter& p, const WorkplanInputs& in, const PdfWorkplanLayout& layout, int printedCol,
                        int printedRow);
// The same with the document's parts list, made once for all pages.
void DrawPdfCoverPage(QPainter& p, const WorkplanInputs& in, const PdfWorkplanLayout& layout,
                      const PartsList& parts);
void DrawPdfPartsPage(QPainter& p, const WorkplanInputs& in, const PdfWorkplanLayout& layout,
                      const PartsList& parts, int partsPage);
void DrawPdfSectionPage(QPainter& p, const WorkplanInputs& in, const PdfWorkplanLayout& layout,
                        const PartsList& parts, int printedCol, int printedRow);

// Called after every page with the pages done and the total; returning
// false stops the run.
using PdfPageFn = std::function<bool(int done, int total)>;

// The paper of the layout in its orientation, without margins: the pages are
// drawn edge to edge, in points.
QPageLayout PdfPageLayout(const PdfWorkplanLayout& layout);
// Draws every page of the document into a painter whose unit is one point
// on a page of the layout's size; nextPage starts the next page (false
// stops the run, as onPage does). A printer draws the same pages as the PDF.
// Returns the pages drawn: layout.PageCount() unless the run was stopped.
int DrawWorkplanPages(QPainter& p, const WorkplanInputs& in, const PdfWorkplanLayout& layout,
                      const std::function<bool()>& nextPage, const PdfPageFn& onPage = {});
// Writes the whole document into an open device.
Status WritePdfWorkplan(QIODevice& device, const WorkplanInputs& in, const PdfWorkplanLayout& layout,
                        const PdfPageFn& onPage = {});
// Plans and writes the document beside the target and renames it into place,
// so a failed or stopped run leaves an earlier file of that name as it was.
Status SavePdfWorkplan(const QString& fileName, const WorkplanInputs& in, const PdfWorkplanOptions& options,
                       const PdfPageFn& onPage = {});

} // namespace pc
