#include "engine/match_options.h"

#include "common/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pc {

QString MatchOptionsFileName(const QString& projectFileName)
{
    const QFileInfo fi(projectFileName);
    return JoinPath(fi.path(), fi.completeBaseName() + QStringLiteral(".options.json"));
}

QByteArray MatchSettingsToJson(const MatchSettings& s)
{
    QJsonArray stock;
    for (auto it = s.Stock.begin(); it != s.Stock.end(); ++it)
        stock.append(QJsonObject{{QStringLiteral("id"), it.key()}, {QStringLiteral("count"), it.value()}});
    QJsonObject o{{QStringLiteral("distance"), DistanceName(s.Distance)},
                  {QStringLiteral("dither"), DiffusionName(s.Dither)},
                  {QStringLiteral("serpentine"), s.Serpentine},
                  {QStringLiteral("max_colors"), s.MaxColors},
                  {QStringLiteral("stock"), stock}};
    // The later choices only when they are not the defaults, so that an
    // options file of the original choices keeps its bytes.
    const MatchSettings plain;
    if (s.DiffuseIn != plain.DiffuseIn)
        o.insert(QStringLiteral("diffuse_in"), DiffusionSpaceName(s.DiffuseIn));
    if (s.Strength != plain.Strength)
        o.insert(QStringLiteral("diffusion_strength"), s.Strength);
    if (const QString preset = MatchingPresetOf(s); !preset.isEmpty() && preset != MatchingPresetNames().first())
        o.insert(QStringLiteral("matching"), preset);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

namespace {
// A whole number in [lo, hi] held by a JSON value.
bool WholeNumber(const QJsonValue& v, int lo, int hi, int& out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d != std::floor(d) || d < lo || d > hi)
        return false;
    out = int(d);
    return true;
}
} // namespace

Status MatchSettingsFromJson(const QByteArray& json, const QString& fileName, MatchSettings& out)
{
    auto fail = [&](const QString& what) {
        return Status::Error(QStringLiteral("\"%1\" is not a valid options file: %2").arg(fileName, what));
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return fail(QStringLiteral("it holds no JSON object"));
    const QJsonObject o = doc.object();
    MatchSettings s;
    // A named choice first: the keys of its choices given beside it win.
    if (o.contains(QLatin1String("matching")) &&
        !ApplyMatchingPreset(o.value(QLatin1String("matching")).toString(), s))
        return fail(QStringLiteral("\"matching\" must be one of %1").arg(MatchingPresetNames().join(QStringLiteral(", "))));
    if (o.contains(QLatin1String("distance")) &&
        !DistanceFromName(o.value(QLatin1String("distance")).toString(), s.Distance))
        return fail(QStringLiteral("\"distance\" must be one of %1").arg(DistanceNames().join(QStringLiteral(", "))));
    if (o.contains(QLatin1String("dither")) && !DiffusionFromName(o.value(QLatin1String("dither")).toString(), s.Dither))
        return fail(QStringLiteral("\"dither\" must be one of %1").arg(DiffusionNames().join(QStringLiteral(", "))));
    if (o.contains(QLatin1String("serpentine"))) {
        if (!o.value(QLatin1String("serpentine")).isBool())
            return fail(QStringLiteral("\"serpentine\" must be true or false"));
        s.Serpentine = o.value(QLatin1String("serpentine")).toBool();
    }
    if (o.contains(QLatin1String("diffuse_in")) &&
        !DiffusionSpaceFromName(o.value(QLatin1String("diffuse_in")).toString(), s.DiffuseIn))
        return fail(
            QStringLiteral("\"diffuse_in\" must be one of %1").arg(DiffusionSpaceNames().join(QStringLiteral(", "))));
    if (o.contains(QLatin1String("diffusion_strength")) &&
        !WholeNumber(o.value(QLatin1String("diffusion_strength")), 0, 100, s.Strength))
        return fail(QStringLiteral("\"diffusion_strength\" must be a whole number from 0 to 100"));
    if (o.contains(QLatin1String("max_colors")) &&
        !WholeNumber(o.value(QLatin1String("max_colors")), 0, kMaxTiles, s.MaxColors))
        return fail(QStringLiteral("\"max_colors\" must be a whole number from 0 to %1").arg(kMaxTiles));
    if (o.contains(QLatin1String("stock"))) {
        if (!o.value(QLatin1String("stock")).isArray())
            return fail(QStringLiteral("\"stock\" must be a list"));
        const QJsonArray stock = o.value(QLatin1String("stock")).toArray();
        for (qsizetype i = 0; i < stock.size(); ++i) {
            const QJsonObject e = stock.at(i).toObject();
            int id = 0, count = 0;
            if (!WholeNumber(e.value(QLatin1String("id")), 0, kMaxTiles - 1, id) ||
                !WholeNumber(e.value(QLatin1String("count")), 0, INT_MAX, count))
                return fail(QStringLiteral("stock entry %1 needs an \"id\" from 0 to %2 and a \"count\" of 0 or more")
                                .arg(i + 1)
                                .arg(kMaxTiles - 1));
            s.Stock.insert(id, count);
        }
    }
    out = s;
    return Status::Ok();
}

Status ReadMatchOptions(const QString& projectFileName, MatchSettings& out)
{
    out = MatchSettings();
    const QString name = MatchOptionsFileName(projectFileName);
    if (!FileExists(name))
        return Status::Ok();
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(name, f.errorString()));
    return MatchSettingsFromJson(f.readAll(), name, out);
}

Status ReadStockCsv(const QString& fileName, QMap<int, int>& out)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, f.errorString()));
    QMap<int, int> stock;
    int lineNumber = 0;
    while (!f.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        if (lineNumber == 1 && line.toLower().remove(QLatin1Char(' ')) == QLatin1String("id,count"))
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        bool okId = false, okCount = false;
        const int id = parts.size() == 2 ? parts[0].trimmed().toInt(&okId) : 0;
        const int count = parts.size() == 2 ? parts[1].trimmed().toInt(&okCount) : 0;
        if (!okId || !okCount || id < 0 || id >= kMaxTiles || count < 0)
            return Status::Error(QStringLiteral("\"%1\" line %2: expected \"id,count\" with a tile ID from 0 to %3 "
                                                "and a count of 0 or more, found \"%4\"")
                                     .arg(fileName)
                                     .arg(lineNumber)
                                     .arg(kMaxTiles - 1)
                                     .arg(line));
        if (stock.contains(id))
            return Status::Error(
                QStringLiteral("\"%1\" line %2: tile %3 is listed twice").arg(fileName).arg(lineNumber).arg(id));
        stock.insert(id, count);
    }
    out = stock;
    return Status::Ok();
}

} // namespace pc
