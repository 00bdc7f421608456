/*
 * Finds names that count as equal once cut, trimmed and case folded, and words each group as a
 * line for the user. TileNames and SampleRowNames build the input so that a name's position is its
 * slot or row, and the indexes in a clash point straight back at it.
 */
#include "tilelib/tile_names.h"

#include "common/short_string.h"

#include <QHash>
#include <algorithm>

namespace pc {

QList<NameClash> FindNameClashes(const QStringList& names)
{
    QHash<QString, int> firstOf; // compared key -> position in clashes, or -1 - index
    QList<NameClash> clashes;
    for (int i = 0; i < names.size(); ++i) {
        ShortString<50> stored;
        stored.Assign(names[i]);
        const QString key = stored.ToQString().trimmed().toCaseFolded();
        if (key.isEmpty())
            continue;
        auto it = firstOf.find(key);
        if (it == firstOf.end()) {
            firstOf.insert(key, -1 - i);
        } else if (*it < 0) {
            // For "Red", "Blue", "red " the key "red" holds -1; at i = 2 this gives first = 0, the
            // clash {0, 2} is made and the key then holds its position, 0.
            const int first = -1 - *it;
            clashes.append({names[first].trimmed(), {first, i}});
            *it = int(clashes.size()) - 1;
        } else {
            clashes[*it].Indexes.append(i);
        }
    }
    // A clash is appended when its second name turns up, so A, B, B, A puts B first. Sorting moves
    // the positions held in firstOf, so it must follow the loop.
    std::sort(clashes.begin(), clashes.end(),
              [](const NameClash& a, const NameClash& b) { return a.Indexes.first() < b.Indexes.first(); });
    return clashes;
}

QStringList TileNames(const TTileLib& lib)
{
    QStringList names;
    for (int i = 0; i < UsedTileCount(lib); ++i)
        names << lib.Tiles[i].ShortName.ToQString();
    return names;
}

QStringList SampleRowNames(const QList<SampleRow>& rows)
{
    QStringList names;
    // A row without a sample file gives an empty name instead of being dropped, which keeps index
    // equal to row.
    for (const SampleRow& row : rows)
        names << (row.SampleFile.trimmed().isEmpty() ? QString() : row.ShortName);
    return names;
}

QStringList NameClashTexts(const QList<NameClash>& clashes, const QString& what)
{
    QStringList lines;
    for (const NameClash& c : clashes) {
        QStringList numbers;
        for (int i : c.Indexes)
            numbers << QString::number(i);
        const QString last = numbers.takeLast();
        lines << QStringLiteral("%1 %2 and %3 share the name \"%4\"")
                     .arg(what, numbers.join(QStringLiteral(", ")), last, c.Name);
    }
    return lines;
}

} // namespace pc
