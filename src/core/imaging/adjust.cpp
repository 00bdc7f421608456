/*
 * Recolours a picture pixel by pixel, doing the per-channel maths once per call in two 256-entry
 * tables. A pixel is optionally turned gray, mapped through the contrast and brightness line,
 * scaled in saturation by way of HSV, and last multiplied by the exposure factor. Only the
 * saturation step needs all three channels together, so it runs per pixel between the two lookups.
 */
#include "imaging/adjust.h"

#include "common/rounding.h"
#include "imaging/pixel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc {

namespace {
uint8_t ClampRounded(double x)
{
    const int64_t v = RoundHalfEven(x);
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}
} // namespace

void AdjustPicture(const QImage& source, QImage& target, bool grayscale, float brightness, float contrast,
                   float saturation, float exposure)
{
    // Slope of the contrast line through the pivot: 45 degrees turned by up to
    // +-22 degrees at the wizard's limits.
    const float k = float(std::tan((double(contrast) * 44.0 + 45.0) / 180.0 * std::numbers::pi));
    // A channel becomes (v - pivot) * k + lift. With brightness 0.2 the pivot is 102 and the lift
    // 153, so at slope 1 each value rises by 51 before clamping.
    const double b = brightness;
    const double pivot = (1.0 - b) * 127.5;
    const double lift = (b + 1.0) * 127.5;
    const double s = saturation;
    const float f = float(std::pow(2.0, double(exposure)));

    if (&source != &target)
        target = source;
    if (target.isNull())
        return;
    if (target.format() != QImage::Format_ARGB32)
        target = target.convertToFormat(QImage::Format_ARGB32);
    // The conversion allocates a new picture and yields a null one when that fails.
    if (target.isNull())
        return;

    // Both per-channel steps depend on the channel value alone: tabulate them.
    uint8_t linear[256], exposed[256];
    for (int v = 0; v < 256; ++v) {
        linear[v] = RoundClampByte(float((double(v) - pivot) * double(k) + lift));
        exposed[v] = ClampRounded(double(v) * double(f));
    }

    const int w = target.width(), h = target.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<TAlphaColor*>(target.scanLine(y));
        for (int x = 0; x < w; ++x) {
            TPixelRec p = PixelFromColor(line[x]);
            if (grayscale)
                p.R = p.G = p.B = p.Gray;
            TPixelRec q = p;
            q.R = linear[p.R];
            q.G = linear[p.G];
            q.B = linear[p.B];
            THSVColor hsv = PixelToHSV(q);
            hsv.S = std::clamp(hsv.S * s, 0.0, 100.0);
            HSVToPixel(hsv, q);
            line[x] = ColorFromRGBA(exposed[q.R], exposed[q.G], exposed[q.B], p.A);
        }
    }
}

} // namespace pc
