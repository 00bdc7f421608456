#include "common/file_io.h"

#include "common/folder_commit.h"
#include "common/jpeg_writer.h"
#include "common/large_memory.h"
#include "common/png_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QColorSpace>
#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>
#include <filesystem>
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

Status CreateFolder(const QString& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec && !QFileInfo(folder).isDir())
        return Status::Error(QStringLiteral("Cannot create the folder \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(ec.message())));
    return Status::Ok();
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

Status ReadFileHead(const QString& fileName, qint64 maxBytes, QByteArray& out)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, f.errorString()));
    out = f.read(maxBytes);
    if (f.error() != QFileDevice::NoError)
        return Status::Error(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, f.errorString()));
    return Status::Ok();
}

namespace {
Status CheckEncodable(const QImage& image, const QString& fileName);
QByteArray PictureFormat(const QString& fileName);
} // namespace

Status WriteFileAtomic(const QString& fileName, const char* data, qint64 size)
{
    AtomicFileSet set;
    set.Add(fileName, data, size);
    return set.Commit();
}

Status WriteFileAtomic(const QString& fileName, const QByteArray& data)
{
    return WriteFileAtomic(fileName, data.constData(), data.size());
}

void AtomicFileSet::Add(const QString& fileName, const QByteArray& bytes)
{
    stale_.removeAll(fileName);
    Content e;
    e.FileName = fileName;
    e.Bytes = bytes;
    entries_.append(e);
}

void AtomicFileSet::Add(const QString& fileName, const char* data, qint64 size)
{
    stale_.removeAll(fileName);
    Content e;
    e.FileName = fileName;
    e.Data = data;
    e.Size = size;
    entries_.append(e);
}

Status AtomicFileSet::AddPicture(const QString& fileName, const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        Remove(fileName);
        return Status::Ok();
    }
    // Encoded straight into its temporary file by Commit: a mosaic's JPEG of
    // hundreds of megabytes is never held in memory. What can make the
    // encoding fail is found here.
    if (Status s = CheckEncodable(image, fileName); !s)
        return s;
    stale_.removeAll(fileName);
    Content e;
    e.FileName = fileName;
    e.Picture = image;
    e.IsPicture = true;
    entries_.append(e);
    return Status::Ok();
}

Status AtomicFileSet::AddPicture(const QString& fileName, const PictureBands& picture)
{
    if (picture.Width <= 0 || picture.Height <= 0 || !picture.Draw) {
        Remove(fileName);
        return Status::Ok();
    }
    if (PictureFormat(fileName).isEmpty())
        return Status::Error(QStringLiteral("Cannot write \"%1\": unknown picture format").arg(fileName));
    stale_.removeAll(fileName);
    Content e;
    e.FileName = fileName;
    e.Bands = picture;
    e.IsPicture = true;
    entries_.append(e);
    return Status::Ok();
}

void AtomicFileSet::AddCopy(const QString& fileName, const QString& sourceFile)
{
    stale_.removeAll(fileName);
    Content e;
    e.FileName = fileName;
    e.CopyOf = sourceFile;
    entries_.append(e);
}

void AtomicFileSet::AddWrittenBy(const QString& fileName, Writer write)
{
    stale_.removeAll(fileName);
    Content e;
    e.FileName = fileName;
    e.WrittenBy = std::move(write);
    entries_.append(e);
}

void AtomicFileSet::Remove(const QString& fileName)
{
    if (!stale_.contains(fileName))
        stale_.append(fileName);
}

QString AtomicFileSet::Folder() const
{
    const QString first = entries_.isEmpty() ? (stale_.isEmpty() ? QString() : stale_.first()) : entries_.first().FileName;
    return first.isEmpty() ? QString() : QFileInfo(first).absolutePath();
}

