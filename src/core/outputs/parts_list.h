#pragma once
// What a plan lists for ordering: how many cells of the grid show each tile,
// and the parts list built from those counts (one line per tile in use, by
// ID, with its name, colour, and cost and weight where the library gives
// them). The PDF workplan, the spreadsheet and the CSV files all print these
// numbers, so they always agree with the cells, also after hand painting.

#include "engine/painting.h"
#include "engine/render_state.h"
#include "imaging/pixel.h"
#include "tilelib/tilelib.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

namespace pc {


struct PartsLine {
    int Id = 0;
    QString Name;
    TPixelRec Color{};
    int64_t Count = 0;
    bool HasCost = false;
    double Cost = 0;   // Count x cost per 1000 x 0.001
    bool HasWeight = false;
    double Weight = 0; // Count x weight per 1000 x 0.001
};

struct PartsList {
    std::vector<PartsLine> Lines; // tiles with a count above 0, by ID
    int64_t TotalCount = 0;
    bool HasCost = false; // when any line has a cost
    double TotalCost = 0;
    bool HasWeight = false;
    double TotalWeight = 0;
};

// The parts list of the grid. A tile's cost is its own "cost of 1000" when
// given, else the library's raw cost per 1000; its weight the library's
// weight per 1000 tiles. Values below 0.01 count as not given.
PartsList MakePartsList(const TRenderState& state, const TTileLib& lib);

// "#RRGGBB" of a tile colour.
QString ColorHex(const TPixelRec& color);
// Opaque colour of a tile.
QColor TileQColor(const TPixelRec& color);
// Black on light tiles (grey above 128), white on dark ones, so a number
// printed on the tile's colour stays readable, also in black-and-white print.
QColor TextColorOn(const TPixelRec& color);

} // namespace pc
