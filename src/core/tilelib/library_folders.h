#pragma once
// Where libraries live on disk: every library has a folder of its own directly
// inside one of the two library roots (the built-in one beside the program,
// the user's one in the documents folder). These helpers name a new library's
// folder, keep saves out of the roots themselves, and remove a user library by
// moving its folder to the desktop's trash.

#include "common/status.h"

#include <QString>
#include <QStringList>

namespace pc {

// A path in one comparable form: absolute, '/' separators, no "." or "..",
// no trailing separator, and symbolic links resolved where the path exists.
QString ComparableFolder(const QString& folder);
bool SameFolder(const QString& a, const QString& b);

// A folder name made from a library name: characters that file systems
// refuse become '_', spaces and dots at either end go; an empty result gives
// "Tilelib".
QString LibraryFolderName(const QString& libName);

// The folder proposed for saving a library named libName: the sub-folder of
// that name inside userRoot. When that folder already holds another library
// (not the one in ownFolder, the folder the library was loaded from or last
// saved to, empty for a new one), the first free "name (2)", "name (3)", ...
QString ProposeLibraryFolder(const QString& userRoot, const QString& libName, const QString& ownFolder);

// Refuses a save into one of the library roots themselves: a library there
// would be listed under the root's name and mixed with the libraries beside it.
Status CheckLibrarySaveFolder(const QString& folder, const QStringList& roots);

// Whether a listed library (its folder) may be deleted: only a folder of its
// own directly inside the user's library root; built-in libraries and
// anything else are refused with a message naming the folder.
Status CheckLibraryDeletable(const QString& folder, const QString& userRoot, const QString& builtinRoot);

// Moves a user library's folder to the desktop's trash (after
// CheckLibraryDeletable). When the trash cannot take it, nothing is deleted
// and the message says so.
Status MoveLibraryToTrash(const QString& folder, const QString& userRoot, const QString& builtinRoot);

} // namespace pc
