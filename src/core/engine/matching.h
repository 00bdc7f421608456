#pragma once
// Cell grid and tile matching: the input picture is cut into the project's
// cells, every cell's colour is measured, and every cell gets the enabled tile
// whose average colour is nearest, with Floyd-Steinberg error diffusion to the
// cells not yet visited. The results are exact: the first strict minimum in
// tile order wins, error shares are rounded half to even and clamped at every
// step, exactly as the lookup tables give them.

#include "common/status.h"
#include "engine/project.h"
#include "engine/render_state.h"
#include "imaging/pixel.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QString>

namespace pc {

class Workspace;

// Pixels per cell side of the picture the cells are sampled from.
constexpr int kSamplePixelsPerCell = 6;

// The grid counts that loops may trust: GridCols / GridRows clamped to 0..1000.
int UsedGridCols(const TRenderState& state);
int UsedGridRows(const TRenderState& state);

// Fills SampleColor, Sample, Work and SampleCopy of every grid cell from the
// average of its 6 x 6 block of the work picture (integer averages, truncated).
// A picture smaller than the grid needs leaves every cell as it was.
void SampleCells(TRenderState& state, const QImage& workPicture);

// Index of the nearest enabled tile of the library: the first strict minimum
// of the squared RGB distance, so ties go to the lower index. 0 when no tile
// is enabled or the library is empty.
int32_t FindNearestTile(const TTileLib& lib, const TPixelRec& color);

// Spreads the error between the cell's working colour and the chosen tile's
// colour to the right, lower-left, lower and lower-right neighbours that lie
// inside the grid.
void DiffuseError(TRenderState& state, int c, int r, const TPixelRec& tileColor);

// The matching pass over the whole grid (row by row, each row left to right):
// sets Tile and MatchedTile of every cell, diffuses the error and counts tile
// use. Use counts are added to, not reset. From kMatchHelperFromCells cells
// on, and when more than one worker thread is allowed, a helper thread moves
// the colours in and the results out while the calling thread matches; the
// result is the same either way.
constexpr int64_t kMatchHelperFromCells = 65536;
void MatchCells(TRenderState& state, TTileLib& lib);

// The whole render: resets the use counts, copies the project into
// CurrentProject, takes the grid counts from it, stretches the picture to
// 6 x 6 pixels per cell, samples, matches with the workspace's matching
// choices (MatchWithSettings, whose report goes to ws.LastMatch) and draws
// the mosaic with photo tiles. A project that cannot be matched (no cells,
// more than 1000 columns or rows, unusable pixel sizes or pattern), an empty
// picture or a tile stock short of the cells is refused with a message, and
// nothing is changed.
Status RenderMosaic(Workspace& ws, const TMosaicProject& project, const QImage& picture);

} // namespace pc
