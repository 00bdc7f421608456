#include "engine/drawing.h"

#include "engine/matching.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace pc {

TRectF32 CellRect(int c, int r, const TMosaicProject& project)
{
    const TPatternCell& e = PatternCellFor(project.Pattern, c, r);
    const float sx = float(e.ScaleX), sy = float(e.ScaleY);
    const float dx = float(e.OffsetX), dy = float(e.OffsetY);
    TRectF32 rect;
    rect.Left = float((double(c) + dx) * double(project.CellWidthPx) * sx);
    rect.Top = float((double(r) + dy) * double(project.CellHeightPx) * sy);
    rect.Right = float(double(rect.Left) + project.CellWidthPx);
    rect.Bottom = float(double(rect.Top) + project.CellHeightPx);
    return rect;
}

bool TileSlotRect(const TTileLib& lib, int tile, int cellW, int cellH, QRect& slot)
{
    if (tile < 0 || tile >= UsedTileCount(lib))
        return false;
    const TTileRec& t = lib.Tiles[tile];
    const int64_t left = int64_t(t.MapCol) * cellW;
    const int64_t top = int64_t(t.MapRow) * cellH;
    // A slot beyond the int range cannot lie inside any picture.
    if (left < INT32_MIN || left > INT32_MAX - int64_t(cellW) || top < INT32_MIN || top > INT32_MAX - int64_t(cellH))
        return false;
    slot = QRect(int(left), int(top), cellW, cellH);
    return true;
}

namespace {

QRectF ToQRectF(const TRectF32& r) { return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)); }

bool IsWhole(float v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1.0e9f; }

// Draws into the mosaic picture. A cell whose rectangle lies on whole pixels
// and inside the picture, with a slot inside its source picture whose pixels
// are each either opaque or fully transparent, is copied pixel by pixel: over
// an opaque picture this is exactly what the painter's source-over draw gives
// for an unscaled slot. Every other cell goes through the painter with smooth
// scaling.
class CellPainter {
public:
    CellPainter(QImage& target, const QImage& source, bool targetOpaque)
        : target_(target), source_(source), targetOpaque_(targetOpaque)
    {
        if (target_.format() != QImage::Format_ARGB32)
            target_ = target_.convertToFormat(QImage::Format_ARGB32);
        bits_ = target_.isNull() ? nullptr : target_.bits(); // detaches before any painter starts
        stride_ = target_.bytesPerLine();
    }
    ~CellPainter() { painter_.reset(); }

    // binaryAlpha: every pixel of the source slot has alpha 0 or 255;
    // sourceOpaque: every pixel has alpha 255.
    void Draw(const TRectF32& dest, const QRect& src, bool binaryAlpha, bool sourceOpaque)
    {
        if (target_.isNull() || source_.isNull())
            return;
        if (!QRect(0, 0, source_.width(), source_.height()).intersects(src))
            return;
        // An opaque source pixel replaces the target pixel; a transparent one
        // leaves it, which is exact only while the target is opaque.
        if ((sourceOpaque || (targetOpaque_ && binaryAlpha)) && TryCopy(dest, src, sourceOpaque))
            return;
        if (!painter_) {
            painter_.emplace(&target_);
            if (!painter_->isActive())
                return;
            painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
        }
        if (painter_->isActive())
            painter_->drawImage(ToQRectF(dest), source_, QRectF(src));
    }

private:
    bool TryCopy(const TRectF32& dest, const QRect& src, bool sourceOpaque)
    {
        if (!IsWhole(dest.Left) || !IsWhole(dest.Top))
            return false;
        if (double(dest.Right) - dest.Left != src.width() || double(dest.Bottom) - dest.Top != src.height())
            return false;
        const int x0 = int(dest.Left), y0 = int(dest.Top);
        if (x0 < 0 || y0 < 0 || int64_t(x0) + src.width() > target_.width() ||
            int64_t(y0) + src.height() > target_.height())
            return false;
        if (!QRect(0, 0, source_.width(), source_.height()).contains(src))
            return false;
        const int w = src.width();
        for (int y = 0; y < src.height(); ++y) {
            const auto* s = reinterpret_cast<const TAlphaColor*>(source_.constScanLine(src.top() + y)) + src.left();
            auto* d = reinterpret_cast<TAlphaColor*>(bits_ + qsizetype(y0 + y) * stride_) + x0;
            if (sourceOpaque) {
                std::memcpy(d, s, size_t(w) * sizeof(TAlphaColor));
                continue;
            }
            for (int x = 0; x < w; ++x)
                if ((s[x] >> 24) != 0)
                    d[x] = s[x];
        }
        return true;
    }

