#pragma once
// The tile library: one range of purchasable tiles. The record is the exact
// byte image of "tilelib.dat" (429,272 bytes), plus the operations on whole
// libraries: create, name files, list, read, write and describe.

#include "common/short_string.h"
#include "common/status.h"
#include "imaging/pixel.h"
#include "imaging/tile_shape.h"
#include "tilelib/tile_pack.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pc {

class AtomicFileSet;

constexpr uint32_t kTileLibMagic = 314160;
constexpr uint32_t kTileLibVersion = 202201;
constexpr int kMaxTiles = 1001;
constexpr int kLibraryListCapacity = 501;
constexpr int kMapSlotsPerRow = 80;
// Cell pixel sizes a library may have (CellWidthPx, CellHeightPx).
constexpr int kMinCellPx = 1;
constexpr int kMaxCellPx = 80;
// The highest cost per 1000 tiles (raw or finished) the editor and build-lib
// take: glass and smalti cost up to a hundred dollars a tile. The float32
// fields keep every cent of such amounts (below 2^17 their steps are 1/128).
constexpr double kMaxCostPer1000 = 100'000;

// Units of every length of a library and of its projects.
enum TSizeUnit : int32_t { suMM = 0, suInch = 1, suPixel = 2 };

#pragma pack(push, 1)
struct TRectI {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

struct TTileLibHeader {
    uint32_t Magic;
    uint32_t Version;
    int32_t Shape;
    int32_t SizeUnit;
    float TileWidth;
    float TileHeight;
    uint8_t Reserved1[4];
    float CostRaw;
    float CostFinish;
    float Weight;
    uint8_t Reserved2[4];
    int32_t CellWidthPx;
    int32_t CellHeightPx;
    int32_t CellWidthPx2;
    int32_t CellHeightPx2;
    int32_t ColorCount;
    double LastUpdate;
    ShortString<255> Folder;
    ShortString<50> LibName;
    ShortString<50> Brand;
    ShortString<50> Material;
    ShortString<50> Manufacturer;
    ShortString<50> ShipTo;
    ShortString<50> MOQ;
    ShortString<100> OrderLink;
    ShortString<100> Note;
    uint8_t Padding[4];
};

struct TTileRec {
    int32_t SampleCount;
    TRectI SourceRect;
    int32_t MapCol;
    int32_t MapRow;
    uint8_t Reserved[72];
    ShortString<255> SampleFile;
    TPixelRec AvgColor;
    uint8_t Padding1[3];
    int32_t UseCount;
    uint8_t Enabled;
    uint8_t Padding2[3];
    float Cost;
    ShortString<50> ShortName;
    uint8_t Padding3;
};

struct TTileLib {
    TTileLibHeader Header;
    int32_t TileCount;
    TTileRec Tiles[kMaxTiles];
};
#pragma pack(pop)

static_assert(sizeof(TRectI) == 16);
static_assert(sizeof(TTileLibHeader) == 840);
static_assert(offsetof(TTileLibHeader, Magic) == 0);
static_assert(offsetof(TTileLibHeader, Version) == 4);
static_assert(offsetof(TTileLibHeader, Shape) == 8);
static_assert(offsetof(TTileLibHeader, SizeUnit) == 12);
static_assert(offsetof(TTileLibHeader, TileWidth) == 16);
static_assert(offsetof(TTileLibHeader, TileHeight) == 20);
static_assert(offsetof(TTileLibHeader, Reserved1) == 24);
static_assert(offsetof(TTileLibHeader, CostRaw) == 28);
static_assert(offsetof(TTileLibHeader, CostFinish) == 32);
static_assert(offsetof(TTileLibHeader, Weight) == 36);
static_assert(offsetof(TTileLibHeader, Reserved2) == 40);
static_assert(offsetof(TTileLibHeader, CellWidthPx) == 44);
static_assert(offsetof(TTileLibHeader, CellHeightPx) == 48);
static_assert(offsetof(TTileLibHeader, CellWidthPx2) == 52);
static_assert(offsetof(TTileLibHeader, CellHeightPx2) == 56);
static_assert(offsetof(TTileLibHeader, ColorCount) == 60);
static_assert(offsetof(TTileLibHeader, LastUpdate) == 64);
static_assert(offsetof(TTileLibHeader, Folder) == 72);
static_assert(offsetof(TTileLibHeader, LibName) == 328);
static_assert(offsetof(TTileLibHeader, Brand) == 379);
static_assert(offsetof(TTileLibHeader, Material) == 430);
static_assert(offsetof(TTileLibHeader, Manufacturer) == 481);
static_assert(offsetof(TTileLibHeader, ShipTo) == 532);
static_assert(offsetof(TTileLibHeader, MOQ) == 583);
static_assert(offsetof(TTileLibHeader, OrderLink) == 634);
static_assert(offsetof(TTileLibHeader, Note) == 735);
static_assert(offsetof(TTileLibHeader, Padding) == 836);

static_assert(sizeof(TTileRec) == 428);
static_assert(offsetof(TTileRec, SampleCount) == 0);
static_assert(offsetof(TTileRec, SourceRect) == 4);
static_assert(offsetof(TTileRec, MapCol) == 20);
static_assert(offsetof(TTileRec, MapRow) == 24);
static_assert(offsetof(TTileRec, Reserved) == 28);
static_assert(offsetof(TTileRec, SampleFile) == 100);
static_assert(offsetof(TTileRec, AvgColor) == 356);
static_assert(offsetof(TTileRec, Padding1) == 361);
static_assert(offsetof(TTileRec, UseCount) == 364);
static_assert(offsetof(TTileRec, Enabled) == 368);
static_assert(offsetof(TTileRec, Padding2) == 369);
static_assert(offsetof(TTileRec, Cost) == 372);
static_assert(offsetof(TTileRec, ShortName) == 376);
static_assert(offsetof(TTileRec, Padding3) == 427);

static_assert(sizeof(TTileLib) == 429'272);
static_assert(offsetof(TTileLib, Header) == 0);
static_assert(offsetof(TTileLib, TileCount) == 840);
static_assert(offsetof(TTileLib, Tiles) == 844);

constexpr qint64 kTileLibFileSize = sizeof(TTileLib);

// ------------------------------------------------------------------ names
QString SizeUnitName(int32_t unit);   // "mm", "inch", "pixel", else "Unknown"
QString ShapeName(int32_t code);      // "Square" ... "Octagon", else ""

QString TileLibFileName(const QString& folder);      // folder + "tilelib.dat"
QString SourceMapFileName(const QString& folder);    // folder + "srcmap.bmp"
QString FastMapFileName(const QString& folder);      // folder + "fastmap.bmp"
QString PickerMapFileName(const QString& folder);    // folder + "pickermap.bmp"
QString SingleSampleFileName(const QString& folder); // folder + "singlesample.bmp"
// The picture shown for a library without a sample photograph: "na.bmp" in the built-in library folder.
QString NoSamplePictureFileName(const QString& builtinFolder);
bool TileLibExists(const QString& folder);

// The number of tile slots a library record may be trusted with: TileCount
// clamped to 0..1001.
inline int UsedTileCount(const TTileLib& lib)
{
    return lib.TileCount < 0 ? 0 : (lib.TileCount > kMaxTiles ? kMaxTiles : lib.TileCount);
}

// A tile as the main window names it, its index and short name: "17 Blue
// Glass". An index the library has no tile for keeps the space and no name
// ("13 ").
QString TileIdAndName(const TTileLib& lib, int32_t index);

// Whether the header's cell pixel size (CellWidthPx x CellHeightPx) lies
// within 1..80, the sizes every tile picture of the library is drawn at;
// reason says what is wrong.
bool CellPixelSizeIsUsable(const TTileLibHeader& header, QString* reason = nullptr);

// Whether the header's tile size (TileWidth x TileHeight) is a positive,
// finite size; the mosaic's cells are laid out by it. reason says what is
// wrong.
bool TileSizeIsUsable(const TTileLibHeader& header, QString* reason = nullptr);

// The mask of the header's shape at the header's cell pixel size for tiles
// of the header's size separated by gap: MakeShapeMask of imaging/shapes.h.
void MakeShapeMask(const TTileLibHeader& header, QImage& mask, float gap);

// ------------------------------------------------------------------ operations
// Resets the library-wide fields of a new library (see the notes in the source);
// Note, costs, weight, pixel sizes and tiles are kept.
void NewTileLib(TTileLib& lib);

// Reads the first 840 bytes of a library file into header and sets its
// Folder to the file's folder (with trailing separator; the header keeps at
// most 255 bytes of it in the legacy code page, so a folder is found again by
// the real path it was read from, never by this copy). A header whose tile
// size is not usable (TileSizeIsUsable) is refused as damaged. On failure the
// header is unchanged and the status names the file and reason. A save into the
// folder that was stopped half-way is finished first (folder_commit.h).
Status ReadTileLibHeader(const QString& fileName, TTileLibHeader& header);

// Reads a whole library file. The file must hold at least 429,272 bytes, a
// TileCount within 0..1001, a cell pixel size (CellWidthPx, CellHeightPx)
// within 1..80 and a usable tile size; otherwise nothing changes and error
// says why.
// For every map target given (non-null), the matching picture of the folder
// is loaded when it exists; a missing picture leaves its target unchanged. A
// picture that exists but cannot be decoded refuses the whole load.
// The folder is locked while it is read, so a library being saved by another
// program is read whole, before or after that save.
Status LoadTileLib(TTileLib& lib, QImage* sourceMap, QImage* fastMap, QImage* pickerMap, const QString& fileName);

// Writes "tilelib.dat" (always 429,272 bytes) and the three map pictures as
// BMP into lib.Header.Folder. The files replace the old ones only when all of
// them are written, as one set that a crash cannot leave half replaced
// (AtomicFileSet). An empty map picture removes a stale file of that name.
Status SaveTileLib(const TTileLib& lib, const QImage& sourceMap, const QImage& fastMap, const QImage& pickerMap);

// Same as SaveTileLib, into a given folder (lib.Header.Folder is not consulted).
Status SaveTileLibTo(const QString& folder, const TTileLib& lib, const QImage& sourceMap, const QImage& fastMap,
                     const QImage& pickerMap);

// Same as SaveTileLibTo, and the folder's pack file (tile_pack.h) in the same
// set: written when pack holds one, removed when it is empty, so the folder
// never holds a new library file beside an old pack file.
Status SaveTileLibWithPackTo(const QString& folder, const TTileLib& lib, const std::optional<TilePack>& pack,
                             const QImage& sourceMap, const QImage& fastMap, const QImage& pickerMap);

// Adds the files of a library save into folder to a set of files written together.
Status AddTileLibFiles(AtomicFileSet& files, const QString& folder, const TTileLib& lib, const QImage& sourceMap,
                       const QImage& fastMap, const QImage& pickerMap);

void ResetUseCounts(TTileLib& lib);

// Lists the libraries in the direct sub-folders of the roots, in this order,
// filling headers[0..] (at most `capacity` entries; further libraries are not
// listed). Returns the texts "LibName : %.2f x %.2f", one per listed library.
// folders, when given, receives the real folder of each listed library (with
// a trailing separator): the path to find it by, whatever its characters or
// length. skipped, when given, receives every folder that holds a library
// file whose header could not be read (damaged, or its folder could not be
// locked), with the reason; such folders are left out of the list.
struct SkippedTileLib {
    QString Folder;
    QString Reason;
};
QStringList ListTileLibs(const QStringList& roots, TTileLibHeader* headers, int capacity,
                         QStringList* folders = nullptr, QList<SkippedTileLib>* skipped = nullptr);

// The folder of listed library i: folders[i] when there is one, else the
// header's own Folder.
QString ListedFolder(std::span<const TTileLibHeader> headers, const QStringList& folders, qsizetype i);

// The 18 information lines of a library header.
QStringList TileLibInfo(const TTileLibHeader& header);

} // namespace pc
