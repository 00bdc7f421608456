/*
 * Turns tile sizes, counts and indexes into picture sizes and rectangles, and draws the picker
 * view from the same cell geometry. Products are taken in 64 bits and tested against limits in
 * most of the slot map code, so damaged records give an empty size or rectangle instead of an
 * overflow. Code that fills a map and code that reads it must use the same slot size, because
 * positions follow from it.
 */
#include "tilelib/maps.h"

#include "common/rounding.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <cstdlib>

namespace pc {

namespace {
// Largest side of a library picture we try to allocate; larger sizes come
// only from damaged records and give an empty picture.
constexpr int64_t kMaxMapSide = 32767;

QSize CheckedSize(int64_t w, int64_t h)
{
    if (w <= 0 || h <= 0 || w > kMaxMapSide || h > kMaxMapSide)
        return QSize(0, 0);
    return QSize(int(w), int(h));
}
} // namespace

// The tests are written as !(w > 0.0) so that NaN fails them as well; infinity is caught by
// isfinite. Rounding up keeps the shorter side at 1 pixel or more, even for very long tiles.
QSize SourceSlotSize(double tileWidth, double tileHeight)
{
    const double w = tileWidth, h = tileHeight;
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h))
        return QSize(0, 0);
    if (w >= h)
        return QSize(kSourceSlotLongSide, int(std::ceil(kSourceSlotLongSide * h / w)));
    return QSize(int(std::ceil(kSourceSlotLongSide * w / h)), kSourceSlotLongSide);
}

// With slots of 100 x 50, 80 tiles need one row, doubled to two, so the map is 8000 x 100; the
// 81st tile makes it 8000 x 200. A count of 0 keeps the width but has height 0, which QSize counts
// as empty.
QSize SlotMapSize(QSize slot, int count)
{
    if (count <= 0)
        return QSize(std::max(0, kMapSlotsPerRow * slot.width()), 0);
    return CheckedSize(int64_t(kMapSlotsPerRow) * slot.width(), 2 * CeilDiv(count, kMapSlotsPerRow) * slot.height());
}

QSize FastMapSize(const TTileLibHeader& header, int tileCount)
{
    return SlotMapSize(QSize(header.CellWidthPx, header.CellHeightPx), tileCount);
}

QSize PickerMapSize(int count)
{
    return QSize(kPickerCellWidth * kPickerColumns,
                 count <= 0 ? 0 : int(kPickerCellHeight * CeilDiv(count, kPickerColumns)));
}

QPoint SlotColRow(int i) { return QPoint(i % kMapSlotsPerRow, i / kMapSlotsPerRow); }

QRect SlotRect(int col, int row, QSize slot)
{
    const int64_t x = int64_t(col) * slot.width(), y = int64_t(row) * slot.height();
    if (slot.isEmpty() || std::abs(x) > kMaxPictureCoordinate || std::abs(y) > kMaxPictureCoordinate)
        return QRect();
    return QRect(int(x), int(y), slot.width(), slot.height());
}

// Unlike SlotRect this has no range check, so col, row and slot must already be sensible. For col
// 5, row 1 and slots of 100 x 50 it gives left 500, top 50, right 600, bottom 100.
TRectI SlotRectI(int col, int row, QSize slot)
{
    return TRectI{slot.width() * col, slot.height() * row, slot.width() * (col + 1), slot.height() * (row + 1)};
}

QRect ToQRect(const TRectI& r)
{
    // The differences are taken in 64 bits because the extremes of two stored 32-bit edges can
    // overflow an int.
    const int64_t w = int64_t(r.Right) - r.Left, h = int64_t(r.Bottom) - r.Top;
    if (w <= 0 || h <= 0 || std::abs(int64_t(r.Left)) > kMaxPictureCoordinate ||
        std::abs(int64_t(r.Top)) > kMaxPictureCoordinate || w > kMaxPictureCoordinate || h > kMaxPictureCoordinate)
        return QRect();
    return QRect(r.Left, r.Top, int(w), int(h));
}

