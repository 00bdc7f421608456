/*
 * Works on paths as text plus a few queries to the file system. ComparableFolder is the base of
 * it: the comparisons, the save check and the delete check bring paths into its form before
 * matching them, so different spellings of one folder count as equal. An empty path means "no
 * folder" and matches nothing. Moving to the trash repeats the delete check itself, so its result
 * does not depend on an earlier call.
 */
#include "tilelib/library_folders.h"

#include "common/file_io.h"
#include "tilelib/tilelib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pc {

// canonicalFilePath gives an empty string for a path that does not exist. Such a path is only made
// absolute and cleaned as text, so a symbolic link in it stays unresolved.
QString ComparableFolder(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    const QFileInfo info(QDir::fromNativeSeparators(folder));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Two empty paths are not the same folder. ProposeLibraryFolder relies on this when a new library
// has no folder yet.
bool SameFolder(const QString& a, const QString& b)
{
    const QString ca = ComparableFolder(a);
    return !ca.isEmpty() && ca == ComparableFolder(b);
}

namespace {
// The folder a path lies in, in comparable form.
QString ParentOf(const QString& comparable)
{
    return QFileInfo(comparable).absolutePath();
}

// The '/' added to the root keeps "/libs2" from counting as inside "/libs". The root must not be
// empty, as the prefix would then be "/" and match every absolute Unix path.
bool IsInside(const QString& comparable, const QString& comparableRoot)
{
    return !comparableRoot.isEmpty() &&
           (comparable == comparableRoot || comparable.startsWith(comparableRoot + QLatin1Char('/')));
}

// Whether the desktop's trash can take a folder. On freedesktop systems the
// user's trash is $XDG_DATA_HOME/Trash; when it cannot be made, Qt falls back
// to the working folder and would "trash" the library into it, so that case
// counts as no trash at all.
bool TrashAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // mkpath also succeeds when the folder is already there, and creates it when it is not, so
    // asking can leave a new Trash folder behind.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return !data.isEmpty() && QDir().mkpath(QDir(data).filePath(QStringLiteral("Trash")));
#else
    return true;
#endif
}
} // namespace

QString LibraryFolderName(const QString& libName)
{
    // Characters that Windows, macOS or Linux refuse in a file name, and
    // control characters.
    static const QString kRefused = QStringLiteral("<>:\"/\\|?*");
    QString name;
    name.reserve(libName.size());
    for (const QChar c : libName)
        name.append(c.unicode() < 0x20 || kRefused.contains(c) ? QLatin1Char('_') : c);
    // Trimming runs after the replacement, so " a:b. " first becomes " a_b. " and then "a_b". A
    // name of dots alone moves first up to last and ends in the fallback name.
    qsizetype first = 0, last = name.size();
    auto trimmed = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
    while (first < last && trimmed(name[first]))
        ++first;
    while (last > first && trimmed(name[last - 1]))
        --last;
    name = name.mid(first, last - first);
    return name.isEmpty() ? QStringLiteral("Tilelib") : name;
}

QString ProposeLibraryFolder(const QString& userRoot, const QString& libName, const QString& ownFolder)
{
    const QString base = LibraryFolderName(libName);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        const QString folder = JoinPath(userRoot, name);
        // A folder that holds no library counts as free even if it exists. The library's own
        // folder is accepted too, so saving again proposes the same place instead of a "(2)" copy.
        if (!TileLibExists(folder) || SameFolder(folder, ownFolder))
            return QDir::cleanPath(folder);
    }
}

Status CheckLibrarySaveFolder(const QString& folder, const QStringList& roots)
{
    for (const QString& root : roots)
        if (!root.isEmpty() && SameFolder(folder, root))
            return Status::Error(QStringLiteral("\"%1\" is a tile library root folder: choose or create a "
                                                "sub-folder in it for the library. Nothing was written.")
                                     .arg(QDir::toNativeSeparators(folder)));
    return Status::Ok();
}

Status CheckLibraryDeletable(const QString& folder, const QString& userRoot, const QString& builtinRoot)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QString f = ComparableFolder(folder);
    if (f.isEmpty())
        return Status::Error(QStringLiteral("The tile library has no folder to delete."));
    // Tested before the user root, so a built-in library gets its own message wherever the two
    // roots lie.
    if (IsInside(f, ComparableFolder(builtinRoot)))
        return Status::Error(
            QStringLiteral("The tile library in \"%1\" is built in and cannot be deleted.").arg(shown));
    const QString user = ComparableFolder(userRoot);
    // Only a direct child passes: with the root /home/u/Libs, the folder /home/u/Libs/Birds is
    // accepted and /home/u/Libs/Old/Birds is refused, as its parent is Old. An empty user root
    // refuses everything, because the parent of an absolute path is not empty.
    if (f == user || ParentOf(f) != user)
        return Status::Error(QStringLiteral("The tile library in \"%1\" does not have a folder of its own in \"%2\" "
                                            "and cannot be deleted here.")
                                 .arg(shown, QDir::toNativeSeparators(userRoot)));
    return Status::Ok();
}

Status MoveLibraryToTrash(const QString& folder, const QString& userRoot, const QString& builtinRoot)
{
    if (Status s = CheckLibraryDeletable(folder, userRoot, builtinRoot); !s)
        return s;
    // The folder moved is the resolved form that the check judged, not the spelling the caller
    // gave.
    const QString f = ComparableFolder(folder);
    const QString shown = QDir::toNativeSeparators(f);
    if (!DirectoryExists(f))
        return Status::Error(QStringLiteral("The tile library folder \"%1\" does not exist any more.").arg(shown));
    // Moving to the trash is one rename: it either happens whole or not at all.
    if (!TrashAvailable() || !QFile::moveToTrash(f))
        return Status::Error(QStringLiteral("The tile library folder \"%1\" could not be moved to the trash: the "
                                            "trash is not available for this folder. Nothing was deleted.")
                                 .arg(shown));
    return Status::Ok();
}

} // namespace pc
