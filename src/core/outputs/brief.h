#pragma once
// The two plain-text summaries of the current mosaic for ordering tiles: the
// project brief (written after every Make Mosaic) and the package quote.
// Both are returned as lines; the caller puts them into its text box.
//
// A working library merged from several libraries is told library by
// library: each with its own names, tile count, costs, weight and link, then
// the totals. A library of its own keeps the one-library text.

#include "engine/project.h"
#include "tilelib/library_parts.h"
#include "tilelib/tilelib.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pc {

struct PartsList;

// Where the quote asks the user to send it.
inline constexpr const char* kOrderEmailAddress = "orders@pebblecraft.example";

// A cost or weight counts as given when, widened to double, it is at least 0.01.
bool ValuePresent(float value);
// N x value-per-1000 x 0.001 in double, stored as float32 (what the texts show).
float PerThousandFigure(int64_t cells, float valuePer1000);

// parts: where the working library's tiles come from (null, or parts that do
// not cover the library: the library's own header for every tile). Tile
// counts of a merged library's parts are the use counts of their tiles.
// laid: the tiles of a flowing mosaic, counted instead of the grid's cells,
// and told in the size line instead of the grid's columns and rows.
QStringList WriteProjectBrief(const TMosaicProject& project, const TTileLib& lib,
                              const LibraryParts* parts = nullptr, std::optional<int64_t> laid = std::nullopt);
QStringList WritePackageQuote(const TMosaicProject& project, const TTileLib& lib,
                              const LibraryParts* parts = nullptr, std::optional<int64_t> laid = std::nullopt);

// The line telling the size made when whole cells made it differ from the
// size asked for; empty when they agree (within 0.005).
QString SizeMadeLine(const TMosaicProject& project);

// The order list as text lines, for the brief and the quote when asked for:
// one line per tile (key, name, supplier, placed, spare, to order, packs,
// money), the totals per supplier and overall.
QStringList OrderListLines(const PartsList& parts);

} // namespace pc
