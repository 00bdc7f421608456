#include "common/jpeg_end.h"

#include <QFile>
#include <cstring>

namespace pc {

namespace {
// Walks the markers: segments with a length are stepped over whole (their
// tables may hold any bytes); inside coded data, FF 00 is a data byte and
// FF D0..D7 a restart marker; FF D9 ends the picture.
bool EndsWithEndMarker(const uchar* b, qint64 n)
{
    if (n < 2 || b[0] != 0xFF || b[1] != 0xD8)
        return true; // not a JPEG
    qint64 i = 2;
    bool coded = false; // inside coded data, after a start-of-scan segment
    while (i + 1 < n) {
        if (b[i] != 0xFF) {
            if (!coded)
                return true; // not a marker where one belongs: no judgement on such a file
            const void* next = std::memchr(b + i, 0xFF, size_t(n - i));
            if (!next)
                return false;
            i = static_cast<const uchar*>(next) - b;
            continue;
        }
        const uchar m = b[i + 1];
        if (m == 0xFF) { // fill byte before a marker
            ++i;
            continue;
        }
        if (m == 0xD9)
            return true;
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            return false;
        const qint64 length = (qint64(b[i + 2]) << 8) | b[i + 3];
        if (m == 0xDA)
            coded = true;
        i += 2 + length;
    }
    return false;
}
} // namespace

bool JpegIsWhole(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const qint64 size = f.size();
    if (size <= 0)
        return true;
    if (const uchar* mapped = f.map(0, size))
        return EndsWithEndMarker(mapped, size);
    const QByteArray bytes = f.readAll();
    return EndsWithEndMarker(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

} // namespace pc
