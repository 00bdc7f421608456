/*
 * Pins down the 2840-byte pattern record, its loader and the listing of a pattern folder. Except
 * for the missing file, the loader tests build one offset-row image in memory, write it to a
 * temporary file, cut short or with one field damaged where the case needs it, and compare the
 * loaded record byte for byte with that image or the default pattern. The numeric offsets stand
 * for the file format itself, so moving a field in the record fails here even when everything
 * still compiles.
 */
#include "common/file_io.h"
#include "patterns/pattern.h"

#include "test_support.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace pc;
using namespace testsupport;

namespace {

// Cells are stored row first, 40 bytes each and 8 to a row, hence 320 per row. Cell (1, 0) starts
// at 592 and its value at +24 lies at 616; cell (7, 7) starts at 2792 and ends at 2832, where the
// gap begins.
qsizetype CellOffset(int row, int col) { return 272 + row * 320 + col * 40; }

// The offset-row layout: rows overlap by a quarter and every second row is
// shifted by half a cell. Reserved bytes carry a recognisable filler.
QByteArray OffsetRowPatternFile()
{
    // Starting from the default leaves the cells outside the period with usable values.
    QByteArray b = RecordBytes(DefaultPattern());
    // The values 0 to 251 differ at every position, so reserved bytes that are dropped, cleared or
    // shifted show up in a byte comparison.
    for (int i = 0; i < 252; ++i)
        b[i] = char(i);
    WriteAt<float>(b, 252, 1.0f);
    WriteAt<float>(b, 256, 0.75f);
    WriteAt<int32_t>(b, 260, 1);
    WriteAt<int32_t>(b, 264, 2);
    // The period is one column by two rows, so only column 0 of rows 0 and 1 matters; +16 is
    // ScaleY, matching the 0.75 row step.
    for (int r = 0; r < 2; ++r)
        WriteAt<double>(b, CellOffset(r, 0) + 16, 0.75);
    WriteAt<double>(b, CellOffset(1, 0) + 24, 0.5);
    WriteAt<float>(b, 2832, 1.5f);
    b[2836] = 0;
    return b;
}

} // namespace

TEST(DefaultPattern, IsThePlainGridWithZeroFiller)
{
    const QByteArray b = RecordBytes(DefaultPattern());
    ASSERT_EQ(b.size(), 2840);
    EXPECT_EQ(b.left(252), QByteArray(252, '\0'));
    EXPECT_EQ(ReadAt<float>(b, 252), 1.0f);
    EXPECT_EQ(ReadAt<float>(b, 256), 1.0f);
    EXPECT_EQ(ReadAt<int32_t>(b, 260), 1);
    EXPECT_EQ(ReadAt<int32_t>(b, 264), 1);
    // All 64 cells are checked, not just the one inside the 1 x 1 period. The assertions stop at
    // the first wrong cell instead of repeating the same failure for the rest.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const qsizetype at = CellOffset(r, c);
            ASSERT_EQ(ReadAt<int64_t>(b, at), 0);
            ASSERT_EQ(ReadAt<double>(b, at + 8), 1.0);
            ASSERT_EQ(ReadAt<double>(b, at + 16), 1.0);
            ASSERT_EQ(ReadAt<double>(b, at + 24), 0.0);
            ASSERT_EQ(ReadAt<double>(b, at + 32), 0.0);
        }
    EXPECT_EQ(ReadAt<float>(b, 2832), 0.0f);
    EXPECT_EQ(uint8_t(b[2836]), 1);
    EXPECT_TRUE(PatternIsUsable(DefaultPattern()));
}

TEST(LoadPattern, ReadsTheFileByteForByte)
{
    TempFolder tmp;
    const QString file = tmp.file("offset.pat");
    const QByteArray image = OffsetRowPatternFile();
    testsupport::writeAll(file, image + QByteArray("trailing bytes are not read"));

    TPatternRec p;
    ASSERT_TRUE(Ok(LoadPattern(file, p)));
    // The byte comparison covers the whole record; the named fields after it tie offsets to
    // members, for example the 0.5 written at 616 must come back as Cells[1][0].OffsetX.
    EXPECT_EQ(RecordBytes(p), image);
    EXPECT_EQ(p.StepFactorY, 0.75f);
    EXPECT_EQ(p.PeriodRows, 2);
    EXPECT_EQ(p.Cells[1][0].OffsetX, 0.5);
    EXPECT_EQ(p.Cells[1][0].ScaleY, 0.75);
    EXPECT_EQ(p.DefaultGap, 1.5f);
    EXPECT_EQ(p.GapEditable, 0);
    EXPECT_EQ(RecordBytes(LoadPattern(file)), image);

    // The cell of column c and row r repeats with the periods.
    EXPECT_EQ(&PatternCellFor(p, 5, 3), &p.Cells[1][0]);
    // The call takes the column first, the array the row first. Column 5 modulo 1 is 0 in both
    // calls, while row 3 modulo 2 is 1 and row 4 modulo 2 is 0.
    EXPECT_EQ(&PatternCellFor(p, 5, 4), &p.Cells[0][0]);
}

