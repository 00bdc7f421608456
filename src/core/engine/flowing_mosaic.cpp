#include "engine/flowing_mosaic.h"

#include "common/parallel.h"
#include "imaging/colour_space.h"
#include "imaging/tile_shape.h"
#include "tilelib/maps.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace pc {

std::vector<TPixelRec> SampleTileColours(const QImage& picture, const FlowingLayout& layout)
{
    const int n = int(layout.Tiles.size());
    std::vector<TPixelRec> sampled(size_t(n), TPixelRec{0, 0, 0, 255, 0});
    if (picture.isNull() || n == 0)
        return sampled;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const double kx = rgb.width() / layout.Settings.Width, ky = rgb.height() / layout.Settings.Height;
    const int parts = std::min(n, 64);
    ParallelFor(parts, [&](int part) {
        const Piece piece = PieceOf(n, parts, part);
        for (int i = piece.Begin; i < piece.End; ++i) {
            QPolygonF outline = TileOutline(layout, i);
            for (QPointF& p : outline)
                p = QPointF(p.x() * kx, p.y() * ky);
            const QRect box = outline.boundingRect().toAlignedRect().intersected(rgb.rect());
            int64_t sum[3] = {0, 0, 0}, count = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                for (int x = box.left(); x <= box.right(); ++x)
                    if (outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) {
                        sum[0] += qRed(row[x]);
                        sum[1] += qGreen(row[x]);
                        sum[2] += qBlue(row[x]);
                        ++count;
                    }
            }
            if (count == 0) {
                const LaidTile& t = layout.Tiles[size_t(i)];
                const QRgb c = rgb.pixel(std::clamp(int(t.X * kx), 0, rgb.width() - 1),
                                         std::clamp(int(t.Y * ky), 0, rgb.height() - 1));
                sum[0] = qRed(c), sum[1] = qGreen(c), sum[2] = qBlue(c);
                count = 1;
            }
            TPixelRec& s = sampled[size_t(i)];
            s.R = uint8_t((sum[0] + count / 2) / count);
            s.G = uint8_t((sum[1] + count / 2) / count);
            s.B = uint8_t((sum[2] + count / 2) / count);
            s.Gray = uint8_t((int(s.R) + s.G + s.B) / 3);
        }
    });
    return sampled;
}

Status MatchFlowingTiles(TTileLib& lib, const MatchSettings& settings, FlowingMosaic& mosaic)
{
    const FlowingLayout& layout = mosaic.Layout;
    const int n = int(layout.Tiles.size());
    if (settings.MaxColors > 0)
        return Status::Error(QStringLiteral("A colour budget cannot be chosen for a flowing mosaic yet"));
    if (int(mosaic.Sampled.size()) != n)
        return Status::Error(QStringLiteral("The tiles' colours have not been sampled"));
    if (Status s = CheckStock(lib, settings, n); !s)
        return s;
    const int count = UsedTileCount(lib);
    std::vector<int64_t> left(size_t(kMaxTiles), -1); // -1: unlimited
    for (auto it = settings.Stock.begin(); it != settings.Stock.end(); ++it)
        if (it.key() >= 0 && it.key() < kMaxTiles)
            left[size_t(it.key())] = std::max(0, it.value());
    std::vector<uint8_t> blocked(size_t(kMaxTiles), 0);
    for (int t = 0; t < kMaxTiles; ++t)
        blocked[size_t(t)] = left[size_t(t)] == 0 ? 1 : 0;
    const bool limited = !settings.Stock.isEmpty();
    std::unique_ptr<TileMatcher> fast = limited ? nullptr : MakeTileMatcher(lib, settings.Distance);
    const PlainTileMatcher plain(lib, settings.Distance);
    const bool diffuse = settings.Dither != Diffusion::None;

    std::vector<std::array<float, 3>> error(size_t(n), {0, 0, 0});
    mosaic.Tiles.assign(size_t(n), 0);
    mosaic.Painted.assign(size_t(n), 0);
    std::vector<double> de(static_cast<size_t>(n));
    for (int t = 0; t < count; ++t)
        lib.Tiles[t].UseCount = 0;
    for (int i = 0; i < n; ++i) {
        const TPixelRec& s = mosaic.Sampled[size_t(i)];
        auto work = [&](uint8_t v, int c) {
            return uint8_t(std::clamp<long>(std::lround(double(v) + error[size_t(i)][size_t(c)]), 0, 255));
        };
        const uint8_t r = work(s.R, 0), g = work(s.G, 1), b = work(s.B, 2);
        int32_t tile = fast ? fast->Find(r, g, b) : plain.Find(r, g, b, &blocked);
        tile = std::clamp(tile, 0, kMaxTiles - 1);
        mosaic.Tiles[size_t(i)] = tile;
        if (tile < count)
            ++lib.Tiles[tile].UseCount;
        if (left[size_t(tile)] > 0 && --left[size_t(tile)] == 0)
            blocked[size_t(tile)] = 1;
        const TPixelRec& c = lib.Tiles[tile].AvgColor;
        de[size_t(i)] = DeltaE2000Rgb(s.R, s.G, s.B, c.R, c.G, c.B);
        if (!diffuse)
            continue;
        // The error goes to the neighbours not yet matched, the nearer the more.
        const LaidTile& here = layout.Tiles[size_t(i)];
        double total = 0;
        for (int j : layout.Neighbours[size_t(i)])
            if (j > i)
                total += 1 / std::max(1e-9, std::hypot(layout.Tiles[size_t(j)].X - here.X,
                                                       layout.Tiles[size_t(j)].Y - here.Y));
        if (total <= 0)
            continue;
        const float e[3] = {float(int(r) - c.R), float(int(g) - c.G), float(int(b) - c.B)};
        for (int j : layout.Neighbours[size_t(i)])
            if (j > i) {
                const double w = 1 / std::max(1e-9, std::hypot(layout.Tiles[size_t(j)].X - here.X,
                                                               layout.Tiles[size_t(j)].Y - here.Y)) /
                                 total;
                for (int k = 0; k < 3; ++k)
                    error[size_t(j)][size_t(k)] += float(w) * e[k];
            }
    }
    mosaic.Error = SummariseColourError(std::move(de));
    return Status::Ok();
}

