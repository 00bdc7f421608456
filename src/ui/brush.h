#pragma once
// The brush of the main window: the tile picked on the picker display, its
// preview and the cursor the size of one cell that follows the mouse from
// cell to cell over the mosaic view; releasing a mouse button over a cell
// paints it (left: the brush tile, right: back to the matched tile, middle:
// only redrawn). Edits are undone and redone one step at a time (Ctrl+Z,
// Ctrl+Y) through the session, which keeps the history.

#include "engine/painting.h"

#include <QObject>
#include <QPointF>

class QShortcut;

namespace pc {

class TForm1;

class TBrush : public QObject {
    Q_OBJECT
public:
    // Connects to the main window's picker display and mosaic view and puts
    // the undo and redo keys on it.
    explicit TBrush(TForm1& form);

    // The brush cursor and preview show the brush tile's slot of FastMap at
    // the current project's cell size; the label shows its index and name.
    void UpdateBrushPreview();

    // The session's history of edits.
    const PaintHistory& History() const;

    QShortcut* Shortcut_undo = nullptr;
    QShortcut* Shortcut_redo = nullptr;

public slots:
    void F1_Image_pickerMouseDown(Qt::MouseButton button, QPointF units);
    void Image1MouseEnter();
    void Image1MouseLeave();
    void Image1MouseMove(Qt::MouseButtons buttons, QPointF units);
    void Image1MouseUp(Qt::MouseButton button, QPointF units);
    void Undo();
    void Redo();

private:
    TForm1& form_;
    Workspace& ws_;
};

} // namespace pc
