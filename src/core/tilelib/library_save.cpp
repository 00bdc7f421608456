/*
 * Runs a library save as one transaction: both public overloads lead to BuildAndSave, which builds
 * and writes from copies and hands the results to the caller only after the write succeeded. The
 * overloads differ in the pack pointer alone.
 */
#include "tilelib/library_save.h"

#include "common/format.h"

#include <QDir>
#include <cstring>
#include <memory>

namespace pc {

namespace {
// pack, when given, is saved with the library (see SaveTileLibWithPackTo).
Status BuildAndSave(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder,
                    const std::optional<TilePack>* pack, QImage& sourceMap, QImage& fastMap, QImage& pickerMap,
                    ProgressSink& progress)
{
    // pack has three states: null leaves the folder's pack file alone, a pointer to an empty
    // optional asks for its removal, and a pointer to a filled one has it written.
    if (QString reason; pack && *pack && !TilePackIsUsable(**pack, &reason))
        return Status::Error(QStringLiteral("Cannot save the pack of the tile library \"%1\": %2")
                                 .arg(lib.Header.LibName.ToQString(), reason));
    // Work on a copy so a failed build or write leaves the caller's library as it was.
    auto work = std::make_unique<TTileLib>(lib);
    TTileLibHeader& h = work->Header;
    h.Folder.Assign(QDir::toNativeSeparators(folder));
    h.Magic = kTileLibMagic;
    h.Version = kTileLibVersion;
    h.LastUpdate = NowAsDays();

    // QImage shares its pixels until one side writes, so these copies are cheap and the caller's
    // pictures stay untouched.
    QImage src = sourceMap, fast = fastMap, picker = pickerMap;
    if (Status s = BuildSourceMapFromSamples(*work, rows, src, fast, progress); !s)
        return s;
    // The count is known only now, since rows without a file make no tile: 10 rows with 2 missing
    // files give 8.
    h.ColorCount = work->TileCount;
    if (Status s = BuildPickerMapFromSamples(*work, PresentSampleFiles(rows), picker); !s)
        return s;
    const Status saved = pack ? SaveTileLibWithPackTo(folder, *work, *pack, src, fast, picker)
                              : SaveTileLibTo(folder, *work, src, fast, picker);
    if (!saved)
        return saved;

    // Nothing from here on can fail. The byte copy requires TTileLib to stay a plain record
    // without members that own memory.
    std::memcpy(static_cast<void*>(&lib), work.get(), sizeof(TTileLib));
    sourceMap = src;
    fastMap = fast;
    pickerMap = picker;
    return Status::Ok();
}
} // namespace

Status BuildAndSaveTileLib(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder, QImage& sourceMap,
                           QImage& fastMap, QImage& pickerMap, ProgressSink& progress)
{
    return BuildAndSave(lib, rows, folder, nullptr, sourceMap, fastMap, pickerMap, progress);
}

Status BuildAndSaveTileLib(TTileLib& lib, const QList<SampleRow>& rows, const QString& folder,
                           const std::optional<TilePack>& pack, QImage& sourceMap, QImage& fastMap,
                           QImage& pickerMap, ProgressSink& progress)
{
    return BuildAndSave(lib, rows, folder, &pack, sourceMap, fastMap, pickerMap, progress);
}

} // namespace pc
