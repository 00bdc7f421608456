/*
 * Builds three pattern records, each derived from the one before by changing a few fields, and
 * draws previews of them as coloured shapes on white. WritePatternFiles stores a record first,
 * then has DrawPatternThumbnail paint the same record and saves that picture under a name derived
 * from the pattern's path. Nothing is kept between calls.
 */
#include "pattern_files.h"

#include "common/file_io.h"
#include "imaging/fitting.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace pctools {

pc::TPatternRec GridPattern(float defaultGap)
{
    pc::TPatternRec p = pc::DefaultPattern();
    p.DefaultGap = defaultGap;
    return p;
}

pc::TPatternRec BrickPattern(float defaultGap)
{
    pc::TPatternRec p = GridPattern(defaultGap);
    p.PeriodRows = 2;
    p.Cells[1][0].OffsetX = 0.5;
    return p;
}

pc::TPatternRec HexRowPattern(float defaultGap)
{
    pc::TPatternRec p = BrickPattern(defaultGap);
    p.StepFactorY = 0.75f;
    // Both rows need the factor, because the thumbnail multiplies the whole row position by the
    // cell's own ScaleY: row 2 then starts at 2 * 0.75 = 1.5 cell heights.
    for (int r = 0; r < 2; ++r)
        p.Cells[r][0].ScaleY = 0.75;
    return p;
}

namespace {
QPainterPath ShapePath(int shape, const QRectF& r)
{
    QPainterPath path;
    if (shape == 10) {
        path.addEllipse(r);
    } else if (shape == 60) {
        const double cx = r.center().x(), w = r.width(), h = r.height();
        path.moveTo(cx, r.top());
        path.lineTo(r.right(), r.top() + h / 4);
        path.lineTo(r.right(), r.bottom() - h / 4);
        path.lineTo(cx, r.bottom());
        path.lineTo(r.left(), r.bottom() - h / 4);
        path.lineTo(r.left(), r.top() + h / 4);
        path.closeSubpath();
        (void)w;
    } else {
        path.addRect(r);
    }
    return path;
}
} // namespace

QImage DrawPatternThumbnail(const pc::TPatternRec& pattern, int shape, double tileW, double tileH, int size)
{
    QImage img = pc::NewPicture(size, size, 0xFFFFFFFF);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double gap = pattern.DefaultGap;
    // About six cells across the thumbnail.
    const double cellW = size / 6.0;
    const double cellH = cellW * (tileH + gap) / (tileW + gap);
    // Half the gap on either side, scaled to pixels: size 160 with tiles 20 wide and gap 2 gives a
    // 26.7 pixel cell and a 1.2 pixel inset.
    const double insetX = cellW * gap / ((tileW + gap) * 2), insetY = cellH * gap / ((tileH + gap) * 2);
    const QColor colours[4] = {QColor(70, 130, 180), QColor(230, 160, 60), QColor(110, 170, 90),
                               QColor(200, 90, 90)};
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    for (int r = -1; r < 12; ++r)
        for (int c = -1; c < 8; ++c) {
            const pc::TPatternCell& e = pc::PatternCellFor(pattern, c, r);
            // The scale factors move cells without resizing them, so a ScaleY of 0.75 makes
            // neighbouring rows overlap by a quarter.
            const double left = (c + float(e.OffsetX)) * cellW * float(e.ScaleX);
            const double top = (r + float(e.OffsetY)) * cellH * float(e.ScaleY);
            const QRectF cell(left + insetX + 4, top + insetY + 4, cellW - 2 * insetX, cellH - 2 * insetY);
            p.setBrush(colours[((r % 4) + 4 + c * 3 + 12) % 4]);
            p.drawPath(ShapePath(shape, cell));
        }
    return img;
}

bool WritePatternFiles(const QString& folder, const QString& name, const pc::TPatternRec& pattern, int shape,
                       double tileW, double tileH, QString* error)
{
    const QString path = pc::JoinPath(folder, name);
    // The record is written as it lies in memory, so a change to its layout changes the file
    // format too.
    if (!pc::WriteFileAtomic(path, reinterpret_cast<const char*>(&pattern), sizeof pattern).ToError(error))
        return false;
    return pc::SaveImageAtomic(DrawPatternThumbnail(pattern, shape, tileW, tileH, 160),
                               pc::PatternThumbnailName(path)).ToError(error);
}

} // namespace pctools