namespace {
// Writes all bytes. A file system that fills up takes part of a write without
// an error; writing the rest then fails with the system's reason ("No space
// left on device"), which the device's error string keeps.
bool WriteAll(QIODevice& out, const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 written = out.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Passes what an encoder writes on to the file until the user cancels; then
// every further write fails, which ends the encoder early. It remembers a
// failed write: an encoder that does not look at the result of its last
// write (the JPEG writer's) must not report a cut file as written.
class CheckedOutput : public QIODevice {
public:
    explicit CheckedOutput(QIODevice& out, const ProgressSink& progress = NullProgress())
        : out_(out), progress_(progress)
    {
        open(QIODevice::WriteOnly);
    }
    bool Failed() const { return failed_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (progress_.Cancelled()) {
            failed_ = true;
            setErrorString(QStringLiteral("cancelled"));
            return -1;
        }
        if (!WriteAll(out_, data, size)) {
            failed_ = true;
            setErrorString(out_.errorString());
            return -1;
        }
        return size;
    }

private:
    QIODevice& out_;
    const ProgressSink& progress_;
    bool failed_ = false;
};

// A new temporary file beside the targets, created with the permissions new
// files get (the target's own, when it exists, are copied at the end).
bool OpenTemporary(const QString& folder, QFile& f)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QLatin1String(kSaveTemporaryPrefix);
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
        f.setFileName(JoinPath(folder, name));
        // Unbuffered: a disk that fills up takes part of a write and refuses
        // the rest with the system's reason, which a buffered file loses
        // ("Unknown error") when its buffer is flushed half-way.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (f.error() != QFileDevice::OpenError || !QFileInfo::exists(f.fileName()))
            return false;
    }
    return false;
}

// Copies a file's bytes into an open file a few megabytes at a time, looking
// for a cancel between the pieces.
Status CopyInto(const QString& sourceFile, QFile& out, const QString& fileName, const ProgressSink& progress)
{
    QFile in(sourceFile);
    if (!in.open(QIODevice::ReadOnly))
        return Status::Error(QStringLiteral("Cannot read \"%1\": %2").arg(sourceFile, in.errorString()));
    constexpr qint64 kPiece = qint64(8) << 20;
    QByteArray buffer(qsizetype(kPiece), Qt::Uninitialized);
    for (;;) {
        if (progress.Cancelled())
            return Status::Cancelled();
        const qint64 got = in.read(buffer.data(), kPiece);
        if (got < 0)
            return Status::Error(QStringLiteral("Cannot read \"%1\": %2").arg(sourceFile, in.errorString()));
        if (got == 0)
            return Status::Ok();
        if (!WriteAll(out, buffer.constData(), got))
            return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, out.errorString()));
    }
}
} // namespace

namespace {
// The file a name given as an output leads to: a symbolic link is followed
// (a dangling one to the file it names), so that the file the link points to
// is replaced and the link stays.
Status FollowLinks(const QString& fileName, QString& out)
{
    QString name = QFileInfo(fileName).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo fi(name);
        if (!fi.isSymLink()) {
            out = name;
            return Status::Ok();
        }
        name = fi.symLinkTarget();
    }
    return Status::Error(QStringLiteral("Cannot write \"%1\": it is a loop of symbolic links").arg(fileName));
}

enum class TargetKind { Missing, File, Folder, Special };

TargetKind KindOf(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (!fi.exists())
        return TargetKind::Missing;
    return fi.isDir() ? TargetKind::Folder : fi.isFile() ? TargetKind::File : TargetKind::Special;
}

// Why a file cannot be one of a set's targets; empty when it can.
QString TargetProblem(const QString& fileName, bool writtenThrough)
{
    const QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("it names a folder, not a file");
    if (QFile::encodeName(name).size() > kMaxFileNameBytes)
        return QStringLiteral("the name is longer than the %1 bytes a file name may have").arg(kMaxFileNameBytes);
    switch (KindOf(fileName)) {
    case TargetKind::Folder:
        return QStringLiteral("it is a folder");
    case TargetKind::Special:
        if (!writtenThrough)
            return QStringLiteral("it is not a regular file (a device or a pipe)");
        break;
    default:
        break;
    }
    return QString();
}

// Writes one file of a set into an open file.
Status WriteContent(const AtomicFileSet::Content& e, const QString& fileName, QFile& f, const ProgressSink& progress)
{
    auto fail = [&](const QString& reason) {
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason));
    };
    Status written;
    if (e.IsPicture) {
        CheckedOutput out(f, progress);
        written = e.Bands.Draw ? EncodeImage(e.Bands, fileName, out) : EncodeImage(e.Picture, fileName, out);
        if (progress.Cancelled())
            return Status::Cancelled();
        if (!written && f.error() != QFileDevice::NoError)
            written = fail(f.errorString());
    } else if (!e.CopyOf.isEmpty()) {
        written = CopyInto(e.CopyOf, f, fileName, progress);
    } else if (e.WrittenBy) {
        written = e.WrittenBy(f);
        if (written && f.error() != QFileDevice::NoError)
            written = fail(f.errorString());
    } else {
        const char* data = e.Data ? e.Data : e.Bytes.constData();
        const qint64 size = e.Data ? e.Size : e.Bytes.size();
        if (!WriteAll(f, data, size))
            written = fail(f.errorString());
    }
    if (written && !f.flush())
        written = fail(f.errorString());
    return written;
}
} // namespace

