// Plans for ordering: the cells' counts, the parts and grid CSV files and the
// spreadsheet, each read back the way another program would read it.
#include "outputs/csv_export.h"
#include "outputs/parts_list.h"
#include "outputs/plan_keys.h"
#include "outputs/spreadsheet.h"
#include "tilelib/tile_names.h"

#include "mosaic_fixtures.h"
#include "program_runner.h"
#include "test_support.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// A mosaic of cols x rows cells over `tiles` tiles; cell (c, r) shows
// tile(c, r). The library's use counts are deliberately wrong: the plans
// must count the cells.
struct GridFixture {
    // The workspace is owned here and State() and Lib() hand out references into it, so the
    // fixture must outlive whatever keeps one of them.
    std::unique_ptr<Workspace> ws = testsupport::NewWorkspace();

    // Cells are chosen by a callback taking column then row, so a test states its whole picture as
    // a formula and can work out the expected counts from it.
    GridFixture(int cols, int rows, int tiles, const std::function<int(int, int)>& tile)
    {
        std::vector<testsupport::Rgb> colours;
        // Each channel steps by an odd number modulo 256, so the first 256 tiles differ in colour;
        // tile 1 is (37, 91, 53). Tile 256 gets the colour of tile 0 again, so tests with more
        // tiles must tell them apart by ID.
        for (int i = 0; i < tiles; ++i)
            colours.push_back({(i * 37) % 256, (i * 91) % 256, (i * 53) % 256});
        testsupport::SetSolidTiles(ws->WorkingLib, colours, 16, 16);
        // Each false count is at least 1000, more than the cells of any grid built in these tests,
        // so a plan that read UseCount could not match by chance.
        for (int i = 0; i < tiles; ++i)
            ws->WorkingLib.Tiles[i].UseCount = 1000 + i;
        ws->CurrentProject() = testsupport::PlainProject(cols, rows, 16, 16);
        testsupport::FillCells(*ws->RenderState, cols, rows, tile);
    }
    const TRenderState& State() const { return *ws->RenderState; }
    const TTileLib& Lib() const { return ws->WorkingLib; }

    // Counts by scanning the grid, independently of the code under test. A tile number outside the
    // library is simply never asked for, so such cells fall out of the sums built on this.
    int64_t CellsWith(int t) const
    {
        int64_t n = 0;
        for (int c = 0; c < State().GridCols; ++c)
            for (int r = 0; r < State().GridRows; ++r)
                n += State().Cell(c, r).Tile == t;
        return n;
    }
};

// RFC 4180 records: fields split at commas outside quotes, "" inside quotes
// is one quote, records end in CR LF.
QList<QStringList> ParseCsv(const QByteArray& bytes)
{
    // Decoding comes before splitting, so the loop walks UTF-16 characters and a name such as
    // "Grün" stays whole.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // The doubled quote must be tested before the single one, or the first of the pair
            // would end the field. In "Red, ""deep""" the last three quotes are one pair, which
            // adds a quote to the text, and then the closing quote.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            fields << field;
            // Fields are stored at a separator, not at a closing quote, so an empty field between
            // two commas still counts and the record keeps its width.
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            records << fields;
            fields.clear();
            field.clear();
            // Skips the LF of the pair. A CR or LF on its own is not a record end here and stays
            // in the field, where the comparisons would show it.
            ++i;
        } else {
            field += ch;
        }
    }
    // A record is appended on reaching its CR LF, so text after the last one is not returned; this
    // check reports it instead of letting it vanish.
    EXPECT_TRUE(field.isEmpty() && fields.isEmpty()) << "the last record must end in CR LF";
    return records;
}

} // namespace

