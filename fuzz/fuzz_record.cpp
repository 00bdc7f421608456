// Fuzzes the commit record a folder may hold when someone else hands it
// over: the input is the record's text. The folder holds a few files and
// temporaries (one of them a link out of the folder); beside it lies a tree
// of the user's files. Finishing the record must never change anything in
// that tree, and a record the reader takes must name only entries of its
// own folder.

#include "fuzz_support.h"

#include "common/folder_commit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace {

QString g_root, g_folder, g_outside;

// Every entry under a folder with the checksum of its content or its link target.
QByteArray TreePrint(const QString& root)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList entries;
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    for (const QString& e : entries) {
        const QFileInfo fi(e);
        hash.addData(e.toUtf8());
        if (fi.isSymLink()) {
            hash.addData(fi.symLinkTarget().toUtf8());
        } else if (fi.isFile()) {
            QFile f(e);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
        }
    }
    return hash.result();
}

void Write(const QString& file, const QByteArray& bytes)
{
    if (!pcfuzz::WriteWholeFile(file, bytes.constData(), bytes.size()))
        std::abort();
}

// The folder as a save stopped after its record would leave it, plus traps.
void SetUpFolder()
{
    QDir(g_folder).removeRecursively();
    QDir().mkpath(g_folder + QStringLiteral("/.pcsave-sub"));
    Write(g_folder + QStringLiteral("/a.dat"), "old a");
    Write(g_folder + QStringLiteral("/b.dat"), "old b");
    Write(g_folder + QStringLiteral("/.pcsave-1"), "new a");
    Write(g_folder + QStringLiteral("/.pcsave-2"), "new b");
    Write(g_folder + QStringLiteral("/.pcsave-sub/Sheet_X1 Y1.jpg"), "sheet");
    QFile::link(g_outside, g_folder + QStringLiteral("/.pcsave-out"));
    QFile::link(g_outside + QStringLiteral("/victim.txt"), g_folder + QStringLiteral("/link.dat"));
}

// A name a record may use: see FolderChanges.
bool Plain(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

bool Confined(const pc::FolderChanges& changes)
{
    for (const auto& [from, to] : changes.Renames) {
        const QStringList parts = from.split(QLatin1Char('/'));
        if (parts.size() > 2 || !Plain(parts.first()) || !Plain(parts.last()) ||
            !parts.first().startsWith(QLatin1String(pc::kSaveTemporaryPrefix)) || !Plain(to))
            return false;
    }
    for (const QString& name : changes.Removals)
        if (!Plain(name))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pcfuzz::StartApplication();
    g_root = pcfuzz::WorkFolder();
    g_folder = g_root + QStringLiteral("/handed");
    g_outside = g_root + QStringLiteral("/home");
    QDir().mkpath(g_outside + QStringLiteral("/.pcsave-empty"));
    Write(g_outside + QStringLiteral("/victim.txt"), "the user's file");
    Write(g_outside + QStringLiteral("/.pcsave-x"), "the user's file named like a temporary");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    pc::FolderChanges changes;
    QString problem;
    if (pc::ParseCommitRecord(text, changes, &problem)) {
        if (!Confined(changes))
            std::abort(); // a record that reaches outside its folder was taken
    } else if (!problem.startsWith(QLatin1String("line "))) {
        std::abort(); // a refusal names the line
    }

    static const QByteArray outsideBefore = TreePrint(g_outside);
    SetUpFolder();
    Write(pc::CommitRecordFileName(g_folder), text);
    const pc::Status s = pc::CompleteUnfinishedSave(g_folder);
    if (!s && !s.message().contains(g_folder))
        std::abort(); // a failure names the folder
    if (TreePrint(g_outside) != outsideBefore)
        std::abort(); // the record touched the user's files
    return 0;
}
