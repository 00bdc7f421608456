/*
 * Turns a requested size, gap and pattern plus a library header into a whole number of cells and a
 * picture size in pixels, and decides whether the result can be drawn. UpdateSizeInfo stores the
 * inputs and hands on to ComputeSizes, which derives the rest. Unusable lengths or steps are not
 * reported there: they end as 0 or saturated values, which ProjectIsRenderable turns into a
 * message, so it has to run after the sizes are computed.
 */
#include "engine/project.h"

#include "common/rounding.h"

#include <cmath>

namespace pc {

// The pattern is not set here: project.Pattern must already be filled in, because ComputeSizes
// reads its step factors.
void UpdateSizeInfo(TMosaicProject& project, const TTileLibHeader& header, double width, double height, double gap,
                    uint32_t gapColor)
{
    project.SizeUnit = header.SizeUnit;
    project.Width = NarrowToFloat(width);
    project.Height = NarrowToFloat(height);
    project.GapSize = NarrowToFloat(gap);
    project.GapColor = gapColor;
    project.TileShape = header.Shape;
    ComputeSizes(project, header);
}

namespace {
// Trunc(length / step) as a cell count: 0 when the step or the quotient has
// no finite, non-negative value.
int32_t CellCount(double length, double step)
{
    if (!std::isfinite(step) || step <= 0.0 || !std::isfinite(length))
        return 0;
    const double q = length / step;
    // A tiny step can push the quotient to infinity even though both operands are finite.
    if (!std::isfinite(q) || q <= 0.0)
        return 0;
    return SaturateToInt32(Trunc(q));
}

int32_t PixelExtent(int32_t cellPx, double factor, int32_t count)
{
    // One step is rounded to whole pixels before multiplying, so all steps are equal: 25 px x 0.5
    // gives 12, and 10 columns give 120, not 125.
    const int64_t step = RoundHalfEven(double(cellPx) * factor);
    // Both factors are bounded (int32 and a rounded float), so the product fits
    // in a double exactly enough to saturate correctly.
    const double total = double(step) * double(count);
    return SaturateToInt32(SaturateToInt64(total));
}
} // namespace

void ComputeSizes(TMosaicProject& project, const TTileLibHeader& header)
{
    const double fx = project.Pattern.StepFactorX;
    const double fy = project.Pattern.StepFactorY;
    project.TileSizeMode = 1;
    project.CellWidthPx = header.CellWidthPx;
    project.CellHeightPx = header.CellHeightPx;
    project.CellPitchX = NarrowToFloat(double(header.TileWidth) + double(project.GapSize));
    project.CellPitchY = NarrowToFloat(double(header.TileHeight) + double(project.GapSize));
    const double stepX = double(project.CellPitchX) * fx;
    const double stepY = double(project.CellPitchY) * fy;
    // Only whole cells count: width 2000 with tile 30, gap 1 and factor 1 gives 2000 / 31 = 64
    // columns and a RealWidth of 1984.
    project.Cols = CellCount(project.Width, stepX);
    project.Rows = CellCount(project.Height, stepY);
    project.RealWidth = project.Cols > 0 ? NarrowToFloat(double(project.Cols) * stepX) : 0.0f;
    project.RealHeight = project.Rows > 0 ? NarrowToFloat(double(project.Rows) * stepY) : 0.0f;
    // The gap adds no pixels here; it affects the picture size only through the column count. A
    // non-finite factor becomes 0 so that it never reaches the rounding.
    project.PictureWidth = PixelExtent(project.CellWidthPx, std::isfinite(fx) ? fx : 0.0, project.Cols);
    project.PictureHeight = PixelExtent(project.CellHeightPx, std::isfinite(fy) ? fy : 0.0, project.Rows);
}

int64_t TotalCells(const TMosaicProject& project)
{
    if (project.Cols <= 0 || project.Rows <= 0)
        return 0;
    // Widened before multiplying, as two large int32 counts would overflow.
    return int64_t(project.Cols) * project.Rows;
}

bool ProjectIsRenderable(const TMosaicProject& p, QString* reason)
{
    // Writes reason only on failure; on success the caller's string stays untouched.
    auto fail = [&](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (p.Cols < 1 || p.Rows < 1)
        return fail(QStringLiteral("The mosaic has no cells (%1 x %2): choose a larger size or a library with a "
                                   "tile size")
                        .arg(p.Cols)
                        .arg(p.Rows));
    if (p.Cols > kMaxGridCols || p.Rows > kMaxGridRows)
        return fail(QStringLiteral("The mosaic would have %1 x %2 cells; at most %3 x %4 are possible")
                        .arg(p.Cols)
                        .arg(p.Rows)
                        .arg(kMaxGridCols)
                        .arg(kMaxGridRows));
    if (p.CellWidthPx < 1 || p.CellHeightPx < 1 || p.CellWidthPx > 1000 || p.CellHeightPx > 1000)
        return fail(QStringLiteral("The cell pixel size %1 x %2 is not usable").arg(p.CellWidthPx).arg(p.CellHeightPx));
    if (!PatternIsUsable(p.Pattern))
        return fail(QStringLiteral("The cell pattern of the project is damaged"));
    if (p.PictureWidth < 1 || p.PictureHeight < 1 ||
        int64_t(p.PictureWidth) * p.PictureHeight > kMaxMosaicPixels)
        return fail(QStringLiteral("The mosaic picture would be %1 x %2 pixels, which is not possible")
                        .arg(p.PictureWidth)
                        .arg(p.PictureHeight));
    return true;
}

} // namespace pc