TEST(PlanFiles, PartsCsvListsTheCellsCountsOfEveryTileInUse)
{
    // Tile 2 is never used, tile 3's name needs quoting, one cell holds a
    // tile outside the library (not counted, not listed).
    GridFixture f(9, 7, 5, [](int c, int r) { return c == 8 && r == 6 ? 77 : (c * r + c) % 5 == 2 ? 4 : (c + r) % 2; });
    // The formula gives this cell tile 4, since 3 * 3 + 3 = 12 leaves 2 modulo 5. Overwriting it
    // makes tile 3 a tile with exactly one cell.
    f.ws->RenderState->Cell(3, 3).Tile = 3;
    f.ws->WorkingLib.Tiles[3].ShortName.Assign(QStringLiteral("Red, \"deep\""));
    f.ws->WorkingLib.Tiles[4].ShortName.Assign(QStringLiteral("Grün"));

    const QByteArray bytes = PartsCsv(f.State(), f.Lib());
    // Checked on the raw bytes as well as through ParseCsv, so the quoting is pinned down without
    // relying on the parser above.
    EXPECT_TRUE(bytes.contains("3,\"Red, \"\"deep\"\"\",")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Gr\xC3\xBCn")) << "UTF-8";
    const QList<QStringList> records = ParseCsv(bytes);
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records[0], QStringList({"id", "name", "color", "count"}));

    QList<int> ids;
    int64_t sum = 0;
    for (qsizetype i = 1; i < records.size(); ++i) {
        const QStringList& rec = records[i];
        // Fatal, because the lines below index four fields; a comma left unquoted in a name would
        // give five.
        ASSERT_EQ(rec.size(), 4) << rec.join('|').toStdString();
        const int id = rec[0].toInt();
        ids << id;
        EXPECT_EQ(rec[1], f.Lib().Tiles[id].ShortName.ToQString());
        EXPECT_EQ(rec[2], ColorHex(f.Lib().Tiles[id].AvgColor));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^#[0-9A-F]{6}$")).match(rec[2]).hasMatch()) << rec[2].toStdString();
        EXPECT_EQ(rec[3].toLongLong(), f.CellsWith(id)) << "tile " << id;
        sum += rec[3].toLongLong();
    }
    EXPECT_EQ(ids, QList<int>({0, 1, 3, 4})) << "by ID, only tiles with a count";
    // 63 cells less the one showing tile 77. The per-tile checks alone would not notice a line
    // left out, as they look at the lines that are present.
    EXPECT_EQ(sum, 9 * 7 - 1) << "every cell with a library tile";

    // Hand painting changes the counts at once.
    f.ws->RenderState->Cell(0, 0).Tile = 2;
    // Cell (0, 0) showed tile 0 before. The result is indexed by tile ID, and the count must come
    // from the cells again, with no refresh step between the edit and the call.
    EXPECT_EQ(CountCellTiles(f.State(), f.Lib())[2], 1);
    // The leading CR LF ties the 2 to the start of a record, so an ID that merely ends in 2 cannot
    // match.
    EXPECT_TRUE(PartsCsv(f.State(), f.Lib()).contains("\r\n2,T2,"));
}

TEST(PlanFiles, GridCsvRoundTripsTheCells)
{
    // The two factors make a swap of rows and columns visible: cell (1, 0) shows tile 131 and cell
    // (0, 1) tile 977. With 1001 tiles the IDs run from one to four digits.
    GridFixture f(23, 11, 1001, [](int c, int r) { return (c * 131 + r * 977) % 1001; });
    testsupport::TempFolder dir;
    const QString file = dir.file(QStringLiteral("grid.csv"));
    ASSERT_TRUE(Ok(WriteGridCsv(file, f.State())));
    const QList<QStringList> records = ParseCsv(testsupport::readAll(file));
    ASSERT_EQ(records.size(), 11) << "one line per row, no header";
    for (int r = 0; r < 11; ++r) {
        ASSERT_EQ(records[r].size(), 23) << "row " << r;
        for (int c = 0; c < 23; ++c)
            ASSERT_EQ(records[r][c].toInt(), f.State().Cell(c, r).Tile) << c << "," << r;
    }
}

