/*
 * Turns a mosaic project and its tile library into plain text lines: the project brief, the
 * package quote and the order list. The first two share their head and choose between two paths. A
 * library merged from several parts is told part by part from the tiles' use counts, and any other
 * library is told from its own header and the whole tile count. Costs and weights run through one
 * chain, from PerThousandFigure through FigureLine to the printed line, so rounding and the texts
 * for absent values agree. The functions keep no state between calls, and the order list only
 * formats totals that were worked out before.
 */
#include "outputs/brief.h"

#include "common/format.h"
#include "outputs/parts_list.h"

#include <cmath>
#include <optional>

namespace pc {

// The comparison is made in double on purpose of the limit: the float nearest to 0.01 widens to
// about 0.00999999978, so a stored 0.01 counts as absent. NaN compares false and is absent too.
bool ValuePresent(float value) { return double(value) >= 0.01; }

// For example, 2500 cells at 120 per 1000 give 2500 x 120 x 0.001 = 300. The product is built in
// double and narrowed once at the end, so large counts lose no digits on the way.
float PerThousandFigure(int64_t cells, float valuePer1000)
{
    return float(double(cells) * double(valuePer1000) * 0.001);
}

namespace {
QString SizeText(double w, double h, const QString& unit)
{
    return FormatFixed2(w) + QLatin1Char('x') + FormatFixed2(h) + unit;
}

// Lines 4 to 8 of the shared head: one library's names and tile size.
QStringList LibraryLines(const QString& name, const QString& material, const QString& brand,
                         const QString& manufacturer, const TTileLibHeader& h, const QString& unit)
{
    // The names come in as separate strings because a merged library takes them from each part,
    // while the tile size is read from the header h in both cases.
    return {
        QStringLiteral("Tile Lib = ") + name,
        QStringLiteral(" Material = ") + material,
        QStringLiteral(" Brand = ") + brand,
        QStringLiteral(" Mady by = ") + manufacturer,
        QStringLiteral(" Tile size = ") + SizeText(h.TileWidth, h.TileHeight, unit),
    };
}

// Lines 1 to 3, shared by the brief and the quote.
QStringList Head(const TMosaicProject& project, int64_t cells)
{
    // The count is handed in and not derived from the project here, so that a flowing mosaic can
    // show its laid tiles in place of the grid's cells.
    const QString unit = SizeUnitName(project.SizeUnit);
    return {
        QStringLiteral("Mosaic size = ") + SizeText(project.RealWidth, project.RealHeight, unit),
        QStringLiteral("Total tile count = %1").arg(cells),
        QStringLiteral(" "),
    };
}

// Lines 1 to 8, shared by the brief and the quote.
QStringList SharedHead(const TMosaicProject& project, const TTileLib& lib, int64_t cells)
{
    const TTileLibHeader& h = lib.Header;
    return Head(project, cells) + LibraryLines(h.LibName.ToQString(), h.Material.ToQString(), h.Brand.ToQString(),
                                               h.Manufacturer.ToQString(), h, SizeUnitName(project.SizeUnit));
}

// label + the figure + suffix when the value is given, else the absent text.
QString FigureLine(const char* label, const char* suffix, const char* absent, bool present, double figure)
{
    // The absent text replaces the whole line, label included, so it has to read as a line of its
    // own.
    if (!present)
        return QLatin1String(absent);
    return QLatin1String(label) + FormatFixed2(float(figure)) + QLatin1String(suffix);
}

// Whether a price is given is judged by the value per 1000 and not by the resulting figure: a
// priced library with 0 cells shows a zero cost, not the text for a missing price.
QString MoneyLine(const char* label, int64_t cells, float valuePer1000)
{
    return FigureLine(label, "", " No price info ", ValuePresent(valuePer1000), PerThousandFigure(cells, valuePer1000));
}

// Works as MoneyLine does, but adds the unit behind the figure; the unit is left out together with
// the label when no weight is given.
QString WeightLine(const char* label, int64_t cells, float valuePer1000)
{
    return FigureLine(label, " Kg", " No Weight info ", ValuePresent(valuePer1000),
                      PerThousandFigure(cells, valuePer1000));
}

// A merged library: its parts with the use counts of their tiles.
struct PartCount {
    // Points into the caller's LibraryParts, so that list must stay alive and unchanged while the
    // counts are used.
    const LibraryPart* Part;
    int64_t Cells;
};

// The order of the tests matters: null is ruled out before the size is read. A single part also
// gives false, which leads to the text of a library of its own.
bool IsMerged(const TTileLib& lib, const LibraryParts* parts)
{
    return parts && parts->size() > 1 && PartsCoverLibrary(*parts, lib);
}

// Returns one entry per part in the parts' order, also for a part whose tiles are unused.
std::vector<PartCount> PartCounts(const TTileLib& lib, const LibraryParts& parts)
{
    std::vector<PartCount> counts;
    for (const LibraryPart& p : parts) {
        int64_t n = 0;
        // A part owns the slots from FirstTile up to FirstTile + TileCount, cut at the used tiles:
        // FirstTile 10 and TileCount 5 in a library of 12 tiles sum slots 10 and 11. A negative
        // use count adds nothing, so it cannot lower the sum.
        for (int t = p.FirstTile; t < p.FirstTile + p.TileCount && t < UsedTileCount(lib); ++t)
            n += std::max(0, lib.Tiles[t].UseCount);
        counts.push_back({&p, n});
    }
    return counts;
}

// One figure summed over the parts: present when any part gives it.
struct Sum {
    bool Present = false;
    double Value = 0;
    void Add(int64_t cells, float per1000)
    {
        // A part without the value is passed over, so the total covers the parts that give it and
        // one unpriced part does not blank the total.
        if (!ValuePresent(per1000))
            return;
        Present = true;
        // Adds the figure already narrowed to float, the same one that the part's own line
        // formats.
        Value += double(PerThousandFigure(cells, per1000));
    }
};

// The merged library's blocks: each library with its tiles and figures.
QStringList PartBlocks(const TMosaicProject& project, const TTileLib& lib, const LibraryParts& parts, bool quote,
                       Sum& raw, Sum& finish, Sum& weight)
{
    // Builds the text and the sums in one pass. The three sums are added to and not cleared, so
    // the caller hands in fresh ones; finish is summed for the quote too, although the quote does
    // not print it.
    const QString unit = SizeUnitName(project.SizeUnit);
    QStringList lines;
    for (const PartCount& pc : PartCounts(lib, parts)) {
        const LibraryPart& p = *pc.Part;
        lines << LibraryLines(p.Name, p.Material, p.Brand, p.Manufacturer, lib.Header, unit);
        lines << QStringLiteral(" Tile count = %1").arg(pc.Cells);
        if (quote) {
            lines << MoneyLine(" Estimate Cost of DIY Package = $", pc.Cells, p.CostRaw)
                  << WeightLine(" Estimate Weight of tiles = ", pc.Cells, p.Weight);
        } else {
            lines << MoneyLine(" Cost of DIY Package = $", pc.Cells, p.CostRaw)
                  << MoneyLine(" Cost of Assembled Mosaic = $", pc.Cells, p.CostFinish)
                  << WeightLine(" Weight of tiles = ", pc.Cells, p.Weight);
        }
        // A line holding one space separates the blocks.
        lines << QStringLiteral(" ");
        raw.Add(pc.Cells, p.CostRaw);
        finish.Add(pc.Cells, p.CostFinish);
        weight.Add(pc.Cells, p.Weight);
    }
    return lines;
}

QString TotalLine(const char* label, const char* suffix, const char* absent, const Sum& sum)
{
    return FigureLine(label, suffix, absent, sum.Present, sum.Value);
}

// The size line of a grid, or of a flowing mosaic of `laid` tiles.
void AddSizeMade(QStringList& lines, const TMosaicProject& project, std::optional<int64_t> laid)
{
    // SizeMadeLine doubles as the test for a difference in size. A grid gets its line only when
    // the sizes differ, while a flowing mosaic gets a layout line in either case and words the
    // difference itself, because the other text speaks of columns and rows.
    const QString made = SizeMadeLine(project);
    if (!made.isEmpty() && !laid)
        lines << made;
    if (laid) {
        const QString unit = SizeUnitName(project.SizeUnit);
        QString line = QStringLiteral(" Layout = flowing, %1 tiles laid along the picture's outlines").arg(*laid);
        if (!made.isEmpty())
            line += QStringLiteral("; size asked for = %1, made %2")
                        .arg(SizeText(project.Width, project.Height, unit),
                             SizeText(project.RealWidth, project.RealHeight, unit));
        lines << line;
    }
}
} // namespace

QString SizeMadeLine(const TMosaicProject& project)
{
    // Both directions must agree. The tolerance is half of the last of two decimals: 300 asked and
    // 300.004 made count as equal, 300 and 301 do not.
    if (std::fabs(double(project.RealWidth) - project.Width) < 0.005 &&
        std::fabs(double(project.RealHeight) - project.Height) < 0.005)
        return QString();
    const QString unit = SizeUnitName(project.SizeUnit);
    return QStringLiteral(" Size asked for = %1; made %2 in whole tiles (%3 x %4)")
        .arg(SizeText(project.Width, project.Height, unit), SizeText(project.RealWidth, project.RealHeight, unit))
        .arg(project.Cols)
        .arg(project.Rows);
}

// The head's total comes from n, but a merged library's part counts come from the tiles' UseCount,
// so the use counts must belong to this mosaic before the call.
QStringList WriteProjectBrief(const TMosaicProject& project, const TTileLib& lib, const LibraryParts* parts,
                              std::optional<int64_t> laid)
{
    const int64_t n = laid.value_or(TotalCells(project));
    const TTileLibHeader& h = lib.Header;
    QStringList lines;
    if (IsMerged(lib, parts)) {
        Sum raw, finish, weight;
        // PartBlocks fills the sums as a side effect, which is why the totals are added in a later
        // statement.
        lines = Head(project, n) + PartBlocks(project, lib, *parts, false, raw, finish, weight);
        lines << TotalLine(" Total Cost of DIY Package = $", "", " No price info ", raw)
              << TotalLine(" Total Cost of Assembled Mosaic = $", "", " No price info ", finish)
              << TotalLine(" Total Weight of tiles = ", " Kg", " No Weight info ", weight) << QStringLiteral(" ");
        for (const LibraryPart& p : *parts)
            lines << QStringLiteral("Visit ") + p.OrderLink +
                         QStringLiteral(" to get the process time and shipping fee.");
    } else {
        lines = SharedHead(project, lib, n);
        lines << MoneyLine(" Cost of DIY Package = $", n, h.CostRaw)
              << MoneyLine(" Cost of Assembled Mosaic = $", n, h.CostFinish)
              << WeightLine(" Weight of tiles = ", n, h.Weight) << QStringLiteral(" ")
              << QStringLiteral("Visit ") + h.OrderLink.ToQString() +
                     QStringLiteral(" to get the process time and shipping fee.");
    }
    AddSizeMade(lines, project, laid);
    return lines;
}

QStringList WritePackageQuote(const TMosaicProject& project, const TTileLib& lib, const LibraryParts* parts,
                              std::optional<int64_t> laid)
{
    const int64_t n = laid.value_or(TotalCells(project));
    const TTileLibHeader& h = lib.Header;
    QStringList lines;
    // Decided once and kept, since both the cost section and the links at the end depend on it.
    const bool merged = IsMerged(lib, parts);
    if (merged) {
        Sum raw, finish, weight;
        lines = Head(project, n) + PartBlocks(project, lib, *parts, true, raw, finish, weight);
        lines << TotalLine(" Total Estimate Cost of DIY Package = $", "", " No price info ", raw)
              << TotalLine(" Total Estimate Weight of tiles = ", " Kg", " No Weight info ", weight);
    } else {
        lines = SharedHead(project, lib, n);
        lines << MoneyLine(" Estimate Cost of DIY Package = $", n, h.CostRaw)
              << WeightLine(" Estimate Weight of tiles = ", n, h.Weight);
    }
    lines << QStringLiteral(" Shipping and Handling : To be negotiated ") << QStringLiteral(" ")
          << QStringLiteral(" Tile Count List ");
    // The list follows the library's slot order and leaves out tiles that are not used. It covers
    // the whole library, so a merged one is not split by part here.
    const int count = UsedTileCount(lib);
    for (int i = 0; i < count; ++i) {
        const TTileRec& t = lib.Tiles[i];
        if (t.UseCount > 0)
            lines << QStringLiteral("  ") + t.ShortName.ToQString() + QStringLiteral("  = ") +
                         QString::number(t.UseCount);
    }
    lines << QStringLiteral(" ")
          << QStringLiteral(" Email this content to ") + QLatin1String(kOrderEmailAddress) + QStringLiteral(", or");
    if (merged)
        for (const LibraryPart& p : *parts)
            lines << QStringLiteral("Visit ") + p.OrderLink + QStringLiteral("to place your order");
    else
        lines << QStringLiteral("Visit ") + h.OrderLink.ToQString() + QStringLiteral("to place your order");
    AddSizeMade(lines, project, laid);
    return lines;
}

// Goes through all lines once per supplier, which groups the tiles under their supplier while
// keeping the order they have in parts.Lines.
QStringList OrderListLines(const PartsList& parts)
{
    QStringList lines;
    lines << QStringLiteral(" ")
          << QStringLiteral(" Order List (spare %1 %)").arg(FormatFloatLocale("%g", parts.SparePercent));
    // A dash tells a missing price apart from a price of zero.
    auto money = [](bool has, double v) { return has ? Money(v) : QStringLiteral("-"); };
    for (const SupplierTotals& s : parts.Suppliers) {
        // s.Part is used as an index without a check, so each supplier entry must refer to an
        // existing part.
        const LibraryPart& part = parts.Parts[size_t(s.Part)];
        lines << QStringLiteral(" Supplier %1 (%2)").arg(s.Supplier, s.Name);
        for (const PartsLine& l : parts.Lines) {
            if (l.Part != s.Part)
                continue;
            // A name that starts with its code is not told twice.
            const QString tile = l.Name.startsWith(l.Key + QLatin1Char(' ')) || l.Name == l.Key
                                     ? l.Name
                                     : l.Key + QLatin1Char(' ') + l.Name;
            // With key A12, the name "A12 Blue" is printed as it stands, while the name "Blue"
            // becomes "A12 Blue".
            QString line = QStringLiteral("  %1: placed %2, spare %3, order %4")
                               .arg(tile)
                               .arg(l.Count)
                               .arg(l.Spare)
                               .arg(l.Order);
            // A pack size of 0 means single tiles, so no packs are told. Otherwise the order
            // continues as in "order 150 = 3 x 50", three packs of 50.
            if (l.PackSize > 0)
                line += QStringLiteral(" = %1 x %2").arg(l.Packs).arg(l.PackSize);
            line += QStringLiteral(", ") + money(l.HasPrice, l.Price);
            lines << line;
        }
        QString total = QStringLiteral("  Total %1: placed %2, order %3").arg(s.Supplier).arg(s.Count).arg(s.Order);
        if (part.Pack)
            total += QStringLiteral(", %1 packs").arg(s.Packs);
        lines << total + QStringLiteral(", ") + money(s.HasPrice, s.Price);
    }
    lines << QStringLiteral(" Order total: placed %1, spare %2, order %3, %4 packs, %5")
                 .arg(parts.TotalCount)
                 .arg(parts.TotalSpare)
                 .arg(parts.TotalOrder)
                 .arg(parts.TotalPacks)
                 .arg(money(parts.HasPrice, parts.TotalPrice));
    return lines;
}

} // namespace pc
