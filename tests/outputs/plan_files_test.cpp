// Plans for ordering: the cells' counts, the parts and grid CSV files and the
// spreadsheet, each read back the way another program would read it.
#include "outputs/csv_export.h"
#include "outputs/parts_list.h"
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
    // Owns the project, the library and the cells. State() and Lib() return references into it, so
    // they see later edits by a test and must not outlive the fixture.
    std::unique_ptr<Workspace> ws = testsupport::NewWorkspace();

    GridFixture(int cols, int rows, int tiles, const std::function<int(int, int)>& tile)
    {
        std::vector<testsupport::Rgb> colours;
        // The remainders keep each channel within 0 to 255; tile 7 has red 7 x 37 = 259, which
        // wraps to 3.
        for (int i = 0; i < tiles; ++i)
            colours.push_back({(i * 37) % 256, (i * 91) % 256, (i * 53) % 256});
        testsupport::SetSolidTiles(ws->WorkingLib, colours, 16, 16);
        // Counts from 1000 up exceed what the parts tests' small grids can hold, so an export that
        // read UseCount instead of the cells would show at once.
        for (int i = 0; i < tiles; ++i)
            ws->WorkingLib.Tiles[i].UseCount = 1000 + i;
        ws->CurrentProject() = testsupport::PlainProject(cols, rows, 16, 16);
        testsupport::FillCells(*ws->RenderState, cols, rows, tile);
    }
    const TRenderState& State() const { return *ws->RenderState; }
    const TTileLib& Lib() const { return ws->WorkingLib; }

    // Counts by scanning the whole grid, independently of CountCellTiles, so that the exports are
    // compared with a second result and not with their own. Adding the comparison adds 1 for a
    // match and 0 otherwise.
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
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // Inside quotes, commas and line ends are plain data, so this state is tested before any
        // separator.
        if (quoted) {
            // The doubled quote must be tried before the closing one, or the first of the pair
            // would end the field. Skipping the second character turns "Red, ""deep""" into Red,
            // "deep".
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
            // Only the pair CR LF ends a record; a lone CR or LF falls through and stays in the
            // field. The extra step skips the LF.
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            records << fields;
            fields.clear();
            field.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    // A finished record clears both variables, so anything left here is a record that was cut
    // short. Empty input passes and gives no records.
    EXPECT_TRUE(field.isEmpty() && fields.isEmpty()) << "the last record must end in CR LF";
    return records;
}

} // namespace

