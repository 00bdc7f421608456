#include "common/jpeg_writer.h"

#include "common/parallel.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace pc {

namespace {

// Qt's writer, in one call.
bool EncodeWhole(const QImage& image, QIODevice& out, int quality, QString* reason)
{
    QImageWriter writer(&out, "jpg");
    writer.setQuality(quality);
    if (writer.write(image))
        return true;
    *reason = writer.errorString();
    return false;
}

bool EncodeToBytes(const QImage& image, int quality, QByteArray& bytes, QString* reason)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return EncodeWhole(image, buffer, quality, reason);
}

// Where the parts of a single-scan baseline JPEG file lie.
struct Layout {
    qsizetype HeightField = -1; // the frame header's picture height (2 bytes)
    qsizetype ScanHeader = -1;  // the SOS marker
    qsizetype ScanData = -1;    // the first byte of the coded data
    int McuWidth = 0, McuHeight = 0;
};

// False for anything but one sequential Huffman-coded scan without restart
// markers, followed by the end marker.
bool ParseLayout(const QByteArray& file, Layout& l)
{
    const auto* p = reinterpret_cast<const uchar*>(file.constData());
    const qsizetype n = file.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[n - 2] != 0xFF || p[n - 1] != 0xD9)
        return false;
    qsizetype at = 2;
    while (at + 4 <= n - 2) {
        if (p[at] != 0xFF)
            return false;
        const uchar marker = p[at + 1];
        const int length = (p[at + 2] << 8) | p[at + 3];
        if (length < 2 || at + 2 + length > n - 2)
            return false;
        const uchar* seg = p + at + 4;
        if (marker == 0xC0 || marker == 0xC1) {
            // Precision, height, width, components, then id, sampling and table of each.
            const int comps = length >= 8 ? seg[5] : 0;
            if (comps < 1 || length < 8 + 3 * comps)
                return false;
            int h = 1, v = 1;
            if (comps > 1) { // an interleaved scan: an MCU spans the largest sampling factors
                for (int c = 0; c < comps; ++c) {
                    h = std::max(h, seg[7 + 3 * c] >> 4);
                    v = std::max(v, seg[7 + 3 * c] & 15);
                }
            }
            l.HeightField = at + 5;
            l.McuWidth = 8 * h;
            l.McuHeight = 8 * v;
        } else if (marker == 0xDA) {
            if (l.HeightField < 0)
                return false;
            l.ScanHeader = at;
            l.ScanData = at + 2 + length;
            // The coded data may hold only stuffed 0xFF bytes (FF 00): no
            // restart marker and no second scan.
            for (qsizetype i = l.ScanData; i < n - 2; ++i) {
                const void* ff = std::memchr(p + i, 0xFF, size_t(n - 2 - i));
                if (!ff)
                    break;
                i = static_cast<const uchar*>(ff) - p;
                if (i + 1 >= n - 2 || p[i + 1] != 0x00)
                    return false;
                ++i;
            }
            return true;
        } else if (marker == 0xDD || (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC)) {
            return false; // restart intervals already, or progressive, lossless or arithmetic coding
        }
        at += 2 + length;
    }
    return false;
}

// Rows [y, y + rows) of the picture, sharing its pixels, with its metadata.
QImage BandOf(const QImage& image, int y, int rows)
{
    QImage band(image.constScanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
    // Set only where they differ from a new picture's: setting them may copy the band.
    if (band.dotsPerMeterX() != image.dotsPerMeterX())
        band.setDotsPerMeterX(image.dotsPerMeterX());
    if (band.dotsPerMeterY() != image.dotsPerMeterY())
        band.setDotsPerMeterY(image.dotsPerMeterY());
    if (image.colorSpace().isValid())
        band.setColorSpace(image.colorSpace());
    for (const QString& key : image.textKeys())
        band.setText(key, image.text(key));
    return band;
}

// The device is expected to take every byte or fail (EncodeImage's does).
bool WriteAll(QIODevice& out, const char* data, qint64 size) { return out.write(data, size) == size; }

} // namespace

