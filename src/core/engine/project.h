#pragma once
// The mosaic project: what the user chose (size, gap, gap colour, pattern)
// and what follows from it (pitch, columns, rows, real size, picture size).
// The record is stored unchanged at the head of the project file.

#include "patterns/pattern.h"
#include "tilelib/tilelib.h"

#include <cstddef>
#include <cstdint>

namespace pc {

// The cell grid holds at most this many columns and rows.
constexpr int kMaxGridCols = 1000;
constexpr int kMaxGridRows = 1000;
// Largest mosaic picture that can be drawn: 4 GiB of 32-bit pixels, enough
// for the largest grid (1000 x 1000 cells) at 32 x 32 pixels a cell
// (32000 x 32000). Drawing, saving and exporting hold it once, without
// further full-size copies.
constexpr int64_t kMaxMosaicPixels = int64_t(1) << 30;

#pragma pack(push, 1)
struct TMosaicProject {
    int32_t SizeUnit;
    float Width;
    float Height;
    int32_t TileShape;
    TPatternRec Pattern;
    float GapSize;
    float CellPitchX;
    float CellPitchY;
    int32_t Cols;
    int32_t Rows;
    float RealWidth;
    float RealHeight;
    int32_t TileSizeMode;
    int32_t CellWidthPx;
    int32_t CellHeightPx;
    int32_t PictureWidth;
    int32_t PictureHeight;
    uint32_t GapColor;
    uint8_t Reserved[4];
};
#pragma pack(pop)

static_assert(sizeof(TMosaicProject) == 2912);
static_assert(offsetof(TMosaicProject, SizeUnit) == 0);
static_assert(offsetof(TMosaicProject, Width) == 4);
static_assert(offsetof(TMosaicProject, Height) == 8);
static_assert(offsetof(TMosaicProject, TileShape) == 12);
static_assert(offsetof(TMosaicProject, Pattern) == 16);
static_assert(offsetof(TMosaicProject, GapSize) == 2856);
static_assert(offsetof(TMosaicProject, CellPitchX) == 2860);
static_assert(offsetof(TMosaicProject, CellPitchY) == 2864);
static_assert(offsetof(TMosaicProject, Cols) == 2868);
static_assert(offsetof(TMosaicProject, Rows) == 2872);
static_assert(offsetof(TMosaicProject, RealWidth) == 2876);
static_assert(offsetof(TMosaicProject, RealHeight) == 2880);
static_assert(offsetof(TMosaicProject, TileSizeMode) == 2884);
static_assert(offsetof(TMosaicProject, CellWidthPx) == 2888);
static_assert(offsetof(TMosaicProject, CellHeightPx) == 2892);
static_assert(offsetof(TMosaicProject, PictureWidth) == 2896);
static_assert(offsetof(TMosaicProject, PictureHeight) == 2900);
static_assert(offsetof(TMosaicProject, GapColor) == 2904);
static_assert(offsetof(TMosaicProject, Reserved) == 2908);

// Settings from the wizard's boxes and the library header, then ComputeSizes.
void UpdateSizeInfo(TMosaicProject& project, const TTileLibHeader& header, double width, double height, double gap,
                    uint32_t gapColor);

// The derived fields from the settings. A zero, negative or non-finite cell
// step (tile size + gap, times the pattern's step factor) gives 0 columns and
// rows; counts and picture sizes saturate instead of overflowing.
void ComputeSizes(TMosaicProject& project, const TTileLibHeader& header);

// Total number of cells (Cols x Rows, 0 for negative counts).
int64_t TotalCells(const TMosaicProject& project);

// Whether a project can be matched and drawn: 1..1000 columns and rows,
// positive cell pixel sizes, a usable pattern, and a picture size within the
// picture budget. When it cannot, reason says why.
bool ProjectIsRenderable(const TMosaicProject& project, QString* reason = nullptr);

} // namespace pc
