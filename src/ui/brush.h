#pragma once
// The brush of the main window: the tile picked on the picker display, its
// preview and the cursor the size of one cell that follows the mouse from
// cell to cell over the mosaic view. Pressing a mouse button over the mosaic
// and dragging paints every cell the pointer crosses (left: the brush tile,
// right: back to the matched tile, middle: only redrawn), one undoable step
// per stroke; a release without a press (a click the view missed) paints
// the cell under it. Edits are undone and redone one step at a time through
// the session, which keeps the history.

#include "engine/painting.h"

#include <QObject>
#include <QPointF>

namespace pc {

class TForm1;

class TBrush : public QObject {
    Q_OBJECT
public:
    // Connects to the main window's picker display and mosaic view.
    explicit TBrush(TForm1& form);

    // The brush cursor and preview show the brush tile's slot of FastMap at
    // the current project's cell size; the label shows its index and name.
    void UpdateBrushPreview();

    // The session's history of edits.
    const PaintHistory& History() const;

public slots:
    void F1_Image_pickerMouseDown(Qt::MouseButton button, QPointF units);
    void Image1MouseEnter();
    void Image1MouseLeave();
    void Image1MouseDown(Qt::MouseButton button, QPointF units);
    void Image1MouseMove(Qt::MouseButtons buttons, QPointF units);
    void Image1MouseUp(Qt::MouseButton button, QPointF units);
    void Undo();
    void Redo();

signals:
    // The brush tile changed (the picker marks it).
    void BrushChanged(int32_t tile);
    // The pointer is over this cell of the mosaic (or left it: Col < 0).
    void CellHovered(pc::TCellPos cell);

private:
    // Paints the cells on the way from the stroke's last point to units.
    void StrokeTo(QPointF units);
    // Undo or Redo; an edit that could not be taken is shown in a message box.
    void TakeStep(bool undo);

    TForm1& form_;
    // The stroke being painted: its button and the last point reached.
    Qt::MouseButton strokeButton_ = Qt::NoButton;
    PaintButton strokePaint_ = PaintButton::Left;
    QPointF strokeLast_;
    Workspace& ws_;
};

} // namespace pc
