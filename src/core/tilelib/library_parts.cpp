/*
 * Records which libraries a tile library is made of, each as a run of consecutive tiles, and keeps
 * that list as JSON beside the library. A list comes from the library's own header or from the
 * file, and is believed only while its runs match the library's used tiles exactly. The file holds
 * just the tile counts, so the order of its entries decides where each run starts.
 */
#include "tilelib/library_parts.h"

#include "common/file_io.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace pc {

namespace {
constexpr qint64 kMaxPartsFileSize = 1024 * 1024;

Status Damaged(const QString& fileName, const QString& reason)
{
    return Status::Error(QStringLiteral("The library list \"%1\" is damaged: %2").arg(fileName, reason));
}
} // namespace

LibraryPart PartFromHeader(const TTileLibHeader& h, int first, int count, const std::optional<TilePack>& pack)
{
    LibraryPart p;
    p.Name = h.LibName.ToQString();
    p.Brand = h.Brand.ToQString();
    p.Material = h.Material.ToQString();
    p.Manufacturer = h.Manufacturer.ToQString();
    p.OrderLink = h.OrderLink.ToQString();
    p.CostRaw = h.CostRaw;
    p.CostFinish = h.CostFinish;
    p.Weight = h.Weight;
    p.Pack = pack;
    p.FirstTile = first;
    p.TileCount = count;
    return p;
}

LibraryParts SingleLibraryParts(const TTileLib& lib, const std::optional<TilePack>& pack)
{
    return {PartFromHeader(lib.Header, 0, UsedTileCount(lib), pack)};
}

// The runs must follow each other from tile 0 without gap or overlap and end at the used tile
// count: counts 3 and 2 need first tiles 0 and 3 and a library of 5 tiles. A run of 0 tiles
// passes, but an empty list fails even for a library without tiles.
bool PartsCoverLibrary(const LibraryParts& parts, const TTileLib& lib)
{
    if (parts.empty())
        return false;
    int next = 0;
    for (const LibraryPart& p : parts) {
        if (p.FirstTile != next || p.TileCount < 0)
            return false;
        next += p.TileCount;
    }
    return next == UsedTileCount(lib);
}

// A null list, or one that no longer fits the library, gives way to a single part made from the
// header, which then carries no pack.
LibraryParts PartsFor(const TTileLib& lib, const LibraryParts* parts)
{
    if (parts && PartsCoverLibrary(*parts, lib))
        return *parts;
    return SingleLibraryParts(lib);
}

// The end of a run is exclusive: with runs of 3 and 2 tiles, tile 3 belongs to part 1 and tile 5
// to none, giving -1. A part without tiles is never returned.
int PartOfTile(const LibraryParts& parts, int tile)
{
    for (size_t i = 0; i < parts.size(); ++i)
        if (tile >= parts[i].FirstTile && tile < parts[i].FirstTile + parts[i].TileCount)
            return int(i);
    return -1;
}

QString LibraryPartsFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("libraries.json")); }

