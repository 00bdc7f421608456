#include "tilelib/library_save.h"

#include "common/format.h"

#include <QDir>
#include <cstring>
#include <memory>

namespace pc {

bool BuildAndSaveTileLib(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder, QImage& sourceMap,
                         QImage& fastMap, QImage& pickerMap, ProgressSink& progress, QString* error)
{
    // Work on a copy so a failed build or write leaves the caller's library as it was.
    auto work = std::make_unique<TTileLib>(lib);
    TTileLibHeader& h = work->Header;
    h.Folder.Assign(QDir::toNativeSeparators(folder));
    h.Magic = kTileLibMagic;
    h.Version = kTileLibVersion;
    h.LastUpdate = NowAsDays();

    QImage src = sourceMap, fast = fastMap, picker = pickerMap;
    if (!BuildSourceMapFromSamples(*work, rows, src, fast, progress, error))
        return false;
    h.ColorCount = work->TileCount;
    if (!BuildPickerMapFromSamples(*work, picker, error))
        return false;
    if (!SaveTileLibTo(folder, *work, src, fast, picker, error))
        return false;

    std::memcpy(static_cast<void*>(&lib), work.get(), sizeof(TTileLib));
    sourceMap = src;
    fastMap = fast;
    pickerMap = picker;
    return true;
}

} // namespace pc
