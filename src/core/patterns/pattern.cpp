/*
 * Turns pattern files into checked TPatternRec values and finds the entry of a repeating pattern
 * for a grid cell. Loading lays the file's bytes over a default record, checks the result and only
 * then hands it to the caller, so the caller holds either an accepted pattern or the plain grid.
 * The cell lookup wraps columns and rows into the period and copes with a period out of range, so
 * it also works on records that skipped the check.
 */
#include "patterns/pattern.h"

#include "common/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstring>

namespace pc {

TPatternRec DefaultPattern()
{
    TPatternRec p;
    std::memset(&p, 0, sizeof p);
    p.StepFactorX = 1.0f;
    p.StepFactorY = 1.0f;
    p.PeriodCols = 1;
    p.PeriodRows = 1;
    // All 64 entries get scale 1, not just the one a 1 x 1 period uses, so a record whose periods
    // are raised later finds neutral entries instead of scale 0.
    for (auto& row : p.Cells)
        for (TPatternCell& c : row) {
            c.ScaleX = 1.0;
            c.ScaleY = 1.0;
            c.OffsetX = 0.0;
            c.OffsetY = 0.0;
        }
    p.DefaultGap = 0.0f;
    p.GapEditable = 1;
    return p;
}

bool PatternIsUsable(const TPatternRec& p)
{
    // Checked first because the loop below indexes Cells with the periods: a period of 9 would
    // read beyond the 8 x 8 array.
    if (p.PeriodCols < 1 || p.PeriodCols > kPatternPeriodMax || p.PeriodRows < 1 || p.PeriodRows > kPatternPeriodMax)
        return false;
    if (!std::isfinite(p.StepFactorX) || !std::isfinite(p.StepFactorY) || !(p.StepFactorX > 0) ||
        !(p.StepFactorY > 0))
        return false;
    // Entries outside the period are not looked at: with 2 rows and 3 columns only six entries
    // count.
    for (int r = 0; r < p.PeriodRows; ++r)
        for (int c = 0; c < p.PeriodCols; ++c) {
            const TPatternCell& e = p.Cells[r][c];
            // The cell arithmetic narrows these to float32.
            for (double v : {e.ScaleX, e.ScaleY, e.OffsetX, e.OffsetY})
                if (!std::isfinite(float(v)))
                    return false;
        }
    return true;
}

namespace {
// Repeats the tests of PatternIsUsable in the same order to name the first one that failed. Call
// it for a refused pattern only, since the last text is returned without looking at the cells. A
// test added there needs its text here.
QString DescribeUnusable(const TPatternRec& p)
{
    if (p.PeriodCols < 1 || p.PeriodCols > kPatternPeriodMax)
        return QStringLiteral("its column period %1 is outside 1 to 8").arg(p.PeriodCols);
    if (p.PeriodRows < 1 || p.PeriodRows > kPatternPeriodMax)
        return QStringLiteral("its row period %1 is outside 1 to 8").arg(p.PeriodRows);
    if (!std::isfinite(p.StepFactorX) || !(p.StepFactorX > 0))
        return QStringLiteral("its column step factor %1 is not a positive number").arg(double(p.StepFactorX));
    if (!std::isfinite(p.StepFactorY) || !(p.StepFactorY > 0))
        return QStringLiteral("its row step factor %1 is not a positive number").arg(double(p.StepFactorY));
    return QStringLiteral("a cell's scale or offset is not a finite number");
}
} // namespace

Status LoadPattern(const QString& fileName, TPatternRec& pattern)
{
    // Set before anything can fail, so each early return leaves the plain grid.
    pattern = DefaultPattern();
    if (!FileExists(fileName))
        return Status::Error(QStringLiteral("Cannot open \"%1\": the file does not exist").arg(fileName));
    QByteArray bytes;
    if (const Status read = ReadFileHead(fileName, kPatternFileSize, bytes); !read)
        return read;
    TPatternRec read = DefaultPattern();
    // The copy has no bound of its own: it relies on the read returning at most kPatternFileSize
    // bytes. With fewer bytes the rest of the record keeps its default values.
    std::memcpy(&read, bytes.constData(), size_t(bytes.size()));
    if (!PatternIsUsable(read))
        return Status::Error(QStringLiteral("The pattern \"%1\" cannot be used: %2; the plain grid is used instead")
                                 .arg(fileName, DescribeUnusable(read)));
    pattern = read;
    return Status::Ok();
}

TPatternRec LoadPattern(const QString& fileName)
{
    TPatternRec p;
    // A refused file leaves the default pattern, which is what this form gives.
    (void)LoadPattern(fileName, p);
    return p;
}

void ListPatterns(const QString& folder, QStringList& names, QStringList& paths)
{
    names.clear();
    paths.clear();
    // QDir takes an empty path as the current directory, which must not be listed here.
    if (folder.isEmpty() || !DirectoryExists(folder))
        return;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QStringList{QStringLiteral("*.pat")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        // Ordinary files only: folders, hidden files and special files are skipped.
        if (!fi.isFile() || fi.isHidden())
            continue;
        names.append(fi.fileName());
        paths.append(JoinPath(folder, fi.fileName()));
    }
}

int FindDefaultPattern(const QStringList& names)
{
    // The search runs on after a match so that the last one wins. The comparison is
    // case-sensitive.
    int found = -1;
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == QLatin1String("default.pat"))
            found = i;
    return found;
}

QString PatternThumbnailName(const QString& path) { return path + QStringLiteral(".jpg"); }

const TPatternCell& PatternCellFor(const TPatternRec& pattern, int c, int r)
{
    const int pc = (pattern.PeriodCols >= 1 && pattern.PeriodCols <= kPatternPeriodMax) ? pattern.PeriodCols : 1;
    const int pr = (pattern.PeriodRows >= 1 && pattern.PeriodRows <= kPatternPeriodMax) ? pattern.PeriodRows : 1;
    // The remainder of a negative number is negative in C++, so the period is added and the
    // remainder taken again: row -1 with period 3 gives -1, then 2, then 2.
    return pattern.Cells[((r % pr) + pr) % pr][((c % pc) + pc) % pc];
}

} // namespace pc
