/*
 * Loads, checks, saves and lists tile library folders, and turns library fields into text for the
 * user. A library file is the raw memory of TTileLib, so loading copies bytes into the struct
 * after checking the sizes and the tile count. The loaders hold a folder lock for the whole read
 * and change the caller's objects only after the last check. Saving collects the files in an
 * AtomicFileSet and commits them in one go. The Folder field is set anew at each read from where
 * the file lies, and SaveTileLib writes back to that folder.
 */
#include "tilelib/tilelib.h"

#include "common/file_io.h"
#include "common/folder_commit.h"
#include "common/format.h"
#include "imaging/shapes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <memory>

namespace pc {

QString SizeUnitName(int32_t unit)
{
    switch (unit) {
    case suMM: return QStringLiteral("mm");
    case suInch: return QStringLiteral("inch");
    case suPixel: return QStringLiteral("pixel");
    default: return QStringLiteral("Unknown");
    }
}

QString TileIdAndName(const TTileLib& lib, int32_t index)
{
    // An index outside the used slots gives the number and a space with no name, so a stale index
    // does not read past the tiles.
    const QString name =
        index >= 0 && index < UsedTileCount(lib) ? lib.Tiles[index].ShortName.ToQString() : QString();
    return QString::number(index) + QLatin1Char(' ') + name;
}

QString ShapeName(int32_t code)
{
    switch (code) {
    case tsSquare: return QStringLiteral("Square");
    case tsRound: return QStringLiteral("Round");
    case tsLeaf: return QStringLiteral("Leaf");
    case tsTriangle: return QStringLiteral("Triangle");
    case tsRhombus: return QStringLiteral("Rhombus");
    case tsPave: return QStringLiteral("Pave");
    case tsTrapezium: return QStringLiteral("Trapezium");
    case tsHexagon: return QStringLiteral("Hexagon");
    case tsOctagon: return QStringLiteral("Octagon");
    default: return QString();
    }
}

QString TileLibFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("tilelib.dat")); }
QString SourceMapFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("srcmap.bmp")); }
QString FastMapFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("fastmap.bmp")); }
QString PickerMapFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("pickermap.bmp")); }
QString SingleSampleFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("singlesample.bmp")); }
QString NoSamplePictureFileName(const QString& builtinFolder) { return JoinPath(builtinFolder, QStringLiteral("na.bmp")); }

bool TileLibExists(const QString& folder) { return FileExists(TileLibFileName(folder)); }

bool CellPixelSizeIsUsable(const TTileLibHeader& header, QString* reason)
{
    // Both limits are included. The reason is written only on failure, so one string can be passed
    // to several checks in a row, as LoadTileLib does.
    auto usable = [](int32_t v) { return v >= kMinCellPx && v <= kMaxCellPx; };
    if (usable(header.CellWidthPx) && usable(header.CellHeightPx))
        return true;
    if (reason)
        *reason = QStringLiteral("its cell pixel size %1 x %2 is outside %3 to %4")
                      .arg(header.CellWidthPx)
                      .arg(header.CellHeightPx)
                      .arg(kMinCellPx)
                      .arg(kMaxCellPx);
    return false;
}

bool TileSizeIsUsable(const TTileLibHeader& header, QString* reason)
{
    // NaN already fails v > 0; isfinite is there to turn away infinity.
    auto usable = [](float v) { return std::isfinite(v) && v > 0; };
    if (usable(header.TileWidth) && usable(header.TileHeight))
        return true;
    if (reason)
        *reason = QStringLiteral("its tile size %1 x %2 is not a positive size")
                      .arg(double(header.TileWidth))
                      .arg(double(header.TileHeight));
    return false;
}

void MakeShapeMask(const TTileLibHeader& header, QImage& mask, float gap)
{
    MakeShapeMask(TShapeMaskGeometry{header.Shape, header.TileWidth, header.TileHeight, header.CellWidthPx,
                                     header.CellHeightPx},
                  mask, gap);
}