namespace {

// Where the pixels come from: rows [y, y + rows) of a picture, or a null
// picture with the reason.
using BandSource = std::function<QImage(int y, int rows, QString* reason)>;

Status WriteJpegBands(int w, int h, const BandSource& bandOf, QIODevice& out, const QString& fileName,
                      const JpegWriteOptions& options)
{
    auto failed = [&](const QString& reason) {
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason));
    };
    QString reason;

    // The sampling factors, hence the MCU, from a file of the top-left corner.
    Layout probe;
    bool banded = false;
    int bandRows = 0, mcusPerBand = 0;
    const qint64 pixels = qint64(w) * h;
    if (w > 0 && h > 0 && w <= 65535 && h <= 65535 && pixels >= 2 * options.BandPixels) {
        QByteArray corner;
        const QImage top = bandOf(0, std::min(h, 16), &reason);
        if (!top.isNull() &&
            EncodeToBytes(top.copy(0, 0, std::min(w, 16), std::min(h, 16)), options.Quality, corner, &reason) &&
            ParseLayout(corner, probe)) {
            const int mcusPerRow = (w + probe.McuWidth - 1) / probe.McuWidth;
            // A restart interval is at most 65535 MCUs.
            const qint64 mcuRows = std::clamp<qint64>(options.BandPixels / (qint64(w) * probe.McuHeight), 1,
                                                      65535 / mcusPerRow);
            bandRows = int(mcuRows) * probe.McuHeight;
            mcusPerBand = int(mcuRows) * mcusPerRow;
            banded = h > bandRows;
        }
    }
    if (!banded) {
        const QImage whole = bandOf(0, h, &reason);
        if (whole.isNull() || !EncodeWhole(whole, out, options.Quality, &reason))
            return failed(reason);
        return Status::Ok();
    }

    const int bands = (h + bandRows - 1) / bandRows;
    const int batch = 2 * std::max(1, WorkerThreads());
    std::vector<QByteArray> coded(size_t(std::min(batch, bands)));
    std::vector<Layout> layouts(coded.size());
    std::vector<QString> reasons(coded.size());
    for (int first = 0; first < bands; first += batch) {
        const int count = std::min(batch, bands - first);
        ParallelFor(count, [&](int i) {
            const int y = (first + i) * bandRows;
            coded[size_t(i)].clear();
            const QImage band = bandOf(y, std::min(bandRows, h - y), &reasons[size_t(i)]);
            if (band.isNull() ||
                !EncodeToBytes(band, options.Quality, coded[size_t(i)], &reasons[size_t(i)]))
                return;
            layouts[size_t(i)] = Layout();
            if (!ParseLayout(coded[size_t(i)], layouts[size_t(i)]) || layouts[size_t(i)].McuWidth != probe.McuWidth ||
                layouts[size_t(i)].McuHeight != probe.McuHeight)
                reasons[size_t(i)] = QStringLiteral("the JPEG writer made a file of another kind for a band");
        });
        for (int i = 0; i < count; ++i) {
            if (!reasons[size_t(i)].isEmpty())
                return failed(reasons[size_t(i)]);
            const QByteArray& file = coded[size_t(i)];
            const Layout& l = layouts[size_t(i)];
            bool written = true;
            if (first + i == 0) {
                // The first band's headers, with the whole height and the
                // restart interval, just before its scan header.
                QByteArray head = file.left(l.ScanHeader);
                head[l.HeightField] = char(h >> 8);
                head[l.HeightField + 1] = char(h & 0xFF);
                const char dri[] = {char(0xFF), char(0xDD), 0, 4, char(mcusPerBand >> 8), char(mcusPerBand & 0xFF)};
                head.append(dri, sizeof dri);
                head.append(file.constData() + l.ScanHeader, l.ScanData - l.ScanHeader);
                written = WriteAll(out, head.constData(), head.size());
            } else {
                const char restart[] = {char(0xFF), char(0xD0 + (first + i - 1) % 8)};
                written = WriteAll(out, restart, sizeof restart);
            }
            written = written && WriteAll(out, file.constData() + l.ScanData, file.size() - 2 - l.ScanData);
            if (!written)
                return failed(out.errorString());
        }
    }
    const char end[] = {char(0xFF), char(0xD9)};
    if (!WriteAll(out, end, sizeof end))
        return failed(out.errorString());
    return Status::Ok();
}

} // namespace

Status WriteJpeg(const QImage& picture, QIODevice& out, const QString& fileName, const JpegWriteOptions& options)
{
    // JPEG has no alpha: the colour channels are written as they are, which
    // Qt's writer does itself for 32-bit pictures (a 32-bit picture is not copied).
    const bool direct = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32;
    const QImage image = direct ? picture : picture.convertToFormat(QImage::Format_RGB32);
    return WriteJpegBands(
        image.width(), image.height(), [&](int y, int rows, QString*) { return BandOf(image, y, rows); }, out,
        fileName, options);
}

Status WriteJpeg(const PictureBands& picture, QIODevice& out, const QString& fileName,
                 const JpegWriteOptions& options)
{
    return WriteJpegBands(
        picture.Width, picture.Height,
        [&](int y, int rows, QString* reason) {
            QImage band(picture.Width, rows, QImage::Format_ARGB32);
            if (band.isNull()) {
                *reason = QStringLiteral("there is not enough memory for a band of %1 x %2 pixels")
                              .arg(picture.Width)
                              .arg(rows);
                return band;
            }
            picture.Draw(y, band);
            return band;
        },
        out, fileName, options);
}

} // namespace pc
