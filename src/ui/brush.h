#pragma once
// The brush of the main window: the tile picked on the picker display, its
// preview and the cursor the size of one cell that follows the mouse from
// cell to cell over the mosaic view. Pressing a mouse button over the mosaic
// and dragging paints every cell the pointer crosses (left: the brush tile,
// right: back to the matched tile, middle: only redrawn), one undoable step
// per stroke; a release without a press (a click the view missed) paints
// the cell under it. With a key held the mouse does more: Alt+click picks
// the cell's tile as the brush (eyedropper), Shift+drag fills the rectangle
// of cells dragged over with the brush tile, Ctrl+click fills the cell and
// the cells joined to it through its tile; each fill is one undo step.
// Edits are undone and redone one step at a time through the session,
// which keeps the history.
//
// The keyboard works the mosaic view too: while the view has the focus a
// cell cursor is framed on it (after a click that gave the focus, from the
// first key on). A click puts it on the cell clicked; the arrow keys move it
// a cell (with Shift ten cells, stopping at the edge), Home and End to the
// first and last cell of its row, and Space or Enter paints the brush tile
// into it, the edit a left click makes, one undo step each.
//
// The picker display takes the focus as well: the arrow keys move a frame
// from tile to tile (Home and End to the first and last tile), and Enter or
// Space makes the framed tile the brush.

#include "engine/painting.h"
#include "session/session.h"

#include <QObject>
#include <QPointF>

class QLabel;

namespace pc {

class TPictureView;

class TBrush : public QObject {
    Q_OBJECT
public:
    // The widgets the brush reads the mouse from and draws on.
    struct Views {
        TPictureView* Mosaic = nullptr;  // the mosaic view: hovering and painting
        TPictureView* Picker = nullptr;  // the picker display: picking the brush tile
        TPictureView* Cursor = nullptr;  // the cursor one cell in size over the mosaic view
        TPictureView* Preview = nullptr; // the brush tile's picture beside the picker
        QLabel* TileName = nullptr;      // the brush tile's index and name
        QLabel* Position = nullptr;      // the point picked, or the cell under the pointer
    };
    // Connects to the picker display and the mosaic view; paints through the session.
    TBrush(Session& session, const Views& views, QObject* parent);

    // The brush tile: the index picked on the picker display (0 at the
    // start; not checked against the library).
    int32_t BrushTile() const { return brushTile_; }

    // The brush cursor and preview show the brush tile's slot of FastMap at
    // the current project's cell size; the label shows its index and name.
    void UpdateBrushPreview();

    // The session's history of edits.
    const PaintHistory& History() const;

    // Makes the tile the brush (the legend, the eyedropper).
    void SetBrushTile(int32_t tile);
    // Every cell showing tile from gets the brush tile, as one undo step.
    bool ReplaceEverywhere(int32_t from);
    // The corner cell of the rectangle being dragged with Shift; Col < 0 when none.
    TCellPos FillAnchor() const { return fillAnchor_; }
    // The keyboard's cell cursor (kept inside the grid of the mosaic shown).
    TCellPos KeyCell() const { return keyCell_; }
    // The tile framed on the picker display by the keyboard.
    int32_t PickerKeyTile() const { return pickerKeyTile_; }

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
    // A click or a stroke painted cells (the thumb view follows).
    void Painted();
    // The keyboard's cell cursor moved to this cell, or the cell under it
    // was painted.
    void KeyCellMoved(pc::TCellPos cell);

protected:
    // Keys and focus changes of the mosaic view and the picker display.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Paints the cells on the way from the stroke's last point to units.
    void StrokeTo(QPointF units);
    // Undo or Redo; an edit that could not be taken is shown in a message box.
    void TakeStep(bool undo);
    // After a fill or a replace: the views and the thumb view follow.
    void AfterTileEdit(TCellPos cell);
    // The frame of the rectangle being dragged, over the mosaic view.
    void MarkFillRect(TCellPos to);
    // A key pressed on the mosaic view; false for a key the brush leaves alone.
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);
    // Moves the keyboard's cell cursor (kept inside the grid) and frames it.
    void MoveKeyCell(TCellPos to);
    // Paints the brush tile into the cell under the keyboard's cursor.
    void PaintKeyCell();
    // Keys and focus changes of the picker display.
    bool PickerEvent(QEvent* event);
    // Frames the tile on the picker display (kept inside the library) and scrolls to it.
    void MovePickerKeyTile(int32_t to);

    Session& session_;
    const Workspace& ws_;
    Views views_;
    int32_t brushTile_ = 0;
    // The stroke being painted: its button and the last point reached.
    Qt::MouseButton strokeButton_ = Qt::NoButton;
    PaintButton strokePaint_ = PaintButton::Left;
    QPointF strokeLast_;
    TCellPos fillAnchor_{-1, -1};
    TCellPos keyCell_{0, 0};
    int32_t pickerKeyTile_ = 0;
    bool keyFramed_ = false; // the cell cursor is framed (the focus came from the keyboard or a key)
};

} // namespace pc
