/*
 * Builds the workbook from the render state, first the grid and then the parts, and puts it in
 * place as a finished file. WriteSpreadsheet holds the workbook from creation to closing and hands
 * it to the two sheet writers, which add their formats and cells to it. The library runs in its
 * constant-memory mode, where a row is flushed once a later one is started, so both writers must
 * fill their rows strictly from top to bottom. The target is touched in the last step, after the
 * workbook has closed without an error.
 */
#include "outputs/spreadsheet.h"

#include "common/file_io.h"
#include "engine/matching.h"
#include "outputs/parts_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>
#include <xlsxwriter.h>

namespace pc {

// The sheet writers below pass the same names as plain literals, so a name has to be changed in
// both places.
QString GridSheetName() { return QStringLiteral("Grid"); }
QString PartsSheetName() { return QStringLiteral("Parts"); }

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

void WriteGridSheet(lxw_workbook* book, const TRenderState& state, const TTileLib& lib)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Grid");
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_align(heading, LXW_ALIGN_CENTER);
    format_set_bg_color(heading, 0xD9D9D9);
    format_set_pattern(heading, LXW_PATTERN_SOLID);
    worksheet_set_column(sheet, 0, 0, 5, nullptr);
    if (cols > 0)
        worksheet_set_column(sheet, 1, lxw_col_t(cols), 4.5, nullptr);
    // Row 0 and column 0 hold the numbers, so cell (c, r) of the mosaic lands at column c + 1, row
    // r + 1.
    worksheet_freeze_panes(sheet, 1, 1);

    // One format per tile, made when the tile first appears.
    const int tiles = UsedTileCount(lib);
    std::vector<lxw_format*> formats(size_t(tiles), nullptr);
    worksheet_write_blank(sheet, 0, 0, heading);
    for (int c = 0; c < cols; ++c)
        worksheet_write_number(sheet, 0, lxw_col_t(c + 1), c + 1, heading);
    for (int r = 0; r < rows; ++r) {
        worksheet_write_number(sheet, lxw_row_t(r + 1), 0, r + 1, heading);
        for (int c = 0; c < cols; ++c) {
            const int32_t t = state.Cell(c, r).Tile;
            lxw_format* f = nullptr;
            // An index outside the used tiles has no colour to look up; its number is still
            // written, with the default look.
            if (t >= 0 && t < tiles) {
                if (!formats[size_t(t)])
                    formats[size_t(t)] = TileFormat(book, lib.Tiles[t].AvgColor, true);
                f = formats[size_t(t)];
            }
            worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c + 1), t, f);
        }
    }
}

void WritePartsSheet(lxw_workbook* book, const TRenderState& state, const TTileLib& lib)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Parts");
    const PartsList parts = MakePartsList(state, lib);
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_bottom(heading, LXW_BORDER_THIN);
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "0.00");
    lxw_format* total = workbook_add_format(book);
    format_set_bold(total);
    format_set_top(total, LXW_BORDER_THIN);
    lxw_format* totalMoney = workbook_add_format(book);
    format_set_bold(totalMoney);
    format_set_top(totalMoney, LXW_BORDER_THIN);
    format_set_num_format(totalMoney, "0.00");

    worksheet_set_column(sheet, 0, 0, 6, nullptr);
    worksheet_set_column(sheet, 1, 1, 24, nullptr);
    worksheet_set_column(sheet, 2, 2, 10, nullptr);
    worksheet_set_column(sheet, 3, 5, 11, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    const char* headings[] = {"ID", "Name", "Colour", "Count", "Cost", "Weight (kg)"};
    for (int i = 0; i < 6; ++i)
        worksheet_write_string(sheet, 0, lxw_col_t(i), headings[i], heading);

    lxw_row_t row = 1;
    for (const PartsLine& line : parts.Lines) {
        worksheet_write_number(sheet, row, 0, line.Id, nullptr);
        worksheet_write_string(sheet, row, 1, line.Name.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, row, 2, ColorHex(line.Color).toUtf8().constData(),
                               TileFormat(book, line.Color, false));
        worksheet_write_number(sheet, row, 3, double(line.Count), nullptr);
        // A cost or weight the line does not have leaves its cell empty instead of showing 0, and
        // SUM skips empty cells.
        if (line.HasCost)
            worksheet_write_number(sheet, row, 4, line.Cost, money);
        if (line.HasWeight)
            worksheet_write_number(sheet, row, 5, line.Weight, money);
        ++row;
    }
    // Totals as formulas over the lines above, with their values cached so a
    // viewer that does not calculate shows them too.
    const unsigned last = unsigned(row); // 1-based number of the last line
    // Library rows count from 0 and spreadsheet rows from 1. Three lines fill spreadsheet rows 2
    // to 4: `row` is then 4, the cost sum reads E2:E4, and the totals, written at index 4, stand
    // in spreadsheet row 5.
    auto sum = [&](char column) {
        return QStringLiteral("=SUM(%1%2:%1%3)").arg(QLatin1Char(column)).arg(2).arg(std::max(2u, last)).toUtf8();
    };
    worksheet_write_string(sheet, row, 1, "Total", total);
    worksheet_write_formula_num(sheet, row, 3, sum('D').constData(), total, double(parts.TotalCount));
    if (parts.HasCost)
        worksheet_write_formula_num(sheet, row, 4, sum('E').constData(), totalMoney, parts.TotalCost);
    if (parts.HasWeight)
        worksheet_write_formula_num(sheet, row, 5, sum('F').constData(), totalMoney, parts.TotalWeight);
}

} // namespace

Status WriteSpreadsheet(const QString& fileName, const TRenderState& state, const TTileLib& lib)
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
    // In constant-memory mode the library keeps rows in temporary files; in the private folder
    // they are removed together with it when `work` is destroyed.
    QByteArray workFolder = QFile::encodeName(work.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = workFolder.data();
    lxw_workbook* book = workbook_new_opt(workFile.constData(), &options);
    if (!book)
        return fail(QStringLiteral("the workbook cannot be created"));
    WriteGridSheet(book, state, lib);
    WritePartsSheet(book, state, lib);
    // Closing assembles the file and frees the workbook with its formats, on failure too, so
    // `book` must not be used after this line.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(result)));
    // The copy is complete before `work` goes out of scope and deletes the folder holding its
    // source.
    return CopyFileAtomic(QFile::decodeName(workFile), fileName);
}

} // namespace pc
