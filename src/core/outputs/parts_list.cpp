/*
 * Turns the cell counts of the grid into priced and weighed lines with running totals, and
 * supplies the colour text and colours that go with a tile.
 */
#include "outputs/parts_list.h"

#include "engine/matching.h"
#include "outputs/brief.h"

namespace pc {

PartsList MakePartsList(const TRenderState& state, const TTileLib& lib)
{
    PartsList list;
    const std::vector<int64_t> counts = CountCellTiles(state, lib);
    const TTileLibHeader& h = lib.Header;
    // The index in counts is also the tile's slot in the library, so walking it upwards yields the
    // lines in ID order.
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] <= 0)
            continue;
        const TTileRec& tile = lib.Tiles[i];
        PartsLine line;
        line.Id = int(i);
        line.Name = tile.ShortName.ToQString();
        line.Color = tile.AvgColor;
        line.Count = counts[i];
        // The tile's own cost wins over the library's. At 40 per 1000, 250 cells cost 10.
        const float costPer1000 = ValuePresent(tile.Cost) ? tile.Cost : h.CostRaw;
        if (ValuePresent(costPer1000)) {
            line.HasCost = true;
            line.Cost = double(line.Count) * double(costPer1000) * 0.001;
        }
        if (ValuePresent(h.Weight)) {
            line.HasWeight = true;
            line.Weight = double(line.Count) * double(h.Weight) * 0.001;
        }
        list.TotalCount += line.Count;
        list.HasCost = list.HasCost || line.HasCost;
        // A line without a cost adds 0, so the total may cover just some of the lines even when
        // HasCost is true.
        list.TotalCost += line.Cost;
        list.HasWeight = list.HasWeight || line.HasWeight;
        list.TotalWeight += line.Weight;
        list.Lines.push_back(std::move(line));
    }
    return list;
}

QString ColorHex(const TPixelRec& c)
{
    // Two digits with zero padding keep the length fixed: a red of 10 becomes 0A.
    return QStringLiteral("#%1%2%3")
        .arg(c.R, 2, 16, QLatin1Char('0'))
        .arg(c.G, 2, 16, QLatin1Char('0'))
        .arg(c.B, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor TileQColor(const TPixelRec& c) { return QColor(c.R, c.G, c.B); }

// Reads the stored Gray, not R, G and B, so Gray must be filled in; exactly 128 still gets white
// text.
QColor TextColorOn(const TPixelRec& c) { return c.Gray > 128 ? QColor(0, 0, 0) : QColor(255, 255, 255); }

} // namespace pc
