/*
 * Turns mouse and key events of the tile picker and the mosaic view into a chosen brush tile and
 * into edits of the mosaic. Picking a tile sets brushTile_, which later painting, filling and
 * replacing use; the edits themselves are made by the session, and this class then refreshes the
 * views and emits signals. A mouse stroke runs from button press through moves to release, with
 * strokeButton_ and strokeLast_ holding its state, while fillAnchor_ marks a rectangle being
 * dragged. The keyboard has its own positions, keyCell_ in the mosaic and pickerKeyTile_ in the
 * picker, both clamped before use.
 */
#include "ui/brush.h"

#include "common/format.h"
#include "engine/pipeline.h"
#include "tilelib/maps.h"
#include "ui/display_texts.h"
#include "ui/messages.h"
#include "ui/picture_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <algorithm>
#include <utility>
#include <cmath>

namespace pc {

namespace {

// Cell sizes beyond this come only from damaged project records.
constexpr int kMaxBrushSide = 2000;

QString CellText(TCellPos cell) { return QStringLiteral("X%1_Y%2").arg(cell.Col).arg(cell.Row); }

// Where a cell lies on the mosaic view, in its units.
QRectF CellArea(TCellPos cell, const TMosaicProject& project)
{
    const TRectF32 rect = CellRect(cell.Col, cell.Row, project);
    return QRectF(QPointF(rect.Left, rect.Top), QPointF(rect.Right, rect.Bottom));
}

} // namespace

TBrush::TBrush(Session& session, const Views& views, QObject* parent)
    : QObject(parent), session_(session), ws_(session.workspace()), views_(views)
{
    setObjectName(QStringLiteral("Brush"));
    connect(views_.Picker, &TPictureView::MouseDown, this, &TBrush::F1_Image_pickerMouseDown);
    connect(views_.Mosaic, &TPictureView::MouseDown, this, &TBrush::Image1MouseDown);
    connect(views_.Mosaic, &TPictureView::MouseEnter, this, &TBrush::Image1MouseEnter);
    connect(views_.Mosaic, &TPictureView::MouseLeave, this, &TBrush::Image1MouseLeave);
    connect(views_.Mosaic, &TPictureView::MouseMove, this, &TBrush::Image1MouseMove);
    connect(views_.Mosaic, &TPictureView::MouseUp, this, &TBrush::Image1MouseUp);
    views_.Mosaic->installEventFilter(this);
    // Without a focus policy that accepts clicks and Tab, the picker might get no key events for
    // the filter below to handle.
    views_.Picker->setFocusPolicy(Qt::StrongFocus);
    views_.Picker->installEventFilter(this);
}

// Returns true only for keys it has used up. Focus changes return false, so the view still handles
// them itself.
bool TBrush::PickerEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Ctrl, Alt or Meta are left for shortcuts; Shift is let through and changes
        // nothing.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        int32_t to = pickerKeyTile_;
        switch (key->key()) {
        case Qt::Key_Left: --to; break;
        case Qt::Key_Right: ++to; break;
        // With five columns, Down goes from tile 7 to 12 and Up to 2. Up again would give -3,
        // which the range check below turns into no move. Left from tile 5 gives 4, the end of the
        // row above.
        case Qt::Key_Up: to -= kPickerColumns; break;
        case Qt::Key_Down: to += kPickerColumns; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = UsedTileCount(ws_.WorkingLib) - 1; break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SetBrushTile(pickerKeyTile_);
            MovePickerKeyTile(pickerKeyTile_);
            return true;
        default: return false;
        }
        // Up and Down past the first or last row stay in the column.
        if (to >= 0 && to < UsedTileCount(ws_.WorkingLib))
            MovePickerKeyTile(to);
        views_.Picker->ShowFocusFrame();
        return true;
    }
    case QEvent::FocusIn:
        // The key cursor starts at the current brush, wherever it stood when the focus left.
        MovePickerKeyTile(brushTile_);
        break;
    case QEvent::FocusOut:
        views_.Picker->SetCursorRect(QRectF());
        break;
    default: break;
    }
    return false;
}