namespace {

// Draws the laid tiles whose areas the filter lets through, in laying order,
// onto the painter's picture of width x height, the photographs cut from the
// source map once per library tile.
template <typename Filter>
void DrawLaidTiles(QPainter& painter, const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap,
                   int width, int height, Filter drawn)
{
    const FlowingLayout& layout = mosaic.Layout;
    const double kx = width / layout.Settings.Width, ky = height / layout.Settings.Height;
    const double w = layout.Settings.TileWidth, h = layout.Settings.TileHeight;
    const bool round = layout.Settings.Shape == tsRound;
    std::vector<QImage> photos(static_cast<size_t>(kMaxTiles));
    std::vector<uint8_t> cut(size_t(kMaxTiles), 0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    QPainterPath shape;
    const QRectF local(-w / 2, -h / 2, w, h);
    if (round)
        shape.addEllipse(local);
    else
        shape.addRect(local);
    for (size_t i = 0; i < layout.Tiles.size() && i < mosaic.Tiles.size(); ++i) {
        if (!drawn(int(i)))
            continue;
        const int tile = std::clamp(mosaic.Tiles[i], 0, kMaxTiles - 1);
        if (!cut[size_t(tile)]) {
            cut[size_t(tile)] = 1;
            const QRect slot = ToQRect(lib.Tiles[tile].SourceRect);
            if (!sourceMap.isNull() && !slot.isEmpty() && sourceMap.rect().contains(slot))
                photos[size_t(tile)] = sourceMap.copy(slot);
        }
        const LaidTile& t = layout.Tiles[i];
        QTransform place;
        place.scale(kx, ky);
        place.translate(t.X, t.Y);
        place.rotate(-t.AngleDeg);
        painter.setTransform(place);
        const QImage& photo = photos[size_t(tile)];
        if (photo.isNull()) {
            painter.setBrush(QColor::fromRgb(lib.Tiles[tile].AvgColor.R, lib.Tiles[tile].AvgColor.G,
                                             lib.Tiles[tile].AvgColor.B));
        } else {
            QBrush brush(photo);
            QTransform fit;
            fit.translate(local.left(), local.top());
            fit.scale(w / photo.width(), h / photo.height());
            brush.setTransform(fit);
            painter.setBrush(brush);
        }
        painter.drawPath(shape);
    }
}

} // namespace

Status DrawFlowingMosaic(const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap, int width,
                         int height, uint32_t gapColor, QImage& picture)
{
    if (width < 1 || height < 1 || int64_t(width) * height > (int64_t(1) << 30))
        return Status::Error(QStringLiteral("The mosaic picture would be %1 x %2 pixels, which is not possible")
                                 .arg(width)
                                 .arg(height));
    QImage out(width, height, QImage::Format_ARGB32);
    if (out.isNull())
        return Status::Error(QStringLiteral("There is not enough memory for a mosaic picture of %1 x %2 pixels")
                                 .arg(width)
                                 .arg(height));
    out.fill(QColor::fromRgba(gapColor));
    QPainter painter(&out);
    DrawLaidTiles(painter, mosaic, lib, sourceMap, width, height, [](int) { return true; });
    painter.end();
    picture = out;
    return Status::Ok();
}

QRect FlowingTileArea(const FlowingLayout& layout, int i, int width, int height)
{
    if (i < 0 || i >= int(layout.Tiles.size()) || width < 1 || height < 1)
        return QRect();
    QPolygonF outline = TileOutline(layout, i);
    const double kx = width / layout.Settings.Width, ky = height / layout.Settings.Height;
    for (QPointF& p : outline)
        p = QPointF(p.x() * kx, p.y() * ky);
    return outline.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, width, height));
}

bool RedrawFlowingArea(const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap, uint32_t gapColor,
                       const QRect& area, QImage& picture)
{
    if (picture.isNull())
        return false;
    const QRect clip = area.intersected(picture.rect());
    if (clip.isEmpty())
        return true;
    const int width = picture.width(), height = picture.height();
    QPainter painter(&picture);
    painter.setClipRect(clip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(clip, QColor::fromRgba(gapColor));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    DrawLaidTiles(painter, mosaic, lib, sourceMap, width, height, [&](int i) {
        return FlowingTileArea(mosaic.Layout, i, width, height).intersects(clip);
    });
    painter.end();
    return true;
}

void RecountFlowingUses(const FlowingMosaic& mosaic, TTileLib& lib)
{
    const int count = UsedTileCount(lib);
    for (int t = 0; t < count; ++t)
        lib.Tiles[t].UseCount = 0;
    for (int32_t tile : mosaic.Tiles)
        if (tile >= 0 && tile < count)
            ++lib.Tiles[tile].UseCount;
}

} // namespace pc