    QImage& target_;
    const QImage& source_;
    bool targetOpaque_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    std::optional<QPainter> painter_;
};

// Alpha kinds of the slots of a fast map, found once per slot.
class SlotAlpha {
public:
    explicit SlotAlpha(const QImage& map) : map_(map), kinds_(size_t(kMaxTiles), kUnknown) {}

    void Classify(int tile, const QRect& slot, bool& binary, bool& opaque)
    {
        uint8_t& k = kinds_[size_t(tile)];
        if (k == kUnknown)
            k = Scan(slot);
        binary = k != kPartial;
        opaque = k == kOpaque;
    }

private:
    enum : uint8_t { kUnknown, kOpaque, kBinary, kPartial };

    uint8_t Scan(const QRect& slot) const
    {
        const QRect inside = slot & QRect(0, 0, map_.width(), map_.height());
        if (inside != slot)
            return kPartial;
        bool allOpaque = true;
        for (int y = slot.top(); y <= slot.bottom(); ++y) {
            const auto* s = reinterpret_cast<const TAlphaColor*>(map_.constScanLine(y));
            for (int x = slot.left(); x <= slot.right(); ++x) {
                const uint32_t a = s[x] >> 24;
                if (a != 255 && a != 0)
                    return kPartial;
                allOpaque = allOpaque && a == 255;
            }
        }
        return allOpaque ? kOpaque : kBinary;
    }

    const QImage& map_;
    std::vector<uint8_t> kinds_;
};

QImage AsArgb32(const QImage& img)
{
    return img.format() == QImage::Format_ARGB32 || img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

void DrawSlot(CellPainter& painter, SlotAlpha& alpha, const TTileLib& lib, int tile, const TRectF32& rect, int cw,
              int ch)
{
    QRect slot;
    if (cw <= 0 || ch <= 0 || !TileSlotRect(lib, tile, cw, ch, slot))
        return;
    bool binary = false, opaque = false;
    alpha.Classify(tile, slot, binary, opaque);
    painter.Draw(rect, slot, binary, opaque);
}

int LoopCols(const TMosaicProject& p) { return std::clamp(p.Cols, 0, kMaxGridCols); }
int LoopRows(const TMosaicProject& p) { return std::clamp(p.Rows, 0, kMaxGridRows); }

} // namespace

bool DrawMosaicAsPhoto(TRenderState& state, const TTileLib& lib, const QImage& fastMap, QImage& mosaic,
                       const TMosaicProject& project, QString* error)
{
    const int64_t pw = project.PictureWidth, ph = project.PictureHeight;
    if (pw < 0 || ph < 0 || pw * ph > kMaxMosaicPixels) {
        if (error)
            *error = QStringLiteral("The mosaic picture would be %1 x %2 pixels, which is not possible")
                         .arg(project.PictureWidth)
                         .arg(project.PictureHeight);
        return false;
    }
    // The project may be the head of the state itself: keep a copy of what the loops read.
    const TMosaicProject p = project;
    mosaic = NewPicture(int(pw), int(ph), p.GapColor);
    const QImage map = AsArgb32(fastMap);
    SlotAlpha alpha(map);
    CellPainter painter(mosaic, map, (p.GapColor >> 24) == 0xFF);
    const int cols = LoopCols(p), rows = LoopRows(p);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const TRectF32 rect = CellRect(c, r, p);
            TCellRec& cell = state.Cell(c, r);
            cell.Center.X = float(double(rect.Left) + (double(rect.Right) - rect.Left) / 2.0);
            cell.Center.Y = float(double(rect.Top) + (double(rect.Bottom) - rect.Top) / 2.0);
            DrawSlot(painter, alpha, lib, cell.Tile, rect, p.CellWidthPx, p.CellHeightPx);
        }
    }
    return true;
}

bool DrawMosaicAsPhoto(Workspace& ws, const TMosaicProject& project, QString* error)
{
    return DrawMosaicAsPhoto(*ws.RenderState, ws.WorkingLib, ws.FastMap, ws.MosaicPicture, project, error);
}

