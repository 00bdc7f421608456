/*
 * Turns a choice of listed libraries into one working library. ChooseWorkingLib merges as soon as
 * one checked position lies in the list; otherwise it loads the selected library straight into the
 * caller's objects. A merge first compares shapes and sizes, then sizes the source map from the
 * file headers, then loads the libraries in turn and copies their tiles and slot pictures into
 * private copies. The fast and picker maps are drawn from that new source map, and the caller's
 * data is replaced last. ChooseLibraryTiles follows the same choice for the tile records alone.
 */
#include "tilelib/merge.h"

#include "imaging/fitting.h"
#include "imaging/masking.h"
#include "tilelib/builders.h"
#include "tilelib/maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace pc {

namespace {
// The checked positions that exist in the list, once each, in list order.
QList<int> CheckedInListOrder(std::span<const TTileLibHeader> list, const QList<int>& checked)
{
    // Positions outside the list are dropped here, so callers index the list without a further
    // test. In a list of 5, the checked positions 4, 1, 9, 1, -1 become 1, 4.
    QList<int> positions;
    for (int p : checked)
        if (p >= 0 && size_t(p) < list.size())
            positions.append(p);
    std::sort(positions.begin(), positions.end());
    // std::unique drops only equal neighbours, so the sort has to come first; a position left in
    // twice would merge its library twice.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// Makes the map tall enough for `count` slots, keeping what it holds.
void GrowSourceMap(QImage& map, QSize slot, int count)
{
    const QSize need = SlotMapSize(slot, count);
    // Only the height is compared, because each map is 80 slots wide. SlotMapSize doubles the
    // rows, so with 100 x 50 slots a map for 80 tiles is 100 pixels high and the 81st tile asks
    // for 200.
    if (need.isEmpty() || map.height() >= need.height())
        return;
    // The old picture goes to the top left corner and the width stays the same, so slot rectangles
    // already stored in tiles keep pointing at their pictures.
    QImage bigger = NewPicture(need.width(), need.height(), kSourceMapBackground);
    CopyPixelRect(map, map.rect(), bigger, QPoint(0, 0));
    map = bigger;
}
} // namespace

int DefaultLibraryIndex(std::span<const TTileLibHeader> list)
{
    if (list.empty())
        return -1;
    int d = 0;
    // Names are compared byte for byte, so "Demo10" does not count as the default. Without a match
    // d stays 0, the first library.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].LibName.Bytes() == QByteArray(kDefaultLibraryName))
            d = int(i);
    return d;
}

namespace {
// The straight-line distance between the two (width, height) pairs, so both differences add up:
// 0.000008 in each side gives about 0.0000113, which CanMerge refuses.
double SizeDistance(const TTileLibHeader& a, const TTileLibHeader& b)
{
    const double dw = double(a.TileWidth) - double(b.TileWidth);
    const double dh = double(a.TileHeight) - double(b.TileHeight);
    return std::sqrt(dw * dw + dh * dh);
}

QString ShapeText(int32_t code)
{
    const QString name = ShapeName(code);
    return name.isEmpty() ? QStringLiteral("shape %1").arg(code) : name;
}
} // namespace

// A size that is not a number makes the distance NaN, the comparison is then false and the merge
// is refused.
bool CanMerge(const TTileLibHeader& a, const TTileLibHeader& b)
{
    return a.Shape == b.Shape && SizeDistance(a, b) < 1e-5;
}

Status CheckMerge(const TTileLibHeader& a, const TTileLibHeader& b)
{
    if (CanMerge(a, b))
        return Status::Ok();
    const QString names = QStringLiteral("\"%1\" and \"%2\"").arg(a.LibName.ToQString(), b.LibName.ToQString());
    // The shape is told first; when shape and size both differ, the message speaks of the shape
    // only.
    if (a.Shape != b.Shape)
        return Status::Error(QStringLiteral("The tile libraries %1 cannot be merged: their tile shapes differ (%2 and %3)")
                                 .arg(names, ShapeText(a.Shape), ShapeText(b.Shape)));
    return Status::Error(
        QStringLiteral("The tile libraries %1 cannot be merged: their tile sizes differ (%2 x %3 and %4 x %5)")
            .arg(names)
            .arg(double(a.TileWidth), 0, 'g', 7)
            .arg(double(a.TileHeight), 0, 'g', 7)
            .arg(double(b.TileWidth), 0, 'g', 7)
            .arg(double(b.TileHeight), 0, 'g', 7));
}

Status CheckMerge(std::span<const TTileLibHeader> list, const QList<int>& positions)
{
    const QList<int> inList = CheckedInListOrder(list, positions);
    // The first library is the yardstick because its tile size later sets the slot size for the
    // whole merge. With no or one position mid(1) is empty, so first() is not called on an empty
    // list.
    for (int p : inList.mid(1))
        if (Status s = CheckMerge(list[size_t(inList.first())], list[size_t(p)]); !s)
            return s;
    return Status::Ok();
}

QString MergeReport::Warning() const
{
    // LeftOut goes in front of the pack texts. Two libraries of 600 tiles give TileCount 1001 and
    // LeftOut 199, so the text speaks of 1200 tiles.
    QStringList texts = PackWarnings;
    if (LeftOut > 0)
        texts.prepend(QStringLiteral("The checked libraries hold %1 tiles, more than the %2 one library can hold: "
                          "the last %3 tiles were left out.")
        .arg(TileCount + LeftOut)
        .arg(kMaxTiles)
        .arg(LeftOut));
    return texts.join(QLatin1Char('\n'));
}

namespace {
// The pack of a library folder; a pack file that cannot be read is told in
// the report and the library is used without a pack.
std::optional<TilePack> FolderPack(const QString& folder, MergeReport& report)
{
    QString warning;
    std::optional<TilePack> pack = ReadTilePackOrNone(folder, &warning);
    if (!warning.isEmpty())
        report.PackWarnings << warning + QStringLiteral("; the library is used without a pack");
    return pack;
}
} // namespace

Status MergeCheckedTileLibs(std::span<const TTileLibHeader> list, const QList<int>& checked, TTileLib& target,
                            QImage& sourceMap, QImage& fastMap, QImage& pickerMap, ProgressSink& progress,
                            MergeReport* report)
{
    return MergeCheckedTileLibs(list, QStringList(), checked, target, sourceMap, fastMap, pickerMap, progress, report);
}

Status MergeCheckedTileLibs(std::span<const TTileLibHeader> list, const QStringList& folders,
                            const QList<int>& checked, TTileLib& target, QImage& sourceMap, QImage& fastMap,
                            QImage& pickerMap, ProgressSink& progress, MergeReport* report)
{
    // Tiles of another shape or size would be cut and placed wrongly.
    if (Status s = CheckMerge(list, checked); !s)
        return s;
    const QList<int> positions = CheckedInListOrder(list, checked);
    // The two lists grow together, so index f gives a library file and the folder its pack is read
    // from. A folder without a library file is skipped only here: its header has already taken
    // part in the shape and size check.
    QStringList files, fileFolders;
    for (int p : positions) {
        const QString folder = ListedFolder(list, folders, p);
        if (TileLibExists(folder)) {
            files.append(TileLibFileName(folder));
            fileFolders.append(folder);
        }
    }
    // All checked libraries share the first one's tile size and so its slot size.
    const QSize slot = positions.isEmpty()
                           ? QSize(0, 0)
                           : SourceSlotSize(list[size_t(positions.first())].TileWidth,
                                            list[size_t(positions.first())].TileHeight);

    // First pass: the tile counts the headers declare size the source map.
    int total = 0;
    for (const QString& file : files) {
        TTileLibHeader header;
        if (Status s = ReadTileLibHeader(file, header); !s)
            return s;
        // A damaged header may declare a negative or huge count. The clamp and the cap keep the
        // sum within 0 to kMaxTiles without overflow; 600 + 600 gives 1001.
        total = std::min(kMaxTiles, total + std::clamp(header.ColorCount, 0, kMaxTiles));
    }
    const QSize mapSize = SlotMapSize(slot, total);
    QImage map = NewPicture(mapSize.width(), mapSize.height(), kSourceMapBackground);

    // Everything is built into copies and handed over at the end, so a
    // library that cannot be read leaves the target as it was.
    std::unique_ptr<TTileLib> work(new TTileLib);
    std::memcpy(static_cast<void*>(work.get()), &target, sizeof(TTileLib));
    // The old tile records need no clearing, as TileCount says how many are valid. When no checked
    // folder has a library file, the merge still succeeds: the target keeps its other header
    // fields but ends with no tiles and an empty name.
    work->TileCount = 0;
    std::unique_ptr<TTileLib> part(new TTileLib);
    MergeReport result;
    QByteArray names;

    for (qsizetype f = 0; f < files.size(); ++f) {
        const QString& file = files[f];
        // The library file reader takes the source map along with a fast map.
        QImage partMap, partFast;
        // With no slot left, later libraries are still loaded, without pictures, to count their
        // tiles for LeftOut; an unreadable one still fails the merge. They add no name, header or
        // part.
        const bool full = work->TileCount >= kMaxTiles;
        if (Status s = LoadTileLib(*part, full ? nullptr : &partMap, full ? nullptr : &partFast, nullptr, file); !s)
            return s;
        const int count = UsedTileCount(*part);
        if (full) {
            result.LeftOut += count;
            continue;
        }
        names += part->Header.LibName.Bytes();
        result.Merged.append(part->Header.LibName.ToQString());
        std::memcpy(&work->Header, &part->Header, sizeof(TTileLibHeader));
        const int firstTile = work->TileCount;
        for (int t = 0; t < count; ++t) {
            const int j = work->TileCount;
            // The library that crosses the limit is split. With 900 tiles in place and 200 to
            // come, 101 go in, the loop stops at t = 101 and LeftOut grows by 99.
            if (j >= kMaxTiles) {
                result.LeftOut += count - t;
                break;
            }
            const TTileRec& from = part->Tiles[t];
            TTileRec& to = work->Tiles[j];
            // The record is copied whole, then its place is rewritten for the merged map. Tile 85
            // gets column 5, row 1, which with 100 x 50 slots starts at pixel (500, 50).
            std::memcpy(&to, &from, sizeof(TTileRec));
            const QPoint cr = SlotColRow(j);
            to.MapCol = cr.x();
            to.MapRow = cr.y();
            to.SourceRect = SlotRectI(cr.x(), cr.y(), slot);
            // A library whose header under-counts its tiles must not push
            // tiles past the bottom of the map.
            GrowSourceMap(map, slot, j + 1);
            // The source place comes from the untouched record in part, as the copy already holds
            // the new one. A damaged place gives an empty rectangle: the tile is kept, but its
            // slot stays background.
            const QRect src = SlotRect(from.MapCol, from.MapRow, slot);
            if (!src.isEmpty())
                CopyPixelRect(partMap, src, map, SlotRect(cr.x(), cr.y(), slot).topLeft());
            work->TileCount = j + 1;
        }
        // The count is what really went in, not what the library holds, so the parts follow each
        // other without gaps even when the last one was cut.
        result.Parts.push_back(PartFromHeader(part->Header, firstTile, work->TileCount - firstTile,
                                              FolderPack(fileFolders[f], result)));
    }

    // Must follow the loop, because each merged library overwrites the whole header and would
    // bring back its own count and name.
    work->Header.ColorCount = work->TileCount;
    work->Header.LibName.AssignBytes(names);

    QImage fast, picker;
    BuildFastMap(*work, map, fast, 0.0f, kBuildBackground, progress);
    BuildPickerMapFromSourceMap(*work, map, picker);

    // No error return follows, so tiles, pictures and report change together or not at all.
    std::memcpy(static_cast<void*>(&target), work.get(), sizeof(TTileLib));
    sourceMap = map;
    fastMap = fast;
    pickerMap = picker;
    result.TileCount = target.TileCount;
    if (report)
        *report = result;
    return Status::Ok();
}

Status ChooseWorkingLib(std::span<const TTileLibHeader> list, const LibraryChoice& choice, TTileLib& workingLib,
                        QImage& sourceMap, QImage& fastMap, QImage& pickerMap, ProgressSink& progress,
                        MergeReport* report)
{
    return ChooseWorkingLib(list, QStringList(), choice, workingLib, sourceMap, fastMap, pickerMap, progress, report);
}

Status ChooseWorkingLib(std::span<const TTileLibHeader> list, const QStringList& folders, const LibraryChoice& choice,
                        TTileLib& workingLib, QImage& sourceMap, QImage& fastMap, QImage& pickerMap,
                        ProgressSink& progress, MergeReport* report)
{
    // Cleared before the early returns, so a report used for an earlier call cannot show old parts
    // or warnings after a refusal.
    if (report)
        *report = MergeReport();
    if (list.empty())
        return Status::Ok();
    // Tested on the filtered positions: a choice whose checked positions all lie outside the list
    // counts as nothing checked and falls through to the selection.
    if (!CheckedInListOrder(list, choice.Checked).isEmpty())
        return MergeCheckedTileLibs(list, folders, choice.Checked, workingLib, sourceMap, fastMap, pickerMap, progress,
                                    report);

    const int sel = choice.Selected;
    if (sel >= 0 && size_t(sel) < list.size()) {
        const QString folder = ListedFolder(list, folders, sel);
        if (TileLibExists(folder)) {
            // LoadTileLib changes nothing when it fails.
            if (Status s = LoadTileLib(workingLib, &sourceMap, &fastMap, &pickerMap, TileLibFileName(folder)); !s)
                return s;
            // The pack file is read for the report only; without a report it is not opened.
            if (report) {
                report->TileCount = workingLib.TileCount;
                report->Parts = SingleLibraryParts(workingLib, FolderPack(folder, *report));
            }
            return Status::Ok();
        }
    }
    // Only the count is reset; header and pictures stay as they were, so TileCount must be looked
    // at before they are used.
    workingLib.TileCount = 0;
    if (report)
        report->Parts = SingleLibraryParts(workingLib);
    return Status::Ok();
}

Status ChooseLibraryTiles(std::span<const TTileLibHeader> list, const QStringList& folders,
                          const LibraryChoice& choice, TTileLib& tiles)
{
    QList<int> positions = CheckedInListOrder(list, choice.Checked);
    if (!positions.isEmpty()) {
        if (Status s = CheckMerge(list, positions); !s)
            return s;
    } else if (choice.Selected >= 0 && size_t(choice.Selected) < list.size()) {
        positions.append(choice.Selected);
    }
    std::unique_ptr<TTileLib> work(new TTileLib);
    // Starts from zeros, not from the caller's tiles as the merge does, so slots beyond TileCount
    // are blank.
    std::memset(static_cast<void*>(work.get()), 0, sizeof(TTileLib));
    std::unique_ptr<TTileLib> part(new TTileLib);
    for (int p : positions) {
        const QString folder = ListedFolder(list, folders, p);
        if (!TileLibExists(folder))
            continue;
        if (Status s = LoadTileLib(*part, nullptr, nullptr, nullptr, TileLibFileName(folder)); !s)
            return s;
        // Taken even when no slot is left, and LibName is not joined, so name and ColorCount are
        // those of one library.
        std::memcpy(&work->Header, &part->Header, sizeof(TTileLibHeader));
        const int count = std::min(UsedTileCount(*part), kMaxTiles - work->TileCount);
        // Records are copied unchanged, so MapCol, MapRow and SourceRect still refer to each
        // library's own source map and do not fit a merged one.
        std::memcpy(&work->Tiles[work->TileCount], &part->Tiles[0], size_t(count) * sizeof(TTileRec));
        work->TileCount += count;
    }
    std::memcpy(static_cast<void*>(&tiles), work.get(), sizeof(TTileLib));
    return Status::Ok();
}

} // namespace pc
