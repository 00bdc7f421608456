#include "imaging/reduce.h"

#include <algorithm>

namespace pc {

namespace {

// The mean of four 32-bit pixels, channel by channel, rounded to nearest.
// Two channels are summed at once in 16-bit lanes (four bytes add up to at
// most 1020, so a lane never spills into the next).
inline quint32 Mean4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    constexpr quint32 kLanes = 0x00FF00FFu;
    constexpr quint32 kHalf = 0x00020002u;
    const quint32 rb = (((a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kHalf) >> 2) & kLanes;
    const quint32 ag = ((((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) +
                         kHalf) >> 2) & kLanes;
    return rb | (ag << 8);
}

// Writes the pixels of half inside rect (half's pixels) from the 2 x 2
// blocks of source below them. False when cancel was set.
bool HalveInto(const QImage& source, QImage& half, QRect rect, const std::atomic<bool>* cancel)
{
    rect &= half.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const auto* row0 = reinterpret_cast<const quint32*>(source.constScanLine(2 * y));
        const auto* row1 = reinterpret_cast<const quint32*>(source.constScanLine(2 * y + 1));
        auto* out = reinterpret_cast<quint32*>(half.scanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            out[x] = Mean4(row0[2 * x], row0[2 * x + 1], row1[2 * x], row1[2 * x + 1]);
    }
    return true;
}

} // namespace

int ReducedLevelCount(QSize size)
{
    int levels = 0;
    while (std::max(size.width(), size.height()) > kUnreducedSide && size.width() >= 2 && size.height() >= 2) {
        size = QSize(size.width() / 2, size.height() / 2);
        ++levels;
    }
    return levels;
}

bool CanReduce(QImage::Format format)
{
    return format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

std::vector<QImage> MakeReducedLevels(const QImage& picture, const std::atomic<bool>* cancel)
{
    std::vector<QImage> levels;
    const int count = ReducedLevelCount(picture.size());
    if (count == 0 || !CanReduce(picture.format()))
        return levels;
    const QImage* source = &picture;
    for (int k = 0; k < count; ++k) {
        QImage half(source->width() / 2, source->height() / 2, picture.format());
        if (half.isNull() || !HalveInto(*source, half, half.rect(), cancel))
            return {};
        levels.push_back(std::move(half));
        source = &levels.back();
    }
    return levels;
}

void UpdateReducedLevels(const QImage& picture, std::vector<QImage>& levels, QRect region)
{
    region &= picture.rect();
    const QImage* source = &picture;
    for (QImage& half : levels) {
        if (region.isEmpty())
            return;
        // The pixels of the next level that any changed pixel falls into.
        region = QRect(QPoint(region.left() / 2, region.top() / 2), QPoint(region.right() / 2, region.bottom() / 2)) &
                 half.rect();
        HalveInto(*source, half, region, nullptr);
        source = &half;
    }
}

} // namespace pc