void DrawMosaicAsID(const TRenderState& state, const TTileLib& lib, QImage& mosaic, const TMosaicProject& project)
{
    const TMosaicProject& p = project;
    const int cw = p.CellWidthPx, ch = p.CellHeightPx;
    if (mosaic.isNull() || cw <= 0 || ch <= 0 || cw > 1000 || ch > 1000)
        return;
    const int count = UsedTileCount(lib);
    const int cols = LoopCols(p), rows = LoopRows(p);

    // The cells of every tile in drawing order (rows top to bottom, each left
    // to right), gathered in one pass instead of one scan of the grid per tile.
    std::vector<int> first(size_t(count) + 1, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int t = state.Cell(c, r).Tile;
            if (t >= 0 && t < count)
                ++first[size_t(t) + 1];
        }
    for (int i = 0; i < count; ++i)
        first[size_t(i) + 1] += first[size_t(i)];
    std::vector<TCellPos> cells(static_cast<size_t>(first[size_t(count)]));
    std::vector<int> next(first.begin(), first.end() - 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int t = state.Cell(c, r).Tile;
            if (t >= 0 && t < count)
                cells[size_t(next[size_t(t)]++)] = {c, r};
        }

    QImage badge = NewPicture(cw, ch, 0xFFFFFFFF);
    QFont font;
    font.setBold(true);
    if (state.IDFontSize > 0)
        font.setPixelSize(std::min(state.IDFontSize, 1000)); // a damaged file must not ask for giant glyphs
    CellPainter painter(mosaic, badge, true);
    for (int id = 0; id < count; ++id) {
        if (first[size_t(id)] == first[size_t(id) + 1])
            continue; // no cell shows this tile: its badge would not be drawn anywhere
        badge.fill(0xFFFFFFFF);
        {
            QPainter b(&badge);
            b.setRenderHint(QPainter::Antialiasing, true);
            b.setRenderHint(QPainter::TextAntialiasing, true);
            b.setFont(font);
            b.setPen(QPen(QColor(0, 0, 0), 1.0));
            b.drawText(QRectF(0, 0, cw, ch), Qt::AlignCenter | Qt::TextSingleLine, QString::number(id));
            b.setBrush(Qt::NoBrush);
            b.drawEllipse(QRectF(0.5, 0.5, cw - 1.0, ch - 1.0));
        }
        for (int k = first[size_t(id)]; k < first[size_t(id) + 1]; ++k) {
            const TCellPos& pos = cells[size_t(k)];
            painter.Draw(CellRect(pos.Col, pos.Row, p), QRect(0, 0, cw, ch), true, true);
        }
    }
}

void DrawMosaicAsID(Workspace& ws, const TMosaicProject& project)
{
    DrawMosaicAsID(*ws.RenderState, ws.WorkingLib, ws.MosaicPicture, project);
}

void RepaintCell(const TRenderState& state, const TTileLib& lib, const QImage& fastMap, QImage& mosaic, int c,
                 int r, const TMosaicProject& project)
{
    if (c < 0 || r < 0 || c >= kMaxGridCols || r >= kMaxGridRows || mosaic.isNull())
        return;
    const QImage map = AsArgb32(fastMap);
    SlotAlpha alpha(map);
    // The picture under the cell may hold anything: let the painter blend.
    CellPainter painter(mosaic, map, false);
    DrawSlot(painter, alpha, lib, state.Cell(c, r).Tile, CellRect(c, r, project), project.CellWidthPx,
             project.CellHeightPx);
}

void RepaintCell(Workspace& ws, int c, int r, const TMosaicProject& project)
{
    RepaintCell(*ws.RenderState, ws.WorkingLib, ws.FastMap, ws.MosaicPicture, c, r, project);
}

TCellPos CellAtPoint(const TRenderState& state, float x, float y)
{
    auto dist = [&](const TPointF32& p) {
        const float dx = x - p.X, dy = y - p.Y;
        return std::sqrt(dx * dx + dy * dy);
    };
    TCellPos best{0, 0};
    float bestDist = dist(state.Cell(0, 0).Center);
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            const TPointF32& p = state.Cell(c, r).Center;
            if (std::fabs(x - p.X) < 200.0f && std::fabs(y - p.Y) < 200.0f) {
                const float d = dist(p);
                if (d < bestDist) {
                    best = {c, r};
                    bestDist = d;
                }
            }
        }
    }
    return best;
}

} // namespace pc
