/*
 * Writes a mosaic's parts list, order list, grid and laid tiles as CSV text. Each kind has a
 * function that builds the bytes in memory and a Write function that passes them to
 * WriteFileAtomic, so the content can be had without a file. The forms that take a render state
 * first make a PartsList and then share the code that takes a finished list. Free text such as
 * names and codes goes through CsvField, while numbers and colours are joined directly.
 */
#include "outputs/csv_export.h"

#include "common/file_io.h"
#include "engine/matching.h"
#include "outputs/parts_list.h"
#include "outputs/plan_keys.h"

namespace pc {

namespace {
constexpr char kLineEnd[] = "\r\n";
}

// Inner quotes are doubled before the outer pair is added; the other order would double the outer
// ones too. The text a"b becomes "a""b", and plain text is returned unquoted.
QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray PartsCsv(const TRenderState& state, const TTileLib& lib) { return PartsCsv(MakePartsList(state, lib)); }

QByteArray PartsCsv(const PartsList& parts)
{
    QByteArray out = QByteArrayLiteral("id,name,color,count");
    out += kLineEnd;
    for (const PartsLine& line : parts.Lines) {
        out += QString::number(line.Id).toUtf8() + ',' + CsvField(line.Name).toUtf8() + ',' +
               ColorHex(line.Color).toUtf8() + ',' + QByteArray::number(qlonglong(line.Count));
        out += kLineEnd;
    }
    return out;
}

namespace {
// An empty field keeps a missing price apart from 0.00, and the column count stays the same.
QByteArray Amount(bool has, double value) { return has ? QByteArray::number(value, 'f', 2) : QByteArray(); }
} // namespace

QByteArray OrderCsv(const TRenderState& state, const TTileLib& lib, const PlanChoices& choices)
{
    return OrderCsv(MakePartsList(state, lib, choices));
}

QByteArray OrderCsv(const PartsList& parts)
{
    QByteArray out = QByteArrayLiteral("supplier,code,name,color,placed,spare,order,packs,pack_size,price");
    out += kLineEnd;
    auto number = [](int64_t v) { return QByteArray::number(qlonglong(v)); };
    // The outer loop sets the order by supplier; within one, the lines keep their order from
    // parts.Lines.
    for (const SupplierTotals& s : parts.Suppliers) {
        const QByteArray supplier = CsvField(s.Supplier).toUtf8();
        for (const PartsLine& l : parts.Lines) {
            if (l.Part != s.Part)
                continue;
            out += supplier + ',' + CsvField(l.Key).toUtf8() + ',' + CsvField(l.Name).toUtf8() + ',' +
                   ColorHex(l.Color).toUtf8() + ',' + number(l.Count) + ',' + number(l.Spare) + ',' +
                   number(l.Order) + ',' + number(l.Packs) + ',' + number(l.PackSize) + ',' +
                   Amount(l.HasPrice, l.Price);
            out += kLineEnd;
        }
    }
    return out;
}

QByteArray GridCsv(const TRenderState& state)
{
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    QByteArray out;
    // Only a size estimate of about four bytes per cell to save reallocations; longer rows still
    // grow the buffer.
    out.reserve(qsizetype(cols) * rows * 4);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // The comma goes before each cell but the first, so no row ends with an empty field.
            if (c > 0)
                out += ',';
            out += QByteArray::number(state.Cell(c, r).Tile);
        }
        out += kLineEnd;
    }
    return out;
}

Status WritePartsCsv(const QString& fileName, const TRenderState& state, const TTileLib& lib)
{
    return WriteFileAtomic(fileName, PartsCsv(state, lib));
}

Status WriteOrderCsv(const QString& fileName, const TRenderState& state, const TTileLib& lib,
                     const PlanChoices& choices)
{
    return WriteFileAtomic(fileName, OrderCsv(state, lib, choices));
}

Status WriteGridCsv(const QString& fileName, const TRenderState& state)
{
    return WriteFileAtomic(fileName, GridCsv(state));
}

QByteArray FlowingTilesCsv(const FlowingMosaic& mosaic, const TTileLib& lib)
{
    QByteArray out = "key,code,x_mm,y_mm,angle_deg\n";
    const int count = UsedTileCount(lib);
    // Stops at the shorter of the two lists, since a position needs both a place and a tile.
    for (size_t i = 0; i < mosaic.Layout.Tiles.size() && i < mosaic.Tiles.size(); ++i) {
        const LaidTile& t = mosaic.Layout.Tiles[i];
        const int tile = mosaic.Tiles[i];
        // A slot outside the used tiles leaves the code empty but keeps the row, with its raw
        // number as key, so the rows still match the laying order.
        const QString code = tile >= 0 && tile < count ? TileCode(lib.Tiles[tile].ShortName.ToQString()) : QString();
        out += QByteArray::number(tile) + ',' + CsvField(code).toUtf8() + ',' + QByteArray::number(t.X, 'f', 3) + ',' +
               QByteArray::number(t.Y, 'f', 3) + ',' + QByteArray::number(t.AngleDeg, 'f', 2) + '\n';
    }
    return out;
}

Status WriteFlowingTilesCsv(const QString& fileName, const FlowingMosaic& mosaic, const TTileLib& lib)
{
    return WriteFileAtomic(fileName, FlowingTilesCsv(mosaic, lib));
}

} // namespace pc