Status AtomicFileSet::Commit(const ProgressSink& progress)
{
    if (entries_.isEmpty() && stale_.isEmpty())
        return Status::Ok();
    auto fail = [](const QString& file, const QString& reason) {
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(file, reason));
    };
    auto cancelled = [] { return Status::Error(Status::Code::Cancelled, QStringLiteral("Cancelled: nothing was written")); };
    // One file given as an output is written where a link given for it
    // points, and into a device or pipe directly; the files of a larger set
    // are the folder's own regular files (a link among them is replaced, so
    // that a folder someone hands over cannot send a save elsewhere).
    const bool single = entries_.size() == 1 && stale_.isEmpty();
    QStringList targets;
    for (const Content& e : entries_) {
        QString target = e.FileName;
        if (single)
            if (Status s = FollowLinks(e.FileName, target); !s)
                return s;
        if (const QString why = TargetProblem(target, single); !why.isEmpty())
            return fail(e.FileName, why);
        targets.append(target);
    }
    if (single && KindOf(targets.first()) == TargetKind::Special) {
        QFile f(targets.first());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail(entries_.first().FileName, f.errorString());
        const Status s = WriteContent(entries_.first(), entries_.first().FileName, f, progress);
        return s.cancelled() ? cancelled() : s;
    }
    // The record lives in the folder of the files and names them within it;
    // each file's temporary is written beside the file.
    const QString folder = targets.isEmpty() ? Folder() : QFileInfo(targets.first()).absolutePath();
    const QDir recordDir(folder);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString f = QFileInfo(targets[i]).absolutePath();
        if (!QFileInfo(f).isDir())
            return fail(entries_[i].FileName, QStringLiteral("the folder \"%1\" does not exist").arg(QDir::toNativeSeparators(f)));
        if (f != folder)
            return fail(entries_[i].FileName, QStringLiteral("the files of one save must lie in one folder"));
    }
    for (const QString& file : stale_)
        if (QFileInfo(file).absolutePath() != folder)
            return fail(file, QStringLiteral("the files of one save must lie in one folder"));
    FolderLock lock;
    if (QFileInfo(folder).isDir()) {
        if (Status s = lock.Lock(folder); !s)
            return s;
        if (Status s = CompleteUnfinishedSave(folder); !s)
            return s;
    }

    // Every file is written out and flushed to the disk before the first one
    // replaces its target; the temporary files of an unfinished set are discarded.
    FolderChanges changes;
    auto discard = [&] {
        for (const auto& rename : changes.Renames)
            QFile::remove(recordDir.filePath(rename.first));
    };
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const Content& e = entries_[i];
        if (progress.Cancelled()) {
            discard();
            return cancelled();
        }
        QFile f;
        if (!OpenTemporary(folder, f)) {
            discard();
            return fail(e.FileName, f.errorString());
        }
        changes.Renames.append({QFileInfo(f.fileName()).fileName(), QFileInfo(targets[i]).fileName()});
        Status written = WriteContent(e, e.FileName, f, progress);
        if (written.cancelled() || progress.Cancelled()) {
            f.close();
            discard();
            return cancelled();
        }
        if (written && !SyncToDisk(f.fileName()))
            written = fail(e.FileName, SystemErrorText(errno));
        f.close();
        if (written && f.error() != QFileDevice::NoError)
            written = fail(e.FileName, f.errorString());
        if (!written) {
            discard();
            return written;
        }
        if (QFileInfo::exists(targets[i]))
            QFile::setPermissions(f.fileName(), QFile::permissions(targets[i]));
        SaveStep(QStringLiteral("written ") + QFileInfo(e.FileName).fileName());
    }
    // Once the first file replaces its target, the set is finished whatever happens.
    if (progress.Cancelled()) {
        discard();
        return cancelled();
    }
    for (const QString& file : stale_)
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            changes.Removals.append(QFileInfo(file).fileName());
    return CommitFolderChanges(folder, changes);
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
    if (!WriteAll(out, reinterpret_cast<const char*>(p), kOffset))
        return false;
    QByteArray row(qsizetype(w * 4), '\0');
    for (qint64 y = h - 1; y >= 0; --y) {
        const quint32* line = reinterpret_cast<const quint32*>(img.constScanLine(int(y)));
        uchar* dst = reinterpret_cast<uchar*>(row.data());
        for (qint64 x = 0; x < w; ++x, dst += 4)
            qToLittleEndian(line[x], dst);
        if (!WriteAll(out, row.constData(), row.size()))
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

Status CheckEncodable(const QImage& image, const QString& fileName)
{
    if (PictureFormat(fileName).isEmpty())
        return Status::Error(QStringLiteral("Cannot write \"%1\": unknown picture format").arg(fileName));
    // An empty picture has no valid encoding; write nothing and say so.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return Status::Error(QStringLiteral("Cannot write \"%1\": the picture is empty").arg(fileName));
    if (PictureFormat(fileName) == "bmp" && BmpTooLarge(image))
        return Status::Error(QStringLiteral("Cannot write \"%1\": the picture is too large for a BMP file").arg(fileName));
    return Status::Ok();
}
} // namespace

