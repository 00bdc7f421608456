#pragma once
// Where the tiles of a working library come from. A working library merged
// from several libraries holds one header only (the last library's), so each
// library's own names, supplier, costs, weight, order link and pack are kept
// beside it as its parts: library k supplies the tiles FirstTile ..
// FirstTile + TileCount - 1 of the working library. Money and weight of a
// tile are always those of its own library.
//
// A project keeps its parts in "libraries.json" beside its library copy when
// they say more than the library file does (more than one library, or a
// pack); a project without that file has one part, its library's header.
//   {"libraries": [{"name": "demo10", "brand": "...", "material": "...",
//                   "manufacturer": "...", "orderLink": "...", "costRaw": 18,
//                   "costFinish": 45, "weight": 0.9, "tiles": 127,
//                   "pack": {"tilesPerPack": 225, "pricePerPack": 4.05}}, ...]}

#include "common/status.h"
#include "tilelib/tile_pack.h"
#include "tilelib/tilelib.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace pc {

class AtomicFileSet;

struct LibraryPart {
    QString Name;
    QString Brand;
    QString Material;
    QString Manufacturer;
    QString OrderLink;
    float CostRaw = 0;    // per 1000 tiles
    float CostFinish = 0; // per 1000 tiles, as finished mosaic
    float Weight = 0;     // kg per 1000 tiles
    std::optional<TilePack> Pack;
    int FirstTile = 0;
    int TileCount = 0;
};

using LibraryParts = std::vector<LibraryPart>;

// A part from a library header (its names, costs and weight), for tiles
// first .. first + count - 1.
LibraryPart PartFromHeader(const TTileLibHeader& header, int first, int count,
                           const std::optional<TilePack>& pack = std::nullopt);
// The parts of a library that is one library: one part with its header,
// covering every tile.
LibraryParts SingleLibraryParts(const TTileLib& lib, const std::optional<TilePack>& pack = std::nullopt);

// Whether the parts cover the library's tiles exactly (0 .. TileCount - 1,
// in order, without gaps or overlaps).
bool PartsCoverLibrary(const LibraryParts& parts, const TTileLib& lib);
// The parts to price the library by: parts when they cover it, else its
// single part from its header.
LibraryParts PartsFor(const TTileLib& lib, const LibraryParts* parts);

// The index of the part that supplies tile t; -1 when none does.
int PartOfTile(const LibraryParts& parts, int tile);

// "libraries.json" in a folder.
QString LibraryPartsFileName(const QString& folder);
QByteArray LibraryPartsBytes(const LibraryParts& parts);
// Parses a parts file; fileName names it in the message. Bad JSON, missing
// or out-of-range values are refused and parts is left as it was.
Status ParseLibraryParts(const QByteArray& bytes, const QString& fileName, LibraryParts& parts);
// Reads the parts file of a folder: parts is empty when there is none.
Status ReadLibraryParts(const QString& folder, LibraryParts& parts);
// Whether parts need a file to be told: more than one library or a pack.
bool PartsNeedFile(const LibraryParts& parts);
// Adds "libraries.json" to a set of files written together when the parts
// need it, else the removal of an old one.
void AddLibraryPartsFile(AtomicFileSet& files, const QString& folder, const LibraryParts& parts);

} // namespace pc
