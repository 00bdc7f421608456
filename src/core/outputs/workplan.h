#pragma once
// Workplan sheets: the cell grid cut into blocks of N x M cells, one picture
// per block with every cell drawn as a numbered circle at its place and a
// legend of the tiles used, plus a cover map of the whole mosaic. All
// pictures of one run have the same size.

#include "common/folder_commit.h"
#include "common/status.h"
#include "engine/project.h"
#include "engine/render_state.h"
#include "outputs/parts_list.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace pc {

struct TWorkplanSettings {
    int32_t ColsPerSheet = 30;
    int32_t RowsPerSheet = 30;
    int32_t SheetCols = 0;
    int32_t SheetRows = 0;
    int32_t CellWidthPx = 0;  // of the working library's header
    int32_t CellHeightPx = 0;
    float FontSize = 12.0f;
    bool FillCells = true;
    bool ExtraInfo = true;
};

// What a workplan run reads: the cell grid, the current project, the working
// library, its picker map and the mosaic thumbnail, and the plan's choices
// (where the tiles come from, what is printed for a tile, the spare).
struct WorkplanInputs {
    const TRenderState& State;
    const TMosaicProject& Project;
    const TTileLib& Lib;
    const QImage& PickerMap;
    const QImage& Thumbnail;
    PlanChoices Choices = {};
};

// The legend needs RowsPerSheet - 2 rows per column, so pages smaller than 1
// cell across or 3 cells down are refused with a message.
Status CheckWorkplanSettings(const TWorkplanSettings& settings);

// Settings from the dialog's values: page sizes rounded half to even, cell
// pixel sizes from the library header; sheet counts from the grid.
TWorkplanSettings MakeWorkplanSettings(const WorkplanInputs& in, double colsPerSheet, double rowsPerSheet,
                                       double fontSize, bool fillCells, bool extraInfo);
// SheetCols and SheetRows := Ceil(GridCols / ColsPerSheet), Ceil(GridRows / RowsPerSheet).
void UpdateSheetCounts(TWorkplanSettings& settings, const TRenderState& state);

// Texts of the dialog's information labels.
QString WorkplanSizeText(const TMosaicProject& project);        // "Size 1991.00x1595.00mm"
QString WorkplanCellCountText(const TRenderState& state);       // "Count 181x145=26245"
QString WorkplanSheetCountText(const TWorkplanSettings& s);     // "7x5=35 Sheets"
QString WorkplanProgressText(int n, int total);                 // "Current 3 / Total 35"

struct SheetSize {
    int MaxW = 0;
    int MaxH = 0;
};

// Bounding box of the cell rectangles of the block's existing cells, edges
// rounded half to even (right and bottom exclusive).
TRectI SheetRect(const WorkplanInputs& in, const TWorkplanSettings& settings, int firstCol, int firstRow);
// Largest sheet-rectangle width and height over all blocks.
SheetSize MaxSheetSize(const WorkplanInputs& in, const TWorkplanSettings& settings);
// Size of every output picture of a run.
QSize WorkplanPictureSize(const WorkplanInputs& in, const TWorkplanSettings& settings, const SheetSize& max);

void DrawCoverMap(const WorkplanInputs& in, const TWorkplanSettings& settings, const SheetSize& max,
                  QImage& picture);
void DrawSheet(const WorkplanInputs& in, const TWorkplanSettings& settings, const SheetSize& max, QImage& picture,
               int firstCol, int firstRow);

// Where the mosaic picture (PictureWidth x PictureHeight pixels) lies in its
// thumbnail, which shows it fitted and centred.
QRectF MosaicAreaOfThumbnail(const QImage& thumbnail, const TMosaicProject& project);

// File names of the outputs.
QString CoverMapFileName();                 // "Sheet_Covermap.jpg"
QString SheetFileName(int sx, int sy);      // "Sheet_X2 Y3.jpg"
QString SheetTitle(int sx, int sy);         // "Sheet_X2_Y3"

// The largest width and height of a workplan picture: the legend of a page
// only a few cells high grows very wide.
constexpr int kMaxWorkplanPictureSide = 16384;

// Checks the settings, sets the sheet counts and the largest sheet size, and
// refuses (with a message) pictures beyond the picture budget, wider or
// higher than kMaxWorkplanPictureSide or too large for a JPEG file. The
// pictures of a run are drawn only after it succeeds.
Status PrepareWorkplan(const WorkplanInputs& in, TWorkplanSettings& settings, SheetSize& max);

// Called after each sheet is written: its number (1-based), the total and the picture.
using SheetWrittenFn = std::function<void(int n, int total, const QImage& sheet)>;

// Writes the cover map, then one sheet per block (sheet column outer, sheet
// row inner) into the folder as JPEG files, overwriting files of the same
// names. Settings are checked first; a picture that cannot be written ends the
// run with a message naming it (the pictures written before it remain).
// written receives the full paths in writing order.
Status GenerateSheets(const WorkplanInputs& in, TWorkplanSettings settings, const QString& folder,
                      QStringList* written = nullptr, const SheetWrittenFn& onSheet = {});

// Whether a file name is one of a workplan run's outputs: "Sheet_Covermap.jpg"
// or "Sheet_X<n> Y<n>.jpg".
bool IsWorkplanFileName(const QString& name);
// The changes that put a run's files, written into a sub-folder of folder,
// in place as one set: each file moved in, and every other workplan file of
// an earlier run removed, so the folder then holds this run's sheets only.
FolderChanges WorkplanFolderChanges(const QString& folder, const QStringList& written);
// A run's sheets as one set, under the folder's lock: `write` writes them
// into a hidden folder inside it (given) and lists the files written; they
// are then moved in and an earlier run's removed. A failure names the
// folder, not the hidden one.
Status WriteSheetSet(const QString& folder, const std::function<Status(const QString&, QStringList&)>& write);

} // namespace pc