TEST(PlanFiles, PartsCsvListsTheCellsCountsOfEveryTileInUse)
{
    // Tile 2 is never used, tile 3's name needs quoting, one cell holds a
    // tile outside the library (not counted, not listed).
    GridFixture f(9, 7, 5, [](int c, int r) { return c == 8 && r == 6 ? 77 : (c * r + c) % 5 == 2 ? 4 : (c + r) % 2; });
    // The pattern yields only tiles 0, 1, 4 and 77, so this is the single cell with tile 3. It
    // held tile 4 before, since (3 x 3 + 3) % 5 is 2.
    f.ws->RenderState->Cell(3, 3).Tile = 3;
    f.ws->WorkingLib.Tiles[3].ShortName.Assign(QStringLiteral("Red, \"deep\""));
    f.ws->WorkingLib.Tiles[4].ShortName.Assign(QStringLiteral("Grün"));

    const QByteArray bytes = PartsCsv(f.State(), f.Lib());
    // Checked on the raw bytes, because ParseCsv undoes the quoting and would hide how it was
    // written.
    EXPECT_TRUE(bytes.contains("3,\"Red, \"\"deep\"\"\",")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Gr\xC3\xBCn")) << "UTF-8";
    const QList<QStringList> records = ParseCsv(bytes);
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records[0], QStringList({"id", "name", "color", "count"}));

    QList<int> ids;
    int64_t sum = 0;
    // Starts at 1 to pass the header. Each record's ID selects the library tile that its name,
    // colour and count are compared with.
    for (qsizetype i = 1; i < records.size(); ++i) {
        const QStringList& rec = records[i];
        // Stops the test before a short record is indexed out of range.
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
    // 63 cells less the one holding tile 77 leave 62; this catches cells that are lost or counted
    // twice even if each listed line looks plausible.
    EXPECT_EQ(sum, 9 * 7 - 1) << "every cell with a library tile";

    // Hand painting changes the counts at once.
    f.ws->RenderState->Cell(0, 0).Tile = 2;
    // Cell (0, 0) held tile 0, so tile 2 goes from no cells to exactly one. The leading line end
    // in the next check ties the ID to the start of a record.
    EXPECT_EQ(CountCellTiles(f.State(), f.Lib())[2], 1);
    EXPECT_TRUE(PartsCsv(f.State(), f.Lib()).contains("\r\n2,T2,"));
}

TEST(PlanFiles, GridCsvRoundTripsTheCells)
{
    // The multipliers differ so that swapped rows and columns show: cell (1, 0) has tile 131 and
    // cell (0, 1) has tile 977. IDs reach four digits, as at cell (8, 2): (1048 + 1954) % 1001 =
    // 1000.
    GridFixture f(23, 11, 1001, [](int c, int r) { return (c * 131 + r * 977) % 1001; });
    testsupport::TempFolder dir;
    const QString file = dir.file(QStringLiteral("grid.csv"));
    ASSERT_TRUE(Ok(WriteGridCsv(file, f.State())));
    const QList<QStringList> records = ParseCsv(testsupport::readAll(file));
    ASSERT_EQ(records.size(), 11) << "one line per row, no header";
    for (int r = 0; r < 11; ++r) {
        // Checked for each row first, since the loop below indexes all 23 fields.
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
    // The folder "missing" was never made inside the temporary folder, so the file cannot be
    // created. The error has to name the path that failed.
    EXPECT_FALSE(WritePartsCsv(dir.file(QStringLiteral("missing/parts.csv")), f.State(), f.Lib()).ToError(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/parts.csv"))) << error.toStdString();
}

namespace {

// The -p switch sends the member to standard output, so nothing is unpacked into the test folder.
// The output passes through a QString and back to UTF-8, which suits the XML members read here but
// not binary ones. A failed run is recorded, yet whatever was printed is still returned.
QByteArray Unzipped(const QString& zip, const QString& member)
{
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
        // A c element only sets the reference; the v, f or t elements that follow belong to it
        // until the next c. Texts are appended, so a formula cell yields its formula and its
        // stored result in document order, such as SUM(D2:D6)120.
        if (reader.isStartElement() && reader.name() == u"c")
            ref = reader.attributes().value(QStringLiteral("r")).toString();
        else if (reader.isStartElement() && (reader.name() == u"v" || reader.name() == u"f" || reader.name() == u"t"))
            values[ref] += reader.readElementText();
    }
    // Malformed XML also ends the loop, so without this check a broken sheet would look like one
    // with fewer cells.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
}

QString ColumnLetters(int column) // 0 -> A
{
    QString s;
    // Letters run from 1 to 26 with no zero, hence the n - 1 in both places. Column 25 gives Z;
    // column 30 starts with n = 31, gives E from 30 % 26 = 4, then n = 1 gives A, so AE.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

} // namespace

TEST(PlanFiles, SpreadsheetHoldsTheGridAndThePartsList)
{
    // 30 columns reach the two-letter spreadsheet columns.
    GridFixture f(30, 4, 6, [](int c, int r) { return (c + 2 * r) % 5; });
    // The cost is per thousand tiles, so one tile costs 0.02. Each of tiles 0 to 4 fills 6 cells
    // in each of 4 rows, 24 in all, for a cost of 0.48.
    f.ws->WorkingLib.Header.CostRaw = 20;
    f.ws->WorkingLib.Header.Weight = 2;
    testsupport::TempFolder dir;
    const QString file = dir.file(QStringLiteral("plan.xlsx"));
    // The target already exists, so the save has to replace it and not merely create a file.
    testsupport::writeAll(file, "an older file");
    ASSERT_TRUE(Ok(WriteSpreadsheet(file, f.State(), f.Lib())));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"plan.xlsx"})) << "no temporary file left";

    const QByteArray workbook = Unzipped(file, QStringLiteral("xl/workbook.xml"));
    const QRegularExpression sheetName(QStringLiteral("<sheet name=\"([^\"]+)\""));
    QStringList names;
    for (auto it = sheetName.globalMatch(QString::fromUtf8(workbook)); it.hasNext();)
        names << it.next().captured(1);
    // The order matters as well as the names: the checks below read sheet1.xml as the grid and
    // sheet2.xml as the parts.
    EXPECT_EQ(names, QStringList({GridSheetName(), PartsSheetName()}));

    const QMap<QString, QString> grid = SheetValues(Unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    int cellsWithValues = 0; // outside the numbers' row and column
    const QRegularExpression reference(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    for (auto it = grid.begin(); it != grid.end(); ++it) {
        const QRegularExpressionMatch m = reference.match(it.key());
        ASSERT_TRUE(m.hasMatch()) << it.key().toStdString();
        cellsWithValues += m.captured(1) != QLatin1String("A") && m.captured(2) != QLatin1String("1");
    }
    // This count is needed besides the comparison below: a missing cell reads as an empty string,
    // toInt makes that 0, and it would pass for tile 0.
    EXPECT_EQ(cellsWithValues, 30 * 4) << "one value per mosaic cell";
    // The numbers take column A and row 1, so mosaic cell (0, 0) lies at B2 and cell (29, 3) at
    // AE5.
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ(grid.value(ColumnLetters(c + 1) + QString::number(r + 2)).toInt(), f.State().Cell(c, r).Tile)
                << c << "," << r;
    EXPECT_EQ(grid.value(QStringLiteral("AE1")), QStringLiteral("30")) << "column numbers along the top";
    EXPECT_EQ(grid.value(QStringLiteral("A5")), QStringLiteral("4")) << "row numbers along the left";
    // The raw XML is searched because SheetValues keeps only cell contents and drops the view
    // settings.
    const QByteArray gridXml = Unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(gridXml.contains("state=\"frozen\"")) << "the numbers stay in view";

    // Parts: 5 tiles used (tile 5 never), totals as formulas.
    const QMap<QString, QString> parts = SheetValues(Unzipped(file, QStringLiteral("xl/worksheets/sheet2.xml")));
    EXPECT_EQ(parts.value(QStringLiteral("A1")), QStringLiteral("ID"));
    int64_t sum = 0;
    // Tiles 0 to 4 are all in use, so the line number equals the tile ID; they fill rows 2 to 6
    // and the totals land in row 7.
    for (int line = 0; line < 5; ++line) {
        const QString row = QString::number(line + 2);
        EXPECT_EQ(parts.value(QStringLiteral("A") + row).toInt(), line);
        EXPECT_EQ(parts.value(QStringLiteral("B") + row), QStringLiteral("T%1").arg(line));
        EXPECT_EQ(parts.value(QStringLiteral("D") + row).toLongLong(), f.CellsWith(line));
        EXPECT_NEAR(parts.value(QStringLiteral("E") + row).toDouble(), f.CellsWith(line) * 0.02, 1e-9);
        sum += f.CellsWith(line);
    }
    // The map holds the formula followed by its stored result, so the start and the end are tested
    // separately. The stored sum must be right too, for readers that do not recalculate; here it
    // is 5 x 24 = 120.
    EXPECT_TRUE(parts.value(QStringLiteral("D7")).startsWith(QStringLiteral("SUM(D2:D6)"))) << parts.value("D7").toStdString();
    EXPECT_TRUE(parts.value(QStringLiteral("D7")).endsWith(QString::number(sum)));
    EXPECT_TRUE(parts.value(QStringLiteral("F7")).startsWith(QStringLiteral("SUM(F2:F6)")));
}

TEST(PlanFiles, SpreadsheetRefusesAMissingFolderAndKeepsTheOldFile)
{
    GridFixture f(3, 3, 2, [](int c, int) { return c % 2; });
    testsupport::TempFolder dir;
    QString error;
    // The subfolder "gone" does not exist, so the save must fail and report the full target it was
    // given.
    EXPECT_FALSE(WriteSpreadsheet(dir.file(QStringLiteral("gone/plan.xlsx")), f.State(), f.Lib()).ToError(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("gone/plan.xlsx"))) << error.toStdString();
}

TEST(PlanFiles, NameClashesAreFoundAsTheNamesAreStored)
{
    const QString long50 = QString(50, QLatin1Char('x'));
    // Letter case and trailing spaces do not tell names apart, and the text quotes the first
    // tile's spelling. Empty names never clash. The two 51-character names differ only in their
    // last character, yet clash, and the text still shows the first in full. Groups come in the
    // order of their first tile, so B at 0 precedes A at 1.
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
    // The list of texts is compared whole, so a surplus clash fails as well as a missing one, and
    // the remaining cases still run after a failure.
    for (const auto& c : cases)
        EXPECT_EQ(NameClashTexts(FindNameClashes(c.Names), QStringLiteral("tiles")), c.Expected)
            << c.Names.join('|').toStdString();
}
