/*
 * Builds the project brief and the package quote as lists of text lines from a project and its
 * tile library. Both begin with SharedHead and then add cost and weight lines, which pass through
 * FigureLine so that a missing rate becomes a fixed phrase instead of a zero. The quote adds a
 * per-tile count list and ordering details. Nothing is stored or changed, so the project, header
 * and tile counts must be current before the call.
 */
#include "outputs/brief.h"

#include "common/format.h"

namespace pc {

// The float32 nearest to 0.01 widens to slightly less than 0.01, so a stored 0.01 counts as
// absent. NaN does too.
bool ValuePresent(float value) { return double(value) >= 0.01; }

float PerThousandFigure(int64_t cells, float valuePer1000)
{
    // For example, 2500 cells at 12 per 1000 give 30. The product is formed in double and narrowed
    // once at the end.
    return float(double(cells) * double(valuePer1000) * 0.001);
}

namespace {
// Lines 1 to 8, shared by the brief and the quote.
QStringList SharedHead(const TMosaicProject& project, const TTileLib& lib, int64_t cells)
{
    const TTileLibHeader& h = lib.Header;
    // The project's unit labels the tile size as well as the mosaic size; no conversion takes
    // place here.
    const QString unit = SizeUnitName(project.SizeUnit);
    return {
        QStringLiteral("Mosaic size = ") + FormatFixed2(project.RealWidth) + QLatin1Char('x') +
            FormatFixed2(project.RealHeight) + unit,
        QStringLiteral("Total tile count = %1").arg(cells),
        QStringLiteral(" "),
        QStringLiteral("Tile Lib = ") + h.LibName.ToQString(),
        QStringLiteral(" Material = ") + h.Material.ToQString(),
        QStringLiteral(" Brand = ") + h.Brand.ToQString(),
        QStringLiteral(" Mady by = ") + h.Manufacturer.ToQString(),
        QStringLiteral(" Tile size = ") + FormatFixed2(h.TileWidth) + QLatin1Char('x') + FormatFixed2(h.TileHeight) +
            unit,
    };
}

// label + the figure + suffix when the value is given, else the absent text.
QString FigureLine(const char* label, const char* suffix, const char* absent, int64_t cells, float valuePer1000)
{
    // The test is on the rate, not the product, so a small mosaic still gets a figure: 10 cells at
    // 0.5 per 1000 give 0.005 before formatting.
    if (!ValuePresent(valuePer1000))
        return QLatin1String(absent);
    return QLatin1String(label) + FormatFixed2(PerThousandFigure(cells, valuePer1000)) + QLatin1String(suffix);
}

QString MoneyLine(const char* label, int64_t cells, float valuePer1000)
{
    // The suffix is empty because the labels passed in already end with the currency sign.
    return FigureLine(label, "", " No price info ", cells, valuePer1000);
}

QString WeightLine(const char* label, int64_t cells, float valuePer1000)
{
    return FigureLine(label, " Kg", " No Weight info ", cells, valuePer1000);
}
} // namespace

QStringList WriteProjectBrief(const TMosaicProject& project, const TTileLib& lib)
{
    const int64_t n = TotalCells(project);
    const TTileLibHeader& h = lib.Header;
    QStringList lines = SharedHead(project, lib, n);
    lines << MoneyLine(" Cost of DIY Package = $", n, h.CostRaw)
          << MoneyLine(" Cost of Assembled Mosaic = $", n, h.CostFinish)
          << WeightLine(" Weight of tiles = ", n, h.Weight) << QStringLiteral(" ")
          << QStringLiteral("Visit ") + h.OrderLink.ToQString() +
                 QStringLiteral(" to get the process time and shipping fee.");
    return lines;
}

QStringList WritePackageQuote(const TMosaicProject& project, const TTileLib& lib)
{
    const int64_t n = TotalCells(project);
    const TTileLibHeader& h = lib.Header;
    QStringList lines = SharedHead(project, lib, n);
    lines << MoneyLine(" Estimate Cost of DIY Package = $", n, h.CostRaw)
          << WeightLine(" Estimate Weight of tiles = ", n, h.Weight)
          << QStringLiteral(" Shipping and Handling : To be negotiated ") << QStringLiteral(" ")
          << QStringLiteral(" Tile Count List ");
    // The list shows the library's own UseCount values, while the head's total comes from
    // TotalCells; this code does not compare the two.
    const int count = UsedTileCount(lib);
    for (int i = 0; i < count; ++i) {
        const TTileRec& t = lib.Tiles[i];
        if (t.UseCount > 0)
            lines << QStringLiteral("  ") + t.ShortName.ToQString() + QStringLiteral("  = ") +
                         QString::number(t.UseCount);
    }
    lines << QStringLiteral(" ")
          << QStringLiteral(" Email this content to ") + QLatin1String(kOrderEmailAddress) + QStringLiteral(", or")
          << QStringLiteral("Visit ") + h.OrderLink.ToQString() + QStringLiteral("to place your order");
    return lines;
}

} // namespace pc
