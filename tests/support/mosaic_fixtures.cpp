/*
 * Provides small, predictable inputs for mosaic tests: solid tiles, a matching fast map, a filled
 * grid, a project and a pattern. SetSolidTiles has to run before SolidFastMap, which reads the
 * tile count, slots and colours it stored; both need the same cell size.
 */
#include "mosaic_fixtures.h"

#include "patterns/pattern.h"

#include <cstring>

namespace testsupport {

std::unique_ptr<pc::Workspace> NewWorkspace() { return std::make_unique<pc::Workspace>(); }

// Writes only the fields below; the rest of the library keeps what the caller put there.
void SetSolidTiles(pc::TTileLib& lib, const std::vector<Rgb>& colours, int cw, int ch)
{
    lib.Header.CellWidthPx = cw;
    lib.Header.CellHeightPx = ch;
    lib.Header.TileWidth = 10.0f;
    lib.Header.TileHeight = 10.0f;
    lib.TileCount = int(colours.size());
    for (int i = 0; i < lib.TileCount; ++i) {
        pc::TTileRec& t = lib.Tiles[i];
        t.AvgColor = pc::MakePixel(uint8_t(colours[size_t(i)].R), uint8_t(colours[size_t(i)].G),
                                   uint8_t(colours[size_t(i)].B), 255);
        t.Enabled = 1;
        t.UseCount = 0;
        t.MapCol = i % pc::kMapSlotsPerRow;
        t.MapRow = i / pc::kMapSlotsPerRow;
        t.ShortName.Assign(QStringLiteral("T%1").arg(i));
    }
}

QImage SolidFastMap(const pc::TTileLib& lib, int cw, int ch, int inset, quint32 background)
{
    // Rounds up to whole slot rows, then doubles them; the lower half stays background. One tile
    // more than a full row gives 4 rows. With no tiles, the max below still keeps one row.
    const int rows = 2 * ((lib.TileCount + pc::kMapSlotsPerRow - 1) / pc::kMapSlotsPerRow);
    QImage map(pc::kMapSlotsPerRow * cw, std::max(1, rows) * ch, QImage::Format_ARGB32);
    // The mask clears alpha, so 0xFF112233 fills as transparent 0x00112233.
    map.fill(background & 0x00FFFFFF);
    for (int i = 0; i < lib.TileCount; ++i) {
        const pc::TTileRec& t = lib.Tiles[i];
        // The inset leaves a background border: a cell width of 8 with inset 1 paints x from 1 to
        // 6.
        for (int y = inset; y < ch - inset; ++y)
            for (int x = inset; x < cw - inset; ++x)
                map.setPixel(t.MapCol * cw + x, t.MapRow * ch + y, pc::ColorFromPixel(t.AvgColor));
    }
    return map;
}

// Calls tile once per cell, column by column, which matters if the callback keeps state.
void FillCells(pc::TRenderState& state, int cols, int rows, const std::function<int(int c, int r)>& tile)
{
    state.GridCols = cols;
    state.GridRows = rows;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            state.Cell(c, r).Tile = tile(c, r);
}

pc::TMosaicProject PlainProject(int cols, int rows, int cw, int ch)
{
    pc::TMosaicProject p;
    // Must come before the assignments, since it wipes the whole project.
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.Pattern = pc::DefaultPattern();
    // The pitch of 11 includes the gap of 1, so 3 columns are 33 wide. The pixel size below has no
    // gap: 3 columns of 8 px make 24.
    p.Width = float(cols * 11);
    p.Height = float(rows * 11);
    p.GapSize = 1.0f;
    p.CellPitchX = 11.0f;
    p.CellPitchY = 11.0f;
    p.Cols = cols;
    p.Rows = rows;
    p.RealWidth = float(cols * 11);
    p.RealHeight = float(rows * 11);
    p.TileSizeMode = 1;
    p.CellWidthPx = cw;
    p.CellHeightPx = ch;
    p.PictureWidth = cols * cw;
    p.PictureHeight = rows * ch;
    p.GapColor = 0xFFFFFFFF;
    return p;
}

pc::TPatternRec HalfOffsetPattern()
{
    pc::TPatternRec pat = pc::DefaultPattern();
    // The period grows to 2 along with the shifted entry; everything else stays as in the default
    // pattern.
    pat.PeriodRows = 2;
    pat.Cells[1][0].OffsetX = 0.5;
    return pat;
}

} // namespace testsupport
