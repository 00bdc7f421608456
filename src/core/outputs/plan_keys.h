#pragma once
// What a plan prints for a tile. The tile's slot index is the program's own
// number and reads as the wrong tile to a maker whose tiles carry their
// supplier's code ("93" is the slot of "DG094 Light Grey"); so plans print
// either that code, taken from the start of the tile's name, or, where the
// names carry no codes, a short key of the plan (A, B, ..., Z, AA, AB, ...)
// given by first use, reading the grid row by row from the top left. The
// legend of every plan maps key -> name -> swatch. Optionally each tile also
// has a symbol, for black-and-white printers and colour-blind makers.

#include "engine/render_state.h"
#include "tilelib/tilelib.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pc {

enum class IdStyle { Slot, Code, Key };

// "slot", "code", "key".
QString IdStyleName(IdStyle style);
QStringList IdStyleNames();
bool IdStyleFromName(const QString& name, IdStyle& style);

// The supplier's code at the start of a tile name: its first word when that
// word holds a digit and is at most 16 characters of capital letters, digits
// and "-./#" ("DG094 Light Grey" -> "DG094", "1012 Red" -> "1012", "DG125"
// -> "DG125"); empty when the name starts with none ("Light Grey", "Red-1").
QString TileCode(const QString& name);

// The plan's key of the n-th tile to be used (from 0): A .. Z, AA .. ZZ, AAA...
QString KeyLetters(int n);

// Symbols for plans: distinct glyphs that print in black on any tile colour
// (the DejaVu fonts have them all). The n-th used tile gets the n-th.
const QStringList& PlanSymbols();

struct PlanKeys {
    IdStyle Style = IdStyle::Slot;
    // Per slot of the library: the text printed for the tile, empty for
    // tiles the plan does not use (Slot style: every tile has its index).
    std::vector<QString> Keys;
    // Per slot: the tile's symbol, empty for unused tiles and beyond the
    // symbols there are.
    std::vector<QString> Symbols;
    // Used tiles by first use.
    std::vector<int> Order;

    // The text of tile t: its key, or its index where it has none.
    QString Of(int tile) const;
    QString SymbolOf(int tile) const;
    // The longest key in characters (for sizing the printed numbers).
    int LongestKey() const;
};

// The style plans take by default: codes when every used tile's name starts
// with one and no two used tiles share it, else keys.
IdStyle DefaultIdStyle(const TRenderState& state, const TTileLib& lib);

// The keys of the plan in the given style (none: the default). A Code style
// whose codes do not tell every used tile apart falls back to keys.
PlanKeys MakePlanKeys(const TRenderState& state, const TTileLib& lib, std::optional<IdStyle> style = std::nullopt);
// The same for tiles used in the order given (each tile once, slots of the library).
PlanKeys MakePlanKeys(std::vector<int> firstUse, const TTileLib& lib, std::optional<IdStyle> style = std::nullopt);

} // namespace pc
