#pragma once
// What the pages of every printed plan share, grid or flowing: the page
// furniture's sizes, the fonts measured in points, the title and footer,
// the tiles' swatches, a page's legend, the calibration bar of real-size
// pages, the cover picture and the parts list pages.

#include "common/status.h"
#include "engine/project.h"
#include "outputs/parts_list.h"
#include "outputs/pdf_workplan.h"
#include "tilelib/tilelib.h"

#include <QFont>
#include <QIODevice>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pc::pdfpage {

// Page furniture, in points.
constexpr double kMargin = 28.35;     // 10 mm round the page: inside what printers can print
constexpr double kHeader = 24;        // title lines of every page
constexpr double kFooter = 16;        // page number line
constexpr double kNumberBand = 16;    // column numbers above, row numbers left of a section
constexpr double kPartsLine = 16;     // one line of the parts list
constexpr double kFadedOpacity = 0.3; // neighbouring pages' cells
constexpr double kMaxOverlap = 36;    // the band of neighbouring cells: one cell, at most 12.7 mm
constexpr double kMaxKeyPoints = 14;  // the largest key text in a cell
constexpr double kCalibrationBand = 18;
constexpr double kCoverDpi = 150;     // the cover picture's pixels per inch on paper

// The legend of a section page: a heading line and rows of entries across
// the page, at kLegendPoints unless its band is too small for them.
constexpr double kLegendPoints = 7;
constexpr double kLegendMinPoints = 1;
constexpr double kLegendHeading = 12;
constexpr double kLegendLine = 1.5;     // line height per point of text
constexpr double kLegendMaxShare = 0.3; // of the page's height below the header

QFont Font(double points, bool bold = false);
// Text measured for a device of 72 dots per inch: widths come in points.
QFontMetricsF Metrics(const QFont& font);
QRectF Edges(double l, double t, double r, double b);
// "A4 portrait, real size, not mirrored": the paper, the scale and the mirror.
QString ScaleText(const PdfWorkplanOptions& o);
QString KeysText(const PlanKeys& keys, bool symbols);
// An empty square to tick, its top-left corner at `at`.
void TickBox(QPainter& p, const QPointF& at, double side);
// The title and its details on top, the page number below; returns the title's right edge.
double PageFrame(QPainter& p, const PdfWorkplanLayout& l, const QString& title, const QStringList& details, int page);
// The swatch of a tile: its picker picture, else its colour.
void Swatch(QPainter& p, const TTileLib& lib, const QImage& pickerMap, int tile, const QRectF& r);

// Widths per point of text of the widest key and symbol, and of a space.
struct KeyWidths {
    double Key = 0.6, Symbol = 0, Space = 0;
};
KeyWidths MeasureKeys(const PlanKeys& keys, bool symbols);
// The room of the page below its header: header to footer.
double PageBody(const QSizeF& page);
// The band a legend of `entries` takes at its full size, up to its share of the page.
double LegendBand(int entries, const KeyWidths& w, bool symbols, const QSizeF& page);
// The legend of a page from `top`: every tile with its swatch, key, symbol,
// name and count there; its heading counts `placed` (cells, tiles).
void DrawLegend(QPainter& p, const TTileLib& lib, const QImage& pickerMap, const PdfWorkplanLayout& l,
                const PlanKeys& keys, std::vector<PdfLegendEntry> entries, double top, const QString& placed);
// A bar of a known length to measure on the print, with its label.
void DrawCalibrationBar(QPainter& p, int32_t sizeUnit, double top);
// The mosaic picture reduced by averaging to about the pixels it is printed with.
void DrawCoverPicture(QPainter& p, const QImage& thumbnail, const QRectF& source, const QRectF& target);
// The cover's lines from below the title, and the mirror's line in bold;
// returns where the next line goes.
double DrawCoverLines(QPainter& p, const PdfWorkplanLayout& l, const QStringList& lines);
// The mosaic's thumbnail fitted to `pic` (mirrored as the plan is) and framed.
void DrawCoverMosaic(QPainter& p, const PdfWorkplanLayout& l, const QImage& thumbnail, const TMosaicProject& project,
                     const QRectF& pic);
// A section's label and a box to tick, centred in its box on the cover's map.
void DrawSectionTag(QPainter& p, const QRectF& box, const QString& label, const QFontMetricsF& fm, double tick);
// The parts list's lines on one page (lines, subtotals, total, note).
int LinesPerPartsPage(const QSizeF& page);
int PartsRowCount(const PartsList& parts);
void DrawPartsPage(QPainter& p, const TTileLib& lib, const QImage& pickerMap, const PdfWorkplanLayout& l,
                   const PartsList& parts, int partsPage);
// Where a section's page meets its neighbours: the section's edges drawn
// dashed across the band of the neighbours round it (`area`), each
// neighbour's label centred tagInsetX, tagInsetY inside the area's edge
// (negative: outside it).
void DrawSectionEdges(QPainter& p, const PdfWorkplanLayout& l, const QRectF& sec, const QRectF& area,
                      double tagInsetX, double tagInsetY, int printedCol, int printedRow);
// The room a neighbour's label takes outside a section's band, across and down.
constexpr double kEdgeTagWidth = 26;
constexpr double kEdgeTagHeight = 11;
// Draws a document's pages into a PDF in the device: drawPages gets a
// painter of one point per unit and the call that starts the next page,
// and returns the pages drawn (fewer than the layout's: stopped).
Status WritePdf(QIODevice& device, const PdfWorkplanLayout& l,
                const std::function<int(QPainter&, const std::function<bool()>&)>& drawPages);
// The paper of the options in their orientation, in points.
QSizeF PaperPoints(const PdfWorkplanOptions& options);

} // namespace pc::pdfpage