// The clamp matters because a mouse click can hand over an index beyond the library's tiles. An
// empty library has no tile to stand on, and clamping to 0..-1 would be undefined.
void TBrush::MovePickerKeyTile(int32_t to)
{
    const int count = UsedTileCount(ws_.WorkingLib);
    if (count <= 0)
        return;
    pickerKeyTile_ = std::clamp(to, 0, count - 1);
    const QRectF cell(PickerCellOrigin(pickerKeyTile_), QSizeF(kPickerCellWidth, kPickerCellHeight));
    views_.Picker->SetCursorRect(cell);
    // The picker sits in a scroll box's viewport.
    QWidget* viewport = views_.Picker->parentWidget();
    if (auto* box = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr) {
        // The scroll box counts in widget pixels, so the cell is scaled from picture units first.
        // Passing its full width and height as margins keeps the whole cell in sight with some
        // room around it.
        const QRectF shown(cell.topLeft() * views_.Picker->Scale(), cell.size() * views_.Picker->Scale());
        box->ensureVisible(int(shown.center().x()), int(shown.center().y()), int(shown.width()),
                           int(shown.height()));
    }
}

bool TBrush::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == views_.Picker) {
        if (PickerEvent(event)) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched != views_.Mosaic)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (KeyPressed(key->key(), key->modifiers())) {
            key->accept();
            // Only the first key after a mouse click has to bring up the focus frame; exchange
            // sets the flag and tells whether it was set before.
            if (!std::exchange(keyFramed_, true))
                views_.Mosaic->ShowFocusFrame();
            // KeyPressed may have moved the cell while keyFramed_ was still false, and then no
            // cursor was drawn. Moving to the same cell again draws it.
            MoveKeyCell(keyCell_);
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // From the keyboard the cursor shows at once; after a click, with the first key.
        keyFramed_ = static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason;
        MoveKeyCell(keyCell_);
        break;
    case QEvent::FocusOut:
        keyFramed_ = false;
        views_.Mosaic->SetCursorRect(QRectF());
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

// Returns false for keys it does not use, and for all keys while the session is not ready to
// paint; these then take the view's normal path.
bool TBrush::KeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    if (!session_.ReadyToPaint())
        return false;
    // Overshooting is fine, as MoveKeyCell clamps: with 100 columns, Shift+Right from column 95
    // asks for 105 and ends at 99.
    const int step = (modifiers & Qt::ShiftModifier) ? 10 : 1;
    TCellPos to = keyCell_;
    switch (key) {
    case Qt::Key_Left: to.Col -= step; break;
    case Qt::Key_Right: to.Col += step; break;
    case Qt::Key_Up: to.Row -= step; break;
    case Qt::Key_Down: to.Row += step; break;
    case Qt::Key_Home: to.Col = 0; break;
    case Qt::Key_End: to.Col = ws_.RenderState->GridCols - 1; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The modifiers are checked for painting only; the arrow keys move the cell with Ctrl or
        // Alt held as well.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        PaintKeyCell();
        return true;
    default: return false;
    }
    MoveKeyCell(to);
    return true;
}

void TBrush::MoveKeyCell(TCellPos to)
{
    if (!session_.HasMosaic())
        return;
    const TRenderState& state = *ws_.RenderState;
    // std::clamp needs an upper bound not below the lower one, so an empty grid must leave before
    // the clamps.
    if (state.GridCols <= 0 || state.GridRows <= 0)
        return;
    to.Col = std::clamp(to.Col, 0, state.GridCols - 1);
    to.Row = std::clamp(to.Row, 0, state.GridRows - 1);
    keyCell_ = to;
    // The cell is remembered and announced even when no cursor is drawn, so a later key press goes
    // on from the right place.
    if (keyFramed_ && views_.Mosaic->hasFocus())
        views_.Mosaic->SetCursorRect(CellArea(to, ws_.CurrentProject()));
    emit CellHovered(to);
    emit KeyCellMoved(to);
}

