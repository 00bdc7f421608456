#pragma once
// Building a library from sample photographs and writing its folder, as the
// library editor's Save does: header stamped, tiles and pictures built from
// the samples, files written only when every sample could be read.

#include "common/progress.h"
#include "tilelib/builders.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QList>
#include <QString>

namespace pc {

// Stamps lib's header (Folder := folder cut to 255 bytes, Magic, Version,
// LastUpdate := now), builds the tiles, source map and fast map from the rows,
// sets ColorCount := TileCount, builds the picker map from the samples and
// writes the library folder. The caller fills the other header fields first.
// When a sample cannot be read or a file cannot be written, error names the
// file and reason; lib and the three pictures are then left as they were and
// no library file is written.
bool BuildAndSaveTileLib(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder, QImage& sourceMap,
                         QImage& fastMap, QImage& pickerMap, ProgressSink& progress = NullProgress(),
                         QString* error = nullptr);

} // namespace pc
