/*
 * Draws a mosaic as a set of JPEG pictures: a cover with the thumbnail and the whole legend, and
 * one sheet per block of cells. The settings are checked and the sheet counts derived first, then
 * the largest block fixes one picture size shared by the cover and the sheets. GenerateSheets
 * saves the cover, then draws and encodes sheets in parallel groups and writes them in order.
 * WriteSheetSet runs such a writer in a hidden folder and then moves the result into the target.
 * Block sizes, counts and picture size must come from the same settings, which PrepareWorkplan
 * brings into step.
 */
#include "outputs/workplan.h"

#include "common/file_io.h"
#include "common/format.h"
#include "common/parallel.h"
#include "common/rounding.h"
#include "engine/drawing.h"
#include "engine/matching.h"
#include "imaging/fitting.h"
#include "outputs/parts_list.h"
#include "outputs/plan_keys.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace pc {

Status CheckWorkplanSettings(const TWorkplanSettings& s)
{
    // Three rows is the least that leaves a legend row, since LegendRows takes two rows off for
    // the header box.
    if (s.ColsPerSheet < 1 || s.RowsPerSheet < 3)
        return Status::Error(QStringLiteral("A sheet must hold at least 1 cell across and 3 cells down; %1 x %2 was asked for")
                                 .arg(s.ColsPerSheet)
                                 .arg(s.RowsPerSheet));
    // The finiteness test is needed because NaN would pass both comparisons. Zero is accepted
    // here, and TextFont later raises it to one pixel.
    if (!std::isfinite(s.FontSize) || s.FontSize < 0.0f || s.FontSize > 1000.0f)
        return Status::Error(QStringLiteral("The text size %1 is not usable").arg(double(s.FontSize)));
    return Status::Ok();
}

void UpdateSheetCounts(TWorkplanSettings& s, const TRenderState& state)
{
    // Rounds up so that a partly filled last block still gets a sheet: 100 cells at 30 per sheet
    // give ceil(3.33) = 4. A block size of zero or less gives no sheets instead of a division by
    // zero.
    auto ceilCount = [](int cells, int perSheet) {
        return perSheet <= 0 ? 0 : SaturateToInt32(int64_t(std::ceil(double(cells) / double(perSheet))));
    };
    s.SheetCols = ceilCount(UsedGridCols(state), s.ColsPerSheet);
    s.SheetRows = ceilCount(UsedGridRows(state), s.RowsPerSheet);
}

// Takes raw numbers and does not validate them; CheckWorkplanSettings does that later, through
// PrepareWorkplan.
TWorkplanSettings MakeWorkplanSettings(const WorkplanInputs& in, double colsPerSheet, double rowsPerSheet,
                                       double fontSize, bool fillCells, bool extraInfo)
{
    TWorkplanSettings s;
    s.ColsPerSheet = SaturateToInt32(RoundHalfEven(colsPerSheet));
    s.RowsPerSheet = SaturateToInt32(RoundHalfEven(rowsPerSheet));
    s.FontSize = float(fontSize);
    s.CellWidthPx = in.Lib.Header.CellWidthPx;
    s.CellHeightPx = in.Lib.Header.CellHeightPx;
    s.FillCells = fillCells;
    s.ExtraInfo = extraInfo;
    // Must follow the two block sizes above, because the counts are divided by them.
    UpdateSheetCounts(s, in.State);
    return s;
}

QString WorkplanSizeText(const TMosaicProject& p)
{
    return QStringLiteral("Size ") + FormatFixed2(p.RealWidth) + QLatin1Char('x') + FormatFixed2(p.RealHeight) +
           SizeUnitName(p.SizeUnit);
}

QString WorkplanCellCountText(const TRenderState& state)
{
    // The product is taken in 64 bits, so a very large grid cannot overflow it.
    return QStringLiteral("Count %1x%2=%3")
        .arg(state.GridCols)
        .arg(state.GridRows)
        .arg(int64_t(state.GridCols) * state.GridRows);
}

QString WorkplanSheetCountText(const TWorkplanSettings& s)
{
    return QStringLiteral("%1x%2=%3 Sheets").arg(s.SheetCols).arg(s.SheetRows).arg(int64_t(s.SheetCols) * s.SheetRows);
}

QString WorkplanProgressText(int n, int total) { return QStringLiteral("Current %1 / Total %2").arg(n).arg(total); }

QString CoverMapFileName() { return QStringLiteral("Sheet_Covermap.jpg"); }
// Both numbers count from 0. IsWorkplanFileName matches this exact form, so a change here needs
// the same change in its pattern, or sheets of earlier runs would no longer be recognised and
// removed.
QString SheetFileName(int sx, int sy) { return QStringLiteral("Sheet_X%1 Y%2.jpg").arg(sx).arg(sy); }
QString SheetTitle(int sx, int sy) { return QStringLiteral("Sheet_X%1_Y%2").arg(sx).arg(sy); }

