/*
 * Turns matching choices into JSON and back, and reads stock lists from CSV. ReadMatchOptions
 * finds the options file beside the project and hands its bytes to MatchSettingsFromJson, which
 * checks each known key and refuses a wrong value with a message. Both ReadStockCsv functions go
 * through ReadStock, which lets TileNames turn a line's first column into a slot number. The
 * parsers collect into a local value and assign the caller's at the end, so a refused file leaves
 * no half-read result.
 */
#include "engine/match_options.h"

#include "common/file_io.h"

#include <QFile>
#include <utility>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pc {

QString MatchOptionsFileName(const QString& projectFileName)
{
    const QFileInfo fi(projectFileName);
    // completeBaseName drops just the last suffix: "town.v2.abc" gives "town.v2.options.json".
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
    // MatchSettingsFromJson starts from a default MatchSettings, so a key left out reads back as
    // the default unless a named preset sets it.
    if (s.DiffuseIn != plain.DiffuseIn)
        o.insert(QStringLiteral("diffuse_in"), DiffusionSpaceName(s.DiffuseIn));
    if (s.Strength != plain.Strength)
        o.insert(QStringLiteral("diffusion_strength"), s.Strength);
    // The name is written beside the single choices, not instead of them; on reading, those keys
    // override what the preset sets.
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
    // The range is checked while the number is still a double, so the cast below cannot overflow:
    // with limits 0 and 100, 3.0 passes as 3, while 3.5 and 1e12 are refused.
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
    // Starts from the defaults, so a key that is absent keeps its default or what the preset below
    // chose. Keys with other names are ignored.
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
            // An entry that is no object becomes an empty one, whose missing id is then refused
            // below. The message counts entries from 1.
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
    // Reset first, so a project without an options file gets the defaults, and so does a caller
    // whose file is refused.
    out = MatchSettings();
    const QString name = MatchOptionsFileName(projectFileName);
    if (!FileExists(name))
        return Status::Ok();
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(name, f.errorString()));
    return MatchSettingsFromJson(f.readAll(), name, out);
}

namespace {

// Which tile a stock line names: its slot number, or with a library its
// whole name or code. Empty error: found.
struct TileNames {
    const TTileLib* Lib = nullptr;
    // Set by ReadStock from an "id" header: names and codes are then not looked up, so a number
    // means the slot even if a tile's code looks the same.
    bool IdsOnly = false;

    QString Find(const QString& text, int& tile) const
    {
        bool isNumber = false;
        const int id = text.toInt(&isNumber);
        // Names and codes come before slot numbers: if only slot 5 is called "12 Red", the text
        // "12" finds slot 5, not slot 12.
        if (Lib && !IdsOnly) {
            QList<int> names, codes;
            for (int t = 0; t < UsedTileCount(*Lib); ++t) {
                const QString name = Lib->Tiles[t].ShortName.ToQString().trimmed();
                if (name.compare(text, Qt::CaseInsensitive) == 0)
                    names << t;
                else if (name.section(QLatin1Char(' '), 0, 0).compare(text, Qt::CaseInsensitive) == 0)
                    codes << t;
            }
            // Whole names are judged before codes: with tiles "Red" and "Red Dark", the text "Red"
            // fits the first by name and the second by its first word, and the first is taken. Two
            // fits of the same kind are refused rather than guessed.
            for (const QList<int>* fits : {&names, &codes}) {
                if (fits->size() == 1) {
                    tile = fits->first();
                    return QString();
                }
                if (fits->size() > 1)
                    return QStringLiteral("\"%1\" fits %2 tiles of the library (%3 and %4); name one by its whole "
                                          "name or number")
                        .arg(text)
                        .arg(fits->size())
                        .arg(TileIdAndName(*Lib, fits->at(0)), TileIdAndName(*Lib, fits->at(1)));
            }
            // A number that fits no name or code goes on to be read as a slot.
            if (!isNumber)
                return QStringLiteral("no tile of the library \"%1\" has the code or name \"%2\"")
                    .arg(Lib->Header.LibName.ToQString(), text);
        }
        const int last = Lib ? UsedTileCount(*Lib) - 1 : kMaxTiles - 1;
        if (!isNumber || id < 0 || id > last)
            return QStringLiteral("expected a tile number from 0 to %1%2, found \"%3\"")
                .arg(last)
                .arg(Lib && !IdsOnly ? QStringLiteral(", a code or a name") : QString(), text);
        tile = id;
        return QString();
    }
};

// Reads a stock list line by line; names is a copy because a header line changes how its tiles are
// looked up. An empty file gives an empty stock.
Status ReadStock(const QString& fileName, TileNames names, QMap<int, int>& out)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, f.errorString()));
    QMap<int, int> stock;
    int lineNumber = 0;
    bool first = true;
    auto refuse = [&](const QString& what) {
        return Status::Error(QStringLiteral("\"%1\" line %2: %3").arg(fileName).arg(lineNumber).arg(what));
    };
    while (!f.atEnd()) {
        ++lineNumber;
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        // A byte order mark left here would become part of the first tile's name or of the
        // header's "id".
        if (lineNumber == 1 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.isEmpty())
            continue;
        // Chosen for each line, with ";" first, so a name may hold a comma: "Red, dark;5" splits
        // into "Red, dark" and "5".
        const QChar separator = line.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
        const QStringList parts = line.split(separator);
        if (parts.size() != 2)
            return refuse(QStringLiteral("expected a tile and its count separated by \",\" or \";\", found \"%1\"")
                              .arg(line));
        const QString tileText = parts[0].trimmed();
        bool okCount = false;
        const int count = parts[1].trimmed().toInt(&okCount);
        // Only the first line that is not blank can be a header, known by a second column that is
        // no number: "id;count" is skipped, "12;30" is data. The exchange stands first in the test
        // so that it runs whatever okCount is.
        if (std::exchange(first, false) && !okCount) {
            // A header: its first column tells how the tiles are named.
            names.IdsOnly = tileText.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!okCount || count < 0)
            return refuse(QStringLiteral("expected a count of 0 or more, found \"%1\"").arg(parts[1].trimmed()));
        int tile = -1;
        if (const QString error = names.Find(tileText, tile); !error.isEmpty())
            return refuse(error);
        // Compared by slot, so a tile given once by name and once by number is caught too.
        if (stock.contains(tile))
            return refuse(names.Lib ? QStringLiteral("tile %1 is listed twice").arg(TileIdAndName(*names.Lib, tile))
                                    : QStringLiteral("tile %1 is listed twice").arg(tile));
        stock.insert(tile, count);
    }
    out = stock;
    return Status::Ok();
}

} // namespace

Status ReadStockCsv(const QString& fileName, QMap<int, int>& out) { return ReadStock(fileName, TileNames{}, out); }

Status ReadStockCsv(const QString& fileName, const TTileLib& lib, QMap<int, int>& out)
{
    // IdsOnly starts false, so names and codes are looked up unless the header says "id".
    return ReadStock(fileName, TileNames{&lib}, out);
}

} // namespace pc
