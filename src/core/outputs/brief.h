#pragma once
// The two plain-text summaries of the current mosaic for ordering tiles: the
// project brief (written after every Make Mosaic) and the package quote.
// Both are returned as lines; the caller puts them into its text box.

#include "engine/project.h"
#include "tilelib/tilelib.h"

#include <QString>
#include <QStringList>

namespace pc {

// Where the quote asks the user to send it.
inline constexpr const char* kOrderEmailAddress = "orders@pebblecraft.example";

// A cost or weight counts as given when, widened to double, it is at least 0.01.
bool ValuePresent(float value);
// N x value-per-1000 x 0.001 in double, stored as float32 (what the texts show).
float PerThousandFigure(int64_t cells, float valuePer1000);

QStringList WriteProjectBrief(const TMosaicProject& project, const TTileLib& lib);
QStringList WritePackageQuote(const TMosaicProject& project, const TTileLib& lib);

} // namespace pc
