#include "imaging/masking.h"

#include "common/rounding.h"
#include "imaging/fitting.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
// The picture as 32-bit ARGB (converted in place when it is another format);
// false for a null picture.
bool EnsureArgb32(QImage& img)
{
    if (img.isNull())
        return false;
    if (img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(QImage::Format_ARGB32);
    return !img.isNull();
}

// Runs op(readPixel, targetPixel&) over the common area of a read-only
// picture and a target changed in place. The read-only picture is taken by
// value, so it stays intact when it shares its pixels with the target.
template <typename Op>
void ForCommonArea(QImage reader, QImage& target, Op op)
{
    if (!EnsureArgb32(reader) || !EnsureArgb32(target))
        return;
    const int w = std::min(reader.width(), target.width());
    const int h = std::min(reader.height(), target.height());
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const TAlphaColor*>(reader.constScanLine(y));
        auto* out = reinterpret_cast<TAlphaColor*>(target.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = op(in[x], out[x]);
    }
}
} // namespace

void ApplyMaskAsAlpha(const QImage& mask, QImage& target)
{
    ForCommonArea(mask, target, [](TAlphaColor m, TAlphaColor t) { return ((m & 0xFFu) << 24) | (t & 0x00FFFFFFu); });
}

void ApplyMaskThresholdAlpha(const QImage& mask, QImage& target)
{
    ForCommonArea(mask, target, [](TAlphaColor m, TAlphaColor t) {
        return ((m & 0xFFu) == 255u ? 0xFF000000u : 0u) | (t & 0x00FFFFFFu);
    });
}

void CopyOpaqueColors(const QImage& source, QImage& target)
{
    ForCommonArea(source, target, [](TAlphaColor s, TAlphaColor t) {
        return (s >> 24) == 255u ? (s & 0x00FFFFFFu) : (t & 0x00FFFFFFu);
    });
}

TPixelRec AverageColor8x8(const QImage& picture, bool innerOnly)
{
    QImage small;
    FitCropToAspect(picture, small, 8, 8);
    int64_t sr = 0, sg = 0, sb = 0;
    if (EnsureArgb32(small) && small.width() == 8 && small.height() == 8) {
        const int from = innerOnly ? 1 : 0;
        const int to = innerOnly ? 6 : 7;
        for (int y = from; y <= to; ++y) {
            const auto* line = reinterpret_cast<const TAlphaColor*>(small.constScanLine(y));
            for (int x = from; x <= to; ++x) {
                const TPixelRec p = PixelFromColor(line[x]);
                sr += p.R;
                sg += p.G;
                sb += p.B;
            }
        }
    }
    const double n = innerOnly ? 36.0 : 64.0;
    auto mean = [n](int64_t sum) { return uint8_t(std::min<int64_t>(255, RoundHalfEven(double(sum) / n))); };
    return MakePixel(mean(sr), mean(sg), mean(sb), 255);
}

} // namespace pc

namespace pc {

void CopyPixelRect(const QImage& source, const QRect& rect, QImage& target, QPoint at)
{
    if (source.isNull() || target.isNull() || rect.isEmpty())
        return;
    const QImage src = source.format() == QImage::Format_ARGB32 ? source
                                                                 : source.convertToFormat(QImage::Format_ARGB32);
    if (target.format() != QImage::Format_ARGB32)
        target = target.convertToFormat(QImage::Format_ARGB32);
    // Clip the source rectangle to the source, then the shifted one to the target.
    QRect from = rect.intersected(src.rect());
    QPoint to = at + (from.topLeft() - rect.topLeft());
    const QRect into = QRect(to, from.size()).intersected(target.rect());
    if (into.isEmpty())
        return;
    from = QRect(from.topLeft() + (into.topLeft() - to), into.size());
    to = into.topLeft();
    const size_t bytes = size_t(into.width()) * sizeof(TAlphaColor);
    for (int y = 0; y < into.height(); ++y) {
        const auto* in = reinterpret_cast<const TAlphaColor*>(src.constScanLine(from.top() + y)) + from.left();
        auto* out = reinterpret_cast<TAlphaColor*>(target.scanLine(to.y() + y)) + to.x();
        std::memmove(out, in, bytes);
    }
}

} // namespace pc
