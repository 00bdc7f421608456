/*
 * Turns a tile shape code and a bounding box into a closed polygon, then either paints that
 * polygon or rasterises it into a cell mask. Straight-edged shapes go from ShapeOutline to
 * OutlinePolygon, while the ellipse and the leaf have generators of their own. DrawShape and
 * MaskPolygon both choose between these routes, so a further curved shape has to be added to both,
 * or preview and mask will disagree. Painting ends in StrokeAndFill. No state is kept between
 * calls, and y grows downwards, so a negative y lies above the centre.
 */
#include "imaging/shapes.h"

#include "common/rounding.h"

#include <QColor>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pc {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Rotation by an angle narrowed to float32, the way every outline is turned.
struct Rotation {
    double cosA, sinA;
    explicit Rotation(double angle)
    {
        // The cosine and sine are taken from the narrowed angle, so angles that differ only beyond
        // float32 precision give identical points.
        const double a = double(float(angle));
        cosA = std::cos(a);
        sinA = std::sin(a);
    }
    TPointF Apply(TPointF p, TPointF center) const
    {
        // Turns p about the origin and only then adds center, so p must be given relative to the
        // centre.
        const double x = double(p.X), y = double(p.Y);
        return TPointF{float(x * cosA - y * sinA + double(center.X)), float(x * sinA + y * cosA + double(center.Y))};
    }
};

QColor ToQColor(TAlphaColor c) { return QColor::fromRgba(c); }

// Stroke first (opaque black, 1 pixel), then the fill over the inner half of it.
void StrokeAndFill(QPainter& canvas, const QPolygonF& polygon, bool fill, float fillOpacity, TAlphaColor fillColor)
{
    // Shapes without geometry arrive here as an empty polygon and leave the canvas untouched.
    if (polygon.isEmpty())
        return;
    canvas.save();
    canvas.setOpacity(1.0);
    canvas.setPen(QPen(QColor::fromRgba(0xFF000000), 1.0));
    canvas.setBrush(Qt::NoBrush);
    // A polyline does not close itself; the outline is complete because the polygon's last point
    // repeats its first.
    canvas.drawPolyline(polygon);
    if (fill) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(ToQColor(fillColor));
        canvas.setOpacity(double(fillOpacity));
        canvas.drawPolygon(polygon);
    }
    canvas.restore();
}

// Samples the ellipse at kEllipsePoints equal steps of 6 degrees, turns each point about the
// centre of rect, and scales last, so the centre moves with scale too.
QPolygonF EllipsePolygon(const QRectF& rect, double angle, float scale)
{
    const double a = rect.width() / 2.0, b = rect.height() / 2.0;
    const Rotation rot(angle);
    const TPointF center{float(rect.center().x()), float(rect.center().y())};
    QPolygonF poly;
    poly.reserve(kEllipsePoints + 1);
    for (int i = 0; i < kEllipsePoints; ++i) {
        // The angle stops one step short of the full turn, so no sample falls on the start point
        // again. For example, i = 15 gives a quarter turn and the point (0, b), the lowest one
        // before rotation.
        const double theta = i * kTwoPi / kEllipsePoints;
        const TPointF p = rot.Apply(TPointF{float(a * std::cos(theta)), float(b * std::sin(theta))}, center);
        poly << QPointF(double(p.X) * scale, double(p.Y) * scale);
    }
    poly << poly.first();
    return poly;
}

// The polygon of a shape fitted to rect for filling a mask; empty when the
// shape has no geometry.
QPolygonF MaskPolygon(int32_t shape, const QRectF& rect)
{
    if (shape == tsRound)
        return EllipsePolygon(rect, 0.0, 1.0f);
    if (shape == tsLeaf)
        return LeafPolygon(rect);
    // Codes without an outline fall through to here and come back as an empty polygon.
    const TPointF c{float(rect.center().x()), float(rect.center().y())};
    return OutlinePolygon(ShapeOutline(shape, rect.width(), rect.height(), 0.0, c), 1.0f);
}
} // namespace

