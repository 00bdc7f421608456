#pragma once
// Pattern files shipped with the built-in libraries, and their thumbnails.

#include "patterns/pattern.h"

#include <QImage>
#include <QString>

namespace pctools {

// The plain grid with the given default gap.
pc::TPatternRec GridPattern(float defaultGap);
// Every second row shifted by half a cell (running bond).
pc::TPatternRec BrickPattern(float defaultGap);
// Every second row shifted by half a cell and all rows moved up by a quarter
// of a cell height, so pointed-top hexagons interlock.
pc::TPatternRec HexRowPattern(float defaultGap);

// A thumbnail of a pattern: a few rows and columns of cells of the given
// shape, laid out by the pattern's cell arithmetic.
QImage DrawPatternThumbnail(const pc::TPatternRec& pattern, int shape, double tileW, double tileH, int size);

// Writes the pattern file and its ".pat.jpg" thumbnail.
bool WritePatternFiles(const QString& folder, const QString& name, const pc::TPatternRec& pattern, int shape,
                       double tileW, double tileH, QString* error);

} // namespace pctools
