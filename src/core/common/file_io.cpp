#include "common/file_io.h"

#include "common/png_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtEndian>
#include <memory>
#include <vector>

namespace pc {

QString WithTrailingSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder;
    return folder + QLatin1Char('/');
}

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return WithTrailingSeparator(folder) + name;
}

QString DirectoryOf(const QString& fileName)
{
    QFileInfo fi(fileName);
    return WithTrailingSeparator(fi.path());
}

bool FileExists(const QString& fileName)
{
    QFileInfo fi(fileName);
    return fi.exists() && fi.isFile();
}

bool DirectoryExists(const QString& folder)
{
    QFileInfo fi(folder);
    return fi.exists() && fi.isDir();
}

qint64 FileSize(const QString& fileName)
{
    QFileInfo fi(fileName);
    return fi.exists() ? fi.size() : -1;
}

bool ReadFileHead(const QString& fileName, qint64 maxBytes, QByteArray& out, QString* error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    out = f.read(maxBytes);
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

namespace {
bool CheckEncodable(const QImage& image, const QString& fileName, QString* error);
} // namespace

bool WriteFileAtomic(const QString& fileName, const char* data, qint64 size, QString* error)
{
    AtomicFileSet set;
    set.Add(fileName, data, size);
    return set.Commit(error);
}

bool WriteFileAtomic(const QString& fileName, const QByteArray& data, QString* error)
{
    return WriteFileAtomic(fileName, data.constData(), data.size(), error);
}

void AtomicFileSet::Add(const QString& fileName, const QByteArray& bytes)
{
    stale_.removeAll(fileName);
    entries_.append({fileName, bytes, nullptr, 0, QImage(), false});
}

void AtomicFileSet::Add(const QString& fileName, const char* data, qint64 size)
{
    stale_.removeAll(fileName);
    entries_.append({fileName, QByteArray(), data, size, QImage(), false});
}

bool AtomicFileSet::AddPicture(const QString& fileName, const QImage& image, QString* error)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        Remove(fileName);
        return true;
    }
    // Encoded straight into its temporary file by Commit: a mosaic's JPEG of
    // hundreds of megabytes is never held in memory. What can make the
    // encoding fail is found here.
    if (!CheckEncodable(image, fileName, error))
        return false;
    stale_.removeAll(fileName);
    Entry e;
    e.FileName = fileName;
    e.Picture = image;
    e.IsPicture = true;
    entries_.append(e);
    return true;
}

void AtomicFileSet::Remove(const QString& fileName)
{
    if (!stale_.contains(fileName))
        stale_.append(fileName);
}

namespace {
// Passes what an encoder writes on to the file until the user cancels; then
// every further write fails, which ends the encoder early.
class CancellableOutput : public QIODevice {
public:
    CancellableOutput(QIODevice& out, const ProgressSink& progress) : out_(out), progress_(progress)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (progress_.Cancelled()) {
            setErrorString(QStringLiteral("cancelled"));
            return -1;
        }
        return out_.write(data, size);
    }

private:
    QIODevice& out_;
    const ProgressSink& progress_;
};
} // namespace

