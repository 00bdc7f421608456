#include "outputs/spreadsheet.h"

#include "common/file_io.h"
#include "engine/matching.h"
#include "outputs/parts_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>
#include <xlsxwriter.h>

namespace pc {

QString GridSheetName() { return QStringLiteral("Grid"); }
QString PartsSheetName() { return QStringLiteral("Parts"); }
QString TilesSheetName() { return QStringLiteral("Tiles"); }

namespace {

// The library's colour value: 0 would mean "no colour", black has its own code.
lxw_color_t XlsxColor(const QColor& c)
{
    // QColor::rgb() carries the alpha in its top byte; the mask leaves the plain 0xRRGGBB value.
    const lxw_color_t rgb = lxw_color_t(c.rgb() & 0xFFFFFF);
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb;
}

// Adds a new format to the workbook at each call, which is why the grid keeps the result per tile
// instead of asking for it at each cell. The workbook owns the format and frees it on closing.
lxw_format* TileFormat(lxw_workbook* book, const TPixelRec& color, bool centred)
{
    lxw_format* f = workbook_add_format(book);
    format_set_bg_color(f, XlsxColor(TileQColor(color)));
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_font_color(f, XlsxColor(TextColorOn(color)));
    if (centred)
        format_set_align(f, LXW_ALIGN_CENTER);
    return f;
}

// Print setup of a sheet: A4, one page wide (as many pages down as it
// takes), the heading row repeated on every page.
void SetUpPrinting(lxw_worksheet* sheet, bool landscape)
{
    worksheet_set_paper(sheet, 9); // A4
    if (landscape)
        worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_repeat_rows(sheet, 0, 0);
}

lxw_format* HeadingFormat(lxw_workbook* book)
{
    lxw_format* f = workbook_add_format(book);
    format_set_bold(f);
    return f;
}

void WriteGridSheet(lxw_workbook* book, const TRenderState& state, const TTileLib& lib, const PlanKeys& keys)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Grid");
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    lxw_format* heading = HeadingFormat(book);
    format_set_align(heading, LXW_ALIGN_CENTER);
    format_set_bg_color(heading, 0xD9D9D9);
    format_set_pattern(heading, LXW_PATTERN_SOLID);
    worksheet_set_column(sheet, 0, 0, 5, nullptr);
    // Wide enough for the longest key ("DG094") in the default font, and as
    // high as wide, so that the grid has the mosaic's proportions. A column
    // of width w (in characters) is 7 w + 5 pixels, a row of h points 4 h / 3.
    const double cellWidth = std::max(4.5, 1.2 * keys.LongestKey() + 1);
    if (cols > 0)
        worksheet_set_column(sheet, 1, lxw_col_t(cols), cellWidth, nullptr);
    worksheet_set_default_row(sheet, (7 * cellWidth + 5) * 0.75, LXW_FALSE);
    worksheet_freeze_panes(sheet, 1, 1);
    SetUpPrinting(sheet, true);
    worksheet_repeat_columns(sheet, 0, 0);
    worksheet_set_header(sheet, "&LGrid&RSeen from the front, not mirrored");