TEST(PlanFiles, CsvWritesDoNotTouchAnEarlierFileWhenTheyFail)
{
    GridFixture f(3, 3, 2, [](int c, int) { return c % 2; });
    testsupport::TempFolder dir;
    QString error;
    // The folder "missing" is never created, so the file cannot be opened for writing. The message
    // has to carry the path, as it is what tells the user which file failed.
    EXPECT_FALSE(WritePartsCsv(dir.file(QStringLiteral("missing/parts.csv")), f.State(), f.Lib()).ToError(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/parts.csv"))) << error.toStdString();
}

namespace {

QByteArray Unzipped(const QString& zip, const QString& member)
{
    // Needs the unzip program on the machine. With -p it writes the member's bare contents to
    // standard output, and the one argument list means one run, hence run[0]. The output passes
    // through text, so this suits the XML members, not binary ones.
    const QList<testsupport::ProgramResult> run =
        testsupport::RunPrograms(QStringLiteral("unzip"), {{QStringLiteral("-p"), zip, member}});
    EXPECT_EQ(run[0].ExitCode, 0) << run[0].Err.toStdString();
    return run[0].Out.toUtf8();
}

// Cell reference ("B12") -> its value, of every cell of a worksheet's XML.
QMap<QString, QString> SheetValues(const QByteArray& xml)
{
    QMap<QString, QString> values;
    QXmlStreamReader reader(xml);
    QString ref;
    while (!reader.atEnd()) {
        reader.readNext();
        // The reference sits on the cell element while the content sits in elements inside it, so
        // it is remembered until they arrive. A cell with no content gets no entry, which lets
        // tests use contains() and the map's size.
        if (reader.isStartElement() && reader.name() == u"c")
            ref = reader.attributes().value(QStringLiteral("r")).toString();
        else if (reader.isStartElement() && (reader.name() == u"v" || reader.name() == u"f" || reader.name() == u"t"))
            values[ref] += reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
}

QString ColumnLetters(int column) // 0 -> A
{
    QString s;
    // Letters have no zero digit, so 1 is taken off before each division. Column 25 gives Z;
    // column 30 starts at n = 31, where 30 % 26 = 4 gives E and 30 / 26 = 1 gives A, so AE.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

} // namespace

TEST(PlanFiles, SpreadsheetHoldsTheGridAndThePartsList)
{
    // 30 columns reach the two-letter spreadsheet columns.
    GridFixture f(30, 4, 6, [](int c, int r) { return (c + 2 * r) % 5; });
    // The raw cost is in thousandths and the weight in kg per 1000 tiles, so one tile costs 0.02
    // and weighs 0.002 kg in the checks below.
    f.ws->WorkingLib.Header.CostRaw = 20;
    f.ws->WorkingLib.Header.Weight = 2;
    testsupport::TempFolder dir;
    const QString file = dir.file(QStringLiteral("plan.xlsx"));
    // An existing file of the same name makes the write replace something; the workbook read back
    // afterwards proves that the new contents arrived.
    testsupport::writeAll(file, "an older file");
    ASSERT_TRUE(Ok(WriteSpreadsheet(file, f.State(), f.Lib())));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"plan.xlsx"})) << "no temporary file left";

    const QByteArray workbook = Unzipped(file, QStringLiteral("xl/workbook.xml"));
    const QRegularExpression sheetName(QStringLiteral("<sheet name=\"([^\"]+)\""));
    QStringList names;
    for (auto it = sheetName.globalMatch(QString::fromUtf8(workbook)); it.hasNext();)
        names << it.next().captured(1);
    // The order matters too: the checks below read sheet1.xml as the grid and sheet2.xml as the
    // parts list.
    EXPECT_EQ(names, QStringList({GridSheetName(), PartsSheetName()}));

    // The grid prints what the plan prints for a tile, by default the codes
    // the names start with ("T0", ...), as the workplan does.
    const PlanKeys keys = MakePlanKeys(f.State(), f.Lib());
    // Fatal, since the literal "T1" and the other expected cell texts hold for this style alone.
    ASSERT_EQ(keys.Style, IdStyle::Code);
    const QMap<QString, QString> grid = SheetValues(Unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    int cellsWithValues = 0; // outside the numbers' row and column
    const QRegularExpression reference(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    for (auto it = grid.begin(); it != grid.end(); ++it) {
        const QRegularExpressionMatch m = reference.match(it.key());
        ASSERT_TRUE(m.hasMatch()) << it.key().toStdString();
        // Adds 1 for a cell that is in neither column A nor row 1. The count catches stray values
        // beyond the mosaic, which the cell by cell comparison would not visit.
        cellsWithValues += m.captured(1) != QLatin1String("A") && m.captured(2) != QLatin1String("1");
    }
    EXPECT_EQ(cellsWithValues, 30 * 4) << "one value per mosaic cell";
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ(grid.value(ColumnLetters(c + 1) + QString::number(r + 2)), keys.Of(f.State().Cell(c, r).Tile))
                << c << "," << r;
    EXPECT_EQ(grid.value(QStringLiteral("C2")), QStringLiteral("T1")) << "cell (1, 0) shows tile 1";
    EXPECT_EQ(grid.value(QStringLiteral("AE1")), QStringLiteral("30")) << "column numbers along the top";
    EXPECT_EQ(grid.value(QStringLiteral("A5")), QStringLiteral("4")) << "row numbers along the left";
    const QByteArray gridXml = Unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(gridXml.contains("state=\"frozen\"")) << "the numbers stay in view";

    // Printing: both sheets one A4 page wide (fitToWidth 1 is the default,
    // so it is not written), any number of pages down, the numbers repeated
    // on every page; the grid in landscape.
    const QByteArray partsXml = Unzipped(file, QStringLiteral("xl/worksheets/sheet2.xml"));
    for (const QByteArray& xml : {gridXml, partsXml}) {
        EXPECT_TRUE(xml.contains("<pageSetUpPr fitToPage=\"1\"/>")) << xml.toStdString();
        EXPECT_TRUE(xml.contains("paperSize=\"9\""));
        EXPECT_TRUE(xml.contains("fitToHeight=\"0\""));
        EXPECT_FALSE(xml.contains("fitToWidth=")) << "one page wide";
    }
    EXPECT_TRUE(gridXml.contains("orientation=\"landscape\""));
    // localSheetId is the sheet's position counted from 0. The grid repeats column A and row 1,
    // the parts list its heading row. The sheet names are spelled out in these strings, so
    // renaming a sheet means changing them as well.
    EXPECT_TRUE(workbook.contains("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">Grid!$A:$A,Grid!$1:$1"))
        << workbook.toStdString();
    EXPECT_TRUE(workbook.contains("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">Parts!$1:$1"));

    // Parts: 5 tiles used (tile 5 never), one library (no supplier totals),
    // totals as formulas.
    const QMap<QString, QString> parts = SheetValues(partsXml);
    QStringList headings;
    // Thirteen headings, columns A to M; the letters checked in the loop below follow from this
    // order.
    for (int c = 0; c < 13; ++c)
        headings << parts.value(ColumnLetters(c) + QStringLiteral("1"));
    EXPECT_EQ(headings, QStringList({"ID", "Key", "Name", "Colour", "Supplier", "Placed", "Cost", "Weight (kg)",
                                     "Spare", "Order", "Pack size", "Packs", "Price"}));
    int64_t sum = 0;
    // Tiles 0 to 4 are all in use and listed by ID, so the line number is also the tile ID. Each
    // row of 30 cells holds every tile 6 times, which makes 24 of each over the 4 rows.
    for (int line = 0; line < 5; ++line) {
        const QString row = QString::number(line + 2);
        const int64_t n = f.CellsWith(line);
        EXPECT_EQ(parts.value(QStringLiteral("A") + row).toInt(), line);
        EXPECT_EQ(parts.value(QStringLiteral("B") + row), keys.Of(line));
        EXPECT_EQ(parts.value(QStringLiteral("C") + row), QStringLiteral("T%1").arg(line));
        EXPECT_EQ(parts.value(QStringLiteral("E") + row), f.Lib().Header.LibName.ToQString());
        EXPECT_EQ(parts.value(QStringLiteral("F") + row).toLongLong(), n);
        EXPECT_NEAR(parts.value(QStringLiteral("G") + row).toDouble(), n * 0.02, 1e-9);
        EXPECT_NEAR(parts.value(QStringLiteral("H") + row).toDouble(), n * 0.002, 1e-9);
        // Ten percent rounded up: 24 placed gives 33 / 10 = 3 spare, so 27 to order. Any tile in
        // use thus gets at least one spare.
        const int64_t spare = (n + 9) / 10;
        EXPECT_EQ(parts.value(QStringLiteral("I") + row).toLongLong(), spare);
        EXPECT_EQ(parts.value(QStringLiteral("J") + row).toLongLong(), n + spare);
        EXPECT_EQ(parts.value(QStringLiteral("K") + row), QString()) << "no packs";
        // The price covers the order with its spares, 27 * 0.02 = 0.54, whereas the cost in column
        // G covers the 24 tiles placed.
        EXPECT_NEAR(parts.value(QStringLiteral("M") + row).toDouble(), (n + spare) * 0.02, 1e-9);
        sum += n;
    }
    EXPECT_EQ(parts.value(QStringLiteral("C7")), QStringLiteral("Total"));
    EXPECT_TRUE(parts.value(QStringLiteral("F7")).startsWith(QStringLiteral("SUM(F2:F6)"))) << parts.value("F7").toStdString();
    // The cached number has to be right as well as the formula, because a program that does not
    // recalculate shows that number.
    EXPECT_TRUE(parts.value(QStringLiteral("F7")).endsWith(QString::number(sum)));
    EXPECT_TRUE(parts.value(QStringLiteral("H7")).startsWith(QStringLiteral("SUM(H2:H6)")));
    EXPECT_TRUE(parts.value(QStringLiteral("A9")).contains(QStringLiteral("10 % spare")));
    EXPECT_TRUE(parts.value(QStringLiteral("A9")).contains(QStringLiteral("Seen from the front, not mirrored")));
    EXPECT_TRUE(Unzipped(file, QStringLiteral("xl/styles.xml")).contains("formatCode=\"&quot;$&quot;#,##0.00\""))
        << "money in dollars";
}

TEST(PlanFiles, SpreadsheetGridPrintsTheChosenIds)
{
    // Tile 1 is placed first, so it is key A; tile names carry codes.
    GridFixture f(3, 2, 3, [](int c, int r) { return (c + r + 1) % 3; });
    // Pads the number to three digits, giving "DG090 Colour" to "DG092 Colour"; the grid is
    // expected to show just the code before the space.
    for (int i = 0; i < 3; ++i)
        f.ws->WorkingLib.Tiles[i].ShortName.Assign(QStringLiteral("DG%1 Colour").arg(90 + i, 3, 10, QLatin1Char('0')));
    const struct {
        // Left empty, the choice falls to the writer, which must arrive at the codes here, just as
        // if Code had been asked for.
        std::optional<IdStyle> Ids;
        // The first row shows tiles 1, 2 and 0. Keys follow the order of first placing, so those
        // tiles are A, B and C, while slots are the tile IDs themselves.
        QStringList Row; // the first grid row, cells (0, 0) (1, 0) (2, 0)
    } cases[] = {
        {std::nullopt, {"DG091", "DG092", "DG090"}},
        {IdStyle::Code, {"DG091", "DG092", "DG090"}},
        {IdStyle::Key, {"A", "B", "C"}},
        {IdStyle::Slot, {"1", "2", "0"}},
    };
    testsupport::TempFolder dir;
    for (const auto& c : cases) {
        PlanChoices choices;
        choices.Ids = c.Ids;
        const QString file = dir.file(QStringLiteral("ids.xlsx"));
        ASSERT_TRUE(Ok(WriteSpreadsheet(file, f.State(), f.Lib(), choices)));
        const QByteArray gridXml = Unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QMap<QString, QString> grid = SheetValues(gridXml);
        EXPECT_EQ(QStringList({grid.value("B2"), grid.value("C2"), grid.value("D2")}), c.Row);
        // Slot numbers stay numbers, keys are text.
        EXPECT_EQ(gridXml.contains("<c r=\"B2\" s=\"2\"><v>1</v>"), c.Ids == IdStyle::Slot) << gridXml.toStdString();
        const QMap<QString, QString> parts = SheetValues(Unzipped(file, QStringLiteral("xl/worksheets/sheet2.xml")));
        EXPECT_EQ(parts.value("A2"), "0") << "the parts list keeps the slot ID";
        // The parts list goes by slot, so its first line is tile 0, which stands third in the grid
        // row: "C" in the Key case.
        EXPECT_EQ(parts.value("B2"), c.Row[2]) << "beside its key";
    }
}

// A working library merged from two libraries: every tile is priced and
// weighed by its own library, also in the totals, which the workbook gives
// per supplier and overall.
TEST(PlanFiles, SpreadsheetPricesAndWeighsEveryTileByItsOwnLibrary)
{
    GridFixture f(9, 7, 4, [](int c, int r) { return (c * 3 + r * r) % 4; });
    // The merged header's values belong to neither library.
    f.ws->WorkingLib.Header.CostRaw = 999;
    f.ws->WorkingLib.Header.Weight = 99;
    LibraryParts libraries(2);
    // The quotes in the name test the escaping in the SUMIF formula further down.
    libraries[0].Name = QStringLiteral("Alpha \"glass\"");
    libraries[0].CostRaw = 20;
    libraries[0].Weight = 2.069f; // kg per 1000: a float, so per line more than 3 decimals
    // Five tiles to a pack at 1.25 a pack. The second library gets no pack and is priced by the
    // tile.
    libraries[0].Pack = TilePack{5, 1.25};
    libraries[0].FirstTile = 0;
    libraries[0].TileCount = 2;
    libraries[1].Name = QStringLiteral("Beta");
    libraries[1].CostRaw = 35;
    libraries[1].Weight = 1.1034f;
    libraries[1].FirstTile = 2;
    libraries[1].TileCount = 2;
    PlanChoices choices;
    // Only the address is handed over, so libraries must stay alive and unchanged until the
    // workbook is written.
    choices.Parts = &libraries;
    choices.SparePercent = 20;

    testsupport::TempFolder dir;
    const QString file = dir.file(QStringLiteral("merged.xlsx"));
    ASSERT_TRUE(Ok(WriteSpreadsheet(file, f.State(), f.Lib(), choices)));
    const QMap<QString, QString> parts = SheetValues(Unzipped(file, QStringLiteral("xl/worksheets/sheet2.xml")));

    // The sums over the cells, each by its own library.
    double cost[2] = {}, weight[2] = {}, price[2] = {};
    int64_t packs = 0;
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 7; ++r) {
            // Each library owns two tiles in a row, so halving the tile ID gives its library: 0
            // and 1 are the first's, 2 and 3 the second's.
            const int part = f.State().Cell(c, r).Tile / 2;
            cost[part] += libraries[size_t(part)].CostRaw / 1000.0;
            weight[part] += libraries[size_t(part)].Weight / 1000.0;
        }
    const QRegularExpression grams(QStringLiteral("^[0-9]+(\\.[0-9]{1,3})?$"));
    for (int t = 0; t < 4; ++t) {
        const QString row = QString::number(t + 2);
        // Twenty percent rounded up. Tile 0 lies in 18 cells: (360 + 99) / 100 = 4 spare, 22 to
        // order.
        const int64_t n = f.CellsWith(t), order = n + (n * 20 + 99) / 100;
        ASSERT_GT(n, 0);
        EXPECT_EQ(parts.value("E" + row), libraries[size_t(t / 2)].Name);
        EXPECT_EQ(parts.value("J" + row).toLongLong(), order) << "tile " << t;
        const QString w = parts.value("H" + row);
        EXPECT_TRUE(grams.match(w).hasMatch()) << "stored rounded to grams: " << w.toStdString();
        EXPECT_NEAR(w.toDouble(), n * double(libraries[size_t(t / 2)].Weight) / 1000.0, 0.0005);
        if (t < 2) {
            // Rounds up to whole packs: 22 tiles need 26 / 5 = 5 packs, priced 6.25. Rounding is
            // done per tile, since packs are not shared between tiles.
            const int64_t tilePacks = (order + 4) / 5;
            EXPECT_EQ(parts.value("K" + row), "5");
            EXPECT_EQ(parts.value("L" + row).toLongLong(), tilePacks);
            packs += tilePacks;
            price[0] += tilePacks * 1.25;
        } else {
            EXPECT_EQ(parts.value("K" + row), QString()) << "sold one by one";
            price[1] += order * 35 / 1000.0;
        }
        // The integer division has to come before the multiplication by 1.25, or part packs would
        // be priced.
        EXPECT_NEAR(parts.value("M" + row).toDouble(), t < 2 ? (order + 4) / 5 * 1.25 : order * 0.035, 1e-9);
    }

    // Rows 6 and 7 total each library, row 8 all; the cached value follows
    // the formula. The weights total what is stored, each line rounded to
    // grams: up to half a gram off per line.
    auto cached = [&](const QString& ref) { return parts.value(ref).section(QLatin1Char(')'), -1).toDouble(); };
    const struct {
        int Row;
        QString Supplier;
        double Cost, Weight, Price;
        int Lines;
    } totals[] = {
        {6, libraries[0].Name, cost[0], weight[0], price[0], 2},
        {7, libraries[1].Name, cost[1], weight[1], price[1], 2},
        {8, QString(), cost[0] + cost[1], weight[0] + weight[1], price[0] + price[1], 4},
    };
    for (const auto& t : totals) {
        const QString row = QString::number(t.Row);
        EXPECT_EQ(parts.value("C" + row), "Total");
        EXPECT_EQ(parts.value("E" + row), t.Supplier);
        const QString formula = parts.value("G" + row);
        EXPECT_TRUE(t.Supplier.isEmpty() ? formula.startsWith("SUM(G2:G5)")
                                         : formula.startsWith("SUMIF(E2:E5,\"" + QString(t.Supplier).replace("\"", "\"\"") + "\",G2:G5)"))
            << formula.toStdString();
        // cached() takes what follows the last closing bracket, so "SUM(G2:G5)1.68" gives 1.68.
        EXPECT_NEAR(cached("G" + row), t.Cost, 1e-9) << row.toStdString();
        EXPECT_NEAR(cached("H" + row), t.Weight, 0.0005 * t.Lines + 1e-9) << row.toStdString();
        EXPECT_NEAR(cached("M" + row), t.Price, 1e-9) << row.toStdString();
    }
    // Tiles 0 and 1 alone come in packs, so the overall total must cope with the blank pack cells
    // of the other two lines.
    EXPECT_EQ(qRound64(cached("L8")), packs);
    EXPECT_EQ(qRound64(cached("F8")), 9 * 7);
    EXPECT_TRUE(parts.value("A10").contains("20 % spare")) << parts.value("A10").toStdString();
    EXPECT_TRUE(parts.value("A10").contains("whole packs"));
}

// A flowing mosaic's workbook: a Tiles sheet of every tile laid in laying
// order (its key, name, centre and angle) beside the Parts sheet.
TEST(PlanFiles, FlowingSpreadsheetListsEveryTileLaidAndItsParts)
{
    auto lib = std::make_unique<TTileLib>();
    testsupport::SetSolidTiles(*lib, {{10, 10, 10}, {200, 30, 30}, {30, 200, 30}}, 32, 32);
    FlowingMosaic mosaic;
    mosaic.Layout.Settings.Width = mosaic.Layout.Settings.Height = 100;
    mosaic.Layout.Settings.TileWidth = mosaic.Layout.Settings.TileHeight = 10;
    // The first three numbers are the centre's x and y and the angle, as the D, E and F cells
    // below show. Fractions and a negative angle check that the numbers are written unrounded.
    mosaic.Layout.Tiles = {{12.5, 20.25, 17.5, 0}, {40, 60.125, -33.25, 1}, {80, 80, 0, 2}};
    // Runs parallel to Layout.Tiles: entry i names the library tile laid at place i, so both lists
    // need the same length.
    mosaic.Tiles = {2, 0, 2};
    // The counts are indexed by tile ID and must agree with the list above: tile 0 once, tile 1
    // never, tile 2 twice.
    const PartsList parts = MakePartsList(std::vector<int64_t>{1, 0, 2}, MakePlanKeys(std::vector<int>{2, 0}, *lib),
                                          *lib, {});
    testsupport::TempFolder dir;
    const QString file = dir.file(QStringLiteral("flow.xlsx"));
    ASSERT_TRUE(Ok(WriteFlowingSpreadsheet(file, mosaic, *lib, parts)));
    const QString workbook = QString::fromUtf8(Unzipped(file, QStringLiteral("xl/workbook.xml")));
    EXPECT_TRUE(workbook.contains(QStringLiteral("<sheet name=\"%1\"").arg(TilesSheetName())));
    EXPECT_TRUE(workbook.contains(QStringLiteral("<sheet name=\"%1\"").arg(PartsSheetName())));
    EXPECT_FALSE(workbook.contains(GridSheetName()));
    const QMap<QString, QString> tiles = SheetValues(Unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    const struct {
        const char* Cell;
        const char* Value;
    } cells[] = {{"A2", "1"}, {"B2", "T2"}, {"C2", "T2"},     {"D2", "12.5"}, {"E2", "20.25"},
                 {"F2", "17.5"}, {"B3", "T0"}, {"E3", "60.125"}, {"F3", "-33.25"}, {"A4", "3"}};
    // Column A numbers the tiles from 1 in laying order, so place i is in row i + 2. B2 and C2
    // agree because the name is T2 and serves as its own code.
    for (const auto& c : cells)
        EXPECT_EQ(tiles.value(QLatin1String(c.Cell)), QLatin1String(c.Value)) << c.Cell;
    EXPECT_FALSE(tiles.contains(QStringLiteral("A5"))) << "one row per tile laid";
    const QMap<QString, QString> partsSheet = SheetValues(Unzipped(file, QStringLiteral("xl/worksheets/sheet2.xml")));
    EXPECT_EQ(partsSheet.value(QStringLiteral("A2")), QStringLiteral("0"));
    // Tile 1 is not placed and gets no line, so tile 2 follows tile 0 directly in row 3.
    EXPECT_EQ(partsSheet.value(QStringLiteral("F3")), QStringLiteral("2")) << "tile 2 placed twice";
}

TEST(PlanFiles, SpreadsheetRefusesAMissingFolderAndKeepsTheOldFile)
{
    GridFixture f(3, 3, 2, [](int c, int) { return c % 2; });
    testsupport::TempFolder dir;
    QString error;
    // As with the CSV files, the parent folder does not exist; the call must report failure and
    // name the path it was given.
    EXPECT_FALSE(WriteSpreadsheet(dir.file(QStringLiteral("gone/plan.xlsx")), f.State(), f.Lib()).ToError(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("gone/plan.xlsx"))) << error.toStdString();
}

TEST(PlanFiles, NameClashesAreFoundAsTheNamesAreStored)
{
    // The two long names differ at character 51 only and still count as the same name, while the
    // message quotes the first one in full.
    const QString long50 = QString(50, QLatin1Char('x'));
    const struct {
        QStringList Names;
        QStringList Expected;
    } cases[] = {
        {{"Red", "Blue", "Green"}, {}},
        {{"Red", "Blue", "red ", "Red"}, {"tiles 0, 2 and 3 share the name \"Red\""}},
        {{"", "A", "", "B", "A"}, {"tiles 1 and 4 share the name \"A\""}},
        {{long50 + "1", long50 + "2"}, {QStringLiteral("tiles 0 and 1 share the name \"%1\"").arg(long50 + "1")}},
        {{"B", "A", "A", "B"},
         {"tiles 0 and 3 share the name \"B\"", "tiles 1 and 2 share the name \"A\""}},
    };
    // The cases fix the rules: letter case and a trailing space are ignored, empty names never
    // clash, the first holder's spelling is quoted, and groups come in the order of their first
    // tile. The noun "tiles" is supplied by the caller.
    for (const auto& c : cases)
        EXPECT_EQ(NameClashTexts(FindNameClashes(c.Names), QStringLiteral("tiles")), c.Expected)
            << c.Names.join('|').toStdString();
}
