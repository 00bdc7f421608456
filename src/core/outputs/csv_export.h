#pragma once
// Plain-text plans: the parts list and the colour-code grid as CSV files
// (UTF-8, lines ended by CR LF, fields quoted as RFC 4180 asks).

#include "common/status.h"
#include "engine/render_state.h"
#include "tilelib/tilelib.h"

#include <QByteArray>
#include <QString>

namespace pc {

// A field quoted when it holds a comma, a quote, CR or LF; quotes doubled.
QString CsvField(const QString& text);

// "id,name,color,count", then one line per tile with a count above 0, by ID:
// slot index, short name, average colour "#RRGGBB", the cells' count.
QByteArray PartsCsv(const TRenderState& state, const TTileLib& lib);
// One line per grid row, row 0 first: the tile IDs of the row's cells from
// column 0, comma-separated. No header.
QByteArray GridCsv(const TRenderState& state);

// Both written beside the target and renamed into place; a failure names the file.
Status WritePartsCsv(const QString& fileName, const TRenderState& state, const TTileLib& lib);
Status WriteGridCsv(const QString& fileName, const TRenderState& state);

} // namespace pc
