/*
 * Lays out one flat, byte-packed block holding the project settings, a few scalars and a fixed
 * grid of cells, so that a project can be moved to and from disk as raw bytes. The block has the
 * same size however few cells are in use. The assertions pin sizes and offsets, so a changed field
 * stops the build instead of silently shifting the file format.
 */
#pragma once
// The engine block: the current project, a few flags and the whole cell grid.
// It is the exact byte image of a ".fmp" project file (52,002,936 bytes).

#include "common/large_memory.h"
#include "engine/project.h"
#include "imaging/pixel.h"

#include <cstddef>
#include <cstdint>

namespace pc {

#pragma pack(push, 1)
struct TPointF32 {
    float X;
    float Y;
};

// Packed without gaps: 4 colour bytes, three 5-byte pixel records, 17 reserved bytes, two 4-byte
// tile numbers and an 8-byte point make 52.
struct TCellRec {
    uint32_t SampleColor;
    TPixelRec Sample;
    TPixelRec Work;
    TPixelRec SampleCopy;
    uint8_t Reserved[17];
    int32_t Tile;
    int32_t MatchedTile;
    TPointF32 Center;
};

struct TRenderState {
    TMosaicProject CurrentProject;
    uint8_t MosaicReady;
    uint8_t Padding1[3];
    uint8_t Reserved[4];
    int32_t IDFontSize;
    int32_t GridCols;
    int32_t GridRows;
    TCellRec CellGrid[kMaxGridCols][kMaxGridRows]; // [column][row]: column by column
    uint8_t Padding2[4];

    // The indexes are used as given, so callers must keep c below kMaxGridCols and r below
    // kMaxGridRows.
    TCellRec& Cell(int c, int r) { return CellGrid[c][r]; }
    const TCellRec& Cell(int c, int r) const { return CellGrid[c][r]; }

    // 52 MB a block: taken from memory for large blocks (common/large_memory.h).
    static void* operator new(size_t bytes) { return AllocateLarge(bytes); }
    // Must stay paired with the operator new above; std::unique_ptr's default deleter ends up
    // here.
    static void operator delete(void* block) noexcept { FreeLarge(block); }
};
#pragma pack(pop)

static_assert(sizeof(TCellRec) == 52);
static_assert(offsetof(TCellRec, SampleColor) == 0);
static_assert(offsetof(TCellRec, Sample) == 4);
static_assert(offsetof(TCellRec, Work) == 9);
static_assert(offsetof(TCellRec, SampleCopy) == 14);
static_assert(offsetof(TCellRec, Reserved) == 19);
static_assert(offsetof(TCellRec, Tile) == 36);
static_assert(offsetof(TCellRec, MatchedTile) == 40);
static_assert(offsetof(TCellRec, Center) == 44);

static_assert(sizeof(TRenderState) == 52'002'936);
static_assert(offsetof(TRenderState, CurrentProject) == 0);
static_assert(offsetof(TRenderState, MosaicReady) == 2912);
static_assert(offsetof(TRenderState, Padding1) == 2913);
static_assert(offsetof(TRenderState, Reserved) == 2916);
static_assert(offsetof(TRenderState, IDFontSize) == 2920);
static_assert(offsetof(TRenderState, GridCols) == 2924);
static_assert(offsetof(TRenderState, GridRows) == 2928);
static_assert(offsetof(TRenderState, CellGrid) == 2932);
static_assert(offsetof(TRenderState, CellGrid[1][0]) == 2932 + 52'000);
static_assert(offsetof(TRenderState, CellGrid[0][1]) == 2932 + 52);
static_assert(offsetof(TRenderState, Padding2) == 52'002'932);

constexpr qint64 kProjectFileSize = sizeof(TRenderState);

} // namespace pc
