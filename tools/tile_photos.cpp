/*
 * Paints tile pictures from a base colour and a seed. DrawTilePhoto takes its random values from
 * one Random object, so the same arguments repeat the same picture, and adding or reordering a
 * draw changes what follows it. DrawSingleSample lays such a photo, cut to the tile's shape, on a
 * shaded table, while DrawNoSamplePicture uses no randomness and gives a plain placeholder.
 */
#include "tile_photos.h"

#include "imaging/fitting.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace pctools {

uint64_t Random::Next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly; divided by 2^53, even the largest stays just below 1.
double Random::Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

namespace {
int ClampChannel(double v) { return std::clamp(int(std::lround(v)), 0, 255); }
} // namespace

QImage DrawTilePhoto(int w, int h, pc::TAlphaColor base, Glaze glaze, uint64_t seed)
{
    Random rnd(seed);
    QImage img(w, h, QImage::Format_ARGB32);
    const double r0 = (base >> 16) & 0xFF, g0 = (base >> 8) & 0xFF, b0 = base & 0xFF;
    const bool glass = glaze == Glaze::Glass;

    // Shading: a gentle linear light from the upper left, its direction varied a little per tile.
    const double angle = rnd.Range(-0.5, 0.5) + 0.785;
    const double lx = std::cos(angle), ly = std::sin(angle);
    const double shade = glass ? 0.10 : 0.07;
    // Highlight: a soft elliptical glow, off-centre towards the light.
    const double hx = w * rnd.Range(0.25, 0.4), hy = h * rnd.Range(0.22, 0.38);
    const double hr = std::min(w, h) * (glass ? 0.32 : 0.45);
    const double hStrength = glass ? 0.28 : 0.10;
    const double speckle = glass ? 5.0 : 10.0;
    const double rim = std::max(2.0, std::min(w, h) * 0.06);

    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w - 0.5, v = (y + 0.5) / h - 0.5;
            double k = 1.0 - shade * (u * lx + v * ly) * 2.0;
            // Darker rim where the glaze runs thin over the tile's edge.
            const double edge = std::min({x + 0.5, w - x - 0.5, y + 0.5, h - y - 0.5});
            // The factor climbs to 1 at edge == rim, so the band ends without a step: with rim 6,
            // the outermost pixel centre at 0.5 gets 0.89.
            if (edge < rim)
                k *= 0.88 + 0.12 * (edge / rim);
            // One noise value serves all three channels, so the speckle is grey rather than
            // coloured.
            const double n = (rnd.Uniform() - 0.5) * 2.0 * speckle;
            const double dx = (x - hx) / hr, dy = (y - hy) / (hr * 0.8);
            const double glow = hStrength * std::exp(-(dx * dx + dy * dy) * 1.6);
            // The glow closes a share of the distance to white: c = 100 at a glow of 0.28 gains
            // 43, while c = 255 gains nothing.
            auto channel = [&](double c) { return ClampChannel(c * k + n + (255.0 - c) * glow); };
            line[x] = qRgba(channel(r0), channel(g0), channel(b0), 255);
        }
    }
    // Occasional small glaze bubbles on glass and mineral flecks on ceramic.
    const int flecks = glass ? 3 : 12;
    for (int i = 0; i < flecks; ++i) {
        const int fx = int(rnd.Range(rim, w - rim)), fy = int(rnd.Range(rim, h - rim));
        const int d = glass ? 1 : -1;
        // On very small tiles rim can exceed w - rim or h - rim, so the position is clamped into
        // the picture.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(std::clamp(fy, 0, h - 1)));
        const QRgb p = line[std::clamp(fx, 0, w - 1)];
        const int delta = d * int(rnd.Range(12, 28));
        line[std::clamp(fx, 0, w - 1)] =
            qRgba(ClampChannel(qRed(p) + delta), ClampChannel(qGreen(p) + delta), ClampChannel(qBlue(p) + delta), 255);
    }
    return img;
}

QImage DrawSingleSample(int w, int h, pc::TAlphaColor base, Glaze glaze, int shape, uint64_t seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // A light linen-grey table with a faint vertical fall-off.
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const int t = 232 - 18 * y / std::max(1, h);
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(t, t - 2, t - 6, 255);
    }
    const int side = std::min(w, h) * 3 / 5;
    const QRectF box((w - side) / 2.0, (h - side) / 2.0, side, side);
    QImage photo = DrawTilePhoto(side, side, base, glaze, seed);

    QPainterPath outline;
    if (shape == 10) {
        outline.addEllipse(box);
    } else if (shape == 60) {
        // 0.433 is a quarter of the square root of 3, which makes the six sides equal: side 60
        // gives hw 26, hh 30 and edges 30 long.
        const double cx = box.center().x(), cy = box.center().y(), hw = side * 0.433, hh = side / 2.0;
        outline.moveTo(cx, cy - hh);
        outline.lineTo(cx + hw, cy - hh / 2);
        outline.lineTo(cx + hw, cy + hh / 2);
        outline.lineTo(cx, cy + hh);
        outline.lineTo(cx - hw, cy + hh / 2);
        outline.lineTo(cx - hw, cy - hh / 2);
        outline.closeSubpath();
    } else {
        outline.addRoundedRect(box, side * 0.04, side * 0.04);
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Soft shadow below and to the right.
    for (int i = 6; i >= 1; --i) {
        // Six faint copies overlap, so the shadow is darkest near the tile, about 21% black, and
        // fades outwards.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawPath(outline.translated(i * 1.2, i * 1.5));
    }
    p.setClipPath(outline);
    p.drawImage(box, photo);
    // The clip must go before the outline is stroked, or the outer half of the pen line would be
    // cut off.
    p.setClipping(false);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    return img;
}

QImage DrawNoSamplePicture(int w, int h)
{
    QImage img = pc::NewPicture(w, h, 0xFFE6E6E6);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(170, 170, 170), 2.0, Qt::DashLine));
    p.drawRect(QRectF(6, 6, w - 12, h - 12));
    QFont f = p.font();
    // The text follows the picture's height, 20 pixels at 180, but never drops below 10.
    f.setPixelSize(std::max(10, h / 9));
    p.setFont(f);
    p.setPen(QColor(120, 120, 120));
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("no sample"));
    return img;
}

} // namespace pctools