// Gives the header its defaults: 10 x 10 mm squares, no colours and empty texts. Only the fields
// named here change; the tile records, TileCount, cell pixel size, costs, weight and note keep
// what they held.
void NewTileLib(TTileLib& lib)
{
    TTileLibHeader& h = lib.Header;
    h.Magic = kTileLibMagic;
    h.Version = kTileLibVersion;
    h.LastUpdate = NowAsDays();
    h.Shape = tsSquare;
    h.SizeUnit = suMM;
    h.TileWidth = 10.0f;
    h.TileHeight = 10.0f;
    h.ColorCount = 0;
    h.Folder.Clear();
    h.LibName.Clear();
    h.Brand.Clear();
    h.Material.Clear();
    h.Manufacturer.Clear();
    h.ShipTo.Clear();
    h.MOQ.Clear();
    h.OrderLink.Clear();
}

namespace {
void SetFolderFromFile(TTileLibHeader& header, const QString& fileName)
{
    // Replaces the folder stored in the file by the one it was read from, so a library copied or
    // moved elsewhere is saved back to its new place.
    header.Folder.Assign(QDir::toNativeSeparators(DirectoryOf(fileName)));
}
} // namespace

// Reads just the header, so a file cut short after it still passes here and is refused only by
// LoadTileLib. The cell pixel size is not checked here either. On failure the caller's header
// stays as it was.
Status ReadTileLibHeader(const QString& fileName, TTileLibHeader& header)
{
    FolderLock lock;
    if (Status s = LockFolderForReading(lock, DirectoryOf(fileName)); !s)
        return s;
    QByteArray bytes;
    if (Status s = ReadFileHead(fileName, sizeof(TTileLibHeader), bytes); !s)
        return s;
    if (bytes.size() < qsizetype(sizeof(TTileLibHeader)))
        return Status::Error(QStringLiteral("\"%1\" is not a tile library: it holds %2 bytes, a library file holds %3")
                                 .arg(fileName)
                                 .arg(FileSize(fileName))
                                 .arg(kTileLibFileSize));
    TTileLibHeader read;
    std::memcpy(&read, bytes.constData(), sizeof(TTileLibHeader));
    if (QString reason; !TileSizeIsUsable(read, &reason))
        return Status::Error(QStringLiteral("\"%1\" is damaged: %2").arg(fileName, reason));
    header = read;
    SetFolderFromFile(header, fileName);
    return Status::Ok();
}

Status LoadTileLib(TTileLib& lib, QImage* sourceMap, QImage* fastMap, QImage* pickerMap, const QString& fileName)
{
    // The library file and its pictures are read as one set: no save of the
    // folder runs meanwhile, and a save stopped half-way is finished first.
    const QString folder = DirectoryOf(fileName);
    FolderLock lock;
    if (Status s = LockFolderForReading(lock, folder); !s)
        return s;
    QByteArray bytes;
    // Bytes past kTileLibFileSize are not read, so a longer file is loaded by its first part.
    if (Status s = ReadFileHead(fileName, kTileLibFileSize, bytes); !s)
        return s;
    if (bytes.size() < kTileLibFileSize)
        return Status::Error(QStringLiteral("\"%1\" is not a tile library: it holds %2 bytes, a library file holds %3")
                                 .arg(fileName)
                                 .arg(bytes.size())
                                 .arg(kTileLibFileSize));
    int32_t tileCount;
    // The count is picked out of the raw bytes because lib must not change until all checks have
    // passed; memcpy works whatever the alignment of the buffer. A count of exactly kMaxTiles is
    // valid.
    std::memcpy(&tileCount, bytes.constData() + offsetof(TTileLib, TileCount), sizeof tileCount);
    if (tileCount < 0 || tileCount > kMaxTiles)
        return Status::Error(QStringLiteral("\"%1\" is damaged: it claims %2 tiles, a library holds 0 to %3")
                                 .arg(fileName)
                                 .arg(tileCount)
                                 .arg(kMaxTiles));
    TTileLibHeader header;
    std::memcpy(&header, bytes.constData(), sizeof header);
    QString reason;
    if (!CellPixelSizeIsUsable(header, &reason) || !TileSizeIsUsable(header, &reason))
        return Status::Error(QStringLiteral("\"%1\" is damaged: %2").arg(fileName, reason));

    // Decode the pictures before anything is changed, so a bad picture leaves
    // the library and all maps as they were.
    struct Pending {
        // Null when this picture is not wanted. The source map is also passed over when the caller
        // asks for no fast map.
        QImage* target;
        QString file;
        QImage image;
        bool present = false;
    } pending[3] = {{fastMap ? sourceMap : nullptr, SourceMapFileName(folder), {}, false},
                    {fastMap, FastMapFileName(folder), {}, false},
                    {pickerMap, PickerMapFileName(folder), {}, false}};
    for (Pending& p : pending) {
        // A missing picture file is no error: the caller's image then stays as it is.
        if (!p.target || !FileExists(p.file))
            continue;
        if (Status s = LoadImageFile(p.file, p.image); !s)
            return s;
        p.present = true;
    }

    // No step from here on can report an error, so the library and its pictures change together.
    // The folder text that comes with the copy is replaced at once.
    std::memcpy(&lib, bytes.constData(), sizeof(TTileLib));
    SetFolderFromFile(lib.Header, fileName);
    for (Pending& p : pending)
        if (p.present)
            *p.target = p.image;
    return Status::Ok();
}

