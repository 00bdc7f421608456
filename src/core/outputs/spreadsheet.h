#pragma once
// The plan as an Excel workbook (".xlsx"): a sheet "Grid" with one
// spreadsheet cell per mosaic cell holding its tile ID, filled with the
// tile's colour, and a sheet "Parts" listing every tile in use with its
// count, cost and weight, totals as formulas.

#include "common/status.h"
#include "engine/render_state.h"
#include "tilelib/tilelib.h"

#include <QString>

namespace pc {

// Sheet names of the workbook.
QString GridSheetName();  // "Grid"
QString PartsSheetName(); // "Parts"

// Writes the workbook beside the target and renames it into place, so a
// failed run leaves an earlier file of that name as it was. Row and column
// numbers (counted from 1) head the grid and stay in view while scrolling.
// Rows are written one after the other, so a 1000 x 1000 grid needs little
// memory.
Status WriteSpreadsheet(const QString& fileName, const TRenderState& state, const TTileLib& lib);

} // namespace pc