bool AtomicFileSet::Commit(QString* error, const ProgressSink& progress)
{
    auto fail = [&](const QString& file, const QString& reason) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(file, reason);
        return false;
    };
    // Every file is written out before the first one replaces its target;
    // the temporary files of an unfinished set are discarded.
    std::vector<std::unique_ptr<QSaveFile>> files;
    auto cancelled = [&] {
        if (error)
            *error = QStringLiteral("Cancelled: nothing was written");
        return false;
    };
    for (const Entry& e : entries_) {
        if (progress.Cancelled())
            return cancelled();
        auto f = std::make_unique<QSaveFile>(e.FileName);
        if (!f->open(QIODevice::WriteOnly))
            return fail(e.FileName, f->errorString());
        if (e.IsPicture) {
            CancellableOutput out(*f, progress);
            if (!EncodeImage(e.Picture, e.FileName, out, error) || !f->flush()) {
                if (progress.Cancelled())
                    return cancelled();
                return f->error() != QFileDevice::NoError ? fail(e.FileName, f->errorString()) : false;
            }
            files.push_back(std::move(f));
            continue;
        }
        const char* data = e.Data ? e.Data : e.Bytes.constData();
        const qint64 size = e.Data ? e.Size : e.Bytes.size();
        if (f->write(data, size) != size || !f->flush())
            return fail(e.FileName, f->errorString());
        files.push_back(std::move(f));
    }
    // Once the first file replaces its target, the set is finished whatever happens.
    if (progress.Cancelled())
        return cancelled();
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i]->commit())
            return fail(entries_[qsizetype(i)].FileName, files[i]->errorString());
    for (const QString& file : stale_)
        if (FileExists(file) && !QFile::remove(file))
            return fail(file, QStringLiteral("the old file cannot be removed"));
    return true;
}

namespace {
// A 32-bit BMP with a BITMAPV4HEADER and an alpha mask: the variant that keeps
// every pixel's alpha, so a picture written and read back has the same
// colours (Qt's own BMP writer drops alpha and writes 24 bits per pixel).
// Rows are stored bottom-up, each pixel as B, G, R, A bytes. Written a row at
// a time, so a picture of gigabytes needs no second copy.
constexpr quint32 kBmpFileHeader = 14, kBmpInfoHeader = 108;

// The pixels of a BMP file and its headers must fit 32-bit sizes.
bool BmpTooLarge(const QImage& image)
{
    return qint64(image.width()) * image.height() * 4 > qint64(0xFFFFFFFFu) - (kBmpFileHeader + kBmpInfoHeader);
}

bool EncodeBmp32(const QImage& source, QIODevice& out, bool& tooLarge)
{
    tooLarge = BmpTooLarge(source);
    if (tooLarge)
        return false;
    const QImage img = source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    const qint64 w = img.width(), h = img.height();
    constexpr quint32 kFileHeader = kBmpFileHeader, kInfoHeader = kBmpInfoHeader;
    constexpr quint32 kOffset = kFileHeader + kInfoHeader;
    const qint64 dataSize = w * h * 4;
    uchar p[kOffset] = {};
    auto u16 = [&p](int at, quint16 v) { qToLittleEndian(v, p + at); };
    auto u32 = [&p](int at, quint32 v) { qToLittleEndian(v, p + at); };
    p[0] = 'B';
    p[1] = 'M';
    u32(2, quint32(kOffset + dataSize));
    u32(10, kOffset);
    u32(14, kInfoHeader);
    u32(18, quint32(w));
    u32(22, quint32(h));        // positive height: bottom-up rows
    u16(26, 1);                 // planes
    u16(28, 32);                // bits per pixel
    u32(30, 3);                 // BI_BITFIELDS
    u32(34, quint32(dataSize));
    u32(38, 2835);              // 72 dpi
    u32(42, 2835);
    u32(54, 0x00FF0000u);       // red, green, blue and alpha masks
    u32(58, 0x0000FF00u);
    u32(62, 0x000000FFu);
    u32(66, 0xFF000000u);
    u32(70, 0x73524742u);       // colour space "sRGB"
    if (out.write(reinterpret_cast<const char*>(p), kOffset) != kOffset)
        return false;
    QByteArray row(qsizetype(w * 4), '\0');
    for (qint64 y = h - 1; y >= 0; --y) {
        const quint32* line = reinterpret_cast<const quint32*>(img.constScanLine(int(y)));
        uchar* dst = reinterpret_cast<uchar*>(row.data());
        for (qint64 x = 0; x < w; ++x, dst += 4)
            qToLittleEndian(line[x], dst);
        if (out.write(row) != row.size())
            return false;
    }
    return true;
}

// The writer format a file name asks for: "jpg", "bmp" or "png"; empty for any other.
QByteArray PictureFormat(const QString& fileName)
{
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (suffix == "jpg" || suffix == "jpeg")
        return "jpg";
    return suffix == "bmp" || suffix == "png" ? suffix : QByteArray();
}

bool CheckEncodable(const QImage& image, const QString& fileName, QString* error)
{
    if (PictureFormat(fileName).isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": unknown picture format").arg(fileName);
        return false;
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        // An empty picture has no valid encoding; write nothing and say so.
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": the picture is empty").arg(fileName);
        return false;
    }
    if (PictureFormat(fileName) == "bmp" && BmpTooLarge(image)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": the picture is too large for a BMP file").arg(fileName);
        return false;
    }
    return true;
}
} // namespace

