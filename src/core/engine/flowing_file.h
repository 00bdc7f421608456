#pragma once
// The tiles file of a flowing project ("<project>.tiles.dat" beside the
// ".fmp"): every laid tile with its place, angle, library slot, sampled
// colour and painted flag, and the layout settings the tiles were laid with
// (so that the mosaic is drawn again the same and can be laid again), and
// the picture's outlines the layout followed (for the layout's figures).
//
// Little-endian, fixed layout, version 1 or 2:
//   offset size
//        0    8  magic "PCFLOW\r\n"
//        8    4  u32 version (1 or 2)
//       12    4  u32 flow detail, 0..100
//       16    8  f64 mosaic width        24  8  f64 mosaic height
//       32    8  f64 tile width          40  8  f64 tile height
//       48    8  f64 gap
//       56    4  i32 tile shape code
//       60    1  u8 automatic edges (0 or 1), then 3 bytes 0
//       64    4  u32 laid tile count N
//       68    4  u32 guide line count L
//       72    4  u32 outline point count E
//       76    4  0
//       80       N x 32 bytes, in laying order:
//                  f64 x, f64 y (centre), f64 angle (degrees),
//                  i32 library slot, u8 red, green, blue (sampled), u8 painted (0 or 1)
//                then L guide lines: u32 point count P (at least 1), P x (f64 x, f64 y)
//                then E x 24 bytes: f64 x, f64 y, f64 direction (degrees, [0, 180))
//                then, in version 2 only, N x i32: the library slot the
//                matching chose for each tile (what the right button gives back)
// and nothing after. A mosaic whose every tile shows the tile the matching
// chose for it is written as version 1, which has no room for them (read
// back, each tile's matched slot is the one it shows). Lengths are in the library's unit (mm for the built-in
// libraries).

#include "common/status.h"
#include "engine/flowing_mosaic.h"

#include <QByteArray>
#include <QString>

namespace pc {

inline constexpr char kFlowingFileMagic[8] = {'P', 'C', 'F', 'L', 'O', 'W', '\r', '\n'};
inline constexpr uint32_t kFlowingFileVersion = 2;
inline constexpr int kFlowingFileHeadBytes = 80;
inline constexpr int kFlowingFileEdgeBytes = 24;
inline constexpr int kFlowingFileTileBytes = 32;
// Bounds a file must keep: the layout's own tile bound, as many guide line
// points as a hand could draw, and an outline point for every pixel of the
// picture the layout reads.
inline constexpr uint32_t kMaxFlowingFileTiles = 4'000'000;
inline constexpr uint32_t kMaxGuidePoints = 1'000'000;
inline constexpr uint32_t kMaxFlowingFileEdges = 4'000'000;

// "<folder>/<base>.tiles.dat" for the project file "<folder>/<base>.fmp".
QString FlowingTilesFileName(const QString& projectFileName);

// The file's bytes for a mosaic.
QByteArray FlowingFileBytes(const FlowingMosaic& mosaic);

// Reads a tiles file's bytes, all checked before anything is taken: the
// magic, the version, the counts against the size, the settings the layout
// accepts (CheckFlowingSettings), every value finite, centres within the
// mosaic (outline points within a tile's length of it), angles within the shape's range ((-90, 90] for rectangles,
// (-45, 45] for squares, 0 for round tiles), slots below tileCount (the
// library's tiles), flags 0 or 1, reserved bytes 0. The neighbours are
// found again as the layout finds them; the colour error is left to the
// caller, who has the library (MeasureFlowingError). A refusal names
// fileName and what is wrong; out is written only on success.
Status ParseFlowingFile(const QByteArray& bytes, int tileCount, const QString& fileName, FlowingMosaic& out);

// The same from a file.
Status ReadFlowingFile(const QString& fileName, int tileCount, FlowingMosaic& out);

// For every tile, the tiles whose centres lie within 1.5 tile sizes (the
// longer side) of its centre, ascending: FlowingLayout::Neighbours.
std::vector<std::vector<int32_t>> FindTileNeighbours(const FlowingLayout& layout);

// The colour error of a mosaic as it is: Delta E 2000 between each tile's
// sampled colour and the colour of the library tile it shows.
ColourError MeasureFlowingError(const FlowingMosaic& mosaic, const TTileLib& lib);

} // namespace pc