QPoint PickerCellOrigin(int i)
{
    return QPoint(kPickerCellWidth * (i % kPickerColumns), kPickerCellHeight * (i / kPickerColumns));
}

// Position (70, 100) gives 2 + 5 * 2 = 12. Nothing is checked against the map or the tile count,
// so the caller must do that; an x of 160 or more runs on into the next row's tiles.
int PickerTileAt(double x, double y)
{
    return int(Trunc(x / kPickerCellWidth) + kPickerColumns * Trunc(y / kPickerCellHeight));
}

namespace {

// A use count readable in its cell whatever its width: the font shrinks down
// to 8 pixels, then large counts are shortened ("45.1k", "1.2M").
void DrawCount(QPainter& p, const QRectF& box, int32_t count)
{
    // The painter's font must have a pixel size: for a font set in points pixelSize() is -1 and
    // neither loop would run.
    const QFont base = p.font();
    QString text = QString::number(count);
    const qreal room = box.width() - 2;
    QFont font = base;
    for (int size = base.pixelSize(); size >= 8; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= room)
            break;
    }
    // Reached with the font at its smallest and the text still too wide. The shortened text starts
    // again from the full font size, so it is drawn as large as fits.
    if (QFontMetricsF(font).horizontalAdvance(text) > room) {
        text = count >= 1000000 ? QString::number(count / 1e6, 'f', count >= 10000000 ? 0 : 1) + QLatin1Char('M')
                                : QString::number(count / 1e3, 'f', count >= 100000 ? 0 : 1) + QLatin1Char('k');
        font = base;
        for (int size = base.pixelSize(); size >= 8; --size) {
            font.setPixelSize(size);
            if (QFontMetricsF(font).horizontalAdvance(text) <= room)
                break;
        }
    }
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    // Restores the font, since the next call takes its starting size from the painter.
    p.setFont(base);
}

} // namespace

QString DrawPickerView(const TTileLib& lib, QImage& target, const QImage& pickerMap, qreal devicePixelRatio)
{
    QImage view = pickerMap.copy();
    if (!view.isNull() && view.format() != QImage::Format_ARGB32)
        view = view.convertToFormat(QImage::Format_ARGB32);
    // At a ratio above 1 the thumbnails are enlarged once, and the counts and
    // crosses drawn (in the same cell units) at the screen's own pixels.
    if (!view.isNull() && devicePixelRatio > 1.0) {
        view = view.scaled((QSizeF(view.size()) * devicePixelRatio).toSize(), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
        // With the ratio set on the image, QPainter works in cell units, so the coordinates below
        // hold at any ratio.
        view.setDevicePixelRatio(devicePixelRatio);
    }
    const int n = UsedTileCount(lib);
    int enabled = 0;
    {
        // The inner block ends the painter before view is assigned to target.
        QPainter p;
        const bool canDraw = !view.isNull() && p.begin(&view);
        if (canDraw) {
            QFont font = p.font();
            font.setPixelSize(12);
            p.setFont(font);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
        }
        const QPen countPen(QColor::fromRgba(0xFF000000));
        const QPen crossPen(QColor::fromRgba(0xFFFF0000), 2.0);
        for (int i = 0; i < n; ++i) {
            const TTileRec& tile = lib.Tiles[i];
            const QPoint o = PickerCellOrigin(i);
            const int x = o.x(), y = o.y();
            if (canDraw) {
                p.setPen(countPen);
                DrawCount(p, QRectF(x, y + kPickerThumbSize, kPickerCellWidth, kPickerCellHeight - kPickerThumbSize),
                          tile.UseCount);
            }
            // Enabled tiles are counted even when there is no picture to draw on, so the label's
            // count does not depend on the drawing.
            if (tile.Enabled) {
                ++enabled;
            } else if (canDraw) {
                p.setPen(crossPen);
                p.drawLine(QPointF(x + 4, y + 4), QPointF(x + 28, y + 28));
                p.drawLine(QPointF(x + 28, y + 4), QPointF(x + 4, y + 28));
            }
        }
    }
    target = view;
    return QStringLiteral("Enable : %1 / Total : %2").arg(enabled).arg(lib.TileCount);
}

} // namespace pc
