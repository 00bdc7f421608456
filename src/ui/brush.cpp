#include "ui/brush.h"

#include "common/format.h"
#include "engine/pipeline.h"
#include "tilelib/maps.h"
#include "ui/display_texts.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/picture_view.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <algorithm>
#include <cmath>

namespace pc {

namespace {

// Cell sizes beyond this come only from damaged project records.
constexpr int kMaxBrushSide = 2000;

QString CellText(TCellPos cell) { return QStringLiteral("X%1_Y%2").arg(cell.Col).arg(cell.Row); }

} // namespace

TBrush::TBrush(TForm1& form) : QObject(&form), form_(form), ws_(form.workspace())
{
    setObjectName(QStringLiteral("Brush"));
    connect(form.F1_Image_picker, &TPictureView::MouseDown, this, &TBrush::F1_Image_pickerMouseDown);
    connect(form.Image1, &TPictureView::MouseDown, this, &TBrush::Image1MouseDown);
    connect(form.Image1, &TPictureView::MouseEnter, this, &TBrush::Image1MouseEnter);
    connect(form.Image1, &TPictureView::MouseLeave, this, &TBrush::Image1MouseLeave);
    connect(form.Image1, &TPictureView::MouseMove, this, &TBrush::Image1MouseMove);
    connect(form.Image1, &TPictureView::MouseUp, this, &TBrush::Image1MouseUp);

}

void TBrush::UpdateBrushPreview()
{
    const int32_t index = form_.BrushTileIndex;
    if (index < 0)
        return;
    const TMosaicProject& project = ws_.CurrentProject();
    const int cw = project.CellWidthPx, ch = project.CellHeightPx;
    if (cw > 0 && ch > 0 && cw <= kMaxBrushSide && ch <= kMaxBrushSide) {
        // A brush beyond the library's tiles has no slot: its pictures stay clear.
        QImage brush(cw, ch, QImage::Format_ARGB32);
        brush.fill(0u);
        QRect slot;
        if (TileSlotRect(ws_.WorkingLib, index, cw, ch, slot))
            brush = ws_.FastMap.copy(slot).convertToFormat(QImage::Format_ARGB32);
        form_.Image_brush->SetPicture(brush);
        form_.Image_brush->SetUnitSize(brush.size());
        form_.Image_brushthumb->SetPicture(brush);
        form_.Image_brushthumb->SetUnitSize(brush.size());
    }
    SetKeyText(form_.Label_brushidandname, TileIdAndName(ws_.WorkingLib, index));
}

// The picker display lays the tiles out five to a row in cells of 32 x 48.
// Any button picks; the index is not checked against the library here.
void TBrush::F1_Image_pickerMouseDown(Qt::MouseButton, QPointF units)
{
    const int column = int(std::trunc(units.x() / kPickerCellWidth));
    const int row = int(std::trunc(units.y() / kPickerCellHeight));
    form_.BrushTileIndex = row * kPickerColumns + column;
    SetKeyText(form_.Label_posandid, FormatFloatLocale("%.1f", units.x()) + QLatin1Char(',') +
                                         FormatFloatLocale("%.1f", units.y()) +
                                         QStringLiteral(", %1,%2").arg(column).arg(row));
    UpdateBrushPreview();
    emit BrushChanged(form_.BrushTileIndex);
}

void TBrush::Image1MouseEnter() { form_.Image_brush->show(); }

void TBrush::Image1MouseLeave()
{
    form_.Image_brush->hide();
    emit CellHovered(TCellPos{-1, -1});
}

namespace {

bool PaintButtonOf(Qt::MouseButton button, PaintButton& paint)
{
    switch (button) {
    case Qt::LeftButton: paint = PaintButton::Left; return true;
    case Qt::RightButton: paint = PaintButton::Right; return true;
    case Qt::MiddleButton: paint = PaintButton::Middle; return true;
    default: return false;
    }
}

} // namespace

void TBrush::Image1MouseDown(Qt::MouseButton button, QPointF units)
{
    PaintButton paint;
    if (strokeButton_ != Qt::NoButton || !PaintButtonOf(button, paint))
        return;
    if (!form_.session().ReadyToPaint() || !CanPaint(ws_, form_.BrushTileIndex))
        return;
    form_.session().BeginStroke();
    strokeButton_ = button;
    strokePaint_ = paint;
    strokeLast_ = units;
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    if (form_.session().Paint({cell}, paint, form_.BrushTileIndex))
        form_.Image1->update();
}

void TBrush::StrokeTo(QPointF units)
{
    // Points along the way, closer than a third of a cell, so that no cell
    // the pointer crosses is skipped however fast it moves.
    const TMosaicProject& project = ws_.CurrentProject();
    const double step = std::max(1.0, std::min(project.CellWidthPx, project.CellHeightPx) / 3.0);
    const QPointF way = units - strokeLast_;
    const int n = std::clamp(int(std::ceil(std::hypot(way.x(), way.y()) / step)), 1, 100000);
    QList<TCellPos> cells;
    for (int i = 1; i <= n; ++i) {
        const QPointF p = strokeLast_ + way * (double(i) / n);
        const TCellPos cell = CellAtPoint(*ws_.RenderState, float(p.x()), float(p.y()));
        if (cells.isEmpty() || !(cells.last() == cell))
            cells.append(cell);
    }
    strokeLast_ = units;
    if (form_.session().Paint(cells, strokePaint_, form_.BrushTileIndex))
        form_.Image1->update();
}

void TBrush::Image1MouseMove(Qt::MouseButtons buttons, QPointF units)
{
    if (!form_.session().ReadyToPaint())
        return;
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    const TRectF32 rect = CellRect(cell.Col, cell.Row, ws_.CurrentProject());
    form_.Image_brush->SetUnitPos(QPointF(rect.Left, rect.Top));
    SetKeyText(form_.Label_posandid, CellText(cell) + QStringLiteral("  "));
    emit CellHovered(cell);
    if (strokeButton_ != Qt::NoButton && (buttons & strokeButton_) && form_.session().InStroke())
        StrokeTo(units);
}

void TBrush::Image1MouseUp(Qt::MouseButton button, QPointF units)
{
    PaintButton paint;
    if (!PaintButtonOf(button, paint))
        return;
    const bool stroke = strokeButton_ == button && form_.session().InStroke();
    if (strokeButton_ == button)
        strokeButton_ = Qt::NoButton;
    if (!form_.session().ReadyToPaint() || !CanPaint(ws_, form_.BrushTileIndex)) {
        form_.session().EndStroke();
        return;
    }
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    if (stroke) {
        StrokeTo(units);
        form_.session().EndStroke();
    } else if (!form_.session().Paint({cell}, paint, form_.BrushTileIndex)) {
        return;
    }
    SetKeyText(form_.Label_posandid, CellText(cell));
    emit CellHovered(cell); // the status bar names the cell's new tile
    form_.ThumbViewAfterMosaicChange();
}

void TBrush::Undo() { TakeStep(true); }

void TBrush::Redo() { TakeStep(false); }

void TBrush::TakeStep(bool undo)
{
    Session& session = form_.session();
    // A Render Again is taken by drawing the whole picture again, which may
    // make it anew: the mosaic view stops reading it first.
    const EditStep* next = undo ? session.History().NextUndo() : session.History().NextRedo();
    if (next && next->WholePicture)
        form_.Image1->StopReducing();
    TCellPos cell;
    Status failure;
    if (undo ? session.Undo(&cell, &failure) : session.Redo(&cell, &failure))
        SetKeyText(form_.Label_posandid, CellText(cell));
    else {
        ShowFailure(&form_, undo ? QStringLiteral("Undo") : QStringLiteral("Redo"), failure);
        form_.Image1->ShowPictureOf(&ws_.MosaicPicture); // its reduced copies again, if they were stopped
    }
}

const PaintHistory& TBrush::History() const { return form_.session().History(); }

} // namespace pc
