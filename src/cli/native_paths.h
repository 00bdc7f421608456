#pragma once
// File names on the command line whose bytes are not UTF-8 (a Latin-1 name
// from an older disk or archive, say).
//
// Qt 6 reads every file name as UTF-8: QFile::decodeName, the application's
// arguments and QDir all turn a byte that belongs to no UTF-8 sequence
// into U+FFFD, and QFile::encodeName writes that back as EF BF BD. Such a
// name cannot reach its file through a QString: QFile, QDir and
// QImageReader would look for another name ("the file does not exist").
//
// So the arguments are read from argv here, each such byte kept as the lone
// low surrogate U+DC80 + byte (a code that valid UTF-8 never produces), and
// a path holding one is opened by its own bytes with the system's calls.
// Qt is then handed /proc/self/fd/N, the file or folder just opened (Linux
// keeps that name pointing at it for as long as the descriptor is open):
// - a file to read whose folder has such bytes: the folder is opened and
//   Qt reads /proc/self/fd/N/name, so its neighbours are found beside it;
// - a file to read whose own name has them: the file itself is opened;
// - an output whose own name has them: written under a short stand-in name
//   in the same folder and renamed to the real name once it is complete;
// - a project to open whose own name has them: see ProjectToOpen.
// Messages that name /proc/self/fd/N name the path given instead, and every
// escaped byte is printed as the byte it was.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace pc {
class FolderLock;
}

namespace pccli {

// The arguments after the program name, with the bytes that are not UTF-8
// escaped; a valid argument reads as QCoreApplication::arguments() has it.
QStringList ArgumentsFromArgv(int argc, char** argv);

// Whether the text holds an escaped byte.
bool HasRawBytes(const QString& text);

// QFileInfo's isFile() and isDir() for a path as given (links followed).
bool IsFile(const QString& given);
bool IsFolder(const QString& given);
// The system's error number when the path as given cannot be looked up
// (links followed): ENOENT, ELOOP, EACCES...; none when it can.
std::optional<int> StatError(const QString& given);

// A message for the terminal: the paths handed to Qt named as given, the
// escaped bytes written as they were, the rest as UTF-8.
QByteArray ForTerminal(const QString& message);

// A file to read, as Qt can open it. Text without escaped bytes is given
// back as it is; a path that cannot be opened is given back too, so that the
// reader's own message names it.
QString ReadablePath(const QString& given);

// An existing folder (a library folder), in the same way.
QString FolderPath(const QString& given);

// A folder that the program writes into and creates when it is missing (the
// workplan folder). Its parent must exist when the name has escaped bytes.
QString OutputFolderPath(const QString& given);

// A file to write. path() is the name to write to; Commit() gives the
// written file its real name when that differs, and a file that was not
// committed is removed when the object goes.
class OutputFile {
public:
    explicit OutputFile(const QString& given);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    const QString& path() const { return path_; }
    void Commit();

private:
    QString given_;
    QString path_;
    int folder_ = -1;      // the folder's descriptor when a stand-in is written
    QByteArray standIn_;   // the stand-in's name in that folder
    QByteArray realName_;  // the real name's bytes
};

// A project to open. Its folder is opened as for any file to read. A
// project file whose own name has escaped bytes is read through a private
// folder: the project file and its options file are copied in under plain
// names, and every other file of the project's folder is linked in by its
// real path, so that the loader finds the library and pictures beside it.
// The real folder stays locked for reading meanwhile (a save finishes
// first, and none starts), as the loader would lock it.
class ProjectToOpen {
public:
    explicit ProjectToOpen(const QString& given);
    ~ProjectToOpen();
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QTemporaryDir> private_;
    std::unique_ptr<pc::FolderLock> lock_;
};

} // namespace pccli
