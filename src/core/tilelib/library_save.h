#pragma once
// Building a library from sample photographs and writing its folder, as the
// library editor's Save does: header stamped, tiles and pictures built from
// the samples, files written only when every sample could be read.

#include "common/progress.h"
#include "common/status.h"
#include "tilelib/builders.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace pc {

// Stamps lib's header (Folder := folder cut to 255 bytes, Magic, Version,
// LastUpdate := now), builds the tiles, source map and fast map from the rows,
// sets ColorCount := TileCount, builds the picker map from the samples and
// writes the library folder. The caller fills the other header fields first.
// The samples are read from the paths the rows give, whatever their
// characters (the tiles' SampleFile keeps them in the legacy code page).
// When a sample cannot be read or a file cannot be written, the status names
// the file and reason; lib and the three pictures are then left as they were
// and no library file is written. The library's files are replaced as one
// set that a crash cannot leave half replaced. A pack file in the folder is
// left as it is.
Status BuildAndSaveTileLib(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder, QImage& sourceMap,
                           QImage& fastMap, QImage& pickerMap, ProgressSink& progress = NullProgress());

// The same, with the library's pack: the folder's pack file is written with
// the other files when pack holds one and removed when it is empty. A pack
// out of range (TilePackIsUsable) is refused before anything is built.
Status BuildAndSaveTileLib(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder,
                           const std::optional<TilePack>& pack, QImage& sourceMap, QImage& fastMap,
                           QImage& pickerMap, ProgressSink& progress = NullProgress());

} // namespace pc
