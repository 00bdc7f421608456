#pragma once
// Hand painting of cells: giving a cell the brush tile or back the tile the
// matcher chose, redrawing only that cell (as a photo tile, or with its
// number while the mosaic shows numbers), and the undo and redo history of
// the edits of the cell grid. The use counts follow the cells: after every
// edit each tile's UseCount is the number of cells showing it.

#include "engine/drawing.h"
#include "engine/workspace.h"

#include <QByteArray>
#include <QList>
#include <vector>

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

// Cells of the used grid (GridCols x GridRows, clamped) per tile ID of the
// library; cells whose tile lies outside the library are not counted.
std::vector<int64_t> CountCellTiles(const TRenderState& state, const TTileLib& lib);

// Sets every tile's UseCount to the number of cells of the grid showing it.
void RecountUses(const TRenderState& state, TTileLib& lib);

// The number of cells of the grid whose tile is not the matched one: the
// cells painted by hand.
int CountPaintedCells(const TRenderState& state);

// The release of a mouse button over a cell: the left button gives the cell
// the brush tile, the right button gives it back its matched tile, the middle
// button changes nothing. The cell is redrawn in MosaicPicture in every case
// and the use counts follow. Returns false (and changes nothing) when
// painting is not possible or the cell lies outside the grid; step receives
// the cell's tile before and after.
bool PaintCell(Workspace& ws, TCellPos cell, PaintButton button, int32_t brushTile, PaintStep* step = nullptr);

// One cell's tile and matched tile before and after an edit (a matched tile
// of -1: the edit left it as it was).
struct CellEdit {
    TCellPos Cell;
    int32_t TileBefore;
    int32_t TileAfter;
    int32_t MatchedBefore;
    int32_t MatchedAfter;
    // A render also leaves the cell's working colour (what the error
    // diffusion made of it); painting does not touch it.
    bool HasWork = false;
    TPixelRec WorkBefore{};
    TPixelRec WorkAfter{};
};

// One laid tile of a flowing mosaic (its place in the laying order) and its
// library slot and painted flag before and after an edit.
struct LaidTileEdit {
    int32_t Tile;
    int32_t SlotBefore;
    int32_t SlotAfter;
    uint8_t PaintedBefore;
    uint8_t PaintedAfter;
    // The tile a matching chose for it, when the edit changes that (-1: left as it is).
    int32_t MatchedBefore = -1;
    int32_t MatchedAfter = -1;
};

// Gives the laid tiles of the workspace's flowing mosaic their slots and
// painted flags after the edits (or before them), draws them again in the
// mosaic picture (when it is drawn) and sets the use counts from the laid
// tiles. False, changing nothing, when there is no flowing mosaic or an edit
// names a tile it does not have or a slot outside the library.
bool ApplyLaidTileEdits(Workspace& ws, const QList<LaidTileEdit>& edits, bool after);

// One undoable edit of the cell grid: a painted cell, a stroke of painted
// cells, or a whole Render Again (which matched cells anew and switched tiles
// on and off); or an edit of the laid tiles of a flowing mosaic.
struct EditStep {
    QList<CellEdit> Cells;
    QList<LaidTileEdit> Laid;
    // Each tile's Enabled flag before and after; empty when the edit switched
    // nothing.
    QByteArray EnabledBefore;
    QByteArray EnabledAfter;
    // The whole picture is redrawn on undo and redo instead of cell by cell.
    bool WholePicture = false;
    // Given by the history as the step is recorded; names the state the step
    // leads to.
    quint64 Id = 0;
};

// The step that turns the grid and library before into the ones after: every
// cell of the used grid whose tile, matched tile or working colour differs,
// and the Enabled flags. Both states must have the same grid size.
EditStep DiffGrids(const TRenderState& before, const TTileLib& libBefore, const TRenderState& after,
                   const TTileLib& libAfter);
// Adds the Enabled flags of both libraries to step when any differs.
void DiffEnabledFlags(EditStep& step, const TTileLib& libBefore, const TTileLib& libAfter);

// Undo and redo of edits. Steps refer to the cell grid they were made on: a
// new mosaic or a loaded project makes them meaningless, so the owner clears
// the history then; a step whose cells no longer hold the expected tiles is
// refused and the history is dropped.
//
// Memory: a step keeps only the cells it changed (36 bytes each; a laid
// tile's edit counts as a cell's). The history
// keeps at most kMaxSteps steps and kMaxCellEdits cell edits in all (about
// 69 MiB: two Render Agains that change every cell of the largest grid); the
// oldest steps are dropped beyond either bound.
class PaintHistory {
public:
    // Records a painted cell; steps that changed nothing are not kept. A new
    // step discards the steps that could have been redone.
    void Record(const PaintStep& step);
    void Record(EditStep step);
    void Clear();

    bool CanUndo() const { return !undo_.isEmpty(); }
    bool CanRedo() const { return !redo_.isEmpty(); }
    int UndoCount() const { return int(undo_.size()); }
    int RedoCount() const { return int(redo_.size()); }
    qint64 CellEditCount() const { return cellEdits_; }

    // The step Undo (Redo) would take next; null when there is none.
    const EditStep* NextUndo() const { return undo_.isEmpty() ? nullptr : &undo_.last(); }
    const EditStep* NextRedo() const { return redo_.isEmpty() ? nullptr : &redo_.last(); }

    // Names the state the edits have led to: undoing and redoing back to a
    // state gives its name again, while every other state (after a new step,
    // a Clear, or with the steps it would take dropped) has a name never
    // given before, as a clean index of an undo stack works.
    quint64 StateId() const { return undo_.isEmpty() ? baseId_ : undo_.last().Id; }

    // Takes the last step back: its cells get their previous tiles and are
    // redrawn (or the whole picture, for a render), the Enabled flags and use
    // counts follow; cell receives the step's last cell. False when there is
    // nothing to undo, no mosaic, or the grid no longer matches the history
    // (which is then cleared); and when the whole picture cannot be drawn
    // again (no memory for it), which changes nothing and is told in failure.
    bool Undo(Workspace& ws, TCellPos* cell = nullptr, Status* failure = nullptr);
    // Makes the last undone step again.
    bool Redo(Workspace& ws, TCellPos* cell = nullptr, Status* failure = nullptr);

    static constexpr int kMaxSteps = 10000;
    static constexpr qint64 kMaxCellEdits = 2 * 1000 * 1000;

private:
    bool Apply(Workspace& ws, QList<EditStep>& from, QList<EditStep>& to, bool undo, TCellPos* cell,
               Status* failure);
    void DropOldest();

    QList<EditStep> undo_;
    QList<EditStep> redo_;
    qint64 cellEdits_ = 0;
    // The state below the oldest kept step, and the last name given.
    quint64 baseId_ = 0;
    quint64 lastId_ = 0;
};

} // namespace pc
