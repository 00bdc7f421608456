#pragma once
// What a plan lists for ordering: how many cells of the grid show each tile,
// and the parts list built from those counts (one line per tile in use, by
// ID, with its key, name, colour, supplier, and cost and weight where its
// library gives them), with the order a maker places for it: a spare share
// for breakage and cutting on top of the tiles placed, rounded up to whole
// packs where the library sells packs. The PDF workplan, the spreadsheet and
// the CSV files all print these numbers, so they always agree with the
// cells, also after hand painting. Every tile is priced and weighed by its
// own library, also in a working library merged from several.

#include "engine/painting.h"
#include "engine/render_state.h"
#include "imaging/pixel.h"
#include "outputs/plan_keys.h"
#include "tilelib/library_parts.h"
#include "tilelib/tilelib.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

// The currency of every cost: libraries state theirs in dollars.
inline constexpr const char* kCurrencySymbol = "$";
// "$12.50" (the locale-free form every plan prints).
QString Money(double amount);

// The spare makers add for breakage and cutting, in percent of the tiles placed.
constexpr double kDefaultSparePercent = 10;
constexpr double kMaxSparePercent = 200;

// What a plan is made with besides the mosaic.
struct PlanChoices {
    // The working library's parts (where its tiles come from); null, or parts
    // that do not cover the library: the library is one part, its header.
    const LibraryParts* Parts = nullptr;
    // What the plan prints for a tile; none: the plan's default (codes or keys).
    std::optional<IdStyle> Ids;
    double SparePercent = kDefaultSparePercent;
    // Symbols beside the keys on section pages.
    bool Symbols = false;
};

struct PartsLine {
    int Id = 0;          // slot index
    QString Key;         // what the plan prints for it
    QString Symbol;      // its symbol, empty when it has none
    QString Name;
    TPixelRec Color{};
    int Part = 0;        // its library among the parts
    int64_t Count = 0;   // cells placed
    bool HasCost = false;
    double Cost = 0;   // Count x cost per 1000 x 0.001
    bool HasWeight = false;
    double Weight = 0; // Count x weight per 1000 x 0.001
    // The order.
    int64_t Spare = 0;    // ceil(Count x spare %)
    int64_t Order = 0;    // Count + Spare
    int32_t PackSize = 0; // tiles per pack; 0: sold one by one
    int64_t Packs = 0;    // ceil(Order / PackSize), 0 without packs
    bool HasPrice = false;
    double Price = 0;     // Packs x price per pack, else Order x cost per 1000 x 0.001
};

// The lines of one library (supplier).
struct SupplierTotals {
    int Part = 0;
    QString Name;         // the library's name
    QString Supplier;     // its manufacturer, else its brand, else its name
    int Colours = 0;
    int64_t Count = 0;
    bool HasCost = false;
    double Cost = 0;
    bool HasWeight = false;
    double Weight = 0;
    int64_t Spare = 0;
    int64_t Order = 0;
    int64_t Packs = 0;
    bool HasPrice = false;
    double Price = 0;
};

struct PartsList {
    std::vector<PartsLine> Lines; // tiles with a count above 0, by ID
    std::vector<SupplierTotals> Suppliers; // parts with tiles in use, in part order
    LibraryParts Parts;           // the parts the lines refer to
    PlanKeys Keys;
    double SparePercent = kDefaultSparePercent;
    int64_t TotalCount = 0;
    bool HasCost = false; // when any line has a cost
    double TotalCost = 0;
    bool HasWeight = false;
    double TotalWeight = 0;
    int64_t TotalSpare = 0;
    int64_t TotalOrder = 0;
    int64_t TotalPacks = 0;
    bool HasPrice = false;
    double TotalPrice = 0;
};

// The spare for a count: ceil(count x percent / 100), exact to 1/100 %.
int64_t SpareTiles(int64_t count, double percent);

// The parts list of the grid. A tile's cost is its own "cost of 1000" when
// given, else its library's raw cost per 1000; its weight its library's
// weight per 1000 tiles. Values below 0.01 count as not given.
PartsList MakePartsList(const TRenderState& state, const TTileLib& lib, const PlanChoices& choices = {});
// The parts list of tiles placed `counts[slot]` times, printed with `keys`.
PartsList MakePartsList(const std::vector<int64_t>& counts, PlanKeys keys, const TTileLib& lib,
                        const PlanChoices& choices);

// The supplier a part names: its manufacturer, else its brand, else its name.
QString SupplierName(const LibraryPart& part);

// "#RRGGBB" of a tile colour.
QString ColorHex(const TPixelRec& color);
// Opaque colour of a tile.
QColor TileQColor(const TPixelRec& color);
// Black on light tiles (grey above 128), white on dark ones, so a number
// printed on the tile's colour stays readable, also in black-and-white print.
QColor TextColorOn(const TPixelRec& color);

} // namespace pc
