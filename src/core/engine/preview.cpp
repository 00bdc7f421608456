#include "engine/preview.h"

#include "common/rounding.h"
#include "engine/drawing.h"
#include "engine/matching.h"
#include "engine/render_state.h"
#include "imaging/fitting.h"
#include "imaging/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace pc {

QSize MosaicPreviewSize(const TMosaicProject& project, QSize size)
{
    if (project.PictureWidth <= 0 || project.PictureHeight <= 0 || size.isEmpty())
        return QSize();
    const double s = std::min(double(size.width()) / project.PictureWidth,
                              double(size.height()) / project.PictureHeight);
    return QSize(std::clamp(int(std::lround(project.PictureWidth * s)), 1, size.width()),
                 std::clamp(int(std::lround(project.PictureHeight * s)), 1, size.height()));
}

namespace {

// One channel of src laid over dst with coverage a (0..255).
inline uint32_t Mix(uint32_t src, uint32_t dst, uint32_t a) { return (src * a + dst * (255 - a) + 127) / 255; }

inline TAlphaColor Over(TAlphaColor src, TAlphaColor dst, uint32_t a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= Mix((src >> shift) & 0xFF, (dst >> shift) & 0xFF, a) << shift;
    return out;
}

} // namespace

Status RenderMosaicPreview(const QImage& picture, const TMosaicProject& project, const TTileLib& lib,
                           const MatchSettings& matching, QSize size, QImage& preview)
{
    if (picture.isNull())
        return Status::Error(QStringLiteral("There is no picture to preview the mosaic of"));
    const QSize target = MosaicPreviewSize(project, size);
    QString reason;
    if (!ProjectIsRenderable(project, &reason))
        return Status::Error(reason);
    if (target.isEmpty())
        return Status::Error(
            QStringLiteral("The preview size %1 x %2 is empty").arg(size.width()).arg(size.height()));
    const int tileCount = UsedTileCount(lib);
    if (tileCount == 0)
        return Status::Error(QStringLiteral("The library has no tiles to preview the mosaic with"));

    // The cells, sampled and matched as RenderMosaic does it. The block is
    // taken uninitialised: only the grid's own cells are written and read.
    std::unique_ptr<TRenderState> state(new TRenderState);
    std::memcpy(static_cast<void*>(&state->CurrentProject), &project, sizeof(TMosaicProject));
    state->GridCols = project.Cols;
    state->GridRows = project.Rows;
    const int cols = project.Cols, rows = project.Rows;
    {
        QImage work;
        StretchToSize(picture, work, cols * kSamplePixelsPerCell, rows * kSamplePixelsPerCell);
        SampleCells(*state, work);
    }
    // Matching counts tile use into the library: a copy takes it.
    std::unique_ptr<TTileLib> tiles(new TTileLib);
    std::memcpy(static_cast<void*>(tiles.get()), &lib, sizeof(TTileLib));
    if (Status matched = MatchWithSettings(*state, *tiles, matching); !matched)
        return matched;

    // The cells at a whole pixel size near twice their size in the preview
    // (never above their size in the mosaic), later reduced smoothly: the
    // reduction gives the tile edges and thin gaps their share of a pixel.
    const double scale = std::min(double(target.width()) / project.PictureWidth,
                                  double(target.height()) / project.PictureHeight);
    TMosaicProject small = project;
    small.CellWidthPx = std::clamp(int(std::lround(project.CellWidthPx * scale * 2.0)), 1, project.CellWidthPx);
    const double f = double(small.CellWidthPx) / project.CellWidthPx;
    small.CellHeightPx = std::clamp(int(std::lround(project.CellHeightPx * f)), 1, project.CellHeightPx);
    const int cw = small.CellWidthPx, ch = small.CellHeightPx;
    // The picture extent as ComputeSizes gives it for the smaller cells.
    const int64_t canvasW = std::max<int64_t>(1, RoundHalfEven(double(cw) * project.Pattern.StepFactorX)) * cols;
    const int64_t canvasH = std::max<int64_t>(1, RoundHalfEven(double(ch) * project.Pattern.StepFactorY)) * rows;
    if (canvasW * canvasH > kMaxMosaicPixels)
        return Status::Error(QStringLiteral("The preview of %1 x %2 cells is too large").arg(cols).arg(rows));
    QImage canvas(int(canvasW), int(canvasH), QImage::Format_ARGB32);
    if (canvas.isNull())
        return Status::Error(QStringLiteral("There is not enough memory for the preview of %1 x %2 pixels")
                                 .arg(canvasW)
                                 .arg(canvasH));
    canvas.fill(project.GapColor);

    // How much of each pixel of a small cell the tile covers: the pixels of
    // a mosaic cell the tile photographs are cut to for this gap (those
    // wholly inside the shape), reduced to the small cell by area. At the
    // mosaic's own cell size that is the cut itself.
    TTileLibHeader header = lib.Header;
    header.CellWidthPx = project.CellWidthPx;
    header.CellHeightPx = project.CellHeightPx;
    QImage mask;
    MakeShapeMask(header, mask, project.GapSize);
    if (mask.size() != QSize(project.CellWidthPx, project.CellHeightPx))
        return Status::Error(QStringLiteral("The tile shape of the library cannot be drawn"));
    for (int y = 0; y < mask.height(); ++y) {
        auto* line = reinterpret_cast<TAlphaColor*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            line[x] = (line[x] & 0xFFu) == 0xFFu ? 0xFFFFFFFFu : 0xFF000000u;
    }
    if (mask.size() != QSize(cw, ch))
        mask = mask.scaled(cw, ch, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> cover(size_t(cw) * ch);
    for (int y = 0; y < ch; ++y) {
        const auto* line = reinterpret_cast<const TAlphaColor*>(mask.constScanLine(y));
        for (int x = 0; x < cw; ++x)
            cover[size_t(y) * cw + x] = uint8_t(line[x] & 0xFFu);
    }

    uchar* const bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int t = state->Cell(c, r).Tile;
            if (t < 0 || t >= tileCount)
                continue;
            const TPixelRec& p = tiles->Tiles[t].AvgColor;
            const TAlphaColor colour = ColorFromRGBA(p.R, p.G, p.B, 255);
            const TRectF32 rect = CellRect(c, r, small);
            const int64_t x0 = int64_t(std::floor(double(rect.Left) + 0.5));
            const int64_t y0 = int64_t(std::floor(double(rect.Top) + 0.5));
            const int xa = int(std::max<int64_t>(0, -x0)), xb = int(std::min<int64_t>(cw, canvasW - x0));
            const int ya = int(std::max<int64_t>(0, -y0)), yb = int(std::min<int64_t>(ch, canvasH - y0));
            for (int y = ya; y < yb; ++y) {
                auto* line = reinterpret_cast<TAlphaColor*>(bits + qsizetype(y0 + y) * stride) + x0;
                const uint8_t* a = &cover[size_t(y) * cw];
                for (int x = xa; x < xb; ++x) {
                    if (a[x] == 255)
                        line[x] = colour;
                    else if (a[x] != 0)
                        line[x] = Over(colour, line[x], a[x]);
                }
            }
        }
    preview = canvas.size() == target ? canvas
                                      : canvas.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Status::Ok();
}

} // namespace pc
