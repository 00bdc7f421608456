#include "tilelib/tilelib.h"

#include "common/file_io.h"
#include "common/format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    header.Folder.Assign(QDir::toNativeSeparators(DirectoryOf(fileName)));
}
} // namespace

bool ReadTileLibHeader(const QString& fileName, TTileLibHeader& header, QString* error)
{
    QByteArray bytes;
    if (!ReadFileHead(fileName, sizeof(TTileLibHeader), bytes, error))
        return false;
    if (bytes.size() < qsizetype(sizeof(TTileLibHeader))) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a tile library: it holds %2 bytes, a library file holds %3")
                         .arg(fileName)
                         .arg(FileSize(fileName))
                         .arg(kTileLibFileSize);
        return false;
    }
    std::memcpy(&header, bytes.constData(), sizeof(TTileLibHeader));
    SetFolderFromFile(header, fileName);
    return true;
}

bool LoadTileLib(TTileLib& lib, QImage* sourceMap, QImage* fastMap, QImage* pickerMap, const QString& fileName,
                 QString* error)
{
    QByteArray bytes;
    if (!ReadFileHead(fileName, kTileLibFileSize, bytes, error))
        return false;
    if (bytes.size() < kTileLibFileSize) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a tile library: it holds %2 bytes, a library file holds %3")
                         .arg(fileName)
                         .arg(bytes.size())
                         .arg(kTileLibFileSize);
        return false;
    }
    int32_t tileCount;
    std::memcpy(&tileCount, bytes.constData() + offsetof(TTileLib, TileCount), sizeof tileCount);
    if (tileCount < 0 || tileCount > kMaxTiles) {
        if (error)
            *error = QStringLiteral("\"%1\" is damaged: it claims %2 tiles, a library holds 0 to %3")
                         .arg(fileName)
                         .arg(tileCount)
                         .arg(kMaxTiles);
        return false;
    }
    TTileLibHeader header;
    std::memcpy(&header, bytes.constData(), sizeof header);
    QString reason;
    if (!CellPixelSizeIsUsable(header, &reason)) {
        if (error)
            *error = QStringLiteral("\"%1\" is damaged: %2").arg(fileName, reason);
        return false;
    }

    // Decode the pictures before anything is changed, so a bad picture leaves
    // the library and all maps as they were.
    const QString folder = DirectoryOf(fileName);
    struct Pending {
        QImage* target;
        QString file;
        QImage image;
        bool present = false;
    } pending[3] = {{fastMap ? sourceMap : nullptr, SourceMapFileName(folder), {}, false},
                    {fastMap, FastMapFileName(folder), {}, false},
                    {pickerMap, PickerMapFileName(folder), {}, false}};
    for (Pending& p : pending) {
        if (!p.target || !FileExists(p.file))
            continue;
        if (!LoadImageFile(p.file, p.image, error))
            return false;
        p.present = true;
    }

    std::memcpy(&lib, bytes.constData(), sizeof(TTileLib));
    SetFolderFromFile(lib.Header, fileName);
    for (Pending& p : pending)
        if (p.present)
            *p.target = p.image;
    return true;
}

bool AddTileLibFiles(AtomicFileSet& files, const QString& folder, const TTileLib& lib, const QImage& sourceMap,
                     const QImage& fastMap, const QImage& pickerMap, QString* error)
{
    files.Add(TileLibFileName(folder), reinterpret_cast<const char*>(&lib), sizeof(TTileLib));
    return files.AddPicture(SourceMapFileName(folder), sourceMap, error) &&
           files.AddPicture(FastMapFileName(folder), fastMap, error) &&
           files.AddPicture(PickerMapFileName(folder), pickerMap, error);
}

bool SaveTileLibTo(const QString& folder, const TTileLib& lib, const QImage& sourceMap, const QImage& fastMap,
                   const QImage& pickerMap, QString* error)
{
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot save the tile library \"%1\": it has no folder")
                         .arg(lib.Header.LibName.ToQString());
        return false;
    }
    // The pictures are encoded before any file of the library is touched.
    AtomicFileSet files;
    if (!AddTileLibFiles(files, folder, lib, sourceMap, fastMap, pickerMap, error))
        return false;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder \"%1\"").arg(folder);
        return false;
    }
    return files.Commit(error);
}

bool SaveTileLib(const TTileLib& lib, const QImage& sourceMap, const QImage& fastMap, const QImage& pickerMap,
                 QString* error)
{
    return SaveTileLibTo(lib.Header.Folder.ToQString(), lib, sourceMap, fastMap, pickerMap, error);
}

void ResetUseCounts(TTileLib& lib)
{
    const int n = UsedTileCount(lib);
    for (int i = 0; i < n; ++i)
        lib.Tiles[i].UseCount = 0;
}

QStringList ListTileLibs(const QStringList& roots, TTileLibHeader* headers, int capacity)
{
    QStringList list;
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        QDir dir(root);
        // Enumeration order as the file system gives it; "." and ".." stay in.
        const QStringList entries = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString& name : entries) {
            if (list.size() >= capacity)
                return list;
            const QString d = JoinPath(root, name);
            if (!TileLibExists(d))
                continue;
            TTileLibHeader header;
            if (!ReadTileLibHeader(TileLibFileName(d), header))
                continue;
            headers[list.size()] = header;
            list.append(header.LibName.ToQString() +
                        QStringLiteral(" : %1 x %2")
                            .arg(FormatFixed2(header.TileWidth), FormatFixed2(header.TileHeight)));
        }
    }
    return list;
}

QStringList TileLibInfo(const TTileLibHeader& h)
{
    QStringList lines;
    lines << QStringLiteral("-= ") + h.LibName.ToQString() + QStringLiteral(" =-");
    lines << QStringLiteral("Material: ") + h.Material.ToQString();
    lines << QStringLiteral("Colors: ") + QString::number(h.ColorCount);
    lines << QStringLiteral("Shape: ") + ShapeName(h.Shape);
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