namespace {
Status EncodeChecked(const QImage& image, const QString& fileName, QIODevice& out);
} // namespace

Status EncodeImage(const QImage& image, const QString& fileName, QIODevice& device)
{
    if (Status s = CheckEncodable(image, fileName); !s)
        return s;
    CheckedOutput out(device);
    const Status s = EncodeChecked(image, fileName, out);
    // The device's own reason is the one to tell, whatever the encoder made of it.
    if (out.Failed() && !(s.cancelled()))
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, out.errorString()));
    return s;
}

namespace {
Status EncodeChecked(const QImage& image, const QString& fileName, QIODevice& out)
{
    const QByteArray format = PictureFormat(fileName);
    if (format == "bmp") {
        bool tooLarge = false;
        if (!EncodeBmp32(image, out, tooLarge))
            return Status::Error(tooLarge ? QStringLiteral("Cannot write \"%1\": the picture is too large for a BMP file")
                                                .arg(fileName)
                                          : QStringLiteral("Cannot write \"%1\": %2").arg(fileName, out.errorString()));
        return Status::Ok();
    }
    if (format == "png") {
        // Our own writer: several times faster than Qt's on large pictures,
        // on all cores, written band by band.
        if (Status s = WritePng(image, out); !s)
            return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, s.message()));
        return Status::Ok();
    }
    // Large pictures in bands on all cores, small ones by Qt's writer in one call.
    return WriteJpeg(image, out, fileName);
}
} // namespace

Status EncodeImage(const PictureBands& picture, const QString& fileName, QIODevice& device)
{
    if (PictureFormat(fileName) != "jpg") {
        QImage whole = picture.Width > 0 && picture.Height > 0 ? NewLargePicture(picture.Width, picture.Height) : QImage();
        if (whole.isNull() && picture.Width > 0 && picture.Height > 0)
            return Status::Error(QStringLiteral("Cannot write \"%1\": there is not enough memory for the picture of "
                                                "%2 x %3 pixels")
                                     .arg(fileName)
                                     .arg(picture.Width)
                                     .arg(picture.Height));
        if (!whole.isNull()) {
            if (picture.DrawWhole)
                picture.DrawWhole(whole);
            else
                picture.Draw(0, whole);
        }
        return EncodeImage(whole, fileName, device);
    }
    if (picture.Width <= 0 || picture.Height <= 0)
        return Status::Error(QStringLiteral("Cannot write \"%1\": the picture is empty").arg(fileName));
    CheckedOutput out(device);
    const Status s = WriteJpeg(picture, out, fileName);
    if (out.Failed() && !(s.cancelled()))
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, out.errorString()));
    return s;
}

Status EncodeImage(const QImage& image, const QString& fileName, QByteArray& out)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (Status s = EncodeImage(image, fileName, buffer); !s)
        return s;
    buffer.close();
    out = std::move(bytes);
    return Status::Ok();
}

Status SaveImageAtomic(const QImage& image, const QString& fileName, const ProgressSink& progress)
{
    if (Status s = CheckEncodable(image, fileName); !s)
        return s;
    // Encoded straight into the temporary file: a picture of gigabytes is
    // never held a second time in memory.
    AtomicFileSet set;
    if (Status s = set.AddPicture(fileName, image); !s)
        return s;
    const Status s = set.Commit(progress);
    if (s.cancelled())
        return Status::Error(Status::Code::Cancelled, QStringLiteral("Cancelled: \"%1\" was not written").arg(fileName));
    return s;
}