// The block's bounds in mosaic picture pixels, found as the union of its cells' rectangles, so it
// does not depend on which cell reaches furthest. The first cell seeds the union, so a block
// without cells still yields that one cell's rectangle.
TRectI SheetRect(const WorkplanInputs& in, const TWorkplanSettings& s, int firstCol, int firstRow)
{
    TRectF32 b = CellRect(firstCol, firstRow, in.Project);
    // Blocks at the right and bottom edge are cut to the used grid: with 100 used columns and 30
    // per sheet, the block starting at column 90 has min(30, 10) = 10 columns.
    const int cols = std::min(s.ColsPerSheet, UsedGridCols(in.State) - firstCol);
    const int rows = std::min(s.RowsPerSheet, UsedGridRows(in.State) - firstRow);
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) {
            const TRectF32 c = CellRect(firstCol + i, firstRow + j, in.Project);
            b.Left = std::min(b.Left, c.Left);
            b.Top = std::min(b.Top, c.Top);
            b.Right = std::max(b.Right, c.Right);
            b.Bottom = std::max(b.Bottom, c.Bottom);
        }
    // Rounding waits until the union is complete, so that the cells' fractions do not add up
    // across the block.
    auto round = [](float v) { return SaturateToInt32(RoundHalfEven(v)); };
    return TRectI{round(b.Left), round(b.Top), round(b.Right), round(b.Bottom)};
}

// Finds the greatest width and the greatest height separately, so they may come from different
// sheets. One size for the whole set lets the frame, the header box and the legend sit at the same
// place on each picture.
SheetSize MaxSheetSize(const WorkplanInputs& in, const TWorkplanSettings& settings)
{
    // The counts are refreshed on a copy, so stale counts in the caller's settings do no harm and
    // the caller's settings stay as they are.
    TWorkplanSettings s = settings;
    UpdateSheetCounts(s, in.State);
    SheetSize m;
    for (int sx = 0; sx < s.SheetCols; ++sx)
        for (int sy = 0; sy < s.SheetRows; ++sy) {
            const TRectI r = SheetRect(in, s, sx * s.ColsPerSheet, sy * s.RowsPerSheet);
            // The difference is formed in 64 bits because saturated edges could overflow an int.
            m.MaxW = std::max<int>(m.MaxW, SaturateToInt32(int64_t(r.Right) - r.Left));
            m.MaxH = std::max<int>(m.MaxH, SaturateToInt32(int64_t(r.Bottom) - r.Top));
        }
    return m;
}

