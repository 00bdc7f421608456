#pragma once
// Plain-text plans: the parts list and the colour-code grid as CSV files
// (UTF-8, lines ended by CR LF, fields quoted as RFC 4180 asks).

#include "common/status.h"
#include "engine/flowing_mosaic.h"
#include "engine/render_state.h"
#include "outputs/parts_list.h"
#include "tilelib/tilelib.h"

#include <QByteArray>
#include <QString>

namespace pc {

// A field quoted when it holds a comma, a quote, CR or LF; quotes doubled.
QString CsvField(const QString& text);

// "id,name,color,count", then one line per tile with a count above 0, by ID:
// slot index, short name, average colour "#RRGGBB", the cells' count.
QByteArray PartsCsv(const TRenderState& state, const TTileLib& lib);
// The order list: "supplier,code,name,color,placed,spare,order,packs,pack_size,price",
// then one line per tile in use, by supplier and then by ID: the tile's
// supplier, its key as the plan prints it, its name and colour, the cells
// placed, the spare, the tiles to order, the packs (0 and a pack size of 0
// where the library sells single tiles) and the money of the line with two
// decimals (empty where the library gives no price). No total lines: every
// line is one tile, so a script may sum any column.
QByteArray OrderCsv(const TRenderState& state, const TTileLib& lib, const PlanChoices& choices = {});
// Both of any parts list (a flowing mosaic's).
QByteArray PartsCsv(const PartsList& parts);
QByteArray OrderCsv(const PartsList& parts);
// One line per grid row, row 0 first: the tile IDs of the row's cells from
// column 0, comma-separated. No header.
QByteArray GridCsv(const TRenderState& state);

// Both written beside the target and renamed into place; a failure names the file.
Status WritePartsCsv(const QString& fileName, const TRenderState& state, const TTileLib& lib);
Status WriteOrderCsv(const QString& fileName, const TRenderState& state, const TTileLib& lib,
                     const PlanChoices& choices = {});
Status WriteGridCsv(const QString& fileName, const TRenderState& state);
// The laid tiles of a flowing mosaic in laying order, "key,code,x_mm,y_mm,angle_deg":
// the tile's slot, the supplier's code its name starts with (TileCode, or
// empty), its centre and its angle.
QByteArray FlowingTilesCsv(const FlowingMosaic& mosaic, const TTileLib& lib);
Status WriteFlowingTilesCsv(const QString& fileName, const FlowingMosaic& mosaic, const TTileLib& lib);

} // namespace pc
