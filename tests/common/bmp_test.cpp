/*
 * Saves pictures as BMP with SaveImageAtomic, reads them back with LoadImageFile and compares the
 * pixels, once with alpha and once without.
 */
#include "common/bmp.h"
#include "common/file_io.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

TEST(SaveImageAtomic, BmpKeepsEveryAlphaValueAndRowOrder)
{
    QImage img(5, 3, QImage::Format_ARGB32);
    const quint32 alphas[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    // x + y runs from 0 to 6, so all six alphas occur; x * 50 and y * 100 stop at 200, so no
    // colour spills into the next channel.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            img.setPixel(x, y, (alphas[(x + y) % 6] << 24) | quint32(x * 50) << 16 | quint32(y * 100) << 8 | 0x33);
    testsupport::TempFolder tmp;
    QString error;
    ASSERT_TRUE(SaveImageAtomic(img, tmp.file("a.bmp"), &error)) << error.toStdString();
    QImage back;
    ASSERT_TRUE(LoadImageFile(tmp.file("a.bmp"), back, &error)) << error.toStdString();
    // QImage equality compares size and format as well as pixels.
    EXPECT_EQ(back, img);

    // Opaque pictures without an alpha channel still go through the standard writer.
    const QImage rgb = testsupport::solidImage(3, 2, 0xFF102030).convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(SaveImageAtomic(rgb, tmp.file("b.bmp"), &error)) << error.toStdString();
    ASSERT_TRUE(LoadImageFile(tmp.file("b.bmp"), back, &error));
    EXPECT_EQ(back.pixel(2, 1), 0xFF102030u);
    EXPECT_TRUE(EncodeBmp32(QImage()).isEmpty());
}
