/*
 * Exercises picture, file, path and number formatting code by running it on small known inputs in
 * a temporary folder and checking pixels, raw bytes, folder contents and error text. Two helpers
 * supply the inputs: one builds a picture whose low-alpha and zero-alpha pixels carry colour, the
 * other splices hand-made chunks with valid checksums into an encoded PNG. Results are turned into
 * a bool plus a message through ToError, so a failure test can check both the refusal and the file
 * named in it. The write, copy and save tests also look at what is left on disk, because a failed
 * operation must not disturb a file that was there before.
 */
#include "common/file_io.h"
#include "common/format.h"
#include "common/png_writer.h"

#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QtEndian>
#include <QLocale>
#include <cstring>
#include <gtest/gtest.h>

using namespace pc;
using namespace testsupport;

namespace {

// A picture whose pixels differ in every channel, alpha included (fully
// transparent pixels keep their colour too).
QImage AlphaPicture()
{
    QImage img(7, 5, QImage::Format_ARGB32);
    // The alpha term passes 255 near the right edge and qRgba keeps its low byte: at (5, 4) it is
    // 29 * 9 = 261, stored as 5. Low alphas beside strong colours are useful, since a round trip
    // through premultiplied pixels would lose colour there.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 37, y * 51, (x + y) * 23, (x * 5 + y) * 9));
    // Alpha 0 with a non-zero colour: code that clears or premultiplies transparent pixels turns
    // this into 0 and fails the comparisons.
    img.setPixel(0, 0, 0x00ABCDEF);
    img.setPixel(6, 4, 0xFFFFFFFF);
    return img;
}

// A PNG of the picture with the chunks (type, then data) put after IHDR.
QByteArray PngWithChunks(const QImage& picture, const QList<QPair<QByteArray, QByteArray>>& chunks)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WritePng(picture, buffer).ok());
    QByteArray png = buffer.data();
    auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (char ch : bytes) {
            // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
            // sign-extended and flip the upper 24 bits too.
            c ^= quint8(ch);
            // Bitwise CRC-32 as PNG uses it, low bit first. 0u - (c & 1) is all ones when the low
            // bit is set and 0 otherwise, so the polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    QByteArray extra;
    // A PNG chunk is length, type, data, checksum. The length counts the data alone, while the
    // checksum covers type and data; a decoder may drop or reject a chunk if either is wrong.
    for (const auto& [type, data] : chunks)
        extra += be32(quint32(data.size())) + type + data + be32(crc(type + data));
    // Offset 33 puts the chunks ahead of the image data, where gAMA and cHRM have to stand to
    // count.
    png.insert(8 + 25, extra); // the signature, then IHDR's 13 bytes in a chunk of 25
    return png;
}

// Packs the values one after another as big-endian 32-bit numbers, the layout of gAMA (one value)
// and cHRM (eight).
QByteArray Be32s(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (quint32 v : values) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        out += b;
    }
    return out;
}

} // namespace

TEST(LoadImage, APngGammaOf1Over22WithSrgbPrimariesIsReadAsSrgb)
{
    // Greys 8, 16 and 32: a pure power curve of 2.2 would read them lighter.
    QImage greys(3, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 3; ++x)
        greys.setPixel(x, 0, qRgb(8 << x, 8 << x, 8 << x));
    // PNG stores gamma times 100000, so 1/2.2 is 45455 and 1/1.8 is 55556. 45100 lies about 0.8 %
    // below 45455, inside the 1 % tolerance.
    const QByteArray gamma22 = Be32s({45455}), gamma18 = Be32s({55556}), gammaNear = Be32s({45100});
    // The order is white point, red, green, blue, each as x then y, again times 100000.
    const QByteArray srgbPrimaries = Be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const QByteArray widePrimaries = Be32s({31270, 32900, 73470, 26530, 11590, 82640, 15000, 6000});
    struct Case {
        const char* What;
        QList<QPair<QByteArray, QByteArray>> Chunks;
        bool AsSrgb;
    };
    // The two cases with both chunks list them in opposite order, so the outcome may not depend on
    // which comes first.
    const Case cases[] = {
        {"gAMA 1/2.2", {{"gAMA", gamma22}}, true},
        {"gAMA 1/2.2 within 1 %", {{"gAMA", gammaNear}}, true},
        {"gAMA 1/2.2 and sRGB's cHRM", {{"cHRM", srgbPrimaries}, {"gAMA", gamma22}}, true},
        {"gAMA 1/1.8", {{"gAMA", gamma18}}, false},
        {"gAMA 1/2.2 and wide primaries", {{"gAMA", gamma22}, {"cHRM", widePrimaries}}, false},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        const QString file = tmp.file("grey.png");
        writeAll(file, PngWithChunks(greys, c.Chunks));
        QImage read;
        ASSERT_TRUE(LoadImageFile(file, read).ok()) << c.What;
        ASSERT_EQ(read.size(), QSize(3, 1));
        const QList<int> levels = {qRed(read.pixel(0, 0)), qRed(read.pixel(1, 0)), qRed(read.pixel(2, 0))};
        if (c.AsSrgb)
            EXPECT_EQ(levels, (QList<int>{8, 16, 32})) << c.What;
        else
            EXPECT_NE(levels, (QList<int>{8, 16, 32})) << c.What << ": converted";
    }
}

