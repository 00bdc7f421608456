/*
 * Builds tile libraries for tests entirely in memory and can round-trip them through a folder on
 * disk. A colour list drives everything: each entry becomes one tile record, then one painted slot
 * of the source map, from which the fast and picker maps are derived.
 */
#include "library_fixtures.h"

#include "tilelib/builders.h"
#include "tilelib/maps.h"

#include <QPainter>
#include <cstring>
#include <gtest/gtest.h>

namespace testsupport {

using namespace pc;

TestLibrary MakeTestLibrary(const QString& name, const QList<TAlphaColor>& colors, int cellPx, float tileW,
                            float tileH, bool withMaps)
{
    TestLibrary t;
    t.Lib.reset(new TTileLib);
    // Zeroed before NewTileLib runs, so whatever that call leaves unset is 0 rather than heap
    // garbage.
    std::memset(static_cast<void*>(t.Lib.get()), 0, sizeof(TTileLib));
    TTileLib& lib = *t.Lib;
    NewTileLib(lib);
    lib.Header.TileWidth = tileW;
    lib.Header.TileHeight = tileH;
    lib.Header.CellWidthPx = cellPx;
    lib.Header.CellHeightPx = cellPx;
    lib.Header.LibName.Assign(name);
    lib.Header.Brand.Assign(name + QStringLiteral(" brand"));
    lib.Header.ColorCount = int32_t(colors.size());
    lib.TileCount = int32_t(colors.size());

    const QSize slot = SourceSlotSize(tileW, tileH);
    const QSize mapSize = SlotMapSize(slot, int(colors.size()));
    for (int i = 0; i < colors.size(); ++i) {
        TTileRec& tile = lib.Tiles[i];
        const QPoint cr = SlotColRow(i);
        tile.SampleCount = 1;
        tile.SourceRect = SlotRectI(cr.x(), cr.y(), slot);
        tile.MapCol = cr.x();
        tile.MapRow = cr.y();
        tile.AvgColor = PixelFromColor(colors[i]);
        tile.Enabled = 1;
        // Use count and cost differ for each tile: tile 3 gets 3 and 3.5.
        tile.UseCount = i;
        tile.Cost = float(i) + 0.5f;
        tile.ShortName.Assign(name + QStringLiteral("-%1").arg(i));
    }
    if (withMaps) {
        t.SourceMap = QImage(mapSize, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels; opaque black stays wherever no slot is painted.
        t.SourceMap.fill(0xFF000000u);
        QPainter p(&t.SourceMap);
        for (int i = 0; i < colors.size(); ++i)
            p.fillRect(SlotRect(lib.Tiles[i].MapCol, lib.Tiles[i].MapRow, slot), QColor::fromRgba(colors[i]));
        // Painting must be finished before the builders read the source map.
        p.end();
        BuildFastMap(lib, t.SourceMap, t.FastMap, 0.0f, kBuildBackground);
        BuildPickerMapFromSourceMap(lib, t.SourceMap, t.PickerMap);
    }
    return t;
}

// EXPECT_TRUE does not stop the test, so after a failed save the header is still read and
// returned.
TTileLibHeader SaveTestLibrary(const QString& folder, const TestLibrary& lib)
{
    QString error;
    EXPECT_TRUE(SaveTileLibTo(folder, *lib.Lib, lib.SourceMap, lib.FastMap, lib.PickerMap).ToError(&error))
        << error.toStdString();
    TTileLibHeader header{};
    EXPECT_TRUE(ReadTileLibHeader(TileLibFileName(folder), header).ToError(&error)) << error.toStdString();
    return header;
}

QList<TAlphaColor> DistinctColors(int n, int seed)
{
    QList<TAlphaColor> colors;
    for (int i = 0; i < n; ++i) {
        // Each seed starts 1000 further on. Channels wrap modulo 256: i = 15 with seed 0 gives red
        // 258, stored as 2. Red repeats only after 256 steps, by which time blue has moved.
        const int k = i + seed * 1000;
        colors.append(ColorFromRGBA(uint8_t(17 * k + 3), uint8_t(91 * k + 40), uint8_t(k / 7 * 13 + 200), 255));
    }
    return colors;
}

} // namespace testsupport
