#include "engine/painting.h"

#include "engine/matching.h"

namespace pc {

bool CanPaint(const Workspace& ws, int32_t brushTile)
{
    return ws.RenderState->MosaicReady != 0 && brushTile >= 0 && brushTile < UsedTileCount(ws.WorkingLib);
}

bool CellInGrid(const TRenderState& state, TCellPos cell)
{
    return cell.Col >= 0 && cell.Row >= 0 && cell.Col < UsedGridCols(state) && cell.Row < UsedGridRows(state);
}

bool PaintCell(Workspace& ws, TCellPos cell, PaintButton button, int32_t brushTile, PaintStep* step)
{
    if (!CanPaint(ws, brushTile) || !CellInGrid(*ws.RenderState, cell))
        return false;
    TCellRec& rec = ws.RenderState->Cell(cell.Col, cell.Row);
    const int32_t before = rec.Tile;
    if (button == PaintButton::Left)
        rec.Tile = brushTile;
    else if (button == PaintButton::Right)
        rec.Tile = rec.MatchedTile;
    RepaintCell(ws, cell.Col, cell.Row, ws.CurrentProject());
    if (step)
        *step = PaintStep{cell, before, rec.Tile};
    return true;
}

void PaintHistory::Record(const PaintStep& step)
{
    if (step.Before == step.After)
        return;
    redo_.clear();
    undo_.append(step);
    if (undo_.size() > kMaxSteps)
        undo_.removeFirst();
}

void PaintHistory::Clear()
{
    undo_.clear();
    redo_.clear();
}

bool PaintHistory::Apply(Workspace& ws, QList<PaintStep>& from, QList<PaintStep>& to, bool undo, TCellPos* cell)
{
    if (from.isEmpty() || ws.RenderState->MosaicReady == 0)
        return false;
    const PaintStep step = from.last();
    if (!CellInGrid(*ws.RenderState, step.Cell)) {
        Clear();
        return false;
    }
    TCellRec& rec = ws.RenderState->Cell(step.Cell.Col, step.Cell.Row);
    const int32_t expected = undo ? step.After : step.Before;
    if (rec.Tile != expected) {
        // The grid was changed behind the history's back (a render, a load).
        Clear();
        return false;
    }
    from.removeLast();
    rec.Tile = undo ? step.Before : step.After;
    RepaintCell(ws, step.Cell.Col, step.Cell.Row, ws.CurrentProject());
    to.append(step);
    if (cell)
        *cell = step.Cell;
    return true;
}

bool PaintHistory::Undo(Workspace& ws, TCellPos* cell) { return Apply(ws, undo_, redo_, true, cell); }

bool PaintHistory::Redo(Workspace& ws, TCellPos* cell) { return Apply(ws, redo_, undo_, false, cell); }

} // namespace pc
