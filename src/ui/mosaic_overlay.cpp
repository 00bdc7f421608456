/*
 * Paints the cell grid and the workplan sections on a see-through child of the mosaic view, and
 * numbers the cells on rulers beside it. CornerAt is the shared mapping from cell corners to view
 * pixels; grid, section boxes and ruler numbers go through it, so they agree at whatever size the
 * view has. The sections are cached: they are planned when switched on and again in MosaicChanged,
 * and painting only reads them. Nothing here listens for a new mosaic or for scrolling, so the
 * owner has to call MosaicChanged and repaint the rulers.
 */
#include "ui/mosaic_overlay.h"

#include "engine/drawing.h"
#include "outputs/pdf_workplan.h"
#include "ui/picture_view.h"
#include "ui/view_colours.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace pc {

// Walks the planned layout row by row, so the sections come out left to right, then top to bottom.
QList<TSectionBox> WorkplanSections(const Workspace& ws)
{
    QList<TSectionBox> sections;
    if (ws.RenderState->MosaicReady == 0)
        return sections;
    const WorkplanInputs in{*ws.RenderState, ws.CurrentProject(), ws.WorkingLib, ws.PickerMap, ws.MosaicThumbnail};
    PdfWorkplanLayout layout;
    if (!PlanPdfWorkplan(in, PdfWorkplanOptions{}, layout))
        return sections;
    for (int row = 0; row < layout.SectionRows; ++row)
        for (int col = 0; col < layout.SectionCols; ++col) {
            const PdfSectionCells cells = SectionCells(layout, col, row);
            // The rectangle counts cells, not pixels. QRect's right() is the last column itself,
            // so a far edge is taken as left() + width().
            sections.append({SectionLabel(col, row), QRect(cells.FirstCol, cells.FirstRow, cells.Cols, cells.Rows)});
        }
    return sections;
}

TMosaicOverlay::TMosaicOverlay(const Workspace& ws, TPictureView* view) : QWidget(view), ws_(ws), view_(view)
{
    setObjectName(QStringLiteral("Overlay_mosaic"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // A child widget does not follow its parent's size by itself; the filter passes on later
    // resizes, and the line below takes the size the view has now.
    view->installEventFilter(this);
    setGeometry(view->rect());
    // Hidden explicitly, so that showing the view does not bring the overlay up with it; the two
    // setters decide from here on.
    hide();
}

bool TMosaicOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::Resize)
        setGeometry(view_->rect());
    // The resize is only observed, not consumed: the view still handles it.
    return QWidget::eventFilter(watched, event);
}

void TMosaicOverlay::SetGridShown(bool on)
{
    grid_ = on;
    setVisible(grid_ || sectionsShown_);
    raise();
    update();
}

void TMosaicOverlay::SetSectionsShown(bool on)
{
    sectionsShown_ = on;
    // MosaicChanged skips planning while the sections are off, so the cached list may be out of
    // date here and is made afresh.
    if (on)
        sections_ = WorkplanSections(ws_);
    // Grid and sections share this one widget, which goes away only when both are off.
    setVisible(grid_ || sectionsShown_);
    raise();
    update();
}

void TMosaicOverlay::MosaicChanged()
{
    if (sectionsShown_)
        sections_ = WorkplanSections(ws_);
    update();
}

// Scales from the mosaic picture to the view's actual size, each axis by itself. With a picture
// 2000 wide in a view 1000 wide, a corner at 300 lands at 150. Without a picture the result is the
// origin, which also avoids dividing by zero.
QPointF TMosaicOverlay::CornerAt(int col, int row) const
{
    const QSize picture = ws_.MosaicPicture.size();
    if (picture.isEmpty())
        return QPointF();
    const double sx = double(view_->width()) / picture.width();
    const double sy = double(view_->height()) / picture.height();
    const TMosaicProject& project = ws_.CurrentProject();
    // A corner past the last cell is the last cell's far edge.
    const TRectF32 first = CellRect(std::max(0, col - 1), std::max(0, row - 1), project);
    const TRectF32 at = CellRect(col, row, project);
    // In a grid of 40 columns there is no cell 40, so corner 40 is the right edge of cell 39. The
    // test for col > 0 keeps corner 0 on a left edge even when the grid has no columns.
    const double x = col > 0 && col >= ws_.RenderState->GridCols ? first.Right : at.Left;
    const double y = row > 0 && row >= ws_.RenderState->GridRows ? first.Bottom : at.Top;
    return QPointF(x * sx, y * sy);
}

