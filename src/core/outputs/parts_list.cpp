/*
 * Turns tile counts per library slot into the lines of a parts list, with totals per library part
 * and for the whole list. The overload taking a render state only gathers counts and keys and
 * hands them to the other, which does the work in one pass over the slots. Each line is finished
 * first, then added to its part's entry and to the grand totals, so the three levels agree. Cost
 * and weight follow the tiles laid, while price follows the tiles ordered, spares and full packs
 * included.
 */
#include "outputs/parts_list.h"

#include "common/format.h"
#include "engine/matching.h"
#include "outputs/brief.h"

#include <cmath>

namespace pc {

QString Money(double amount) { return QLatin1String(kCurrencySymbol) + FormatFixed2(amount); }

int64_t SpareTiles(int64_t count, double percent)
{
    // Written as a negation so that a NaN percentage also gives 0 and does not reach llround.
    if (count <= 0 || !(percent > 0))
        return 0;
    // In hundredths of a percent, so that 10 % of 226 is 22.6 -> 23 exactly.
    const int64_t hundredths = int64_t(std::llround(std::min(percent, kMaxSparePercent) * 100));
    // Rounds up: 226 tiles at 10 % give (226000 + 9999) / 10000 = 23, while 200 tiles give exactly
    // 20.
    return (count * hundredths + 9999) / 10000;
}

QString SupplierName(const LibraryPart& part)
{
    // The first name that is not blank wins; the last fallback may itself be empty.
    if (!part.Manufacturer.trimmed().isEmpty())
        return part.Manufacturer.trimmed();
    if (!part.Brand.trimmed().isEmpty())
        return part.Brand.trimmed();
    return part.Name.trimmed();
}

PartsList MakePartsList(const TRenderState& state, const TTileLib& lib, const PlanChoices& choices)
{
    return MakePartsList(CountCellTiles(state, lib), MakePlanKeys(state, lib, choices.Ids), lib, choices);
}

PartsList MakePartsList(const std::vector<int64_t>& counts, PlanKeys keys, const TTileLib& lib,
                        const PlanChoices& choices)
{
    PartsList list;
    list.Parts = PartsFor(lib, choices.Parts);
    list.Keys = std::move(keys);
    // Infinity and NaN become 0, not the maximum; clamp alone would let NaN through.
    list.SparePercent = std::clamp(std::isfinite(choices.SparePercent) ? choices.SparePercent : 0.0, 0.0,
                                   kMaxSparePercent);
    // Maps a part's index to its position in list.Suppliers, -1 until the part's first line.
    std::vector<int> supplierOf(list.Parts.size(), -1);
    for (size_t i = 0; i < counts.size() && i < size_t(std::max(0, UsedTileCount(lib))); ++i) {
        if (counts[i] <= 0)
            continue;
        const TTileRec& tile = lib.Tiles[i];
        // A tile for which no part is found (a negative index) is charged to the first part.
        const int partIndex = std::max(0, PartOfTile(list.Parts, int(i)));
        const LibraryPart& part = list.Parts[size_t(partIndex)];
        PartsLine line;
        line.Id = int(i);
        line.Key = list.Keys.Of(int(i));
        line.Symbol = list.Keys.SymbolOf(int(i));
        line.Name = tile.ShortName.ToQString();
        line.Color = tile.AvgColor;
        line.Part = partIndex;
        line.Count = counts[i];
        // The tile's own cost goes before its part's; both are per 1000 tiles.
        const float costPer1000 = ValuePresent(tile.Cost) ? tile.Cost : part.CostRaw;
        if (ValuePresent(costPer1000)) {
            line.HasCost = true;
            line.Cost = double(line.Count) * double(costPer1000) * 0.001;
        }
        if (ValuePresent(part.Weight)) {
            line.HasWeight = true;
            line.Weight = double(line.Count) * double(part.Weight) * 0.001;
        }
        line.Spare = SpareTiles(line.Count, list.SparePercent);
        line.Order = line.Count + line.Spare;
        if (part.Pack) {
            line.PackSize = part.Pack->TilesPerPack;
            // Only full packs are bought: 249 tiles in packs of 100 give (249 + 99) / 100 = 3.
            line.Packs = (line.Order + line.PackSize - 1) / line.PackSize;
            line.HasPrice = true;
            line.Price = double(line.Packs) * part.Pack->PricePerPack;
        } else if (ValuePresent(costPer1000)) {
            line.HasPrice = true;
            line.Price = double(line.Order) * double(costPer1000) * 0.001;
        }

        if (supplierOf[size_t(partIndex)] < 0) {
            supplierOf[size_t(partIndex)] = int(list.Suppliers.size());
            SupplierTotals s;
            s.Part = partIndex;
            s.Name = part.Name;
            s.Supplier = SupplierName(part);
            list.Suppliers.push_back(s);
        }
        SupplierTotals& s = list.Suppliers[size_t(supplierOf[size_t(partIndex)])];
        s.Colours += 1;
        s.Count += line.Count;
        // One line with a cost sets the flag, so the sum may cover only some of the lines.
        s.HasCost = s.HasCost || line.HasCost;
        s.Cost += line.Cost;
        s.HasWeight = s.HasWeight || line.HasWeight;
        s.Weight += line.Weight;
        s.Spare += line.Spare;
        s.Order += line.Order;
        s.Packs += line.Packs;
        s.HasPrice = s.HasPrice || line.HasPrice;
        s.Price += line.Price;

        list.TotalCount += line.Count;
        list.HasCost = list.HasCost || line.HasCost;
        list.TotalCost += line.Cost;
        list.HasWeight = list.HasWeight || line.HasWeight;
        list.TotalWeight += line.Weight;
        list.TotalSpare += line.Spare;
        list.TotalOrder += line.Order;
        list.TotalPacks += line.Packs;
        list.HasPrice = list.HasPrice || line.HasPrice;
        list.TotalPrice += line.Price;
        list.Lines.push_back(std::move(line));
    }
    // Must follow the loop, since sorting makes the positions in supplierOf stale.
    std::sort(list.Suppliers.begin(), list.Suppliers.end(),
              [](const SupplierTotals& a, const SupplierTotals& b) { return a.Part < b.Part; });
    return list;
}

QString ColorHex(const TPixelRec& c)
{
    // Two padded digits per channel: 10, 0, 255 becomes #0A00FF.
    return QStringLiteral("#%1%2%3")
        .arg(c.R, 2, 16, QLatin1Char('0'))
        .arg(c.G, 2, 16, QLatin1Char('0'))
        .arg(c.B, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor TileQColor(const TPixelRec& c) { return QColor(c.R, c.G, c.B); }

QColor TextColorOn(const TPixelRec& c) { return c.Gray > 128 ? QColor(0, 0, 0) : QColor(255, 255, 255); }

} // namespace pc
