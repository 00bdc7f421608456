/*
 * Reads, checks and writes the small JSON file with a library's tiles per pack and price.
 * ReadTilePack locks the folder, limits the size and hands the bytes to ParseTilePack, which
 * applies the same ranges as TilePackIsUsable does to a pack in memory, with the same message
 * helpers. ReadTilePackOrNone turns a failure into a warning text. Writing only queues the file or
 * its removal in an AtomicFileSet, which the caller commits with the other files.
 */
#include "tilelib/tile_pack.h"

#include "common/file_io.h"
#include "common/folder_commit.h"
#include "common/format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>

namespace pc {

namespace {

// Writer, parser and messages share these keys; with a changed key, files already saved would be
// refused as incomplete.
const QLatin1String kTilesKey("tilesPerPack");
const QLatin1String kPriceKey("pricePerPack");

// A value as it stands in the file, for the message: -3, "abc", true.
QString JsonText(const QJsonValue& value)
{
    // A JSON document holds an array or an object at the top, so the value is wrapped in an array
    // and the brackets are cut off: [-3] has 4 bytes, and the 2 from index 1 are -3.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString ValueProblem(const QString& key, const QString& value, const QString& problem)
{
    // All three texts go into one arg call, which fills the places in a single pass; a "%3" inside
    // a value from the file is therefore shown as it is.
    return QStringLiteral("\"%1\" is %2, %3").arg(key, value, problem);
}

QString TilesProblem(const QString& value)
{
    return ValueProblem(kTilesKey, value,
                        QStringLiteral("not a whole number of at least %1 and at most %2")
                            .arg(kMinTilesPerPack)
                            .arg(kMaxTilesPerPack));
}

QString PriceProblem(const QString& value)
{
    // The limit is cast to a whole number because arg would print a large double in exponent form,
    // a million as 1e+06.
    return ValueProblem(kPriceKey, value,
                        QStringLiteral("not a number of at least 0 and at most %1").arg(qint64(kMaxPricePerPack)));
}

Status Damaged(const QString& fileName, const QString& reason)
{
    return Status::Error(QStringLiteral("The pack file \"%1\" is damaged: %2").arg(fileName, reason));
}

} // namespace

QString TilePackFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("pack.json")); }

bool TilePackIsUsable(const TilePack& pack, QString* reason)
{
    if (pack.TilesPerPack < kMinTilesPerPack || pack.TilesPerPack > kMaxTilesPerPack) {
        if (reason)
            *reason = TilesProblem(QString::number(pack.TilesPerPack));
        return false;
    }
    // NaN is neither below 0 nor above the limit, so without the isfinite test it would pass.
    if (!std::isfinite(pack.PricePerPack) || pack.PricePerPack < 0 || pack.PricePerPack > kMaxPricePerPack) {
        if (reason)
            *reason = PriceProblem(QString::number(pack.PricePerPack));
        return false;
    }
    return true;
}

// The pack should have passed TilePackIsUsable: JSON has no NaN or infinity, so such a price is
// written as null, which ParseTilePack refuses.
QByteArray TilePackBytes(const TilePack& pack)
{
    QJsonObject object;
    object.insert(kTilesKey, pack.TilesPerPack);
    object.insert(kPriceKey, pack.PricePerPack);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Status ParseTilePack(const QByteArray& bytes, const QString& fileName, TilePack& pack)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Damaged(fileName, QStringLiteral("it is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return Damaged(fileName, QStringLiteral("it holds no JSON object"));
    const QJsonObject object = document.object();
    // Tested apart from the values, so an absent key is told as missing and not as a bad number.
    for (const QLatin1String key : {kTilesKey, kPriceKey})
        if (!object.contains(key))
            return Damaged(fileName, QStringLiteral("\"%1\" is missing").arg(key));

    const QJsonValue tiles = object.value(kTilesKey);
    const double count = tiles.toDouble(-1);
    // JSON has one kind of number, so 225.0 is accepted as 225 while 225.5 fails the floor test.
    // The range test also makes the later cast to int32_t exact.
    if (!tiles.isDouble() || count != std::floor(count) || count < kMinTilesPerPack || count > kMaxTilesPerPack)
        return Damaged(fileName, TilesProblem(JsonText(tiles)));
    const QJsonValue price = object.value(kPriceKey);
    const double amount = price.toDouble(-1);
    if (!price.isDouble() || !std::isfinite(amount) || amount < 0 || amount > kMaxPricePerPack)
        return Damaged(fileName, PriceProblem(JsonText(price)));

    // Both values are checked before either is stored, so a refused file leaves pack as it was.
    pack.TilesPerPack = int32_t(count);
    pack.PricePerPack = amount;
    return Status::Ok();
}

Status ReadTilePack(const QString& folder, std::optional<TilePack>& pack)
{
    // Emptied first, so after a failure, as with no pack file, the caller holds no pack from an
    // earlier read.
    pack.reset();
    FolderLock lock;
    if (Status s = LockFolderForReading(lock, folder); !s)
        return s;
    const QString fileName = TilePackFileName(folder);
    if (!FileExists(fileName))
        return Status::Ok();
    QByteArray bytes;
    // One byte more than allowed is enough to recognise a file that is too large without loading
    // it whole. The message asks FileSize for the real size, since bytes stops at the limit plus
    // one.
    if (Status s = ReadFileHead(fileName, kMaxPackFileSize + 1, bytes); !s)
        return s;
    if (bytes.size() > kMaxPackFileSize)
        return Damaged(fileName, QStringLiteral("it holds %1 bytes, a pack file holds at most %2")
                                     .arg(FileSize(fileName))
                                     .arg(kMaxPackFileSize));
    TilePack read;
    if (Status s = ParseTilePack(bytes, fileName, read); !s)
        return s;
    pack = read;
    return Status::Ok();
}

std::optional<TilePack> ReadTilePackOrNone(const QString& folder, QString* warning)
{
    std::optional<TilePack> pack;
    // warning is written only on failure, so a caller that tests it for text must pass it in
    // empty.
    if (const Status s = ReadTilePack(folder, pack); !s && warning)
        *warning = s.message();
    return pack;
}

void AddTilePackFile(AtomicFileSet& files, const QString& folder, const std::optional<TilePack>& pack)
{
    // Without the removal, an old pack file would stay in the folder and be read as this library's
    // pack.
    if (pack)
        files.Add(TilePackFileName(folder), TilePackBytes(*pack));
    else
        files.Remove(TilePackFileName(folder));
}

QString TilePackInfoLine(const TilePack& pack)
{
    // With 225 tiles and a price of 4.05 the line reads "Pack: 225 tiles for 4.05 $".
    return QStringLiteral("Pack: %1 tiles for %2 $").arg(pack.TilesPerPack).arg(FormatFixed2(pack.PricePerPack));
}

} // namespace pc