Status AddTileLibFiles(AtomicFileSet& files, const QString& folder, const TTileLib& lib, const QImage& sourceMap,
                       const QImage& fastMap, const QImage& pickerMap)
{
    // The struct is written byte for byte in the layout LoadTileLib copies back, so changing a
    // field of TTileLib changes the file format. When a picture fails below, the set already holds
    // earlier entries and must not be committed.
    files.Add(TileLibFileName(folder), reinterpret_cast<const char*>(&lib), sizeof(TTileLib));
    if (Status s = files.AddPicture(SourceMapFileName(folder), sourceMap); !s)
        return s;
    if (Status s = files.AddPicture(FastMapFileName(folder), fastMap); !s)
        return s;
    return files.AddPicture(PickerMapFileName(folder), pickerMap);
}

namespace {
// The library's files, and its pack file when pack is given (the pack file is
// left alone when it is not).
Status SaveLibraryFiles(const QString& folder, const TTileLib& lib, const std::optional<TilePack>* pack,
                        const QImage& sourceMap, const QImage& fastMap, const QImage& pickerMap)
{
    if (folder.isEmpty())
        return Status::Error(QStringLiteral("Cannot save the tile library \"%1\": it has no folder")
                                 .arg(lib.Header.LibName.ToQString()));
    // The pictures are encoded before any file of the library is touched.
    AtomicFileSet files;
    if (Status s = AddTileLibFiles(files, folder, lib, sourceMap, fastMap, pickerMap); !s)
        return s;
    // The pointer and the optional give three cases: null leaves pack.json alone, an empty
    // optional removes it, and a value writes it.
    if (pack)
        AddTilePackFile(files, folder, *pack);
    // Created after the encoding, so a picture that cannot be encoded leaves no new folder behind,
    // and before Commit, which writes into it.
    if (Status s = CreateFolder(folder); !s)
        return s;
    return files.Commit();
}
} // namespace

Status SaveTileLibTo(const QString& folder, const TTileLib& lib, const QImage& sourceMap, const QImage& fastMap,
                     const QImage& pickerMap)
{
    return SaveLibraryFiles(folder, lib, nullptr, sourceMap, fastMap, pickerMap);
}

Status SaveTileLibWithPackTo(const QString& folder, const TTileLib& lib, const std::optional<TilePack>& pack,
                             const QImage& sourceMap, const QImage& fastMap, const QImage& pickerMap)
{
    return SaveLibraryFiles(folder, lib, &pack, sourceMap, fastMap, pickerMap);
}

Status SaveTileLib(const TTileLib& lib, const QImage& sourceMap, const QImage& fastMap, const QImage& pickerMap)
{
    // For a loaded library this is the folder it was read from. After NewTileLib the folder is
    // empty, and the save is refused until one is set.
    return SaveTileLibTo(lib.Header.Folder.ToQString(), lib, sourceMap, fastMap, pickerMap);
}

void ResetUseCounts(TTileLib& lib)
{
    const int n = UsedTileCount(lib);
    for (int i = 0; i < n; ++i)
        lib.Tiles[i].UseCount = 0;
}