namespace {

// The first two cell rows beside the block belong to the header box. The lower bound of 1 keeps
// the divisions in PictureWidth64 and LegendEntry from dividing by zero when the settings were not
// checked.
int LegendRows(const TWorkplanSettings& s) { return std::max(1, s.RowsPerSheet - 2); }

// The result stays in 64 bits so that PrepareWorkplan can compare the true width with its limits
// before WorkplanPictureSize saturates it.
int64_t PictureWidth64(const WorkplanInputs& in, const TWorkplanSettings& s, const SheetSize& max)
{
    // Without the extra information there is just a 50 pixel margin on each side. Legend columns
    // begin at MaxW + 100, which is then the right edge, so the painter clips them away.
    if (!s.ExtraInfo)
        return int64_t(max.MaxW) + 100;
    // The 150 is the left margin, the gap before the legend and the right margin, 50 each. With
    // MaxW 1200, 45 tiles and 20 rows per sheet, the legend has 18 rows and ceil(45 / 18) = 3
    // columns, so the width is 1200 + 600 + 150 = 1950.
    return int64_t(max.MaxW) + CeilDiv(UsedTileCount(in.Lib), LegendRows(s)) * 200 + 150;
}

QFont TextFont(double size, bool bold = false)
{
    QFont f;
    // Sizes are in pixels, so text keeps its proportion to the cells whatever the picture's
    // resolution. Qt does not accept a pixel size below 1.
    f.setPixelSize(std::max(1, int(RoundHalfEven(size))));
    f.setBold(bold);
    return f;
}

void Text(QPainter& p, const QRectF& r, const QString& text, Qt::Alignment align = Qt::AlignCenter)
{
    // Without clipping, a text wider than its rectangle runs on beyond it. Callers with a
    // neighbour to respect shorten the text first.
    p.drawText(r, align | Qt::TextSingleLine | Qt::TextDontClip, text);
}

QRectF Edges(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

// Leaves its pen and an empty brush set on the painter, so callers that draw afterwards must set
// their own.
void Border(QPainter& p, const QRectF& r, double width)
{
    p.setPen(QPen(QColor(0, 0, 0), width));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

QRectF FrameRect(const SheetSize& max) { return Edges(50, 50, max.MaxW + 50, max.MaxH + 50); }

QRectF HeaderBox(const TWorkplanSettings& s, const SheetSize& max, int pictureWidth)
{
    // Ends at 2 * CellHeightPx + 50, exactly where LegendEntry places its first row.
    return Edges(max.MaxW + 100, 50, pictureWidth - 50, 2 * s.CellHeightPx + 50);
}

// What the badges and the legend print for each slot: the plan's keys when
// the choices ask for them, else the slot index.
std::vector<QString> TileLabels(const WorkplanInputs& in)
{
    std::vector<QString> labels(static_cast<size_t>(UsedTileCount(in.Lib)));
    std::optional<PlanKeys> keys;
    if (in.Choices.Ids)
        keys = MakePlanKeys(in.State, in.Lib, *in.Choices.Ids);
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i] = keys ? keys->Of(int(i)) : QString::number(i);
    return labels;
}

// A legend column is 200 pixels: a band of 198 with the swatch, the key and
// "count_name", each text measured into its place and cut with "..." where it
// would not fit, so nothing runs over the swatch, the next column or the
// sheet's edge.
constexpr double kLegendBand = 198;

// The proportions shared by all legend rows of a picture, so that keys and names line up in
// columns.
struct LegendLayout {
    QFont Font;
    double SwatchW = 0; // the swatch's width: a cell's, at most a third of the band
    double KeyW = 0;    // the key column's: the widest key's, at most half of what is left
};

LegendLayout MakeLegendLayout(const TWorkplanSettings& s, double fontSize, const std::vector<QString>& labels,
                              const std::vector<int64_t>& uses)
{
    LegendLayout l;
    // At most a row high, so that the rows do not run into each other.
    l.Font = TextFont(std::min(fontSize, std::max(1.0, double(s.CellHeightPx) - 2)));
    // A cell 48 wide gives a swatch of 48, and one 100 wide is held to 198 / 3 = 66.
    l.SwatchW = std::clamp(double(s.CellWidthPx), 0.0, kLegendBand / 3);
    const QFontMetricsF fm(l.Font);
    double widest = 0;
    // Unused tiles print no key, so a long key among them must not widen the column.
    for (size_t i = 0; i < labels.size() && i < uses.size(); ++i)
        if (uses[i] > 0)
            widest = std::max(widest, fm.horizontalAdvance(labels[i]));
    // The 8 extra pixels are padding, of which LegendEntry uses 4. With a swatch of 48 and a
    // widest key of 30.2, the column is min(31 + 8, 75) = 39, leaving the rest of the band to the
    // count and name.
    l.KeyW = std::min(std::ceil(widest) + 8, (kLegendBand - l.SwatchW) / 2);
    return l;
}

// One legend slot: a light band for every tile, and for a tile used j > 0
// times its swatch, its key (or index) and "j_ShortName".
void LegendEntry(QPainter& p, const WorkplanInputs& in, const TWorkplanSettings& s, const SheetSize& max,
                 const LegendLayout& l, const std::vector<QString>& labels, int i, int64_t j)
{
    const int per = LegendRows(s);
    // Slots run down a column before starting the next: with 18 rows, slot 20 lands in column 1,
    // row 2, at x = MaxW + 300 and y = 50 + 4 * ch.
    const int k = i / per, m = i % per;
    const double ch = s.CellHeightPx;
    const double u = max.MaxW + 100 + 200.0 * k;
    const double top = 50 + (m + 2) * ch;
    p.save();
    // Alternating shades help the eye follow a row. Saving and restoring the painter keeps this
    // faint opacity off the swatch and text.
    p.setOpacity(i % 2 == 0 ? 0.05 : 0.10);
    p.fillRect(QRectF(u, top, kLegendBand, ch), QColor(0, 0, 0));
    p.restore();
    if (j <= 0)
        return;
    // The picker map holds five tiles per row, 32 pixels apart across and 48 down, and the upper
    // 32 x 32 of each place is taken. Tile 7 is thus read from (64, 48).
    if (!in.PickerMap.isNull())
        p.drawImage(QRectF(u, top, l.SwatchW, ch), in.PickerMap, QRectF(32.0 * (i % 5), 48.0 * (i / 5), 32, 32));
    p.save();
    p.setFont(l.Font);
    const QFontMetricsF fm(l.Font);
    const double keyLeft = u + l.SwatchW + 2, nameLeft = keyLeft + l.KeyW, right = u + kLegendBand - 3;
    Text(p, Edges(keyLeft, top, nameLeft, top + ch), fm.elidedText(labels[size_t(i)], Qt::ElideRight, l.KeyW - 4));
    const QString name = QString::number(j) + QLatin1Char('_') + in.Lib.Tiles[i].ShortName.ToQString();
    Text(p, Edges(nameLeft, top, right, top + ch), fm.elidedText(name, Qt::ElideRight, right - nameLeft),
         Qt::AlignLeft | Qt::AlignVCenter);
    p.restore();
}

// The output picture at its size, cleared to opaque white, with a painter on it.
bool BeginPicture(QPainter& p, QImage& picture, const QSize& size)
{
    // A picture that already fits is drawn over instead of allocated anew, which saves memory
    // traffic when GenerateSheets reuses its slots. It has to be replaced before the painter
    // starts on it.
    if (picture.size() != size || picture.format() != QImage::Format_ARGB32)
        picture = QImage(size, QImage::Format_ARGB32);
    picture.fill(0xFFFFFFFF);
    // Fails when the image could not be made, for instance for want of memory. Callers then return
    // with nothing drawn.
    if (!p.begin(&picture))
        return false;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    return true;
}

// The sheets' blocks over the mosaic thumbnail, shown at `shown` scaled by k:
// each block's outline with its sheet's name ("X2 Y3", as its file is named).
void DrawSheetGrid(QPainter& p, const WorkplanInputs& in, const TWorkplanSettings& s, const QRectF& shown, double k)
{
    const QRectF area = MosaicAreaOfThumbnail(in.Thumbnail, in.Project);
    if (area.isEmpty() || in.Project.PictureWidth < 1 || in.Project.PictureHeight < 1)
        return;
    // Leads from mosaic picture pixels through the thumbnail to the cover. With a picture 4000
    // wide, an area 200 wide and k = 3, kx is 0.15, so a block starting at 1000 is outlined 150
    // right of x0.
    const double kx = k * area.width() / in.Project.PictureWidth, ky = k * area.height() / in.Project.PictureHeight;
    const double x0 = shown.left() + area.left() * k, y0 = shown.top() + area.top() * k;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont font = TextFont(12, true);
    p.setFont(font);
    const QFontMetricsF fm(font);
    for (int sx = 0; sx < s.SheetCols; ++sx)
        for (int sy = 0; sy < s.SheetRows; ++sy) {
            const TRectI r = SheetRect(in, s, sx * s.ColsPerSheet, sy * s.RowsPerSheet);
            const QRectF box = Edges(x0 + r.Left * kx, y0 + r.Top * ky, x0 + r.Right * kx, y0 + r.Bottom * ky);
            p.setPen(QPen(QColor(200, 0, 0), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            const QString label = QStringLiteral("X%1 Y%2").arg(sx).arg(sy);
            const QSizeF size(fm.horizontalAdvance(label) + 6, fm.height() + 2);
            // The outline is already drawn at this point, so a small block loses its name but not
            // its border.
            if (size.width() > box.width() || size.height() > box.height())
                continue; // too small a block to carry its name
            const QRectF tag(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawRect(tag);
            p.setPen(QColor(0, 0, 0));
            Text(p, tag, label);
        }
    p.restore();
}

} // namespace

// The part of the thumbnail the mosaic really covers, without the bands beside it. A 1024 x 512
// picture in a 256 x 256 thumbnail has k = 0.25, which gives 256 x 128 placed at (0, 64). Any side
// of zero or less gives an empty rectangle, on which DrawSheetGrid draws nothing.
QRectF MosaicAreaOfThumbnail(const QImage& thumbnail, const TMosaicProject& project)
{
    const int tw = thumbnail.width(), th = thumbnail.height();
    const int pw = project.PictureWidth, ph = project.PictureHeight;
    if (tw <= 0 || th <= 0 || pw <= 0 || ph <= 0)
        return QRectF();
    // As FitIntoBox places it: scaled to fit, sizes truncated, centred.
    const double k = std::min(double(tw) / pw, double(th) / ph);
    const int w = int(Trunc(k * pw)), h = int(Trunc(k * ph));
    // The halving is done in whole numbers, so an odd remainder drops half a pixel.
    return QRectF((tw - w) / 2, (th - h) / 2, w, h);
}

QSize WorkplanPictureSize(const WorkplanInputs& in, const TWorkplanSettings& s, const SheetSize& max)
{
    return QSize(SaturateToInt32(PictureWidth64(in, s, max)), SaturateToInt32(int64_t(max.MaxH) + 100));
}

void DrawCoverMap(const WorkplanInputs& in, const TWorkplanSettings& settings, const SheetSize& max, QImage& picture)
{
    // A copy is brought up to date, so the grid and the printed total agree with the state even if
    // the caller's counts are old.
    TWorkplanSettings s = settings;
    UpdateSheetCounts(s, in.State);
    const QSize size = WorkplanPictureSize(in, s, max);
    QPainter painter;
    if (!BeginPicture(painter, picture, size))
        return;
    QPainter* p = &painter;
    Border(*p, FrameRect(max), 1);
    const QImage& thumb = in.Thumbnail;
    if (!thumb.isNull() && max.MaxW > 0 && max.MaxH > 0) {
        // The smaller ratio keeps the thumbnail's proportions, and what is left over is split
        // evenly to centre it in the frame.
        const double k = std::min(double(max.MaxW) / thumb.width(), double(max.MaxH) / thumb.height());
        const double w = thumb.width() * k, h = thumb.height() * k;
        const QRectF shown(50 + (max.MaxW - w) / 2, 50 + (max.MaxH - h) / 2, w, h);
        p->drawImage(shown, thumb, QRectF(0, 0, thumb.width(), thumb.height()));
        DrawSheetGrid(*p, in, s, shown, k);
    }
    p->setFont(TextFont(12));
    Border(*p, HeaderBox(s, max, size.width()), 1);
    const double ch = s.CellHeightPx;
    // The right edge lies beyond the picture, which does not matter because these texts are
    // aligned left.
    const double left = max.MaxW + 150, right = size.width() + 100;
    // Splits the header box into three text lines. With cells 40 high they lie at 50 to 74, 74 to
    // 98 and 98 to 130.
    const double row1 = double(RoundHalfEven(0.6 * ch)) + 50, row2 = double(RoundHalfEven(1.2 * ch)) + 50;
    const TMosaicProject& pr = in.Project;
    const TTileLibHeader& h = in.Lib.Header;
    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    Text(*p, Edges(left, 50, right, row1),
         QStringLiteral("Mosaic Size ") + FormatFixed2(pr.RealWidth) + QStringLiteral(" x") +
             FormatFixed2(pr.RealHeight) + SizeUnitName(pr.SizeUnit) +
             QStringLiteral(" Tile %1x%2").arg(pr.Cols).arg(pr.Rows),
         leftMiddle);
    Text(*p, Edges(left, row1, right, row2),
         h.LibName.ToQString() + QLatin1Char(' ') + FormatFixed2(h.TileWidth) + QLatin1Char(',') +
             FormatFixed2(h.TileHeight) + SizeUnitName(h.SizeUnit),
         leftMiddle);
    const QString total =
        QStringLiteral("Total %1x%2=%3 Sheets").arg(s.SheetCols).arg(s.SheetRows).arg(int64_t(s.SheetCols) * s.SheetRows);
    Text(*p, Edges(left, row2, right, 2 * ch + 50), total, leftMiddle);
    if (in.Choices.Ids) {
        // The sheets show the mosaic as it is seen when done; a maker of the
        // indirect method must not take them for the mirrored back.
        const QFontMetricsF fm(p->font());
        // Starts 20 pixels after the total and stops 10 short of the header box's right edge. In a
        // narrow box the room can turn negative, hence the lower bound of 0 when shortening the
        // text.
        const double from = left + fm.horizontalAdvance(total) + 20, to = size.width() - 60;
        Text(*p, Edges(from, row2, to, 2 * ch + 50),
             fm.elidedText(QStringLiteral("Seen from the front (not mirrored)"), Qt::ElideRight, std::max(0.0, to - from)),
             Qt::AlignRight | Qt::AlignVCenter);
    }

    // The cover counts each tile over the whole mosaic, whereas the legend of a sheet counts that
    // sheet's cells.
    const std::vector<int64_t> uses = CountCellTiles(in.State, in.Lib);
    const std::vector<QString> labels = TileLabels(in);
    const LegendLayout legend = MakeLegendLayout(s, 12, labels, uses);
    for (size_t i = 0; i < uses.size(); ++i)
        LegendEntry(*p, in, s, max, legend, labels, int(i), uses[i]);

    Text(*p, Edges(50, size.height() - 45, 500, size.height() - 5),
         QStringLiteral("Workplan Generated by Pebblecraft - https://pebblecraft.example"));
}

namespace {

// What every sheet of a run prints alike: the tiles' labels and the legend's
// layout, found once for all sheets.
struct SheetLabels {
    std::vector<QString> Labels;
    LegendLayout Legend;
};

SheetLabels MakeSheetLabels(const WorkplanInputs& in, const TWorkplanSettings& s)
{
    SheetLabels l;
    l.Labels = TileLabels(in);
    // Uses the counts of the whole mosaic rather than of one sheet, so the key column is equally
    // wide on all sheets and the layout can be shared.
    l.Legend = MakeLegendLayout(s, s.FontSize, l.Labels, CountCellTiles(in.State, in.Lib));
    return l;
}

// Draws one block with labels prepared beforehand. It changes nothing but the given picture, which
// lets GenerateSheets call it from several threads, each with its own picture.
void DrawSheetWith(const WorkplanInputs& in, const TWorkplanSettings& settings, const SheetSize& max,
                   const SheetLabels& sheetLabels, QImage& picture, int firstCol, int firstRow)
{
    const TWorkplanSettings& s = settings;
    const TRectI sheet = SheetRect(in, s, firstCol, firstRow);
    // Shifts mosaic coordinates so that the block's top left corner falls on the frame's corner at
    // (50, 50).
    const double dx = 50.0 - sheet.Left, dy = 50.0 - sheet.Top;
    const QSize size = WorkplanPictureSize(in, s, max);
    QPainter painter;
    if (!BeginPicture(painter, picture, size))
        return;
    QPainter* p = &painter;
    p->setFont(TextFont(s.FontSize));
    const int cw = s.CellWidthPx, ch = s.CellHeightPx;
    // Cells without area or over 1000 pixels on a side get no badges; the sheet then shows just
    // its frame, header box and legend.
    const bool badges = cw > 0 && ch > 0 && cw <= 1000 && ch <= 1000;
    QImage badge = badges ? NewPicture(cw, ch, 0x00000000) : QImage();
    const std::vector<QString>& labels = sheetLabels.Labels;
    const LegendLayout& legend = sheetLabels.Legend;
    // Keys of any length print in one size that fits the badges.
    const QFont badgeFont = in.Choices.Ids ? FitTextsInCircle(TextFont(s.FontSize, true), labels, cw, ch)
                                           : TextFont(s.FontSize, true);

    const int count = UsedTileCount(in.Lib);
    // A block starting beyond the used grid would give a negative count, which becomes an empty
    // block here.
    const int cols = std::max(0, std::min(s.ColsPerSheet, UsedGridCols(in.State) - firstCol));
    const int rows = std::max(0, std::min(s.RowsPerSheet, UsedGridRows(in.State) - firstRow));
    // The block's cells by tile, in drawing order (column outer, row inner).
    std::vector<std::vector<TCellPos>> byTile(static_cast<size_t>(count));
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const int t = in.State.Cell(firstCol + c, firstRow + r).Tile;
            // Cells whose tile number lies outside the used slots are left blank and not counted.
            if (t >= 0 && t < count)
                byTile[size_t(t)].push_back({firstCol + c, firstRow + r});
        }

    for (int i = 0; i < count; ++i) {
        const std::vector<TCellPos>& cells = byTile[size_t(i)];
        // One badge image is redrawn for each tile and then stamped on all its cells, so text and
        // ellipse are rendered once per tile and not once per cell. The painter on it ends with
        // this block, before the badge is read as an image.
        if (badges && !cells.empty()) {
            // The badge of a tile depends on the tile only; it is drawn only
            // where the sheet shows it.
            QPainter b(&badge);
            b.setRenderHint(QPainter::Antialiasing, true);
            b.setRenderHint(QPainter::TextAntialiasing, true);
            const QRectF all(0, 0, cw, ch);
            QColor textColor(0, 0, 0);
            if (!s.FillCells) {
                badge.fill(0xFFFFFFFF);
                b.setPen(QPen(QColor(0, 0, 0), 1.0));
                b.setBrush(Qt::NoBrush);
                // Drawn in by half a pixel so that the one pixel outline stays whole within the
                // badge.
                b.drawEllipse(all.adjusted(0.5, 0.5, -0.5, -0.5));
            } else {
                const TPixelRec& avg = in.Lib.Tiles[i].AvgColor;
                // Wipes the previous tile's badge and leaves the corners around the ellipse
                // transparent.
                badge.fill(0x00000000);
                b.setPen(Qt::NoPen);
                b.setBrush(QColor::fromRgba(ColorFromPixel(avg)));
                b.drawEllipse(all);
                // White text on dark tiles, black on light ones: a gray of 128 still gets white,
                // 129 gets black.
                if (avg.Gray <= 128)
                    textColor = QColor(255, 255, 255);
            }
            b.setPen(textColor);
            b.setFont(badgeFont);
            Text(b, all, labels[size_t(i)]);
        }
        Border(*p, FrameRect(max), 2);
        Border(*p, HeaderBox(s, max, size.width()), 1);
        p->setPen(QColor(0, 0, 0));
        if (badges)
            for (const TCellPos& pos : cells) {
                const TRectF32 r = CellRect(pos.Col, pos.Row, in.Project);
                p->drawImage(Edges(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy), badge,
                             QRectF(0, 0, cw, ch));
            }
        // Runs for tiles absent from this block too, with a count of 0, so their empty bands keep
        // each tile at the same legend place on all sheets.
        LegendEntry(*p, in, s, max, legend, labels, i, int64_t(cells.size()));
    }
}

} // namespace

// Works out the labels anew on each call, which suits a single sheet; for a whole run
// GenerateSheets prepares them once.
void DrawSheet(const WorkplanInputs& in, const TWorkplanSettings& settings, const SheetSize& max, QImage& picture,
               int firstCol, int firstRow)
{
    DrawSheetWith(in, settings, max, MakeSheetLabels(in, settings), picture, firstCol, firstRow);
}

// Checks the settings, then fills in the sheet counts and the largest block, in that order because
// each step relies on the one before. On failure of the first check, settings and max are left
// untouched.
Status PrepareWorkplan(const WorkplanInputs& in, TWorkplanSettings& settings, SheetSize& max)
{
    if (Status s = CheckWorkplanSettings(settings); !s)
        return s;
    UpdateSheetCounts(settings, in.State);
    max = MaxSheetSize(in, settings);
    // Measured in 64 bits, since the saturated size of WorkplanPictureSize could hide how far a
    // picture exceeds the limits.
    const int64_t w = PictureWidth64(in, settings, max), h = int64_t(max.MaxH) + 100;
    if (w * h > kMaxMosaicPixels || w > 65500 || h > 65500)
        return Status::Error(QStringLiteral("The workplan pictures would be %1 x %2 pixels, too large for a JPEG picture; "
                                            "choose fewer cells per sheet")
                                 .arg(w)
                                 .arg(h));
    // More rows per sheet help with the width because the legend needs fewer columns: 90 tiles
    // take 5 columns (1000 pixels) at 20 rows per sheet, but 3 (600 pixels) at 32.
    if (w > kMaxWorkplanPictureSide || h > kMaxWorkplanPictureSide)
        return Status::Error(QStringLiteral("The workplan pictures would be %1 x %2 pixels, more than the %3 x %3 a "
                                            "sheet may have; choose fewer cells per sheet, or more rows per sheet for "
                                            "a shorter legend")
                                 .arg(w)
                                 .arg(h)
                                 .arg(kMaxWorkplanPictureSide));
    return Status::Ok();
}

// Settings come by value because PrepareWorkplan updates them. On an error the files written so
// far remain and are listed in `written`; clearing them away is up to the caller, as WriteSheetSet
// does with its hidden folder.
Status GenerateSheets(const WorkplanInputs& in, TWorkplanSettings settings, const QString& folder,
                      QStringList* written, const SheetWrittenFn& onSheet)
{
    SheetSize max;
    if (Status s = PrepareWorkplan(in, settings, max); !s)
        return s;
    QImage picture;
    DrawCoverMap(in, settings, max, picture);
    const QString coverFile = JoinPath(folder, CoverMapFileName());
    if (Status s = SaveImageAtomic(picture, coverFile); !s)
        return s;
    if (written)
        written->append(coverFile);
    // Releases the cover's pixels before a whole group of sheets is held in memory.
    picture = QImage();

    // Sheet column outer, sheet row inner. A few sheets at a time are drawn
    // and encoded on all cores; then, in order, each is written and reported.
    const int total = settings.SheetCols * settings.SheetRows;
    std::vector<std::pair<int, int>> order;
    order.reserve(size_t(std::max(total, 0)));
    for (int sx = 0; sx < settings.SheetCols; ++sx)
        for (int sy = 0; sy < settings.SheetRows; ++sy)
            order.emplace_back(sx, sy);
    // Made before the threads start, which then merely read it.
    const SheetLabels labels = MakeSheetLabels(in, settings);
    const int group = WorkerThreads();
    const size_t sheetSlots = static_cast<size_t>(group);
    // One slot for each sheet of a group, reused by the next group, so memory grows with the
    // number of threads and not with the number of sheets.
    std::vector<QImage> pictures(sheetSlots);
    std::vector<QByteArray> encoded(sheetSlots);
    std::vector<Status> encodedStatus(sheetSlots);
    // With 10 sheets and groups of 4, the groups start at 0, 4 and 8, and the last one holds
    // min(4, 2) = 2.
    for (int first = 0; first < total; first += group) {
        const int n = std::min(group, total - first);
        // Each call touches just the slot of its own index, so no locking is needed.
        ParallelFor(n, [&](int i) {
            const auto [sx, sy] = order[size_t(first + i)];
            QImage& sheet = pictures[size_t(i)];
            DrawSheetWith(in, settings, max, labels, sheet, sx * settings.ColsPerSheet, sy * settings.RowsPerSheet);
            // The title goes into the second row of the header box. It needs a new painter, as the
            // one in DrawSheetWith has ended by now.
            if (settings.ExtraInfo) {
                QPainter p(&sheet);
                p.setRenderHint(QPainter::TextAntialiasing, true);
                p.setPen(QColor(0, 0, 0));
                p.setFont(TextFont(double(settings.FontSize) * 1.5));
                const double ch = settings.CellHeightPx;
                Text(p, Edges(max.MaxW + 100, ch + 50, max.MaxW + 298, 2 * ch + 50), SheetTitle(sx, sy));
            }
            // A failure is kept in the slot, because the function cannot return from inside a
            // worker; the loop below picks it up in sheet order.
            encodedStatus[size_t(i)] = EncodeImage(sheet, JoinPath(folder, SheetFileName(sx, sy)), encoded[size_t(i)]);
        });
        for (int i = 0; i < n; ++i) {
            const auto [sx, sy] = order[size_t(first + i)];
            const QString file = JoinPath(folder, SheetFileName(sx, sy));
            if (!encodedStatus[size_t(i)])
                return encodedStatus[size_t(i)];
            if (Status s = WriteFileAtomic(file, encoded[size_t(i)]); !s)
                return s;
            if (written)
                written->append(file);
            // Reported after the file is written, with numbers starting at 1. The picture belongs
            // to a slot that the next group draws over, so a receiver that wants to keep it must
            // take its own copy.
            if (onSheet)
                onSheet(first + i + 1, total, pictures[size_t(i)]);
        }
    }
    return Status::Ok();
}

bool IsWorkplanFileName(const QString& name)
{
    // Matches sheets of any number, so those of a larger earlier plan are found as well.
    // "Sheet_X12 Y3.jpg" matches, while the printed title's form "Sheet_X12_Y3" does not.
    static const QRegularExpression sheet(QStringLiteral("^Sheet_X\\d+ Y\\d+\\.jpg$"));
    return name == CoverMapFileName() || sheet.match(name).hasMatch();
}

// Plans the move without touching the disk: each written file is renamed to its bare name in the
// folder, and workplan files the new run did not produce are removed. If an earlier plan had 4
// sheet columns and the new one has 2, the sheets of X2 and X3 go. Files with other names are left
// alone.
FolderChanges WorkplanFolderChanges(const QString& folder, const QStringList& written)
{
    FolderChanges changes;
    const QDir dir(folder);
    QStringList names;
    for (const QString& file : written) {
        const QString name = QFileInfo(file).fileName();
        // The source is given relative to the target folder, so it includes the hidden folder's
        // name.
        changes.Renames.append({dir.relativeFilePath(file), name});
        names.append(name);
    }
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (IsWorkplanFileName(name) && !names.contains(name))
            changes.Removals.append(name);
    return changes;
}

// Replaces a folder's workplan as a whole: `write` fills a hidden folder, and the target's own
// files are not changed until it has succeeded. It must put its files into the folder it is given
// and list their paths.
Status WriteSheetSet(const QString& folder, const std::function<Status(const QString&, QStringList&)>& write)
{
    // Declared before the hidden folder and so destroyed after it, which keeps the lock object
    // alive until the temporary files are cleared away.
    FolderLock lock;
    if (Status s = LockFolderForWriting(lock, folder); !s)
        return s;
    // Lies inside the target folder, so the files are later moved by a rename within one place
    // rather than copied. Qt deletes it with its contents when the function returns, on failure
    // too.
    QTemporaryDir hidden(JoinPath(folder, QLatin1String(kSaveTemporaryPrefix) + QStringLiteral("XXXXXX")));
    if (!hidden.isValid())
        return Status::Error(QStringLiteral("Cannot write into the folder \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(folder), hidden.errorString()));
    QStringList written;
    // Messages from the writer name the hidden folder, which means nothing to the user, so the
    // target's path is put in its place. A cancelled status is passed on unchanged, as a new error
    // would lose that mark.
    if (Status s = write(hidden.path(), written); !s)
        return s.cancelled() ? s : Status::Error(QString(s.message()).replace(hidden.path(), folder));
    return CommitFolderChanges(folder, WorkplanFolderChanges(folder, written));
}

} // namespace pc
