#pragma once
// Whole-file reading and writing. Writes go to a temporary file beside the
// target that replaces it only when complete, so a failed save never destroys
// the previous file. Failures name the file and the system's reason.

#include "common/progress.h"
#include "common/picture_bands.h"
#include "common/status.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace pc {

// Joins a folder and a name with one separator ('/' is used on every platform by Qt).
QString JoinPath(const QString& folder, const QString& name);
// The directory part of a file name, with a trailing separator.
QString DirectoryOf(const QString& fileName);
// Appends a separator unless the folder already ends with one.
QString WithTrailingSeparator(const QString& folder);

bool FileExists(const QString& fileName);
// Creates a folder with its missing parents; the status names the folder and
// the system's reason when it cannot.
Status CreateFolder(const QString& folder);
bool DirectoryExists(const QString& folder);

// Reads at most maxBytes of a file. Fails (with a message) when the file
// cannot be opened or read.
Status ReadFileHead(const QString& fileName, qint64 maxBytes, QByteArray& out);
// Size of a file in bytes, -1 if it does not exist.
qint64 FileSize(const QString& fileName);

// Writes the bytes atomically (temporary file, then rename).
Status WriteFileAtomic(const QString& fileName, const QByteArray& data);
Status WriteFileAtomic(const QString& fileName, const char* data, qint64 size);

// A save of several files that replaces all of them or none of them, even
// when the program is killed or the power fails on the way: every file is
// first written completely to a temporary file beside its target and flushed
// to the disk; only then are they renamed into place and the stale files
// removed, under a commit record that the next save or read of the folder
// finishes (common/folder_commit.h). The files of a set lie in one folder,
// which is locked while the set is written. A failure while writing (no
// permission, disk full) leaves every previous file as it was and names the
// file and the reason; so does a name that cannot be a file (a folder, a name
// longer than a file system takes), found before anything is written.
// A set of one file is what a user names as an output: a symbolic link given
// for it is followed (the file it points to is replaced, the link stays), and
// a device or pipe is written into directly. In a larger set a link is
// replaced like a file and a device or pipe is refused.
class AtomicFileSet {
public:
    // The file's content; data given by pointer must outlive Commit.
    void Add(const QString& fileName, const QByteArray& bytes);
    void Add(const QString& fileName, const char* data, qint64 size);
    // A picture in the format its extension names. An empty picture writes
    // nothing and removes a file of that name, so that an earlier picture
    // cannot be read back in its place. False (with the file and reason) when
    // the picture cannot be encoded.
    Status AddPicture(const QString& fileName, const QImage& image);
    // A picture drawn band by band while it is encoded (see EncodeImage).
    Status AddPicture(const QString& fileName, const PictureBands& picture);
    // A copy of another file's bytes, read while it is written (files of
    // hundreds of megabytes are never held in memory).
    void AddCopy(const QString& fileName, const QString& sourceFile);
    // A file whose bytes a function writes into the open file (a PDF).
    using Writer = std::function<Status(QIODevice& out)>;
    void AddWrittenBy(const QString& fileName, Writer write);
    // A file removed once the others are in place.
    void Remove(const QString& fileName);
    // Stops before any target is replaced when the progress sink reports a
    // cancel: the temporary files are removed and nothing changes.
    Status Commit(const ProgressSink& progress = NullProgress());
    // The folder of the set's record (that of its first file).
    QString Folder() const;

    // One file of the set and where its bytes come from.
    struct Content {
        QString FileName;
        QByteArray Bytes;
        const char* Data = nullptr;
        qint64 Size = 0;
        QImage Picture; // encoded while it is written
        PictureBands Bands; // or drawn band by band while it is encoded
        bool IsPicture = false;
        QString CopyOf; // a file whose bytes are copied while it is written
        Writer WrittenBy; // or a function that writes them
    };

private:
    QList<Content> entries_;
    QStringList stale_;
};

// Encodes a picture in memory in the format the file name's extension names
// (JPG, BMP, PNG); the file itself is not touched.
Status EncodeImage(const QImage& image, const QString& fileName, QByteArray& out);
// The same, written into an open device as it is encoded.
Status EncodeImage(const QImage& image, const QString& fileName, QIODevice& out);
// A picture drawn band by band, into an open device: a JPEG file is encoded
// from the bands as they are drawn, so the picture is never held whole; the
// other formats draw the whole picture first. The bytes are those the whole
// picture gives.
Status EncodeImage(const PictureBands& picture, const QString& fileName, QIODevice& out);
// Saves a picture atomically in the format its extension names (JPG, BMP,
// PNG), encoding it straight into the temporary file: no second copy of the
// picture or of its encoding is held in memory.
// A cancel reported by the progress sink stops the encoder at its next write
// and leaves the previous file (or none) in place.
Status SaveImageAtomic(const QImage& image, const QString& fileName, const ProgressSink& progress = NullProgress());
// The same for a picture drawn band by band (see EncodeImage).
Status SaveImageAtomic(const PictureBands& picture, const QString& fileName,
                       const ProgressSink& progress = NullProgress());
// Copies a file's bytes atomically to another name, in the same way: the
// target is replaced only when the whole copy is written and flushed, and a
// cancel or failure leaves the previous target (or none) in place. The message
// names the file that could not be read or written.
Status CopyFileAtomic(const QString& sourceFile, const QString& fileName, const ProgressSink& progress = NullProgress());

// Loads a picture as 32-bit ARGB. Fails with a message naming the file and
// the reason when the file is missing, cannot be decoded or is larger than
// the picture budget (kMaxPicturePixels); the size a picture's header
// declares is checked before anything is decoded. A picture with an embedded
// colour profile is converted to sRGB; one without is taken as sRGB, its
// pixels as they are, and so is a PNG whose gAMA is 1/2.2 and whose cHRM,
// if any, is sRGB's (as browsers read it). out is changed only on success.
constexpr qint64 kMaxPicturePixels = 100'000'000;
Status LoadImageFile(const QString& fileName, QImage& out);

} // namespace pc
