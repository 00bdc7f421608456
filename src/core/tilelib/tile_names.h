#pragma once
// Tile names must tell the tiles of a library apart: an order placed by name
// cannot say which of two "Red" tiles it means. Names are compared as they
// are stored (cut to the short name's capacity), ignoring case and spaces
// at either end; empty names are left out.

#include "tilelib/builders.h"
#include "tilelib/tilelib.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pc {

struct NameClash {
    QString Name;      // as the first of the tiles spells it
    QList<int> Indexes; // two or more, ascending
};

// Clashes among the names, by their first index.
QList<NameClash> FindNameClashes(const QStringList& names);
// The names of the library's tiles, by slot.
QStringList TileNames(const TTileLib& lib);
// The names of the editor rows that name a sample file, by row (others empty).
QStringList SampleRowNames(const QList<SampleRow>& rows);

// One line per clash: what the numbers count ("tiles", "rows") and the name,
// as in: tiles 3 and 17 share the name "Red".
QStringList NameClashTexts(const QList<NameClash>& clashes, const QString& what);

} // namespace pc
