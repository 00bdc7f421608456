#include "common/jpeg_writer.h"
#include "common/parallel.h"

#include "test_support.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <atomic>
#include <random>

using namespace pc;
using namespace testsupport;

namespace {

// Smooth areas with noise and sharp edges on top, as in a mosaic of a photograph.
QImage MosaicLike(int w, int h, QImage::Format format, unsigned seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 base = ((x / 9 + y / 7) % 3 == 0 ? 0x203040u : quint32(x * 3 + y) * 0x010203u) & 0x00FFFFFFu;
            line[x] = (rng() & 0xFF000000u) | ((base + (rng() & 0x000F0F0Fu)) & 0x00FFFFFFu);
        }
    }
    return format == QImage::Format_ARGB32 ? img : img.convertToFormat(format);
}

QByteArray Encode(const QImage& img, int threads, qint64 bandPixels)
{
    const WorkerThreadsFor use(threads);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    JpegWriteOptions options;
    options.BandPixels = bandPixels;
    const Status s = WriteJpeg(img, buffer, QStringLiteral("m.jpg"), options);
    EXPECT_TRUE(s.ok()) << s.message().toStdString();
    return bytes;
}

// Qt's writer in one call, as pictures were written before.
QByteArray QtJpeg(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(92);
    EXPECT_TRUE(writer.write(img.format() == QImage::Format_ARGB32 || img.format() == QImage::Format_RGB32
                                 ? img
                                 : img.convertToFormat(QImage::Format_RGB32)));
    return bytes;
}

QImage Decode(const QByteArray& jpeg)
{
    QImage img;
    EXPECT_TRUE(img.loadFromData(jpeg, "jpg"));
    return img.convertToFormat(QImage::Format_RGB32);
}

// The restart markers (FF D0 to FF D7) in the coded data, in order.
QList<int> RestartMarkers(const QByteArray& jpeg)
{
    const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
    qsizetype at = 2; // segments up to the scan header
    while (at + 4 <= jpeg.size() && p[at + 1] != 0xDA)
        at += 2 + ((p[at + 2] << 8) | p[at + 3]);
    QList<int> out;
    for (qsizetype i = at; i + 1 < jpeg.size(); ++i)
        if (p[i] == 0xFF && p[i + 1] >= 0xD0 && p[i + 1] <= 0xD7)
            out.append(p[i + 1] - 0xD0);
    return out;
}

} // namespace

// Bands of whole MCU rows (16 pixels with Qt's 4:2:0 sampling), the last one
// short or not, widths that are no multiple of the MCU, other pixel formats,
// a picture with a colour space: the joined file decodes to exactly the
// pixels of Qt's own file, on any number of threads with the same bytes, and
// has one restart marker between every two bands.
TEST(JpegWriter, BandsDecodeToThePixelsOfOneCallWhateverTheThreads)
{
    struct Case {
        const char* Name;
        int W, H;
        QImage::Format Format;
        qint64 BandPixels;
        int Bands;
    };
    const Case cases[] = {
        {"two whole bands", 64, 64, QImage::Format_ARGB32, 64 * 32, 2},
        {"last band short", 100, 75, QImage::Format_ARGB32, 100 * 16, 5},
        {"odd width, many bands", 37, 203, QImage::Format_RGB32, 37 * 16, 13},
        {"more than eight bands: markers cycle", 50, 170, QImage::Format_RGB888, 50 * 16, 11},
        {"band rounded down to whole MCU rows", 120, 99, QImage::Format_ARGB32_Premultiplied, 120 * 40, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = MosaicLike(c.W, c.H, c.Format, unsigned(c.W * c.H));
        const QByteArray one = Encode(img, 1, c.BandPixels);
        EXPECT_EQ(Encode(img, 2, c.BandPixels), one);
        EXPECT_EQ(Encode(img, 3, c.BandPixels), one);
        const QImage decoded = Decode(one);
        ASSERT_EQ(decoded.size(), img.size());
        EXPECT_EQ(decoded, Decode(QtJpeg(img)));
        QList<int> expected;
        for (int i = 0; i + 1 < c.Bands; ++i)
            expected.append(i % 8);
        EXPECT_EQ(RestartMarkers(one), expected);
    }

    QImage withSpace = MosaicLike(48, 80, QImage::Format_ARGB32, 5);
    withSpace.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    withSpace.setText(QStringLiteral("Description"), QStringLiteral("mosaic"));
    const QByteArray banded = Encode(withSpace, 2, 48 * 16);
    EXPECT_EQ(RestartMarkers(banded).size(), 4);
    QImage back;
    ASSERT_TRUE(back.loadFromData(banded, "jpg"));
    EXPECT_EQ(back.colorSpace(), withSpace.colorSpace());
    EXPECT_EQ(back.text(QStringLiteral("Description")), QStringLiteral("mosaic"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), Decode(QtJpeg(withSpace)));
}

// A picture given band by band gives the bytes of the whole picture, banded
// or written in one call, and every band asked for lies inside the picture.
TEST(JpegWriter, PictureDrawnBandByBandGivesTheWholePicturesBytes)
{
    const QImage img = MosaicLike(100, 75, QImage::Format_ARGB32, 7);
    for (qint64 bandPixels : {qint64(100 * 16), JpegWriteOptions().BandPixels}) {
        SCOPED_TRACE(bandPixels);
        std::atomic<int> outside{0};
        PictureBands bands;
        bands.Width = img.width();
        bands.Height = img.height();
        bands.Draw = [&](int top, QImage& band) {
            if (top < 0 || top + band.height() > img.height() || band.width() != img.width())
                ++outside;
            else
                band = img.copy(0, top, img.width(), band.height());
        };
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        JpegWriteOptions options;
        options.BandPixels = bandPixels;
        const WorkerThreadsFor use(2);
        ASSERT_TRUE(WriteJpeg(bands, buffer, QStringLiteral("m.jpg"), options).ok());
        EXPECT_EQ(bytes, Encode(img, 1, bandPixels));
        EXPECT_EQ(outside, 0);
    }
}

// A picture of fewer than two bands is Qt's file, byte for byte.
TEST(JpegWriter, SmallPicturesAreQtsOwnFile)
{
    const QImage img = MosaicLike(64, 40, QImage::Format_ARGB32, 9);
    EXPECT_EQ(Encode(img, 2, 64 * 32), QtJpeg(img));
    EXPECT_EQ(Encode(img, 2, JpegWriteOptions().BandPixels), QtJpeg(img));
}

// A device that takes part of a banded file and then refuses: the message
// names the file and the device's reason.
TEST(JpegWriter, RefusedWriteNamesTheFile)
{
    class Full : public QIODevice {
    public:
        Full() { open(QIODevice::WriteOnly); }

    protected:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char*, qint64 size) override
        {
            if (taken_ > 2000) {
                setErrorString(QStringLiteral("No space left on device"));
                return -1;
            }
            taken_ += size;
            return size;
        }

    private:
        qint64 taken_ = 0;
    };
    const QImage img = MosaicLike(64, 256, QImage::Format_ARGB32, 3);
    Full device;
    JpegWriteOptions options;
    options.BandPixels = 64 * 16;
    const Status s = WriteJpeg(img, device, QStringLiteral("/out/m.jpg"), options);
    EXPECT_EQ(s.message(), QStringLiteral("Cannot write \"/out/m.jpg\": No space left on device"));
}
