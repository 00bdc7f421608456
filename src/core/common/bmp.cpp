/*
 * Builds the whole file in one memory block: 122 header bytes, then the pixels converted to
 * ARGB32, last picture row first.
 */
#include "common/bmp.h"

#include <QtEndian>
#include <cstring>

namespace pc {

QByteArray EncodeBmp32(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const qint64 w = img.width(), h = img.height();
    constexpr quint32 kFileHeader = 14, kInfoHeader = 108;
    constexpr quint32 kOffset = kFileHeader + kInfoHeader;
    const qint64 pixelBytes = w * h * 4;
    // A conversion that failed also ends here with an empty array; the total size must fit a
    // signed 32-bit number.
    if (img.isNull() || kOffset + pixelBytes > 0x7FFFFFFF)
        return QByteArray();

    // Header fields that are not set below stay zero.
    QByteArray out(qsizetype(kOffset + pixelBytes), '\0');
    char* p = out.data();
    auto u16 = [p](int at, quint16 v) { qToLittleEndian(v, p + at); };
    auto u32 = [p](int at, quint32 v) { qToLittleEndian(v, p + at); };
    p[0] = 'B';
    p[1] = 'M';
    u32(2, quint32(kOffset + pixelBytes));
    u32(10, kOffset);
    u32(14, kInfoHeader);
    u32(18, quint32(w));
    u32(22, quint32(h)); // positive height: rows bottom-up
    u16(26, 1);          // planes
    u16(28, 32);         // bits per pixel
    u32(30, 3);          // BI_BITFIELDS
    u32(34, quint32(pixelBytes));
    u32(38, 2835); // 72 dpi
    u32(42, 2835);
    u32(54, 0x00FF0000u); // red mask
    u32(58, 0x0000FF00u); // green mask
    u32(62, 0x000000FFu); // blue mask
    u32(66, 0xFF000000u); // alpha mask
    u32(70, 0x73524742u); // 'sRGB' colour space

    for (qint64 y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const quint32*>(img.constScanLine(int(h - 1 - y)));
        // Four-byte pixels make every row a multiple of 4 bytes, as BMP requires, so no padding is
        // needed.
        char* dst = p + kOffset + y * w * 4;
        // A pixel 0x80FF0000 is stored as 00 00 FF 80 on any machine, matching the masks above.
        for (qint64 x = 0; x < w; ++x)
            qToLittleEndian(src[x], dst + 4 * x);
    }
    return out;
}

} // namespace pc
