/*
 * Encodes synthetic noise pictures into memory under a set number of worker threads and holds the
 * bytes against the single-threaded result, against Qt's own decoder and against the PNG and zlib
 * rules, checked chunk by chunk. The last two tests take the same encoder through the atomic file
 * save and through its failure paths. Pictures come from fixed seeds, so the pixels are the same
 * on each run.
 */
#include "common/file_io.h"
#include "common/parallel.h"
#include "common/png_writer.h"

#include "test_support.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace pc;
using namespace testsupport;

namespace {

// Noise, so that the compressed bands are of many different lengths; alpha
// is either all opaque or spread over every level (colours under alpha 0 too).
QImage NoisePicture(int w, int h, bool translucent, unsigned seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Smooth areas with noise on top, as in a photograph.
            const quint32 base = quint32(x / 7 + y / 5) * 0x010305u & 0x00FFFFFFu;
            const quint32 noise = rng() & 0x00070707u;
            const quint32 alpha = translucent ? (rng() & 0xFFu) << 24 : 0xFF000000u;
            // The sum can carry out of the red byte, as 0xFFFFFF + 0x070707 = 0x1070706 does, and
            // the mask keeps that carry from changing alpha.
            line[x] = alpha | ((base + noise) & 0x00FFFFFFu);
        }
    }
    return img;
}

QByteArray Encode(const QImage& img, int threads)
{
    // The setting has to be a named local: an unnamed temporary would be gone before WritePng
    // runs.
    const WorkerThreadsFor use(threads);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Ok(WritePng(img, buffer)));
    return bytes;
}

struct Chunk {
    QByteArray Type, Data;
};

// The chunks of a PNG file; fails the test on a bad signature, length or CRC.
QList<Chunk> Chunks(const QByteArray& png)
{
    QList<Chunk> out;
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1A\n"));
    qsizetype at = 8;
    // Length, type and CRC take 12 bytes even in a chunk without data, so fewer bytes than that
    // cannot hold a chunk and end the loop.
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (at + 12 + qsizetype(length) > png.size()) {
            ADD_FAILURE() << "chunk beyond the end of the file";
            break;
        }
        const QByteArray typeAndData = png.mid(at + 4, 4 + length);
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        EXPECT_EQ(crc, quint32(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size()))))
            << typeAndData.left(4).toStdString();
        out.append({typeAndData.left(4), typeAndData.mid(4)});
        at += 12 + length;
    }
    // One to eleven stray bytes after the last chunk end the loop quietly and are caught here.
    EXPECT_EQ(at, png.size());
    return out;
}

} // namespace

// Every shape of input: one pixel, one row wider than a band, a column,
// pictures of several bands, other pixel formats; opaque and translucent.
TEST(PngWriter, DecodesToThePicturesPixelsWithAValidStreamWhateverTheThreads)
{
    // ColourType is the PNG code expected in the header: 2 for RGB, 6 for RGB with alpha.
    struct Case {
        const char* Name;
        QImage Picture;
        int ColourType;
    };
    const QImage rgb32 = NoisePicture(300, 40, false, 5).convertToFormat(QImage::Format_RGB32);
    QImage oneTranslucent = NoisePicture(500, 2300, false, 6);
    // Alpha 0xFE is one level below opaque, so a scan that stops early or looks only for clear
    // transparency would wrongly choose type 2.
    oneTranslucent.setPixel(499, 2299, 0xFE123456u); // the very last pixel
    const Case cases[] = {
        {"1x1 opaque", NoisePicture(1, 1, false, 1), 2},
        {"1x1 translucent", NoisePicture(1, 1, true, 2), 6},
        {"one row of 300000", NoisePicture(300000, 1, false, 3), 2},
        {"one column of 5000", NoisePicture(1, 5000, true, 4), 6},
        {"several bands, opaque", NoisePicture(777, 2100, false, 7), 2},
        {"several bands, one pixel not opaque", oneTranslucent, 6},
        {"several bands, translucent", NoisePicture(640, 1700, true, 8), 6},
        {"RGB32", rgb32, 2},
        {"RGB888", NoisePicture(33, 21, false, 9).convertToFormat(QImage::Format_RGB888), 2},
        {"premultiplied", NoisePicture(33, 21, true, 10).convertToFormat(QImage::Format_ARGB32_Premultiplied), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray one = Encode(c.Picture, 1);
        for (int threads : {2, 3, 8})
            EXPECT_EQ(Encode(c.Picture, threads), one) << threads << " threads";

        const QImage back = QImage::fromData(one, "png");
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), c.Picture.convertToFormat(QImage::Format_ARGB32));

        // Every chunk's CRC holds, and the joined pieces are one zlib stream
        // whose checksum holds and which gives a filter byte and the row for every row.
        const QList<Chunk> chunks = Chunks(one);
        ASSERT_GE(chunks.size(), 3);
        EXPECT_EQ(chunks.first().Type, "IHDR");
        // IHDR holds width and height in four bytes each, then the bit depth, which puts the
        // colour type at offset 9.
        EXPECT_EQ(int(uchar(chunks.first().Data[9])), c.ColourType);
        EXPECT_EQ(chunks.last().Type, "IEND");
        QByteArray stream;
        for (const Chunk& ch : chunks)
            if (ch.Type == "IDAT")
                stream += ch.Data;
        // An opaque row of 33 pixels gives 33 * 3 + 1 = 100 bytes with its filter byte.
        const qsizetype rowBytes = qsizetype(c.Picture.width()) * (c.ColourType == 6 ? 4 : 3) + 1;
        // The spare byte lets a stream with too much data show as a wrong size or an error instead
        // of just filling the buffer.
        QByteArray raw(rowBytes * c.Picture.height() + 1, '\0');
        uLongf rawSize = uLongf(raw.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                             reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())),
                  Z_OK);
        EXPECT_EQ(qsizetype(rawSize), rowBytes * c.Picture.height());
    }
}

TEST(PngWriter, SaveImageAtomicWritesItAndTheFileLoadsBackToThePixels)
{
    TempFolder tmp;
    const QImage picture = NoisePicture(400, 300, false, 11);
    QString error;
    ASSERT_TRUE(SaveImageAtomic(picture, tmp.file("mosaic.png")).ToError(&error)) << error.toStdString();
    EXPECT_EQ(testsupport::readAll(tmp.file("mosaic.png")), Encode(picture, 0));
    QImage back;
    ASSERT_TRUE(LoadImageFile(tmp.file("mosaic.png"), back).ToError(&error)) << error.toStdString();
    // QImage equality compares the format too, and nothing is converted here, so loading has to
    // give ARGB32 back even for an opaque picture.
    EXPECT_EQ(back, picture);
}

TEST(PngWriter, AnEmptyPictureOrARefusingDeviceIsAFailureWithAReason)
{
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    const Status refused = WritePng(NoisePicture(10, 10, false, 12), readOnly);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.message().isEmpty());

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const Status empty = WritePng(QImage(), buffer);
    EXPECT_FALSE(empty.ok());
    EXPECT_TRUE(empty.message().contains("empty")) << empty.message().toStdString();
    // The refusal has to come before the first write, so that no signature or header is left
    // behind.
    EXPECT_TRUE(bytes.isEmpty());
}