bool EncodeImage(const QImage& image, const QString& fileName, QIODevice& out, QString* error)
{
    if (!CheckEncodable(image, fileName, error))
        return false;
    const QByteArray format = PictureFormat(fileName);
    if (format == "bmp") {
        bool tooLarge = false;
        if (!EncodeBmp32(image, out, tooLarge)) {
            if (error)
                *error = tooLarge ? QStringLiteral("Cannot write \"%1\": the picture is too large for a BMP file")
                                        .arg(fileName)
                                  : QStringLiteral("Cannot write \"%1\": %2").arg(fileName, out.errorString());
            return false;
        }
        return true;
    }
    if (format == "png") {
        // Our own writer: several times faster than Qt's on large pictures,
        // on all cores, written band by band.
        QString reason;
        if (!WritePng(image, out, &reason)) {
            if (error)
                *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason);
            return false;
        }
        return true;
    }
    QImageWriter writer(&out, format);
    writer.setQuality(92);
    // JPEG has no alpha: the colour channels are written as they are, which
    // the JPEG writer does itself for 32-bit pictures (a 32-bit picture is not copied).
    const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    if (!writer.write(direct ? image : image.convertToFormat(QImage::Format_RGB32))) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, writer.errorString());
        return false;
    }
    return true;
}

bool EncodeImage(const QImage& image, const QString& fileName, QByteArray& out, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!EncodeImage(image, fileName, buffer, error))
        return false;
    buffer.close();
    out = std::move(bytes);
    return true;
}


bool SaveImageAtomic(const QImage& image, const QString& fileName, QString* error, const ProgressSink& progress)
{
    if (!CheckEncodable(image, fileName, error))
        return false;
    // Encoded straight into the temporary file: a picture of gigabytes is
    // never held a second time in memory.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    CancellableOutput out(f, progress);
    if (!EncodeImage(image, fileName, out, error) || progress.Cancelled()) {
        f.cancelWriting();
        if (progress.Cancelled() && error)
            *error = QStringLiteral("Cancelled: \"%1\" was not written").arg(fileName);
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool LoadImageFile(const QString& fileName, QImage& out, QString* error)
{
    if (!FileExists(fileName)) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": the file does not exist").arg(fileName);
        return false;
    }
    auto overBudget = [&](QSize size) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": the picture is %2 x %3 pixels, more than the "
                                    "%4 megapixels this program accepts")
                         .arg(fileName)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(kMaxPicturePixels / 1'000'000);
        return false;
    };
    // The decoders' own memory limit must not refuse a picture within the
    // budget: allow the budget at 8 bytes per pixel (16-bit channels).
    constexpr int kDecodeLimitMB = int(kMaxPicturePixels * 8 / (1024 * 1024)) + 1;
    if (QImageReader::allocationLimit() < kDecodeLimitMB)
        QImageReader::setAllocationLimit(kDecodeLimitMB);
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels)
        return overBudget(size);
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(fileName, reader.errorString());
        return false;
    }
    if (qint64(img.width()) * img.height() > kMaxPicturePixels)
        return overBudget(img.size());
    QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": there is not enough memory for a picture of %2 x %3 "
                                    "pixels")
                         .arg(fileName)
                         .arg(img.width())
                         .arg(img.height());
        return false;
    }
    out = std::move(argb);
    return true;
}

} // namespace pc