QString ListedFolder(std::span<const TTileLibHeader> headers, const QStringList& folders, qsizetype i)
{
    // The listed folder wins because the header's Folder is a fixed-size string that can cut a
    // long path. With 2 folders and 5 headers, position 3 falls back to its header, while -1 or 7
    // gives an empty string.
    if (i >= 0 && i < folders.size() && !folders[i].isEmpty())
        return folders[i];
    return i >= 0 && size_t(i) < headers.size() ? headers[size_t(i)].Folder.ToQString() : QString();
}

// The returned texts, headers and folders share one index: entry i of each is the same library.
// The headers array must have room for capacity entries; those past the returned size are left
// untouched. Roots are searched in the order given, one level deep.
QStringList ListTileLibs(const QStringList& roots, TTileLibHeader* headers, int capacity, QStringList* folders,
                         QList<SkippedTileLib>* skipped)
{
    if (folders)
        folders->clear();
    if (skipped)
        skipped->clear();
    QStringList list;
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        QDir dir(root);
        // Enumeration order as the file system gives it; "." and ".." stay in.
        const QStringList entries = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString& name : entries) {
            // A full list ends the whole search, later roots included; libraries not reached are
            // not reported in skipped.
            if (list.size() >= capacity)
                return list;
            // The entry "." makes a library lying directly in root count too.
            const QString d = JoinPath(root, name);
            if (!TileLibExists(d))
                continue;
            TTileLibHeader header;
            if (const Status s = ReadTileLibHeader(TileLibFileName(d), header); !s) {
                // A library that cannot be read takes no position, so for good, bad, good the two
                // headers end up at 0 and 1.
                if (skipped)
                    skipped->append({d, s.message()});
                continue;
            }
            // The size of list is the next free slot, so the header must be stored before the text
            // is appended.
            headers[list.size()] = header;
            if (folders)
                folders->append(WithTrailingSeparator(d));
            list.append(header.LibName.ToQString() +
                        QStringLiteral(" : %1 x %2")
                            .arg(FormatFixed2(header.TileWidth), FormatFixed2(header.TileHeight)));
        }
    }
    return list;
}

// Needs the header alone, so it works on entries from ListTileLibs without loading their tiles.
QStringList TileLibInfo(const TTileLibHeader& h)
{
    QStringList lines;
    lines << QStringLiteral("-= ") + h.LibName.ToQString() + QStringLiteral(" =-");
    lines << QStringLiteral("Material: ") + h.Material.ToQString();
    lines << QStringLiteral("Colors: ") + QString::number(h.ColorCount);
    lines << QStringLiteral("Shape: ") + ShapeName(h.Shape);
    // The unit follows the height without a space, as in "Size: 10.00,10.00mm". An unknown unit
    // code prints "Unknown", whereas an unknown shape code leaves the line above empty after its
    // label.
    lines << QStringLiteral("Size: ") + FormatFixed2(h.TileWidth) + QLatin1Char(',') + FormatFixed2(h.TileHeight) +
                 SizeUnitName(h.SizeUnit);
    lines << QStringLiteral("-------");
    lines << QStringLiteral("Brand: ") + h.Brand.ToQString();
    lines << QStringLiteral("Made by: ") + h.Manufacturer.ToQString();
    lines << QStringLiteral("Web: ") + h.OrderLink.ToQString();
    lines << QStringLiteral("-------");
    lines << QStringLiteral("Cost of 1000 (Raw): ") + FormatFixed2(h.CostRaw) + QStringLiteral(" $");
    lines << QStringLiteral("Cost of 1000 (Done): ") + FormatFixed2(h.CostFinish) + QStringLiteral(" $");
    lines << QStringLiteral("Weight of 1000 : ") + FormatFixed2(h.Weight) + QStringLiteral(" Kg");
    lines << QStringLiteral("Delivery to: ") + h.ShipTo.ToQString();
    lines << QStringLiteral("MOQ: ") + h.MOQ.ToQString();
    lines << QStringLiteral("Notes: ") + h.Note.ToQString();
    lines << QStringLiteral("-------");
    lines << QStringLiteral("Last Update: ") + ShortDateText(h.LastUpdate);
    return lines;
}

} // namespace pc
