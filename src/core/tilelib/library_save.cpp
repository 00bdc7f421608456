#include "tilelib/library_save.h"

#include "common/format.h"

#include <QDir>
#include <cstring>
#include <memory>

namespace pc {

Status BuildAndSaveTileLib(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder, QImage& sourceMap,
                           QImage& fastMap, QImage& pickerMap, ProgressSink& progress)
{
    // Work on a copy so a failed build or write leaves the caller's library as it was.
    auto work = std::make_unique<TTileLib>(lib);
    TTileLibHeader& h = work->Header;
    h.Folder.Assign(QDir::toNativeSeparators(folder));
    h.Magic = kTileLibMagic;
    h.Version = kTileLibVersion;
    h.LastUpdate = NowAsDays();

    QImage src = sourceMap, fast = fastMap, picker = pickerMap;
    if (Status s = BuildSourceMapFromSamples(*work, rows, src, fast, progress); !s)
        return s;
    h.ColorCount = work->TileCount;
    if (Status s = BuildPickerMapFromSamples(*work, PresentSampleFiles(rows), picker); !s)
        return s;
    if (Status s = SaveTileLibTo(folder, *work, src, fast, picker); !s)
        return s;

    std::memcpy(static_cast<void*>(&lib), work.get(), sizeof(TTileLib));
    sourceMap = src;
    fastMap = fast;
    pickerMap = picker;
    return Status::Ok();
}

} // namespace pc
