#pragma once
// The working library of a mosaic: either the selected library as it is, or
// one library merged from all checked libraries (same shape and tile size).
// The list of libraries is the listed headers (their Folder names the folder);
// the choice says which list positions are checked and which is selected.

#include "common/progress.h"
#include "common/status.h"
#include "tilelib/library_parts.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QList>
#include <QString>
#include <span>

namespace pc {

// The name of the library chosen when the user has chosen none.
inline constexpr const char* kDefaultLibraryName = "demo10";

// The list position of the default library: the last one named
// kDefaultLibraryName, else the first; -1 for an empty list.
int DefaultLibraryIndex(std::span<const TTileLibHeader> list);

// Whether two libraries can be merged into one working library: the same
// tile shape, and tile widths and heights within 1e-5 of each other.
bool CanMerge(const TTileLibHeader& a, const TTileLibHeader& b);
// The same as a status whose message names both libraries and what differs.
Status CheckMerge(const TTileLibHeader& a, const TTileLibHeader& b);
// Every listed library against the first; the first refusal.
Status CheckMerge(std::span<const TTileLibHeader> list, const QList<int>& positions);

// What the user chose in the list of libraries.
struct LibraryChoice {
    QList<int> Checked; // list positions of the checked libraries (any order; merged in list order)
    int Selected = -1;  // list position of the selected library, -1 when none
};

// How a merge went.
struct MergeReport {
    int TileCount = 0;      // tiles in the merged library
    int LeftOut = 0;        // tiles of the checked libraries that did not fit into 1001 slots
    QStringList Merged;     // names of the libraries whose tiles went in, in order
    // Where the tiles came from: each library with its header and pack.
    LibraryParts Parts;
    // Pack files that could not be read; their libraries are used without a pack.
    QStringList PackWarnings;
    // A text for the user when tiles were left out or a pack file could not
    // be read, empty otherwise.
    QString Warning() const;
};

// Merges the checked libraries of list into target and builds its three
// pictures: the source map from the libraries' source maps, the fast map
// (gap 0, red background) and the picker map from it. Tiles keep list order
// and, within a library, slot order; the header is that of the last merged
// library with LibName all names joined (cut to 50 bytes), ColorCount and
// TileCount the merged count. Checked entries whose folder has no
// "tilelib.dat" are skipped. Libraries that CanMerge refuses are not merged:
// nothing changes and the status says which and why. When the libraries hold more than 1001 tiles,
// the first 1001 are merged and report->LeftOut counts the rest. When a
// library file or its source map cannot be read, nothing is changed and
// the status names the file.
Status MergeCheckedTileLibs(std::span<const TTileLibHeader> list, const QList<int>& checked, TTileLib& target,
                            QImage& sourceMap, QImage& fastMap, QImage& pickerMap,
                            ProgressSink& progress = NullProgress(), MergeReport* report = nullptr);
// The same, with the libraries found by their real folders (folders[i] for
// list entry i; see ListedFolder).
Status MergeCheckedTileLibs(std::span<const TTileLibHeader> list, const QStringList& folders,
                            const QList<int>& checked, TTileLib& target, QImage& sourceMap, QImage& fastMap,
                            QImage& pickerMap, ProgressSink& progress = NullProgress(), MergeReport* report = nullptr);

// The first step of making a mosaic. With an empty list nothing changes.
// With nothing checked, the selected library is loaded with its pictures
// from its folder (no selection or no file: the working library ends without
// tiles). Otherwise the checked libraries are merged. On a read error nothing
// is changed and the status names the file.
Status ChooseWorkingLib(std::span<const TTileLibHeader> list, const LibraryChoice& choice, TTileLib& workingLib,
                        QImage& sourceMap, QImage& fastMap, QImage& pickerMap,
                        ProgressSink& progress = NullProgress(), MergeReport* report = nullptr);
// The same, with the libraries found by their real folders.
Status ChooseWorkingLib(std::span<const TTileLibHeader> list, const QStringList& folders, const LibraryChoice& choice,
                        TTileLib& workingLib, QImage& sourceMap, QImage& fastMap, QImage& pickerMap,
                        ProgressSink& progress = NullProgress(), MergeReport* report = nullptr);

// The tile records of the working library ChooseWorkingLib would make from
// the same choice, without its pictures: the selected library's tiles, or
// the checked libraries' tiles in list order (the first 1001, the header of
// the last library read). Enough to match colours before the mosaic is made.
// Libraries that cannot be merged, or a library file that cannot be read,
// are refused with a message and tiles is left as it was; a choice of no
// library gives no tiles.
Status ChooseLibraryTiles(std::span<const TTileLibHeader> list, const QStringList& folders,
                          const LibraryChoice& choice, TTileLib& tiles);

} // namespace pc
