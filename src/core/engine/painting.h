#pragma once
// Hand painting of single cells: giving a cell the brush tile or back the
// tile the matcher chose, redrawing only that cell, and the undo and redo
// history of painted cells. Painting never touches the use counts: they stay
// those of the last full render.

#include "engine/drawing.h"
#include "engine/workspace.h"

#include <QList>

namespace pc {

enum class PaintButton { Left, Right, Middle };

// One painted cell: its tile before and after.
struct PaintStep {
    TCellPos Cell;
    int32_t Before;
    int32_t After;

    bool operator==(const PaintStep&) const = default;
};

// Painting is possible once a mosaic exists (MosaicReady) and while the brush
// names a tile of the working library.
bool CanPaint(const Workspace& ws, int32_t brushTile);

// True when (c, r) lies inside the cell grid.
bool CellInGrid(const TRenderState& state, TCellPos cell);

// The release of a mouse button over a cell: the left button gives the cell
// the brush tile, the right button gives it back its matched tile, the middle
// button changes nothing. The cell is redrawn in MosaicPicture in every case.
// Returns false (and changes nothing) when painting is not possible or the
// cell lies outside the grid; step receives the cell's tile before and after.
bool PaintCell(Workspace& ws, TCellPos cell, PaintButton button, int32_t brushTile, PaintStep* step = nullptr);

// Undo and redo of painted cells, one step per cell whose tile changed.
// Steps refer to the cell grid they were painted on: a new render or a
// loaded project makes them meaningless, so the owner clears the history
// then; a step whose cell no longer holds the expected tile is refused and
// the history is dropped.
class PaintHistory {
public:
    // Records a painted cell; steps that changed nothing are not kept. A new
    // step discards the steps that could have been redone.
    void Record(const PaintStep& step);
    void Clear();

    bool CanUndo() const { return !undo_.isEmpty(); }
    bool CanRedo() const { return !redo_.isEmpty(); }
    int UndoCount() const { return int(undo_.size()); }
    int RedoCount() const { return int(redo_.size()); }

    // Gives the cell of the last step its previous tile and redraws that cell
    // only; cell receives the cell. False when there is nothing to undo, no
    // mosaic, or the grid no longer matches the history (which is then cleared).
    bool Undo(Workspace& ws, TCellPos* cell = nullptr);
    // Paints the last undone step again.
    bool Redo(Workspace& ws, TCellPos* cell = nullptr);

    // The most steps kept; the oldest are dropped beyond it.
    static constexpr int kMaxSteps = 10000;

private:
    bool Apply(Workspace& ws, QList<PaintStep>& from, QList<PaintStep>& to, bool undo, TCellPos* cell);

    QList<PaintStep> undo_;
    QList<PaintStep> redo_;
};

} // namespace pc