void TBrush::PaintKeyCell()
{
    if (!CanPaint(ws_, brushTile_))
        return;
    MoveKeyCell(keyCell_); // within the grid of the mosaic shown now
    if (!session_.Paint({keyCell_}, PaintButton::Left, brushTile_))
        return;
    views_.Mosaic->update();
    SetKeyText(views_.Position, CellText(keyCell_));
    emit CellHovered(keyCell_); // the status bar names the cell's new tile
    emit KeyCellMoved(keyCell_);
    emit Painted();
}

// Must be called after each change of brushTile_, since the cursor picture, the preview and the
// tile name are not tied to it otherwise. A negative index leaves all three unchanged.
void TBrush::UpdateBrushPreview()
{
    const int32_t index = brushTile_;
    if (index < 0)
        return;
    const TMosaicProject& project = ws_.CurrentProject();
    const int cw = project.CellWidthPx, ch = project.CellHeightPx;
    // The size is checked before the image is allocated; with an unusable size the pictures stay
    // as they are and only the name is updated.
    if (cw > 0 && ch > 0 && cw <= kMaxBrushSide && ch <= kMaxBrushSide) {
        // A brush beyond the library's tiles has no slot: its pictures stay clear.
        QImage brush(cw, ch, QImage::Format_ARGB32);
        // A new QImage has undefined contents; zero in all four channels makes it fully
        // transparent.
        brush.fill(0u);
        QRect slot;
        if (TileSlotRect(ws_.WorkingLib, index, cw, ch, slot))
            brush = ws_.FastMap.copy(slot).convertToFormat(QImage::Format_ARGB32);
        views_.Cursor->SetPicture(brush);
        views_.Cursor->SetUnitSize(brush.size());
        views_.Preview->SetPicture(brush);
        views_.Preview->SetUnitSize(brush.size());
    }
    SetKeyText(views_.TileName, TileIdAndName(ws_.WorkingLib, index));
}

// The picker display lays the tiles out five to a row in cells of 32 x 48.
// Any button picks; the index is not checked against the library here.
void TBrush::F1_Image_pickerMouseDown(Qt::MouseButton, QPointF units)
{
    // A click at (70, 100) gives column 70 / 32 = 2 and row 100 / 48 = 2, so tile 2 * 5 + 2 = 12.
    const int column = int(std::trunc(units.x() / kPickerCellWidth));
    const int row = int(std::trunc(units.y() / kPickerCellHeight));
    brushTile_ = row * kPickerColumns + column;
    // Keeps the key cursor with the click when the picker already had the focus, as no FocusIn
    // will come to move it.
    if (views_.Picker->hasFocus())
        MovePickerKeyTile(brushTile_);
    SetKeyText(views_.Position, FormatFloatLocale("%.1f", units.x()) + QLatin1Char(',') +
                                    FormatFloatLocale("%.1f", units.y()) +
                                    QStringLiteral(", %1,%2").arg(column).arg(row));
    UpdateBrushPreview();
    emit BrushChanged(brushTile_);
}

void TBrush::Image1MouseEnter()
{
    // Over a flowing mosaic the laid tile under the pointer is framed by its
    // own outline instead of the cell's brush picture.
    if (!session_.LastFlowingMosaic())
        views_.Cursor->show();
}

void TBrush::Image1MouseLeave()
{
    views_.Cursor->hide();
    // The cell (-1, -1) tells listeners that the pointer is over no cell.
    emit CellHovered(TCellPos{-1, -1});
}

