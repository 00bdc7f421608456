#pragma once
// The plan as an Excel workbook (".xlsx"): a sheet "Grid" with one
// spreadsheet cell per mosaic cell holding what the plan prints for its tile
// (its key, or with IdStyle::Slot its ID), filled with the tile's colour, and
// a sheet "Parts" listing every tile in use by ID with its key, name, colour
// and supplier, the tiles placed with their cost and weight, and the order
// (spare, packs, price), totals per supplier and overall as formulas. The
// workbook shows the mosaic from the front, never mirrored. Both sheets
// print in landscape, one page wide on A4 paper, their headings repeated on
// every page.

#include "common/status.h"
#include "engine/flowing_mosaic.h"
#include "engine/render_state.h"
#include "outputs/parts_list.h"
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
// memory. The choices give the parts (every tile priced and weighed by its
// own library), what the grid prints for a tile and the spare.
Status WriteSpreadsheet(const QString& fileName, const TRenderState& state, const TTileLib& lib,
                        const PlanChoices& choices = {});
// A flowing mosaic's workbook: a sheet "Tiles" (one row per laid tile in
// laying order: its number, key on its colour, name, centre in mm and
// angle in degrees) instead of the grid, and the Parts sheet of `parts`.
QString TilesSheetName(); // "Tiles"
Status WriteFlowingSpreadsheet(const QString& fileName, const FlowingMosaic& mosaic, const TTileLib& lib,
                               const PartsList& parts);

} // namespace pc
