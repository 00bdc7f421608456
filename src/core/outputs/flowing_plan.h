#pragma once
// The plans of a flowing mosaic: its tiles counted for the parts list and
// the order, its keys, the printed cartoon and the workplan sheets, and the
// mosaic drawn with every tile's key instead of its photograph.
//
// A flowing mosaic has no cells: its tiles lie anywhere, each turned to its
// own angle. The cartoon therefore cuts the mosaic into sections of equal
// size in mm, not of whole cells. A tile belongs to the section that holds
// its centre (the sections' left and top edges belong to them, the mosaic's
// right and bottom edges to its last sections), so every tile is counted
// once; a tile that crosses a section's edge is drawn whole on its page and
// faded on the neighbour's, in the band round the section where the pages
// overlap. At real size every tile is printed at its place and angle, its
// outline the library's shape, so the cartoon can be laid on the table and
// the tiles placed on it; the key of each tile is printed upright at its
// centre, to be read without turning the paper.

#include "common/status.h"
#include "engine/flowing_mosaic.h"
#include "engine/project.h"
#include "outputs/parts_list.h"
#include "outputs/pdf_workplan.h"
#include "outputs/plan_keys.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pc {

// What a flowing plan is made from: the mosaic, its project, the working
// library, its picker map and the mosaic's thumbnail, and the plan's choices.
struct FlowingPlanInputs {
    const FlowingMosaic& Mosaic;
    const TMosaicProject& Project;
    const TTileLib& Lib;
    const QImage& PickerMap;
    const QImage& Thumbnail;
    PlanChoices Choices = {};
};

// The tiles laid of every slot of the library (tiles outside it not counted).
std::vector<int64_t> CountFlowingTiles(const FlowingMosaic& mosaic, const TTileLib& lib);
// The plan's keys, given by first use in laying order.
PlanKeys MakeFlowingPlanKeys(const FlowingMosaic& mosaic, const TTileLib& lib,
                             std::optional<IdStyle> style = std::nullopt);
PartsList MakeFlowingPartsList(const FlowingMosaic& mosaic, const TTileLib& lib, const PlanChoices& choices = {});

// ---------------------------------------------------------------- the cartoon

// Where everything of the cartoon lies. Lengths on paper are in points,
// lengths of the mosaic in its unit (mm for the built-in libraries).
struct FlowingPdfLayout {
    // The paper, the options, the sections across and down, the legend's
    // band and the parts pages, as the grid's plan has them.
    PdfWorkplanLayout Pages;
    double Scale = 0;         // points per unit of the mosaic
    double SectionWidth = 0;  // one section, in units
    double SectionHeight = 0;
    double Overlap = 0;       // the band round a section, in units
    QPointF Origin;           // where a section's top-left corner lies on its page, in points
};

// Plans the cartoon. Real size draws the mosaic at its size and the paper
// decides the sections; fit draws sections of ColsPerPage x RowsPerPage
// tile pitches (0: as many as keep the keys readable) as large as the
// paper allows. Fails with a message when there are no tiles or the
// tile's size is unknown.
Status PlanFlowingPdf(const FlowingPlanInputs& in, const PdfWorkplanOptions& options, FlowingPdfLayout& layout);

// The section printed at (printedCol, printedRow), in units, as the page
// shows it (a mirrored plan's x measured from the mosaic's right edge).
QRectF FlowingSectionRect(const FlowingPdfLayout& layout, int printedCol, int printedRow);
// A point of the mosaic (x from its left edge) as printed: x from the
// right edge when mirrored.
QPointF PrintedPoint(const FlowingPdfLayout& layout, const QPointF& mosaicPoint);
// Where a point of the mosaic lands on the page of a section, in points.
QPointF FlowingPagePoint(const FlowingPdfLayout& layout, int printedCol, int printedRow, const QPointF& mosaicPoint);
// The section a tile belongs to: the one that holds its printed centre.
void FlowingSectionOf(const FlowingPdfLayout& layout, const LaidTile& tile, int& printedCol, int& printedRow);
// The tiles of a section's page, by tile index in laying order.
std::vector<int> FlowingSectionTiles(const FlowingPlanInputs& in, const FlowingPdfLayout& layout, int printedCol,
                                     int printedRow);

void DrawFlowingCoverPage(QPainter& p, const FlowingPlanInputs& in, const FlowingPdfLayout& layout,
                          const PartsList& parts);
void DrawFlowingSectionPage(QPainter& p, const FlowingPlanInputs& in, const FlowingPdfLayout& layout,
                            const PartsList& parts, int printedCol, int printedRow);
// Every page into a painter whose unit is one point (as DrawWorkplanPages).
int DrawFlowingPages(QPainter& p, const FlowingPlanInputs& in, const FlowingPdfLayout& layout,
                     const std::function<bool()>& nextPage, const PdfPageFn& onPage = {});
// Plans and writes the cartoon beside the target and renames it into place.
Status SaveFlowingPdf(const QString& fileName, const FlowingPlanInputs& in, const PdfWorkplanOptions& options,
                      const PdfPageFn& onPage = {});

// ---------------------------------------------------------------- sheets and the ID view

// The mosaic drawn with keys: the gap colour, every tile's outline at its
// place and angle filled white and its key (per slot; none: its slot
// number) upright at its centre, into a picture of width x height pixels
// spread over the whole mosaic.
Status DrawFlowingMosaicAsID(const FlowingMosaic& mosaic, const TTileLib& lib, const std::vector<QString>* keys,
                             int width, int height, uint32_t gapColor, QImage& picture);

struct FlowingSheetSettings {
    int PitchesAcross = 30; // tile pitches (the tile's longer side and the gap) per sheet
    int PitchesDown = 30;
    double PixelsPerUnit = 8;
    double FontSize = 12;   // the legend's text in pixels
};

// The sheets of a run: how many across and down, and each one's size in units.
struct FlowingSheetPlan {
    int Cols = 0, Rows = 0;
    double Width = 0, Height = 0;
};
Status PlanFlowingSheets(const FlowingPlanInputs& in, const FlowingSheetSettings& settings, FlowingSheetPlan& plan);

// The cover map (the mosaic's tiles in their colours with the sheets
// outlined and named) and one sheet per section, each its tiles in their
// colours with their keys and the tiles faded that belong to the
// neighbours, and a legend of the sheet's tiles; written into the folder
// under the grid's sheet names, the run's files replacing an earlier run's
// as one set.
Status SaveFlowingSheets(const FlowingPlanInputs& in, const FlowingSheetSettings& settings, const QString& folder);

} // namespace pc
