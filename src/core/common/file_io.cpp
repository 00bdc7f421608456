#include "common/file_io.h"

#include "common/bmp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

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

bool WriteFileAtomic(const QString& fileName, const char* data, qint64 size, QString* error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    if (f.write(data, size) != size || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}

bool WriteFileAtomic(const QString& fileName, const QByteArray& data, QString* error)
{
    return WriteFileAtomic(fileName, data.constData(), data.size(), error);
}

bool SaveImageAtomic(const QImage& image, const QString& fileName, QString* error)
{
    QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (format == "jpeg")
        format = "jpg";
    if (format != "jpg" && format != "bmp" && format != "png") {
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
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    bool written;
    QString reason;
    if (format == "bmp" && image.hasAlphaChannel()) {
        // Qt's own BMP writer drops the alpha channel.
        const QByteArray bytes = EncodeBmp32(image);
        written = !bytes.isEmpty() && f.write(bytes) == bytes.size();
        reason = f.errorString();
    } else {
        QImageWriter writer(&f, format);
        if (format == "jpg")
            writer.setQuality(92);
        // JPEG has no alpha: flatten onto the colour channels as they are.
        written = writer.write(format == "jpg" ? image.convertToFormat(QImage::Format_RGB32) : image);
        reason = writer.errorString();
    }
    if (!written) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason);
        f.cancelWriting();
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
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": the picture is %2 x %3 pixels, more than the "
                                    "%4 megapixels this program accepts")
                         .arg(fileName)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(kMaxPicturePixels / 1'000'000);
        return false;
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(fileName, reader.errorString());
        return false;
    }
    out = img.convertToFormat(QImage::Format_ARGB32);
    return true;
}

} // namespace pc
