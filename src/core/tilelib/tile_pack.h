#pragma once
// The pack a library's tiles are sold in: how many tiles of one colour a pack
// holds and what a pack costs, in the currency of the library's costs. It is
// kept beside "tilelib.dat" in the small file "pack.json", so the library
// file keeps its fixed layout; a library folder without that file has no pack
// (its tiles are ordered one by one).
//   {
//       "pricePerPack": 4.05,
//       "tilesPerPack": 225
//   }
// Other keys are ignored when read.

#include "common/status.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace pc {

class AtomicFileSet;

struct TilePack {
    int32_t TilesPerPack = 1;
    double PricePerPack = 0;
};

constexpr int32_t kMinTilesPerPack = 1;
constexpr int32_t kMaxTilesPerPack = 1'000'000;
constexpr double kMaxPricePerPack = 1'000'000;
// A pack file is a few dozen bytes; anything far larger is not one.
constexpr qint64 kMaxPackFileSize = 64 * 1024;

QString TilePackFileName(const QString& folder); // folder + "pack.json"

// Whether the tiles per pack and the price are in range; reason names the
// value and what is wrong with it ("\"tilesPerPack\" is 0, not a whole
// number of at least 1").
bool TilePackIsUsable(const TilePack& pack, QString* reason = nullptr);

// The bytes of the pack file.
QByteArray TilePackBytes(const TilePack& pack);

// Parses the bytes of a pack file; fileName names it in the message.
Status ParseTilePack(const QByteArray& bytes, const QString& fileName, TilePack& pack);

// Reads the pack file of a library folder: pack is empty when the folder has
// none. A pack file that cannot be read, is damaged or holds values out of
// range fails with a message naming the file, the value and what is wrong;
// pack is then empty. The folder is locked while it is read, as a library
// load locks it.
Status ReadTilePack(const QString& folder, std::optional<TilePack>& pack);

// The same for a library that is used whatever its pack file holds: the
// pack, or none when the folder has none or its pack file cannot be used
// (warning, when given, then receives the message).
std::optional<TilePack> ReadTilePackOrNone(const QString& folder, QString* warning = nullptr);

// Adds the pack file of a library save into folder to a set of files written
// together: written when there is a pack, removed when there is none.
void AddTilePackFile(AtomicFileSet& files, const QString& folder, const std::optional<TilePack>& pack);

// The pack as the library information shows it: "Pack: 225 tiles for 4.05 $".
QString TilePackInfoLine(const TilePack& pack);

} // namespace pc