    // One format and one key per tile, made when the tile first appears.
    const int tiles = UsedTileCount(lib);
    const bool numbers = keys.Style == IdStyle::Slot;
    std::vector<lxw_format*> formats(size_t(tiles), nullptr);
    std::vector<QByteArray> texts(static_cast<size_t>(tiles));
    worksheet_write_blank(sheet, 0, 0, heading);
    for (int c = 0; c < cols; ++c)
        worksheet_write_number(sheet, 0, lxw_col_t(c + 1), c + 1, heading);
    for (int r = 0; r < rows; ++r) {
        worksheet_write_number(sheet, lxw_row_t(r + 1), 0, r + 1, heading);
        for (int c = 0; c < cols; ++c) {
            const int32_t t = state.Cell(c, r).Tile;
            const lxw_row_t row = lxw_row_t(r + 1);
            const lxw_col_t col = lxw_col_t(c + 1);
            if (t < 0 || t >= tiles) {
                // Not a tile of the library: its number, as the grid CSV has it.
                worksheet_write_number(sheet, row, col, t, nullptr);
                continue;
            }
            if (!formats[size_t(t)]) {
                formats[size_t(t)] = TileFormat(book, lib.Tiles[t].AvgColor, true);
                texts[size_t(t)] = keys.Of(t).toUtf8();
            }
            if (numbers)
                worksheet_write_number(sheet, row, col, t, formats[size_t(t)]);
            else
                worksheet_write_string(sheet, row, col, texts[size_t(t)].constData(), formats[size_t(t)]);
        }
    }
}

// "A" for column 0, "AB" for column 27.
QString ColumnName(int column)
{
    QString s;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// The Parts sheet's columns.
enum PartsColumn { ColId, ColKey, ColName, ColColour, ColSupplier, ColPlaced, ColCost, ColWeight,
                   ColSpare, ColOrder, ColPackSize, ColPacks, ColPrice, PartsColumns };

// Weights are stored rounded to whole grams, not only shown so: a tile's
// weight per 1000 is a float, and 0.1034999972 kg must read 0.103 wherever
// the number is taken from.
double WorkbookWeight(double kg) { return std::round(kg * 1000.0) / 1000.0; }

// A text as a formula's string literal: quoted, its quotes doubled.
QString FormulaText(QString text)
{
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

void WritePartsSheet(lxw_workbook* book, const PartsList& parts)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Parts");
    lxw_format* heading = HeadingFormat(book);
    format_set_bottom(heading, LXW_BORDER_THIN);
    lxw_format* numberHeading = HeadingFormat(book); // over numbers, which stand right
    format_set_bottom(numberHeading, LXW_BORDER_THIN);
    format_set_align(numberHeading, LXW_ALIGN_RIGHT);
    lxw_format* keyHeading = HeadingFormat(book); // keys stand centred, clear of the IDs
    format_set_bottom(keyHeading, LXW_BORDER_THIN);
    format_set_align(keyHeading, LXW_ALIGN_CENTER);
    lxw_format* key = workbook_add_format(book);
    format_set_align(key, LXW_ALIGN_CENTER);
    const QByteArray moneyFormat = QStringLiteral("\"%1\"#,##0.00").arg(QLatin1String(kCurrencySymbol)).toUtf8();
    auto numberFormat = [&](const char* pattern, bool isTotal) {
        lxw_format* f = workbook_add_format(book);
        if (pattern)
            format_set_num_format(f, pattern);
        if (isTotal) {
            format_set_bold(f);
            format_set_top(f, LXW_BORDER_THIN);
        }
        return f;
    };
    lxw_format* money = numberFormat(moneyFormat.constData(), false);
    lxw_format* weight = numberFormat("0.000", false);
    lxw_format* total = numberFormat(nullptr, true);
    lxw_format* totalMoney = numberFormat(moneyFormat.constData(), true);
    lxw_format* totalWeight = numberFormat("0.000", true);

    worksheet_set_column(sheet, ColId, ColId, 6, nullptr);
    worksheet_set_column(sheet, ColKey, ColKey, std::max(6.0, 1.2 * parts.Keys.LongestKey() + 1), nullptr);
    worksheet_set_column(sheet, ColName, ColName, 24, nullptr);
    worksheet_set_column(sheet, ColColour, ColColour, 10, nullptr);
    worksheet_set_column(sheet, ColSupplier, ColSupplier, 20, nullptr);
    worksheet_set_column(sheet, ColPlaced, ColPrice, 11, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    SetUpPrinting(sheet, true);
    const char* headings[PartsColumns] = {"ID",     "Key",   "Name",  "Colour",    "Supplier", "Placed", "Cost",
                                          "Weight (kg)", "Spare", "Order", "Pack size", "Packs",    "Price"};
    for (int i = 0; i < PartsColumns; ++i)
        worksheet_write_string(sheet, 0, lxw_col_t(i), headings[i],
                               i == ColKey ? keyHeading : i >= ColPlaced || i == ColId ? numberHeading : heading);

    auto partName = [&](int part) { return parts.Parts[size_t(part)].Name.toUtf8(); };
    lxw_row_t row = 1;
    for (const PartsLine& line : parts.Lines) {
        worksheet_write_number(sheet, row, ColId, line.Id, nullptr);
        worksheet_write_string(sheet, row, ColKey, line.Key.toUtf8().constData(), key);
        worksheet_write_string(sheet, row, ColName, line.Name.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, row, ColColour, ColorHex(line.Color).toUtf8().constData(),
                               TileFormat(book, line.Color, false));
        worksheet_write_string(sheet, row, ColSupplier, partName(line.Part).constData(), nullptr);
        worksheet_write_number(sheet, row, ColPlaced, double(line.Count), nullptr);
        if (line.HasCost)
            worksheet_write_number(sheet, row, ColCost, line.Cost, money);
        if (line.HasWeight)
            worksheet_write_number(sheet, row, ColWeight, WorkbookWeight(line.Weight), weight);
        worksheet_write_number(sheet, row, ColSpare, double(line.Spare), nullptr);
        worksheet_write_number(sheet, row, ColOrder, double(line.Order), nullptr);
        if (line.PackSize > 0) {
            worksheet_write_number(sheet, row, ColPackSize, line.PackSize, nullptr);
            worksheet_write_number(sheet, row, ColPacks, double(line.Packs), nullptr);
        }
        if (line.HasPrice)
            worksheet_write_number(sheet, row, ColPrice, line.Price, money);
        ++row;
    }

    // Totals as formulas over the lines, with their values cached so a viewer
    // that does not calculate shows them too: one row per supplier where
    // there are several, then the total of all.
    const unsigned last = std::max(2u, unsigned(row)); // 1-based number of the last line
    auto range = [&](int column) {
        return QStringLiteral("%1%2:%1%3").arg(ColumnName(column)).arg(2).arg(last);
    };
    struct Sums {
        bool HasCost, HasWeight, HasPacks, HasPrice;
        int64_t Count, Spare, Order, Packs;
        double Cost, Weight, Price;
    };
    auto writeTotals = [&](const Sums& v, const QString& onlySupplier) {
        // formula(column): SUM over the lines, or SUMIF over the supplier's.
        auto formula = [&](int column) {
            if (onlySupplier.isEmpty())
                return (QStringLiteral("=SUM(%1)").arg(range(column))).toUtf8();
            return (QStringLiteral("=SUMIF(%1,").arg(range(ColSupplier)) + FormulaText(onlySupplier) +
                    QStringLiteral(",%1)").arg(range(column)))
                .toUtf8();
        };
        auto put = [&](int column, double value, lxw_format* f) {
            worksheet_write_formula_num(sheet, row, lxw_col_t(column), formula(column).constData(), f, value);
        };
        worksheet_write_string(sheet, row, ColName, "Total", total);
        if (!onlySupplier.isEmpty())
            worksheet_write_string(sheet, row, ColSupplier, onlySupplier.toUtf8().constData(), total);
        put(ColPlaced, double(v.Count), total);
        if (v.HasCost)
            put(ColCost, v.Cost, totalMoney);
        if (v.HasWeight)
            put(ColWeight, WorkbookWeight(v.Weight), totalWeight);
        put(ColSpare, double(v.Spare), total);
        put(ColOrder, double(v.Order), total);
        if (v.HasPacks)
            put(ColPacks, double(v.Packs), total);
        if (v.HasPrice)
            put(ColPrice, v.Price, totalMoney);
        ++row;
    };
    // The weights summed as they are stored (rounded per line).
    auto storedWeight = [&](int part) {
        double sum = 0;
        for (const PartsLine& line : parts.Lines)
            if (line.HasWeight && (part < 0 || line.Part == part))
                sum += WorkbookWeight(line.Weight);
        return sum;
    };
    auto packsOf = [&](int part) {
        for (const PartsLine& line : parts.Lines)
            if (line.PackSize > 0 && (part < 0 || line.Part == part))
                return true;
        return false;
    };
    if (parts.Suppliers.size() >= 2)
        for (const SupplierTotals& s : parts.Suppliers)
            writeTotals(Sums{s.HasCost, s.HasWeight, packsOf(s.Part), s.HasPrice, s.Count, s.Spare, s.Order,
                             s.Packs, s.Cost, storedWeight(s.Part), s.Price},
                        parts.Parts[size_t(s.Part)].Name);
    writeTotals(Sums{parts.HasCost, parts.HasWeight, packsOf(-1), parts.HasPrice, parts.TotalCount,
                     parts.TotalSpare, parts.TotalOrder, parts.TotalPacks, parts.TotalCost, storedWeight(-1),
                     parts.TotalPrice},
                QString());

    const QString note = QStringLiteral("Order: the tiles placed and %1 % spare for breakage and cutting%2. "
                                        "Seen from the front, not mirrored.")
                             .arg(QString::number(parts.SparePercent, 'g', 6),
                                  packsOf(-1) ? QStringLiteral(", rounded up to whole packs") : QString());
    worksheet_write_string(sheet, row + 1, ColId, note.toUtf8().constData(), nullptr);
}

} // namespace

namespace {

// The Tiles sheet of a flowing mosaic: one row per laid tile in laying
// order, its key on the tile's colour, name, centre and angle.
void WriteTilesSheet(lxw_workbook* book, const FlowingMosaic& mosaic, const TTileLib& lib, const PlanKeys& keys)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Tiles");
    SetUpPrinting(sheet, false);
    lxw_format* heading = HeadingFormat(book);
    const char* headings[] = {"Tile", "Key", "Name", "x mm", "y mm", "Angle"};
    for (int i = 0; i < 6; ++i)
        worksheet_write_string(sheet, 0, lxw_col_t(i), headings[i], heading);
    worksheet_set_column(sheet, 2, 2, 24, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    const int count = UsedTileCount(lib);
    std::vector<lxw_format*> formats(size_t(std::max(0, count)), nullptr);
    for (size_t i = 0; i < mosaic.Layout.Tiles.size() && i < mosaic.Tiles.size(); ++i) {
        const lxw_row_t row = lxw_row_t(i + 1);
        const LaidTile& t = mosaic.Layout.Tiles[i];
        const int tile = mosaic.Tiles[i];
        worksheet_write_number(sheet, row, 0, double(i + 1), nullptr);
        if (tile >= 0 && tile < count) {
            lxw_format*& f = formats[size_t(tile)];
            if (!f)
                f = TileFormat(book, lib.Tiles[tile].AvgColor, true);
            worksheet_write_string(sheet, row, 1, keys.Of(tile).toUtf8().constData(), f);
            worksheet_write_string(sheet, row, 2, lib.Tiles[tile].ShortName.ToQString().toUtf8().constData(), nullptr);
        }
        worksheet_write_number(sheet, row, 3, std::round(t.X * 1000) / 1000, nullptr);
        worksheet_write_number(sheet, row, 4, std::round(t.Y * 1000) / 1000, nullptr);
        worksheet_write_number(sheet, row, 5, std::round(t.AngleDeg * 100) / 100, nullptr);
    }
}

// The workbook of the sheets `write` adds, written beside the target and renamed into place.
Status WriteWorkbook(const QString& fileName, const std::function<void(lxw_workbook*)>& write)
{
    auto fail = [&](const QString& reason) {
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason));
    };
    // The writer makes its file by name: it writes into a private folder,
    // and the finished workbook is copied into place as any output is (a
    // temporary beside the target, through a link given for it, into a
    // device directly), so that a failure leaves the previous file.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(work.errorString());
    const QByteArray workFile = QFile::encodeName(work.filePath(QStringLiteral("plan.xlsx")));
    QByteArray workFolder = QFile::encodeName(work.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = workFolder.data();
    lxw_workbook* book = workbook_new_opt(workFile.constData(), &options);
    if (!book)
        return fail(QStringLiteral("the workbook cannot be created"));
    write(book);
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(result)));
    return CopyFileAtomic(QFile::decodeName(workFile), fileName);
}

} // namespace

Status WriteSpreadsheet(const QString& fileName, const TRenderState& state, const TTileLib& lib,
                        const PlanChoices& choices)
{
    return WriteWorkbook(fileName, [&](lxw_workbook* book) {
        const PartsList parts = MakePartsList(state, lib, choices);
        WriteGridSheet(book, state, lib, parts.Keys);
        WritePartsSheet(book, parts);
    });
}

Status WriteFlowingSpreadsheet(const QString& fileName, const FlowingMosaic& mosaic, const TTileLib& lib,
                               const PartsList& parts)
{
    return WriteWorkbook(fileName, [&](lxw_workbook* book) {
        WriteTilesSheet(book, mosaic, lib, parts.Keys);
        WritePartsSheet(book, parts);
    });
}

} // namespace pc