TEST(Paths, JoinAddsOneSeparatorAndDirectoryKeepsIt)
{
    EXPECT_EQ(JoinPath("/a/b", "c.dat"), "/a/b/c.dat");
    // A separator already present is not doubled, so the result of DirectoryOf, which ends in one,
    // can be passed straight to JoinPath.
    EXPECT_EQ(JoinPath("/a/b/", "c.dat"), "/a/b/c.dat");
    EXPECT_EQ(DirectoryOf("/x/y/tilelib.dat"), "/x/y/");
}

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporaryBehind)
{
    TempFolder tmp;
    const QString file = tmp.file("data.bin");
    // The old content is longer than the new: overwriting in place without truncating would leave
    // 995 of the old bytes behind "short".
    testsupport::writeAll(file, QByteArray(1000, 'x'));
    QString error;
    ASSERT_TRUE(WriteFileAtomic(file, QByteArray("short")).ToError(&error)) << error.toStdString();
    EXPECT_EQ(testsupport::readAll(file), QByteArray("short"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"data.bin"});
}

TEST(AtomicWrite, FailureNamesTheFile)
{
    TempFolder tmp;
    // The parent folder is never created, so the write cannot succeed.
    const QString file = tmp.file("missing-folder/data.bin");
    QString error;
    EXPECT_FALSE(WriteFileAtomic(file, QByteArray("x")).ToError(&error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
}

// Cancels once Cancelled has been asked a number of times.
class CancelAfter : public ProgressSink {
public:
    explicit CancelAfter(int calls) : left_(calls) {}
    // Each call uses up one check: with 0 the first call already cancels, with 2 two calls pass
    // and the third cancels. The counter is mutable because Cancelled is const.
    bool Cancelled() const override { return --left_ < 0; }

private:
    mutable int left_;
};

TEST(AtomicCopy, CopiesEveryByteOrLeavesTheTargetAsItWas)
{
    TempFolder tmp;
    // Several pieces of the copy's buffer, and not a whole number of them.
    QByteArray bytes(qsizetype(19) << 20, Qt::Uninitialized);
    // Neighbouring bytes differ by 247 or 248 modulo 256, so a lost or repeated byte shows up. The
    // product reaches about 1.6e11, which a 64-bit qsizetype holds.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 5);
    const QString source = tmp.file("source.jpg"), target = tmp.file("target.jpg");
    testsupport::writeAll(source, bytes);
    const QByteArray old("the previous target");
    struct Case {
        const char* Name;
        QString From;
        int CancelAfterChecks; // -1: never
        bool Copied;
        QString Named; // the file the message names
    };
    const Case cases[] = {
        {"copied", source, -1, true, QString()},
        {"missing source", tmp.file("none.jpg"), -1, false, tmp.file("none.jpg")},
        {"cancelled before the first piece", source, 0, false, target},
        {"cancelled between pieces", source, 2, false, target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The target is reset for every case; otherwise the bytes copied by the first case would
        // still be there when the failing ones expect the old content.
        testsupport::writeAll(target, old);
        // A negative count becomes about a billion checks, far more than one copy of this size
        // makes.
        CancelAfter cancel(c.CancelAfterChecks < 0 ? 1 << 30 : c.CancelAfterChecks);
        QString error;
        EXPECT_EQ(CopyFileAtomic(c.From, target, cancel).ToError(&error), c.Copied) << error.toStdString();
        EXPECT_EQ(testsupport::readAll(target), c.Copied ? bytes : old);
        if (!c.Copied) {
            EXPECT_TRUE(error.contains(c.Named)) << error.toStdString();
        }
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        // Sorting by name makes the list comparable.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"source.jpg", "target.jpg"}));
    }
}

TEST(Pictures, BmpAndPngKeepEveryPixelIncludingAlpha)
{
    TempFolder tmp;
    const QImage original = AlphaPicture();
    for (const char* name : {"pic.bmp", "pic.png"}) {
        const QString file = tmp.file(name);
        QString error;
        ASSERT_TRUE(SaveImageAtomic(original, file).ToError(&error)) << error.toStdString();
        QImage back;
        ASSERT_TRUE(LoadImageFile(file, back).ToError(&error)) << error.toStdString();
        ASSERT_EQ(back.size(), original.size()) << name;
        EXPECT_EQ(back.format(), QImage::Format_ARGB32);
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x)
                ASSERT_EQ(back.pixel(x, y), original.pixel(x, y)) << name << " at " << x << "," << y;
    }
}

// A picture drawn band by band is saved with the bytes of the whole picture
// in every format; an empty one is refused naming the file.
TEST(Pictures, PictureDrawnInBandsSavesTheWholePicturesBytes)
{
    TempFolder tmp;
    const QImage original = AlphaPicture();
    PictureBands bands;
    bands.Width = original.width();
    bands.Height = original.height();
    // Row y of the band is row top + y of the picture. Only width * 4 bytes are copied, not a
    // whole scan line, so the two images may have different strides; the band must have 32-bit
    // pixels in the same layout. The lambda holds the picture by reference, so it must outlive the
    // saves.
    bands.Draw = [&](int top, QImage& band) {
        for (int y = 0; y < band.height(); ++y)
            std::memcpy(band.scanLine(y), original.constScanLine(top + y), size_t(original.width()) * 4);
    };
    for (const char* name : {"pic.bmp", "pic.png", "pic.jpg"}) {
        QString error;
        ASSERT_TRUE(SaveImageAtomic(original, tmp.file(QStringLiteral("whole-") + name)).ToError(&error))
            << error.toStdString();
        ASSERT_TRUE(SaveImageAtomic(bands, tmp.file(QStringLiteral("bands-") + name)).ToError(&error))
            << error.toStdString();
        EXPECT_EQ(readAll(tmp.file(QStringLiteral("bands-") + name)), readAll(tmp.file(QStringLiteral("whole-") + name)))
            << name;
    }
    QString error;
    EXPECT_FALSE(SaveImageAtomic(PictureBands(), tmp.file("empty.jpg")).ToError(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("empty.jpg"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("empty.jpg")));
}

TEST(Pictures, JpegWritesTheColourChannelsAsTheyAreAndTheFileHoldsWhatIsEncoded)
{
    // Alpha plays no part: the picture with every alpha set to 255 gives the same bytes.
    QImage opaque = AlphaPicture();
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, opaque.pixel(x, y) | 0xFF000000u);
    QByteArray withAlpha, withoutAlpha;
    // The name only selects the format here; the encoded bytes go to the array.
    ASSERT_TRUE(EncodeImage(AlphaPicture(), "x.jpg", withAlpha).ok());
    ASSERT_TRUE(EncodeImage(opaque, "x.jpg", withoutAlpha).ok());
    EXPECT_EQ(withAlpha, withoutAlpha);
    // The saved file is exactly the encoding, for each format.
    TempFolder tmp;
    // "pic.JPEG" covers the longer extension in upper case. Comparing two separate encodings also
    // requires the encoder to give the same bytes for the same picture.
    for (const char* name : {"pic.jpg", "pic.JPEG", "pic.bmp", "pic.png"}) {
        QByteArray bytes;
        ASSERT_TRUE(EncodeImage(AlphaPicture(), name, bytes).ok()) << name;
        ASSERT_TRUE(SaveImageAtomic(AlphaPicture(), tmp.file(name)).ok()) << name;
        EXPECT_EQ(testsupport::readAll(tmp.file(name)), bytes) << name;
    }
}

TEST(Pictures, BmpIsA32BitFileWithAlphaMask)
{
    QByteArray bytes;
    ASSERT_TRUE(EncodeImage(AlphaPicture(), "x.bmp", bytes).ok());
    // File header, 108-byte info header, then 140 bytes of pixels: 262 in all. Rows of 28 bytes
    // are already a multiple of 4 and need no padding.
    ASSERT_EQ(bytes.size(), 14 + 108 + 7 * 5 * 4);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(uint8_t(bytes[28]), 32);                                 // bits per pixel
    // The mask is 0xFF000000 stored little-endian, hence the ff in the last byte.
    EXPECT_EQ(bytes.mid(66, 4), QByteArray::fromHex("000000ff"));      // alpha mask
    // Bottom-up rows: the first stored pixel is the lower-left one, as B, G, R, A.
    const QRgb lowerLeft = AlphaPicture().pixel(0, 4);
    // Pixels begin at 14 + 108 = 122. For (0, 4) the blue is 4 * 23 = 92 and the alpha 4 * 9 = 36,
    // which lands three bytes later.
    EXPECT_EQ(uint8_t(bytes[122]), qBlue(lowerLeft));
    EXPECT_EQ(uint8_t(bytes[125]), qAlpha(lowerLeft));
}

TEST(Pictures, FailedSaveKeepsThePreviousFile)
{
    TempFolder tmp;
    const QString file = tmp.file("keep.bmp");
    ASSERT_TRUE(SaveImageAtomic(AlphaPicture(), file).ok());
    const QByteArray before = testsupport::readAll(file);
    QString error;
    // A null picture fails under a supported extension; the second attempt has a good picture but
    // an extension that selects no format.
    EXPECT_FALSE(SaveImageAtomic(QImage(), file).ToError(&error));
    EXPECT_TRUE(error.contains(file));
    EXPECT_FALSE(SaveImageAtomic(AlphaPicture(), tmp.file("keep.xyz")).ToError(&error));
    EXPECT_EQ(testsupport::readAll(file), before);
}

TEST(Pictures, LoadErrorsNameTheFileAndLeaveTheTargetAlone)
{
    TempFolder tmp;
    const QString garbage = tmp.file("garbage.bmp");
    // The leading "BM" matches the BMP signature, so recognising the type by its first bytes is
    // not enough to accept the file.
    testsupport::writeAll(garbage, QByteArray("BM this is not a picture"));
    QImage target = testsupport::solidImage(2, 2, 0xFF00FF00);
    for (const QString& file : {garbage, tmp.file("absent.png")}) {
        QString error;
        EXPECT_FALSE(LoadImageFile(file, target).ToError(&error));
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
    }
    // Checked after both failures, since the same image was handed to both loads.
    EXPECT_EQ(target.pixel(1, 1), 0xFF00FF00u);
}

TEST(Pictures, OversizedPictureIsRefusedBeforeDecoding)
{
    // A picture header that claims 20000 x 20000 pixels in front of a few bytes.
    TempFolder tmp;
    const QString file = tmp.file("huge.ppm");
    writeAll(file, QByteArray("P6\n20000 20000\n255\n") + QByteArray(30, '\x7f'));
    QImage target;
    QString error;
    EXPECT_FALSE(LoadImageFile(file, target).ToError(&error));
    // Finding the dimensions in the message shows that the header led to the refusal, not the
    // missing data: the full picture would need 1.2 billion bytes and only 30 follow.
    EXPECT_TRUE(error.contains(file) && error.contains("20000 x 20000")) << error.toStdString();
    EXPECT_TRUE(target.isNull());
}

TEST(Format, NumbersUseTheLocaleDecimalSeparator)
{
    // The default locale is shared by the whole process, so the guard is set up before the first
    // change.
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatFixed2(10.0), "10.00");
    // The nearest float to 2.345 lies slightly above it, so it rounds up.
    EXPECT_EQ(FormatFixed2(2.345f), "2.35");
    EXPECT_EQ(FormatFixed2(1234567.891), "1234567.89"); // no group separators
    // Switching halfway requires the locale to be looked up at each call rather than remembered
    // from the first.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFixed2(10.0), "10,00");
    EXPECT_EQ(FormatFloatLocale("%.2f $", 12.5), "12,50 $");
}

TEST(Format, DayCountsStartOn30December1899)
{
    struct Case { QDateTime when; double days; };
    // The fraction is the part of the day gone by: 18:00 is 0.75 and 6:00 is 0.25. Both are exact
    // in binary, so the way back can be compared for equality.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(2000, 1, 1), QTime(18, 0)), 36526.75},
        {QDateTime(QDate(2022, 3, 14), QTime(6, 0)), 44634.25},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.when), c.days);
        EXPECT_EQ(DaysToDateTime(c.days), c.when);
    }
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The expected text comes from Qt itself, because its short date pattern can change with the
    // locale data. The time of day is dropped.
    EXPECT_EQ(ShortDateText(36526.75), QLocale().toString(QDate(2000, 1, 1), QLocale::ShortFormat));
    // NaN and a count far beyond any calendar date must give no text instead of being converted.
    EXPECT_EQ(ShortDateText(std::nan("")), QString());
    EXPECT_EQ(ShortDateText(1e300), QString());
}
