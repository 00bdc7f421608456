#include "ui/brush.h"

#include "common/format.h"
#include "engine/pipeline.h"
#include "tilelib/maps.h"
#include "ui/display_texts.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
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
    connect(form.Image1, &TPictureView::MouseEnter, this, &TBrush::Image1MouseEnter);
    connect(form.Image1, &TPictureView::MouseLeave, this, &TBrush::Image1MouseLeave);
    connect(form.Image1, &TPictureView::MouseMove, this, &TBrush::Image1MouseMove);
    connect(form.Image1, &TPictureView::MouseUp, this, &TBrush::Image1MouseUp);

    Shortcut_undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &form);
    Shortcut_undo->setObjectName(QStringLiteral("Shortcut_undo"));
    Shortcut_redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &form);
    Shortcut_redo->setObjectName(QStringLiteral("Shortcut_redo"));
    connect(Shortcut_undo, &QShortcut::activated, this, &TBrush::Undo);
    connect(Shortcut_redo, &QShortcut::activated, this, &TBrush::Redo);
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
    const QString name =
        index < UsedTileCount(ws_.WorkingLib) ? ws_.WorkingLib.Tiles[index].ShortName.ToQString() : QString();
    SetKeyText(form_.Label_brushidandname, QString::number(index) + QLatin1Char(' ') + name);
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
}

void TBrush::Image1MouseEnter() { form_.Image_brush->show(); }

void TBrush::Image1MouseLeave() { form_.Image_brush->hide(); }

void TBrush::Image1MouseMove(Qt::MouseButtons, QPointF units)
{
    if (!form_.session().ReadyToPaint())
        return;
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    const TRectF32 rect = CellRect(cell.Col, cell.Row, ws_.CurrentProject());
    form_.Image_brush->SetUnitPos(QPointF(rect.Left, rect.Top));
    SetKeyText(form_.Label_posandid, CellText(cell) + QStringLiteral("  "));
}

void TBrush::Image1MouseUp(Qt::MouseButton button, QPointF units)
{
    PaintButton paint;
    switch (button) {
    case Qt::LeftButton: paint = PaintButton::Left; break;
    case Qt::RightButton: paint = PaintButton::Right; break;
    case Qt::MiddleButton: paint = PaintButton::Middle; break;
    default: return;
    }
    if (!form_.session().ReadyToPaint() || !CanPaint(ws_, form_.BrushTileIndex))
        return;
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    if (!form_.session().Paint({cell}, paint, form_.BrushTileIndex))
        return;
    SetKeyText(form_.Label_posandid, CellText(cell));
    form_.ThumbViewAfterMosaicChange();
}

void TBrush::Undo()
{
    TCellPos cell;
    if (form_.session().Undo(&cell))
        SetKeyText(form_.Label_posandid, CellText(cell));
}

void TBrush::Redo()
{
    TCellPos cell;
    if (form_.session().Redo(&cell))
        SetKeyText(form_.Label_posandid, CellText(cell));
}

const PaintHistory& TBrush::History() const { return form_.session().History(); }

} // namespace pc
