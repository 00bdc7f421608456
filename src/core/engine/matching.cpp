#include "engine/matching.h"

#include "engine/drawing.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc {

int UsedGridCols(const TRenderState& state) { return std::clamp(state.GridCols, 0, kMaxGridCols); }
int UsedGridRows(const TRenderState& state) { return std::clamp(state.GridRows, 0, kMaxGridRows); }

void SampleCells(TRenderState& state, const QImage& workPicture)
{
    const int cols = UsedGridCols(state);
    const int rows = UsedGridRows(state);
    if (cols == 0 || rows == 0)
        return;
    if (workPicture.isNull() || workPicture.width() < cols * kSamplePixelsPerCell ||
        workPicture.height() < rows * kSamplePixelsPerCell)
        return;
    const QImage pic = workPicture.format() == QImage::Format_ARGB32
                           ? workPicture
                           : workPicture.convertToFormat(QImage::Format_ARGB32);
    constexpr int n = kSamplePixelsPerCell;
    // One band of 6 picture rows at a time: the sums of every cell of a grid
    // row are gathered in one pass over those rows.
    std::vector<uint32_t> sums(size_t(cols) * 3);
    for (int r = 0; r < rows; ++r) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = r * n; y < r * n + n; ++y) {
            const auto* line = reinterpret_cast<const TAlphaColor*>(pic.constScanLine(y));
            for (int c = 0; c < cols; ++c) {
                uint32_t sr = 0, sg = 0, sb = 0;
                for (int x = c * n; x < c * n + n; ++x) {
                    const TAlphaColor p = line[x];
                    sr += (p >> 16) & 0xFF;
                    sg += (p >> 8) & 0xFF;
                    sb += p & 0xFF;
                }
                sums[size_t(c) * 3] += sr;
                sums[size_t(c) * 3 + 1] += sg;
                sums[size_t(c) * 3 + 2] += sb;
            }
        }
        for (int c = 0; c < cols; ++c) {
            const uint8_t ar = uint8_t(sums[size_t(c) * 3] / (n * n));
            const uint8_t ag = uint8_t(sums[size_t(c) * 3 + 1] / (n * n));
            const uint8_t ab = uint8_t(sums[size_t(c) * 3 + 2] / (n * n));
            TCellRec& cell = state.Cell(c, r);
            const TPixelRec p = MakePixel(ar, ag, ab, 255);
            cell.Sample = p;
            cell.Work = p;
            cell.SampleCopy = p;
            cell.SampleColor = ColorFromRGBA(ar, ag, ab, 255);
        }
    }
}

int32_t FindNearestTile(const TTileLib& lib, const TPixelRec& color)
{
    const int count = UsedTileCount(lib);
    int32_t best = 0;
    int32_t bestDist = 16777215;
    int i = 0;
    while (i < count && lib.Tiles[i].Enabled == 0)
        ++i;
    if (i < count) {
        best = i;
        bestDist = ColorDistanceSq(lib.Tiles[i].AvgColor, color);
    }
    for (int j = i; j < count; ++j) {
        if (lib.Tiles[j].Enabled == 0)
            continue;
        const int32_t d = ColorDistanceSq(lib.Tiles[j].AvgColor, color);
        if (d < bestDist) {
            best = j;
            bestDist = d;
        }
    }
    return best;
}

void DiffuseError(TRenderState& state, int c, int r, const TPixelRec& tileColor)
{
    const int cols = UsedGridCols(state);
    const int rows = UsedGridRows(state);
    if (c < 0 || r < 0 || c >= cols || r >= rows)
        return;
    const TPixelRec w = state.Cell(c, r).Work;
    auto share = [&](int nc, int nr, int direction) {
        TPixelRec& n = state.Cell(nc, nr).Work;
        n = ApplyErrorShare(w, tileColor, n, direction);
    };
    if (c + 1 < cols)
        share(c + 1, r, kShareRight);
    if (c >= 1 && r + 1 < rows)
        share(c - 1, r + 1, kShareLowerLeft);
    if (r + 1 < rows)
        share(c, r + 1, kShareBelow);
    if (c + 1 < cols && r + 1 < rows)
        share(c + 1, r + 1, kShareLowerRight);
}

namespace {
// The enabled tiles in index order with their colours, so that the search
// for the nearest tile reads one compact array per cell. Scanning it in
// order with a strict comparison gives the same tile as FindNearestTile.
struct EnabledTile {
    int32_t Index;
    int32_t R, G, B;
};

std::vector<EnabledTile> EnabledTiles(const TTileLib& lib)
{
    std::vector<EnabledTile> out;
    const int count = UsedTileCount(lib);
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const TTileRec& t = lib.Tiles[i];
        if (t.Enabled != 0)
            out.push_back({i, t.AvgColor.R, t.AvgColor.G, t.AvgColor.B});
    }
    return out;
}

int32_t NearestEnabled(const std::vector<EnabledTile>& tiles, const TPixelRec& color)
{
    if (tiles.empty())
        return 0;
    const int32_t r = color.R, g = color.G, b = color.B;
    int32_t best = tiles[0].Index;
    int32_t bestDist = 0x7FFFFFFF;
    for (const EnabledTile& t : tiles) {
        const int32_t dr = t.R - r, dg = t.G - g, db = t.B - b;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = t.Index;
        }
    }
    return best;
}
} // namespace

void MatchCells(TRenderState& state, TTileLib& lib)
{
    const int cols = UsedGridCols(state);
    const int rows = UsedGridRows(state);
    const std::vector<EnabledTile> tiles = EnabledTiles(lib);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            TCellRec& cell = state.Cell(c, r);
            const int32_t t = NearestEnabled(tiles, cell.Work);
            cell.Tile = t;
            cell.MatchedTile = t;
            lib.Tiles[t].UseCount += 1;
            DiffuseError(state, c, r, lib.Tiles[t].AvgColor);
        }
    }
}

bool RenderMosaic(Workspace& ws, const TMosaicProject& project, const QImage& picture, QString* error)
{
    QString reason;
    if (!ProjectIsRenderable(project, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        if (error)
            *error = QStringLiteral("There is no picture to make the mosaic from");
        return false;
    }
    TRenderState& state = *ws.RenderState;
    ResetUseCounts(ws.WorkingLib);
    if (&project != &state.CurrentProject)
        std::memcpy(static_cast<void*>(&state.CurrentProject), &project, sizeof(TMosaicProject));
    state.GridCols = state.CurrentProject.Cols;
    state.GridRows = state.CurrentProject.Rows;
    {
        QImage workPicture;
        StretchToSize(picture, workPicture, state.GridCols * kSamplePixelsPerCell,
                      state.GridRows * kSamplePixelsPerCell);
        SampleCells(state, workPicture);
    }
    MatchCells(state, ws.WorkingLib);
    return DrawMosaicAsPhoto(ws, state.CurrentProject, error);
}

} // namespace pc