QByteArray LibraryPartsBytes(const LibraryParts& parts)
{
    QJsonArray list;
    for (const LibraryPart& p : parts) {
        QJsonObject o;
        o.insert(QLatin1String("name"), p.Name);
        o.insert(QLatin1String("brand"), p.Brand);
        o.insert(QLatin1String("material"), p.Material);
        o.insert(QLatin1String("manufacturer"), p.Manufacturer);
        o.insert(QLatin1String("orderLink"), p.OrderLink);
        // The shortest decimal that reads back as the same float (0.9, not 0.8999999761581421).
        auto decimal = [](float v) { return QString::number(v, 'g', 7).toDouble(); };
        o.insert(QLatin1String("costRaw"), decimal(p.CostRaw));
        o.insert(QLatin1String("costFinish"), decimal(p.CostFinish));
        o.insert(QLatin1String("weight"), decimal(p.Weight));
        // FirstTile is not written; the parser gets it back by adding up the counts in list order.
        o.insert(QLatin1String("tiles"), p.TileCount);
        // Without a pack the key is left out, which the parser reads as no pack.
        if (p.Pack)
            o.insert(QLatin1String("pack"), QJsonDocument::fromJson(TilePackBytes(*p.Pack)).object());
        list.append(o);
    }
    QJsonObject root;
    root.insert(QLatin1String("libraries"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Everything is gathered in a local list and handed over at the end, so out keeps its old value on
// any error. Entry numbers in the messages count from 1.
Status ParseLibraryParts(const QByteArray& bytes, const QString& fileName, LibraryParts& out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Damaged(fileName,
                       QStringLiteral("it is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject() || !document.object().value(QLatin1String("libraries")).isArray())
        return Damaged(fileName, QStringLiteral("it holds no list \"libraries\""));
    const QJsonArray list = document.object().value(QLatin1String("libraries")).toArray();
    LibraryParts parts;
    int first = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            return Damaged(fileName, QStringLiteral("entry %1 is not an object").arg(i + 1));
        const QJsonObject o = list.at(i).toObject();
        LibraryPart p;
        // A missing key leaves the field at its default, while a value of another type, null
        // included, is an error.
        auto text = [&](const char* key, QString& to) -> bool {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined())
                return true;
            if (!v.isString())
                return false;
            to = v.toString();
            return true;
        };
        // Follows the same rule for missing keys and also refuses values outside 0 to max, before
        // the narrowing to float.
        auto number = [&](const char* key, float& to, double max) -> bool {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined())
                return true;
            const double d = v.toDouble(-1);
            if (!v.isDouble() || !std::isfinite(d) || d < 0 || d > max)
                return false;
            to = float(d);
            return true;
        };
        for (auto [key, to] : {std::pair{"name", &p.Name}, std::pair{"brand", &p.Brand},
                               std::pair{"material", &p.Material}, std::pair{"manufacturer", &p.Manufacturer},
                               std::pair{"orderLink", &p.OrderLink}})
            if (!text(key, *to))
                return Damaged(fileName, QStringLiteral("\"%1\" of entry %2 is not a text").arg(QLatin1String(key)).arg(i + 1));
        for (auto [key, to] : {std::pair{"costRaw", &p.CostRaw}, std::pair{"costFinish", &p.CostFinish}})
            if (!number(key, *to, kMaxCostPer1000))
                return Damaged(fileName, QStringLiteral("\"%1\" of entry %2 is not a cost from 0 to %3")
                                             .arg(QLatin1String(key))
                                             .arg(i + 1)
                                             .arg(qint64(kMaxCostPer1000)));
        if (!number("weight", p.Weight, 1e6))
            return Damaged(fileName, QStringLiteral("\"weight\" of entry %1 is not a weight from 0 to 1000000").arg(i + 1));
        // Unlike the other keys this one is required: when it is missing, or not a number, the
        // check below fails. A fraction such as 2.5 fails too, and the upper limit is tested
        // before the value is cast to int.
        const QJsonValue tiles = o.value(QLatin1String("tiles"));
        const double count = tiles.toDouble(-1);
        if (!tiles.isDouble() || count != std::floor(count) || count < 0 || count > kMaxTiles)
            return Damaged(fileName,
                           QStringLiteral("\"tiles\" of entry %1 is not a tile count from 0 to %2").arg(i + 1).arg(kMaxTiles));
        // The pack goes back to bytes so that ParseTilePack can apply its own checks; its error is
        // passed on unchanged.
        if (o.contains(QLatin1String("pack"))) {
            TilePack pack;
            const QByteArray packBytes = QJsonDocument(o.value(QLatin1String("pack")).toObject()).toJson();
            if (!o.value(QLatin1String("pack")).isObject())
                return Damaged(fileName, QStringLiteral("\"pack\" of entry %1 is not an object").arg(i + 1));
            if (Status s = ParseTilePack(packBytes, fileName, pack); !s)
                return s;
            p.Pack = pack;
        }
        p.FirstTile = first;
        p.TileCount = int(count);
        // Checked after every entry, so a long list stops at the first one that goes over the
        // limit instead of letting the sum grow.
        first += p.TileCount;
        if (first > kMaxTiles)
            return Damaged(fileName, QStringLiteral("its libraries hold more than %1 tiles").arg(kMaxTiles));
        parts.push_back(p);
    }
    out = parts;
    return Status::Ok();
}

// A folder without the file is no error: parts comes back empty, and PartsFor then falls back to
// the header. Since parts is cleared first, it is also empty after a failed read.
Status ReadLibraryParts(const QString& folder, LibraryParts& parts)
{
    parts.clear();
    const QString fileName = LibraryPartsFileName(folder);
    if (!FileExists(fileName))
        return Status::Ok();
    QByteArray bytes;
    // Asking for one byte more than the limit tells a file that is too large from one of exactly
    // the limit, without loading all of it.
    if (Status s = ReadFileHead(fileName, kMaxPartsFileSize + 1, bytes); !s)
        return s;
    if (bytes.size() > kMaxPartsFileSize)
        return Damaged(fileName, QStringLiteral("it is larger than %1 bytes").arg(kMaxPartsFileSize));
    return ParseLibraryParts(bytes, fileName, parts);
}

// A single part without a pack holds nothing the header does not, so it needs no file; neither
// does an empty list.
bool PartsNeedFile(const LibraryParts& parts) { return parts.size() > 1 || (parts.size() == 1 && parts[0].Pack); }

void AddLibraryPartsFile(AtomicFileSet& files, const QString& folder, const LibraryParts& parts)
{
    if (PartsNeedFile(parts))
        files.Add(LibraryPartsFileName(folder), LibraryPartsBytes(parts));
    else
        files.Remove(LibraryPartsFileName(folder));
}

} // namespace pc
