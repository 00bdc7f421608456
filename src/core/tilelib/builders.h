#pragma once
// Building a library's pictures: tile slots and the source map from sample
// photographs (with each tile's average colour), the fast map from the source
// map for a given gap, and the picker map.

#include "common/progress.h"
#include "common/status.h"
#include "imaging/pixel.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QList>
#include <QString>

namespace pc {

// The fast-map background of the library's own builds (merge, editor).
constexpr TAlphaColor kBuildBackground = 0xFFFF0000;
// The fast-map background when a mosaic is made or loaded.
constexpr TAlphaColor kMosaicBuildBackground = 0xFF000000;
// At most this many sample rows are considered by a build.
constexpr int kMaxSampleRows = 1000;

// One candidate tile of a library build.
struct SampleRow {
    QString ShortName;
    QString SampleFile; // full path; rows whose file does not exist are skipped
    QString CostText;   // a decimal number in the user's locale; anything else counts as 0
};

// out := a CellWidthPx x CellHeightPx copy of picture (stretched to fill it)
// cut to the header's tile shape: the picture's colour with alpha 255 where
// the shape mask for the gap is fully white, background with alpha 0
// everywhere else.
void SampleTileMasked(const TTileLibHeader& header, const QImage& picture, QImage& out, float gap,
                      TAlphaColor background);
// The same with a mask made beforehand by MakeShapeMask (the mask is the same
// for every tile of one build); out takes the mask's size.
void SampleTileWithMask(const QImage& mask, const QImage& picture, QImage& out, TAlphaColor background);

// Rebuilds fastMap from sourceMap: every tile's source slot cut to the shape
// at the cell pixel size, shrunk by gap, at (MapCol * CW, MapRow * CH) of a
// map of 80 * CW x 2 * ceil(TileCount / 80) * CH cleared to background.
// Reports "Tile Map creation init ", "temp bmp created ", "tp fc resized ",
// "init done", per tile "before mask sample " and "after mask sample ", and
// "Sample Ready" as progress texts, letting pending events run after each.
// The library is not changed.
void BuildFastMap(const TTileLib& lib, const QImage& sourceMap, QImage& fastMap, float gap,
                  TAlphaColor background, ProgressSink& progress = NullProgress());

// Rebuilds the library's slots from 0 on, its TileCount, the source map and
// (through BuildFastMap with gap 0 and the red build background) the fast
// map from the first 1000 rows; rows whose sample file does not exist are
// skipped without leaving a gap. The header is not touched. When an existing
// sample file cannot be read, nothing is changed and the status names the file.
Status BuildSourceMapFromSamples(TTileLib& lib, const QList<SampleRow>& rows, QImage& sourceMap, QImage& fastMap,
                                 ProgressSink& progress = NullProgress());

// Rebuilds the picker map from the tiles' source slots.
void BuildPickerMapFromSourceMap(const TTileLib& lib, const QImage& sourceMap, QImage& pickerMap);
// Rebuilds the picker map from the tiles' sample files. When a sample file
// cannot be read, pickerMap is not changed and the status names the file.
Status BuildPickerMapFromSamples(const TTileLib& lib, QImage& pickerMap);
// The same, with tile i's picture read from sampleFiles[i] (the path the user
// gave, which the tile's SampleFile keeps only in the legacy code page).
Status BuildPickerMapFromSamples(const TTileLib& lib, const QStringList& sampleFiles, QImage& pickerMap);
// The sample files a build from these rows makes tiles of, in tile order: the
// existing files of the first kMaxSampleRows rows.
QStringList PresentSampleFiles(const QList<SampleRow>& rows);

} // namespace pc
