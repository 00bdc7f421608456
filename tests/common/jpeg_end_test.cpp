/*
 * Checks that JpegIsWhole tells a complete JPEG from one cut short, and answers true for whatever
 * is not a JPEG. The samples are encoded in memory, then written to a temporary file whole or
 * shortened.
 */
#include "common/jpeg_end.h"

#include "test_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace pc;

namespace {

QByteArray Jpeg(bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(testsupport::gradientImage(160, 120)));
    return bytes;
}

} // namespace

TEST(JpegIsWhole, FindsAFileCutShortWhereverItIsCut)
{
    testsupport::TempFolder tmp;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QByteArray jpeg = Jpeg(progressive);
        // The cuts by one and two bytes below rely on this: they leave half of the end marker or
        // none of it.
        ASSERT_TRUE(jpeg.endsWith("\xff\xd9"));
        const QString file = tmp.file("x.jpg");
        auto whole = [&](const QByteArray& bytes) {
            testsupport::writeAll(file, bytes);
            return JpegIsWhole(file);
        };
        EXPECT_TRUE(whole(jpeg));
        // Bytes after the end marker are allowed, so looking at the file's last two bytes would
        // not be enough.
        EXPECT_TRUE(whole(jpeg + "data a camera appends after the picture"));
        // Cut in its headers, its tables, its coded data and just before the end marker.
        for (const qsizetype keep : {qsizetype(3), qsizetype(30), jpeg.size() / 3, jpeg.size() * 2 / 3,
                                     jpeg.size() - 2, jpeg.size() - 1})
            EXPECT_FALSE(whole(jpeg.left(keep))) << "cut to " << keep << " of " << jpeg.size() << " bytes";
    }
}

TEST(JpegIsWhole, LeavesOtherFilesToTheirDecoders)
{
    testsupport::TempFolder tmp;
    // The PNG bytes carry an explicit length of 16, since they contain zeros at which a plain C
    // string would end.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } files[] = {{"png cut short", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)},
                 {"empty", QByteArray()},
                 {"text", QByteArray("not a picture")}};
    for (const auto& f : files) {
        testsupport::writeAll(tmp.file("f"), f.Bytes);
        EXPECT_TRUE(JpegIsWhole(tmp.file("f"))) << f.Name;
    }
    // True therefore means that no cut JPEG was found, not that the file exists.
    EXPECT_TRUE(JpegIsWhole(tmp.file("absent.jpg")));
}