TShapeOutline ShapeOutline(int32_t shape, double width, double height, double angle, TPointF center)
{
    const double w = width, h = height;
    TShapeOutline out{};
    // Replaces the points with the listed ones and counts them. The longest list has 8 points,
    // within the 11 that Points holds.
    auto set = [&out](std::initializer_list<std::pair<double, double>> pts) {
        out.Count = 0;
        for (const auto& [x, y] : pts)
            out.Points[out.Count++] = TPointF{float(x), float(y)};
    };
    // Corners are given relative to the centre of the bounding box, in order round the shape. For
    // a triangle with w = 40 and h = 20 they are (0, -10), (20, 10) and (-20, 10), so the apex is
    // on top.
    switch (shape) {
    case tsSquare: set({{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}); break;
    case tsTriangle: set({{0, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}); break;
    case kShapeTriangleDown: set({{0, h / 2}, {w / 2, -h / 2}, {-w / 2, -h / 2}}); break;
    case tsRhombus: set({{0, -h / 2}, {w / 2, 0}, {0, h / 2}, {-w / 2, 0}}); break;
    case tsPave: set({{0, -h / 2}, {w / 2, h / 4}, {0, h / 2}, {-w / 2, h / 4}}); break;
    case tsTrapezium: set({{-w / 4, -h / 2}, {w / 4, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}); break;
    case tsHexagon:
        set({{0, -h / 2}, {w / 2, -h / 4}, {w / 2, h / 4}, {0, h / 2}, {-w / 2, h / 4}, {-w / 2, -h / 4}});
        break;
    case kShapeHexagonFlat:
        set({{-w / 4, -h / 2}, {w / 4, -h / 2}, {w / 2, 0}, {w / 4, h / 2}, {-w / 4, h / 2}, {-w / 2, 0}});
        break;
    case tsOctagon:
        set({{-w / 4, -h / 2},
             {w / 4, -h / 2},
             {w / 2, -h / 4},
             {w / 2, h / 4},
             {w / 4, h / 2},
             {-w / 4, h / 2},
             {-w / 2, h / 4},
             {-w / 2, -h / 4}});
        break;
    default: out.Count = 0; break;
    }
    const Rotation rot(angle);
    for (int i = 0; i < out.Count; ++i)
        out.Points[i] = rot.Apply(out.Points[i], center);
    return out;
}

QPolygonF OutlinePolygon(const TShapeOutline& outline, float scale)
{
    QPolygonF poly;
    // The outline is a plain struct that a caller can fill in, so Count is held to the size of
    // Points before it is used as a loop bound.
    const int n = std::clamp(outline.Count, 0, 11);
    if (n == 0)
        return poly;
    poly.reserve(n + 1);
    for (int i = 0; i < n; ++i)
        poly << QPointF(double(outline.Points[i].X) * scale, double(outline.Points[i].Y) * scale);
    poly << poly.first();
    return poly;
}

QPolygonF LeafPolygon(const QRectF& rect)
{
    QPolygonF poly;
    const bool across = rect.width() >= rect.height(); // long axis horizontal
    const double a = (across ? rect.width() : rect.height()) / 2.0; // half length
    // The cap keeps b below a, so c below stays positive and each arc is less than a half circle.
    // In a 100 x 100 box a = 50 and b = min(50, 30) = 30.
    const double b = std::min((across ? rect.height() : rect.width()) / 2.0, a * 0.6); // half width
    // Written as negated comparisons so that NaN sizes are turned away along with zero and
    // negative ones; b is also a divisor below.
    if (!(a > 0.0) || !(b > 0.0))
        return poly;
    // Each arc is part of a circle through both tips (+-a, 0) and the point
    // (0, b) of the widest line: its centre lies at (0, -c) on the short axis.
    const double c = (a * a - b * b) / (2.0 * b);
    // The radius reaches from (0, -c) to (0, b), and c was chosen so that the tips are equally far
    // away: a * a + c * c = r * r. With a = 50 and b = 30, c is about 26.67 and r about 56.67.
    const double r = b + c;
    const double half = std::atan2(a, c); // half the arc's opening angle
    const QPointF mid = rect.center();
    // u runs along the long axis and v across it; swapping them for a tall box lets one set of
    // formulas serve both directions.
    auto put = [&](double u, double v) { poly << (across ? QPointF(mid.x() + u, mid.y() + v) : QPointF(mid.x() + v, mid.y() + u)); };
    // Upper arc from the left tip to the right tip, then the lower arc back.
    for (int i = 0; i < kLeafArcPoints; ++i) {
        // Stops one step before the right tip, which the second loop supplies as its first point,
        // so the tip is not doubled. The second loop leaves the left tip to the closing point in
        // the same way.
        const double t = -half + 2.0 * half * i / kLeafArcPoints;
        put(r * std::sin(t), -(r * std::cos(t) - c));
    }
    for (int i = 0; i < kLeafArcPoints; ++i) {
        const double t = half - 2.0 * half * i / kLeafArcPoints;
        put(r * std::sin(t), r * std::cos(t) - c);
    }
    poly << poly.first();
    return poly;
}

void DrawOutlinePolygon(QPainter& canvas, const TShapeOutline& outline, bool fill, float fillOpacity,
                        TAlphaColor fillColor, float scale)
{
    StrokeAndFill(canvas, OutlinePolygon(outline, scale), fill, fillOpacity, fillColor);
}

void DrawEllipsePolygon(QPainter& canvas, const QRectF& rect, double angle, bool fill, float fillOpacity,
                        TAlphaColor fillColor, float scale)
{
    StrokeAndFill(canvas, EllipsePolygon(rect, angle, scale), fill, fillOpacity, fillColor);
}

void DrawShape(QPainter& canvas, const QRectF& rect, int32_t shape, bool fill, float fillOpacity,
               TAlphaColor fillColor, float scale)
{
    const TPointF c{float(rect.center().x()), float(rect.center().y())};
    DrawOutlinePolygon(canvas, ShapeOutline(shape, rect.width(), rect.height(), 0.0, c), fill, fillOpacity,
                       fillColor, scale);
    // For round and leaf codes the outline above was empty and drew nothing, so these branches do
    // not paint over an earlier shape.
    if (shape == tsRound)
        DrawEllipsePolygon(canvas, rect, 0.0, fill, fillOpacity, fillColor, scale);
    if (shape == tsLeaf) {
        QPolygonF leaf = LeafPolygon(rect);
        // LeafPolygon takes no scale, so the points are multiplied here, about the origin as in
        // OutlinePolygon.
        for (QPointF& p : leaf)
            p *= double(scale);
        StrokeAndFill(canvas, leaf, fill, fillOpacity, fillColor);
    }
}

// The scale reaches only the shape; the tile box and the frame are laid out in bitmap pixels, so
// the shape lines up with its box at scale 1.
void DrawShapePreview(QImage& bitmap, float tileWidth, float tileHeight, int32_t shape, float scale)
{
    if (bitmap.isNull())
        return;
    const double bw = bitmap.width(), bh = bitmap.height();
    // The smaller ratio makes the whole tile fit. A 20 x 10 tile in a 100 x 100 bitmap gives k =
    // min(5, 10) = 5, a box of 100 x 50 and a top margin of 25. Both tile sizes are divisors and
    // must not be zero.
    const double k = std::min(bw / double(tileWidth), bh / double(tileHeight));
    const double pw = double(Trunc(k * double(tileWidth)));
    const double ph = double(Trunc(k * double(tileHeight)));
    const double left = (bw - pw) / 2.0, top = (bh - ph) / 2.0;
    const QRectF box(left, top, pw, ph);

    // Alpha is 0, so whatever the box, shape and frame leave uncovered stays transparent.
    bitmap.fill(0x00FFFFFFu);
    QPainter canvas(&bitmap);
    if (!canvas.isActive())
        return;
    canvas.setRenderHint(QPainter::Antialiasing, true);

    canvas.setPen(Qt::NoPen);
    canvas.setBrush(ToQColor(0xFF66CCFF));
    canvas.setOpacity(0.5);
    canvas.drawRoundedRect(box, 2.0, 2.0);
    canvas.setOpacity(1.0);
    canvas.setPen(QPen(QColor::fromRgba(0xFF000000), 2.0));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRoundedRect(box, 2.0, 2.0);

    DrawShape(canvas, box, shape, true, 0.9f, 0xFFFFCC66, scale);

    // Thin frame round the whole picture, kept inside its pixels.
    canvas.setOpacity(1.0);
    canvas.setPen(QPen(QColor::fromRgba(0xFF000000), 1.0));
    canvas.setBrush(Qt::NoBrush);
    // A 1-pixel pen centred half a pixel inside the edge covers whole pixels: at width 100 the
    // right side runs along x = 99.5 and fills column 99 without blurring.
    canvas.drawRect(QRectF(0.5, 0.5, bw - 1.0, bh - 1.0));
}

bool ShowShapePreview(int32_t shape, float tileWidth, float tileHeight, QSize imageSize, float scale,
                      QImage& picture)
{
    // The negated test also refuses a NaN area.
    if (!(double(tileWidth) * double(tileHeight) > 0.0))
        return false;
    const int64_t w = Trunc(double(imageSize.width()) * double(scale));
    const int64_t h = Trunc(double(imageSize.height()) * double(scale));
    // Checked while still 64-bit, before the sizes are narrowed to int for the image.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    QImage preview(int(w), int(h), QImage::Format_ARGB32);
    if (preview.isNull())
        return false;
    // The scale is already contained in w and h; passing it again would enlarge the shape out of
    // its box.
    DrawShapePreview(preview, tileWidth, tileHeight, shape, 1.0f);
    picture = preview;
    return true;
}

void MakeShapeMask(const TShapeMaskGeometry& geometry, QImage& mask, float gap)
{
    const int64_t W = geometry.CellWidthPx, H = geometry.CellHeightPx;
    // A cell is at most a few hundred pixels; anything beyond a picture's
    // reach gives no mask rather than an overflowing work picture.
    if (W <= 0 || H <= 0 || W > 4096 || H > 4096) {
        mask = QImage();
        return;
    }
    const int ww = int(4 * W), wh = int(4 * H);
    QImage work(ww, wh, QImage::Format_ARGB32);
    work.fill(0xFF000000u);

    const double g = gap, tw = geometry.TileWidth, th = geometry.TileHeight;
    // Half of the gap goes on each side, converted to work pixels. With a 10-pixel cell, tile
    // width 18 and gap 2, ww is 40 and ix = 40 * 2 / (20 * 2) = 2, leaving the tile 36 of 40 work
    // pixels.
    const float ix = float(double(ww) * g / ((tw + g) * 2.0));
    const float iy = float(double(wh) * g / ((th + g) * 2.0));
    const QRectF t(QPointF(ix, iy), QPointF(double(ww) - double(ix), double(wh) - double(iy)));

    // When the gap leaves the tile no width or height, nothing is drawn and the mask stays black.
    if (t.isValid()) {
        // The painter's scope ends before the work pixels are read, so painting is finished by
        // then.
        QPainter p(&work);
        // Work pixels are either black or white; the grey edges come from the averaging alone.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFFFFFFF));
        if (geometry.Shape == tsSquare) {
            p.drawRect(t);
        } else {
            const QPolygonF poly = MaskPolygon(geometry.Shape, t);
            if (!poly.isEmpty())
                p.drawPolygon(poly);
        }
    }

    // 4 x 4 box reduction: each mask pixel is the mean of its 16 work pixels.
    QImage out(int(W), int(H), QImage::Format_ARGB32);
    // One red, green and blue sum per mask pixel of a single row, cleared and reused for the next
    // row. A sum reaches at most 16 * 255 = 4080.
    std::vector<uint32_t> sums(size_t(W) * 3);
    for (int my = 0; my < H; ++my) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < 4; ++dy) {
            const auto* line = reinterpret_cast<const TAlphaColor*>(work.constScanLine(4 * my + dy));
            for (int x = 0; x < ww; ++x) {
                const TAlphaColor c = line[x];
                uint32_t* s = &sums[size_t(x / 4) * 3];
                s[0] += (c >> 16) & 0xFF;
                s[1] += (c >> 8) & 0xFF;
                s[2] += c & 0xFF;
            }
        }
        auto* dst = reinterpret_cast<TAlphaColor*>(out.scanLine(my));
        for (int mx = 0; mx < W; ++mx) {
            const uint32_t* s = &sums[size_t(mx) * 3];
            // Adding 8 rounds to nearest: 8 white pixels of 16 sum to 2040, and 2048 / 16 gives
            // 128.
            dst[mx] = ColorFromRGBA(uint8_t((s[0] + 8) / 16), uint8_t((s[1] + 8) / 16), uint8_t((s[2] + 8) / 16), 255);
        }
    }
    mask = out;
}

} // namespace pc