TEST(LoadPattern, ShortFileOverlaysTheDefault)
{
    TempFolder tmp;
    const QString file = tmp.file("short.pat");
    // 268 bytes end just after the row period at 264, so the file brings the steps and periods but
    // no cell; everything from 268 on must come from the default.
    QByteArray head = OffsetRowPatternFile().left(268);
    testsupport::writeAll(file, head);
    TPatternRec p;
    ASSERT_TRUE(Ok(LoadPattern(file, p)));
    const QByteArray b = RecordBytes(p);
    EXPECT_EQ(b.left(268), head);
    EXPECT_EQ(b.mid(268), RecordBytes(DefaultPattern()).mid(268));
}

TEST(LoadPattern, UnusableValuesGiveTheDefaultAndAnError)
{
    TempFolder tmp;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The value is held as a double for every case; the flags choose the width written, and with
    // neither set it goes out as a double.
    struct Case { const char* name; qsizetype offset; double value; bool isFloat; bool isInt; };
    const Case cases[] = {
        {"cols0", 260, 0, false, true},     {"cols9", 260, 9, false, true},
        {"rows-1", 264, -1, false, true},   {"rowsHuge", 264, 1e9, false, true},
        {"fx0", 252, 0, true, false},       {"fxNeg", 252, -1, true, false},
        {"fxNaN", 252, nan, true, false},   {"fyInf", 256, inf, true, false},
        {"offsetNaN", CellOffset(1, 0) + 24, nan, false, false},
        {"scaleInf", CellOffset(0, 0) + 8, inf, false, false},
    };
    for (const Case& c : cases) {
        QByteArray b = OffsetRowPatternFile();
        if (c.isInt)
            WriteAt<int32_t>(b, c.offset, int32_t(c.value));
        else if (c.isFloat)
            WriteAt<float>(b, c.offset, float(c.value));
        else
            WriteAt<double>(b, c.offset, c.value);
        const QString file = tmp.file(QString::fromLatin1(c.name) + ".pat");
        testsupport::writeAll(file, b);
        TPatternRec p;
        // The filler makes sure that a loader which fails without touching the record cannot pass
        // for one that stored the default.
        std::memset(static_cast<void*>(&p), 0x33, sizeof p);
        QString error;
        EXPECT_FALSE(LoadPattern(file, p).ToError(&error)) << c.name;
        EXPECT_EQ(RecordBytes(p), RecordBytes(DefaultPattern())) << c.name;
        EXPECT_TRUE(error.contains(file)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(RecordBytes(LoadPattern(file)), RecordBytes(DefaultPattern())) << c.name;
    }

    // Cells outside the period are never read, so their values do not matter.
    QByteArray b = OffsetRowPatternFile();
    // This lands at 2816, in a cell the 1 x 2 period never reaches; the same NaN at 616 is refused
    // above.
    WriteAt<double>(b, CellOffset(7, 7) + 24, double(nan));
    testsupport::writeAll(tmp.file("unused.pat"), b);
    TPatternRec p;
    EXPECT_TRUE(Ok(LoadPattern(tmp.file("unused.pat"), p)));
}

TEST(LoadPattern, MissingFileGivesTheDefault)
{
    TempFolder tmp;
    TPatternRec p;
    std::memset(static_cast<void*>(&p), 0x33, sizeof p);
    QString error;
    EXPECT_FALSE(LoadPattern(tmp.file("absent.pat"), p).ToError(&error));
    EXPECT_TRUE(error.contains("absent.pat"));
    EXPECT_EQ(RecordBytes(p), RecordBytes(DefaultPattern()));
}

TEST(ListPatterns, OrdinaryPatFilesAndTheDefaultChoice)
{
    TempFolder tmp;
    const QString folder = tmp.mkdir("lib");
    // Default.pat and default.pat are two files only where the file system distinguishes case. The
    // content is a single byte, so the listing has to go by names.
    for (const char* name : {"a.pat", "default.pat", "b.pat", "Default.pat", ".hidden.pat", "notes.txt", "x.pat.jpg"})
        testsupport::writeAll(JoinPath(folder, name), QByteArray("x"));
    QDir(folder).mkdir("folder.pat");

    // The stale entries show that the lists are replaced, not appended to.
    QStringList names{"stale"}, paths{"stale"};
    ListPatterns(folder, names, paths);
    ASSERT_EQ(names.size(), paths.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(paths[i], JoinPath(folder, names[i]));
    // A sorted copy is compared, so the listing order is left open; the sort is case-sensitive and
    // puts the capital D before a.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"Default.pat", "a.pat", "b.pat", "default.pat"}));

    const int i = FindDefaultPattern(names);
    ASSERT_GE(i, 0);
    EXPECT_EQ(names[i], "default.pat");

    ListPatterns(tmp.file("missing"), names, paths);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(paths.isEmpty());
}

TEST(ListPatterns, FindDefaultIsExactAndTakesTheLast)
{
    EXPECT_EQ(FindDefaultPattern({}), -1);
    EXPECT_EQ(FindDefaultPattern({"Default.pat", "default.PAT", "default.pat.jpg"}), -1);
    // Matches stand at 0 and 2, and the later one wins.
    EXPECT_EQ(FindDefaultPattern({"default.pat", "a.pat", "default.pat", "b.pat"}), 2);
}

TEST(ListPatterns, ThumbnailIsThePathPlusJpg)
{
    EXPECT_EQ(PatternThumbnailName("/libs/hexa/hex.pat"), "/libs/hexa/hex.pat.jpg");
}