Status SaveImageAtomic(const PictureBands& picture, const QString& fileName, const ProgressSink& progress)
{
    if (picture.Width <= 0 || picture.Height <= 0 || !picture.Draw)
        return Status::Error(QStringLiteral("Cannot write \"%1\": the picture is empty").arg(fileName));
    AtomicFileSet set;
    if (Status s = set.AddPicture(fileName, picture); !s)
        return s;
    const Status s = set.Commit(progress);
    if (s.cancelled())
        return Status::Error(Status::Code::Cancelled, QStringLiteral("Cancelled: \"%1\" was not written").arg(fileName));
    return s;
}

Status CopyFileAtomic(const QString& sourceFile, const QString& fileName, const ProgressSink& progress)
{
    AtomicFileSet set;
    set.AddCopy(fileName, sourceFile);
    const Status s = set.Commit(progress);
    if (s.cancelled())
        return Status::Error(Status::Code::Cancelled, QStringLiteral("Cancelled: \"%1\" was not written").arg(fileName));
    return s;
}

namespace {

// Whether a PNG file states sRGB the way browsers and libpng read it: a
// gAMA of 1/2.2 (within 1 %) with no cHRM or sRGB's own (white point and
// primaries within 0.001), and no sRGB or iCCP chunk (those the decoder
// reads itself). Qt takes such a gAMA as a pure power curve, which would
// move every dark colour. Only the chunks before the first IDAT are read.
bool PngGammaMeansSrgb(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return false;
    auto be32 = [](const QByteArray& b, int at) { return qFromBigEndian<quint32>(b.constData() + at); };
    bool gammaSrgb = false, chrmOther = false;
    for (;;) {
        const QByteArray head = f.read(8);
        if (head.size() < 8)
            return false;
        const quint32 length = be32(head, 0);
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "sRGB" || type == "iCCP")
            return false;
        if (type == "gAMA" && length == 4) {
            const QByteArray v = f.read(4);
            gammaSrgb = v.size() == 4 && std::abs(double(be32(v, 0)) - 45455.0) <= 0.01 * 45455.0;
            f.skip(4);
            continue;
        }
        if (type == "cHRM" && length == 32) {
            const QByteArray v = f.read(32);
            // White, red, green, blue: x and y in 100000ths.
            constexpr quint32 srgb[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
            for (int i = 0; i < 8; ++i)
                chrmOther = chrmOther || v.size() < 32 || std::abs(double(be32(v, i * 4)) - srgb[i]) > 100;
            f.skip(4);
            continue;
        }
        if (length > 0x7FFFFFFFu || !f.skip(qint64(length) + 4))
            return false;
    }
    return gammaSrgb && !chrmOther;
}

} // namespace

Status LoadImageFile(const QString& fileName, QImage& out)
{
    if (!FileExists(fileName))
        return Status::Error(QStringLiteral("Cannot open \"%1\": the file does not exist").arg(fileName));
    auto overBudget = [&](QSize size) {
        return Status::Error(QStringLiteral("Cannot open \"%1\": the picture is %2 x %3 pixels, more than the "
                                            "%4 megapixels this program accepts")
                                 .arg(fileName)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(kMaxPicturePixels / 1'000'000));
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
    if (!reader.read(&img) || img.isNull())
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, reader.errorString()));
    if (qint64(img.width()) * img.height() > kMaxPicturePixels)
        return overBudget(img.size());
    QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    auto outOfMemory = [&] {
        return Status::Error(QStringLiteral("Cannot open \"%1\": there is not enough memory for a picture of %2 x %3 "
                                            "pixels")
                                 .arg(fileName)
                                 .arg(img.width())
                                 .arg(img.height()));
    };
    if (argb.isNull())
        return outOfMemory();
    // Colours are matched as sRGB: a picture that carries another colour
    // space (an Adobe RGB or camera profile, a PNG gamma other than sRGB's)
    // is converted; one without a profile, or a PNG whose gamma and
    // primaries are sRGB's, is taken as sRGB as it is.
    const QColorSpace space = argb.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb) && !PngGammaMeansSrgb(fileName)) {
        argb.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
        if (argb.isNull())
            return outOfMemory();
    }
    argb.setColorSpace(QColorSpace());
    out = std::move(argb);
    return Status::Ok();
}

} // namespace pc