namespace {

// paint is set only when the result is true; callers must not read it otherwise.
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

// Unlike a click in the picker, this refuses an index outside the library, so the eyedropper and
// the keys cannot choose a tile that does not exist.
void TBrush::SetBrushTile(int32_t tile)
{
    if (tile < 0 || tile >= UsedTileCount(ws_.WorkingLib))
        return;
    brushTile_ = tile;
    UpdateBrushPreview();
    emit BrushChanged(brushTile_);
}

bool TBrush::ReplaceEverywhere(int32_t from)
{
    if (!session_.ReplaceTileEverywhere(from, brushTile_))
        return false;
    // The edit may touch cells all over the mosaic, so no single cell is announced as hovered.
    AfterTileEdit(TCellPos{-1, -1});
    return true;
}

void TBrush::AfterTileEdit(TCellPos cell)
{
    views_.Mosaic->update();
    if (cell.Col >= 0)
        emit CellHovered(cell);
    emit Painted();
}

void TBrush::MarkFillRect(TCellPos to)
{
    const TMosaicProject& project = ws_.CurrentProject();
    // Taking the minimum and maximum separately lets the drag go in any direction: from (5, 2) to
    // (3, 6) the corners are (3, 2) and (5, 6). A cleared anchor removes the mark.
    const TRectF32 a = CellRect(std::min(fillAnchor_.Col, to.Col), std::min(fillAnchor_.Row, to.Row), project);
    const TRectF32 b = CellRect(std::max(fillAnchor_.Col, to.Col), std::max(fillAnchor_.Row, to.Row), project);
    views_.Mosaic->SetMarkRect(fillAnchor_.Col < 0 ? QRectF() : QRectF(QPointF(a.Left, a.Top), QPointF(b.Right, b.Bottom)));
}

void TBrush::Image1MouseDown(Qt::MouseButton button, QPointF units)
{
    PaintButton paint;
    // While one button is painting, presses of other buttons are ignored, so a stroke keeps one
    // button and one paint mode from start to end.
    if (strokeButton_ != Qt::NoButton || !PaintButtonOf(button, paint))
        return;
    if (!session_.ReadyToPaint())
        return;
    // The order of the cases matters: Alt is tried before CanPaint, as picking a tile does not
    // need a usable brush, and Ctrl wins over Shift when both are held.
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    if (button == Qt::LeftButton && (keys & Qt::AltModifier)) {
        // The eyedropper: the cell's tile becomes the brush.
        const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
        if (CellInGrid(*ws_.RenderState, cell))
            SetBrushTile(ws_.RenderState->Cell(cell.Col, cell.Row).Tile);
        return;
    }
    if (!CanPaint(ws_, brushTile_))
        return;
    if (button == Qt::LeftButton && (keys & Qt::ControlModifier)) {
        const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
        if (session_.FillConnectedCells(cell, brushTile_))
            AfterTileEdit(cell);
        return;
    }
    if (button == Qt::LeftButton && (keys & Qt::ShiftModifier)) {
        // Nothing is painted yet; the rectangle follows the pointer and is filled at the release.
        fillAnchor_ = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
        MarkFillRect(fillAnchor_);
        return;
    }
    // The keyboard goes on from the cell clicked.
    const TCellPos clicked = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    if (CellInGrid(*ws_.RenderState, clicked)) {
        keyCell_ = clicked;
        if (keyFramed_)
            views_.Mosaic->SetCursorRect(CellArea(clicked, ws_.CurrentProject()));
    }
    // The stroke is opened before the first cell is painted, so that cell belongs to it; the
    // release closes it with EndStroke.
    session_.BeginStroke();
    strokeButton_ = button;
    strokePaint_ = paint;
    strokeLast_ = units;
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    if (session_.Paint({cell}, paint, brushTile_))
        views_.Mosaic->update();
}

void TBrush::StrokeTo(QPointF units)
{
    // Points along the way, closer than a third of a cell, so that no cell
    // the pointer crosses is skipped however fast it moves.
    const TMosaicProject& project = ws_.CurrentProject();
    // Cells of 30 x 24 give a step of 24 / 3 = 8, so a move of 100 units is cut into ceil(12.5) =
    // 13 points. The floor of 1 keeps tiny cells from asking for needlessly many.
    const double step = std::max(1.0, std::min(project.CellWidthPx, project.CellHeightPx) / 3.0);
    const QPointF way = units - strokeLast_;
    // At least one point, so that a pointer that has not moved still paints its cell and the
    // division below has no zero.
    const int n = std::clamp(int(std::ceil(std::hypot(way.x(), way.y()) / step)), 1, 100000);
    QList<TCellPos> cells;
    for (int i = 1; i <= n; ++i) {
        const QPointF p = strokeLast_ + way * (double(i) / n);
        const TCellPos cell = CellAtPoint(*ws_.RenderState, float(p.x()), float(p.y()));
        // Only neighbouring repeats are dropped; a cell can return in a later call of the same
        // stroke.
        if (cells.isEmpty() || !(cells.last() == cell))
            cells.append(cell);
    }
    strokeLast_ = units;
    if (session_.Paint(cells, strokePaint_, brushTile_))
        views_.Mosaic->update();
}

void TBrush::Image1MouseMove(Qt::MouseButtons buttons, QPointF units)
{
    if (!session_.ReadyToPaint())
        return;
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    const TRectF32 rect = CellRect(cell.Col, cell.Row, ws_.CurrentProject());
    views_.Cursor->SetUnitPos(QPointF(rect.Left, rect.Top));
    SetKeyText(views_.Position, CellText(cell) + QStringLiteral("  "));
    emit CellHovered(cell);
    if (fillAnchor_.Col >= 0 && (buttons & Qt::LeftButton))
        MarkFillRect(cell);
    // The button must still be down in this event, and the session must still have the stroke
    // open, before the line is drawn on.
    if (strokeButton_ != Qt::NoButton && (buttons & strokeButton_) && session_.InStroke())
        StrokeTo(units);
}

void TBrush::Image1MouseUp(Qt::MouseButton button, QPointF units)
{
    PaintButton paint;
    if (!PaintButtonOf(button, paint))
        return;
    // The anchor decides, not the Shift key, so the rectangle is completed even when Shift was let
    // go before the button.
    if (button == Qt::LeftButton && fillAnchor_.Col >= 0) {
        // The end of a rectangle dragged with Shift.
        const TCellPos anchor = std::exchange(fillAnchor_, TCellPos{-1, -1});
        // The exchange has already reset fillAnchor_, so this call clears the mark whatever cell
        // it is given.
        MarkFillRect(anchor);
        const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
        if (session_.ReadyToPaint() && session_.FillCellRect(anchor, cell, brushTile_))
            AfterTileEdit(cell);
        return;
    }
    if (button == Qt::LeftButton && (QGuiApplication::keyboardModifiers() & (Qt::AltModifier | Qt::ControlModifier)) &&
        strokeButton_ != button)
        return; // the release of a pick or a fill
    // Worked out before strokeButton_ is reset, as it depends on it.
    const bool stroke = strokeButton_ == button && session_.InStroke();
    if (strokeButton_ == button)
        strokeButton_ = Qt::NoButton;
    if (!session_.ReadyToPaint() || !CanPaint(ws_, brushTile_)) {
        // The mosaic or the brush may have become unusable since the press; the stroke is closed
        // all the same, so that none stays open.
        session_.EndStroke();
        return;
    }
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    if (stroke) {
        // The last stretch up to the release point is painted before the stroke is closed, so it
        // still belongs to the stroke.
        StrokeTo(units);
        session_.EndStroke();
    } else if (!session_.Paint({cell}, paint, brushTile_)) {
        return;
    }
    SetKeyText(views_.Position, CellText(cell));
    emit CellHovered(cell); // the status bar names the cell's new tile
    emit Painted();
}

void TBrush::Undo() { TakeStep(true); }

void TBrush::Redo() { TakeStep(false); }

// Shared by Undo and Redo. On success the session reports a cell, which becomes the position text;
// on failure the message names the step that was asked for.
void TBrush::TakeStep(bool undo)
{
    // A Render Again is taken by drawing the whole picture again, which may
    // make it anew: the mosaic view stops reading it first.
    const EditStep* next = undo ? session_.History().NextUndo() : session_.History().NextRedo();
    if (next && next->WholePicture)
        views_.Mosaic->StopReducing();
    TCellPos cell;
    Status failure;
    if (undo ? session_.Undo(&cell, &failure) : session_.Redo(&cell, &failure))
        SetKeyText(views_.Position, CellText(cell));
    else {
        ShowFailure(views_.Mosaic->window(), undo ? QStringLiteral("Undo") : QStringLiteral("Redo"), failure);
        views_.Mosaic->ShowPictureOf(&ws_.MosaicPicture); // its reduced copies again, if they were stopped
    }
}

const PaintHistory& TBrush::History() const { return session_.History(); }

} // namespace pc