void TMosaicOverlay::paintEvent(QPaintEvent*)
{
    if (ws_.RenderState->MosaicReady == 0)
        return;
    const int cols = ws_.RenderState->GridCols, rows = ws_.RenderState->GridRows;
    QPainter p(this);
    const QPointF end = CornerAt(cols, rows);
    if (grid_) {
        // Thin lines where cells are large enough on the screen, every tenth heavier.
        const bool thin = CornerAt(1, 0).x() - CornerAt(0, 0).x() >= 5;
        for (int c = 0; c <= cols; ++c) {
            if (c % 10 != 0 && !thin && c != cols)
                continue;
            p.setPen(QPen(c % 10 == 0 || c == cols ? QColor(255, 255, 255, 220) : QColor(255, 255, 255, 110),
                          c % 10 == 0 ? 2 : 1));
            const double x = CornerAt(c, 0).x();
            p.drawLine(QPointF(x, 0), QPointF(x, end.y()));
        }
        // The rows reuse thin, which was measured on the width of a column.
        for (int r = 0; r <= rows; ++r) {
            if (r % 10 != 0 && !thin && r != rows)
                continue;
            p.setPen(QPen(r % 10 == 0 || r == rows ? QColor(255, 255, 255, 220) : QColor(255, 255, 255, 110),
                          r % 10 == 0 ? 2 : 1));
            const double y = CornerAt(0, r).y();
            p.drawLine(QPointF(0, y), QPointF(end.x(), y));
        }
    }
    if (sectionsShown_) {
        // Boxes and their labels in the look's accent colours.
        const ViewColours colours = ColoursOf(palette());
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        for (const TSectionBox& s : sections_) {
            // A section starting at column 0 with 30 columns reaches to corner 30, where the next
            // one starts; right() would give 29 and cut off a column.
            const QRectF box(CornerAt(s.Cells.left(), s.Cells.top()),
                             CornerAt(s.Cells.left() + s.Cells.width(), s.Cells.top() + s.Cells.height()));
            // Set again for each box, because the label of the one before left its text pen
            // behind.
            p.setPen(QPen(colours.Accent, 3));
            p.setBrush(Qt::NoBrush);
            // Pulled in by a pixel, so the borders of neighbouring sections do not fall on the
            // same line.
            p.drawRect(box.adjusted(1, 1, -1, -1));
            const QRectF tag(box.topLeft() + QPointF(4, 4), QSizeF(p.fontMetrics().horizontalAdvance(s.Label) + 8,
                                                                   p.fontMetrics().height() + 2));
            p.fillRect(tag, colours.Accent);
            p.setPen(colours.AccentText);
            p.drawText(tag, Qt::AlignCenter, s.Label);
        }
    }
}

TMosaicRuler::TMosaicRuler(Qt::Orientation orientation, const Workspace& ws, TMosaicOverlay* overlay, QWidget* parent)
    : QWidget(parent), orientation_(orientation), ws_(ws), overlay_(overlay)
{
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // ruler first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMosaicRuler::SetNumbered(bool on)
{
    numbered_ = on;
    update();
}

// Positions are worked out on each call, through the window that ruler and overlay must share, so
// a scrolled view shifts them and cells scrolled off may come out negative.
QList<QPair<int, int>> TMosaicRuler::Numbers() const
{
    QList<QPair<int, int>> numbers;
    if (!numbered_ || ws_.RenderState->MosaicReady == 0)
        return numbers;
    const bool across = orientation_ == Qt::Horizontal;
    const int cells = across ? ws_.RenderState->GridCols : ws_.RenderState->GridRows;
    // Where the view's left (top) edge lies on this ruler.
    const QPoint origin = overlay_->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    for (int n = 1; n <= cells; ++n) {
        // A grid of 25 cells gives the numbers 1, 10 and 20.
        if (n != 1 && n % 10 != 0)
            continue;
        // Cell n, counted from 1, lies between corners n - 1 and n. If those are at 180 and 200
        // and the view starts at -50, its middle is at 140.
        const QPointF a = overlay_->CornerAt(across ? n - 1 : 0, across ? 0 : n - 1);
        const QPointF b = overlay_->CornerAt(across ? n : 0, across ? 0 : n);
        const int middle = int(across ? (a.x() + b.x()) / 2 + origin.x() : (a.y() + b.y()) / 2 + origin.y());
        numbers.append({n, middle});
    }
    return numbers;
}

void TMosaicRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ViewColours colours = ColoursOf(palette());
    p.fillRect(rect(), colours.Background);
    const bool across = orientation_ == Qt::Horizontal;
    p.setPen(colours.Text);
    QFont font = p.font();
    // The lower limit also covers a font sized in pixels, whose point size is reported as -1.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.8));
    p.setFont(font);
    for (const auto& [number, at] : Numbers()) {
        const QString text = QString::number(number);
        if (across) {
            p.drawLine(at, height() - 6, at, height());
            p.drawText(QRect(at - 20, 0, 40, height() - 5), Qt::AlignHCenter | Qt::AlignBottom, text);
        } else {
            p.drawLine(width() - 4, at, width(), at);
            p.drawText(QRect(0, at - 10, width() - 4, 20), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
}

} // namespace pc
