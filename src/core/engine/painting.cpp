/*
 * Changes the tiles of a finished mosaic by hand and takes it back and forth through the recorded
 * edits, for grid cells as well as for the laid tiles of a flowing mosaic. An edit stores the
 * values before and after; Apply first compares the mosaic with the side it is leaving, then
 * writes the other side, redraws, and moves the step to the opposite list. Steps therefore fit
 * only in the order they were made. UseCount is derived from the tiles shown, so it is brought up
 * to date with every change.
 */
#include "engine/painting.h"

#include "engine/flowing_mosaic.h"
#include "engine/matching.h"

#include <algorithm>

namespace pc {

bool CanPaint(const Workspace& ws, int32_t brushTile)
{
    return ws.RenderState->MosaicReady != 0 && brushTile >= 0 && brushTile < UsedTileCount(ws.WorkingLib);
}

bool CellInGrid(const TRenderState& state, TCellPos cell)
{
    return cell.Col >= 0 && cell.Row >= 0 && cell.Col < UsedGridCols(state) && cell.Row < UsedGridRows(state);
}

std::vector<int64_t> CountCellTiles(const TRenderState& state, const TTileLib& lib)
{
    const int tiles = UsedTileCount(lib);
    // The max keeps a negative count from turning into a huge size_t.
    std::vector<int64_t> counts(size_t(std::max(tiles, 0)), 0);
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const int32_t t = state.Cell(c, r).Tile;
            // Cells with a tile outside the library are skipped, so the counts can add up to less
            // than the number of cells.
            if (t >= 0 && t < tiles)
                ++counts[size_t(t)];
        }
    return counts;
}

void RecountUses(const TRenderState& state, TTileLib& lib)
{
    const std::vector<int64_t> counts = CountCellTiles(state, lib);
    for (size_t t = 0; t < counts.size(); ++t)
        lib.Tiles[t].UseCount = int32_t(counts[t]);
}

int CountPaintedCells(const TRenderState& state)
{
    int painted = 0;
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    // The comparison is by tile alone: a cell painted with the very tile it was matched with does
    // not count as painted.
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            painted += state.Cell(c, r).Tile != state.Cell(c, r).MatchedTile ? 1 : 0;
    return painted;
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
    const int count = UsedTileCount(ws.WorkingLib);
    // Only two counts can change, so the grid is not counted again: a cell going from tile 3 to
    // tile 7 takes one from 3 and gives one to 7. Either tile may lie outside the library, hence
    // the two range checks.
    if (before != rec.Tile) {
        if (before >= 0 && before < count)
            --ws.WorkingLib.Tiles[before].UseCount;
        if (rec.Tile >= 0 && rec.Tile < count)
            ++ws.WorkingLib.Tiles[rec.Tile].UseCount;
    }
    // Filled in even when the tile stayed the same; PaintHistory::Record drops such a step.
    if (step)
        *step = PaintStep{cell, before, rec.Tile};
    return true;
}

EditStep DiffGrids(const TRenderState& before, const TTileLib& libBefore, const TRenderState& after,
                   const TTileLib& libAfter)
{
    EditStep step;
    step.WholePicture = true;
    const int cols = UsedGridCols(after), rows = UsedGridRows(after);
    // Row by row, so the last entry, which Apply reports as the step's cell, is the rightmost
    // changed cell of the lowest changed row.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const TCellRec& a = before.Cell(c, r);
            const TCellRec& b = after.Cell(c, r);
            if (a.Tile != b.Tile || a.MatchedTile != b.MatchedTile || !(a.Work == b.Work))
                step.Cells.append(
                    CellEdit{{c, r}, a.Tile, b.Tile, a.MatchedTile, b.MatchedTile, true, a.Work, b.Work});
        }
    DiffEnabledFlags(step, libBefore, libAfter);
    return step;
}

void DiffEnabledFlags(EditStep& step, const TTileLib& libBefore, const TTileLib& libAfter)
{
    // The smaller count keeps t valid in both libraries.
    const int count = std::min(UsedTileCount(libBefore), UsedTileCount(libAfter));
    bool switched = false;
    for (int t = 0; t < count; ++t)
        switched = switched || libBefore.Tiles[t].Enabled != libAfter.Tiles[t].Enabled;
    // One differing flag stores them all, because a flag's position is its tile number. With tile
    // 2 of four switched off, before is 1,1,1,1 and after is 1,1,0,1.
    if (switched) {
        for (int t = 0; t < count; ++t) {
            step.EnabledBefore.append(char(libBefore.Tiles[t].Enabled));
            step.EnabledAfter.append(char(libAfter.Tiles[t].Enabled));
        }
    }
}

void PaintHistory::Record(const PaintStep& step)
{
    if (step.Before == step.After)
        return;
    // A painted cell keeps its matched tile: -1 leaves it as it is.
    EditStep edit;
    // HasWork stays false, so undoing the step does not write the cell's Work.
    edit.Cells.append(CellEdit{step.Cell, step.Before, step.After, -1, -1});
    Record(std::move(edit));
}

namespace {
// What a step weighs against kMaxCellEdits. A step that only switches tiles on or off weighs 0 and
// is bounded by kMaxSteps alone.
qint64 EditCount(const EditStep& step) { return step.Cells.size() + step.Laid.size(); }
} // namespace

bool ApplyLaidTileEdits(Workspace& ws, const QList<LaidTileEdit>& edits, bool after)
{
    FlowingMosaic* mosaic = ws.Flowing.get();
    if (!mosaic)
        return false;
    // An edit's tile number is used in both the slots and the layout, so the shorter of the two
    // sets the limit.
    const int tiles = int(std::min(mosaic->Tiles.size(), mosaic->Layout.Tiles.size()));
    const int librarySlots = UsedTileCount(ws.WorkingLib);
    // All edits are checked before the first one is written, so a refusal leaves no half-made
    // change. A matched tile of -1 passes, as it means no change.
    for (const LaidTileEdit& e : edits) {
        const int32_t slot = after ? e.SlotAfter : e.SlotBefore;
        const int32_t matched = after ? e.MatchedAfter : e.MatchedBefore;
        if (e.Tile < 0 || e.Tile >= tiles || slot < 0 || slot >= librarySlots || matched >= librarySlots)
            return false;
    }
    if (mosaic->Painted.size() != mosaic->Tiles.size())
        mosaic->Painted.resize(mosaic->Tiles.size(), 0);
    for (const LaidTileEdit& e : edits) {
        mosaic->Tiles[size_t(e.Tile)] = after ? e.SlotAfter : e.SlotBefore;
        mosaic->Painted[size_t(e.Tile)] = after ? e.PaintedAfter : e.PaintedBefore;
        if (const int32_t matched = after ? e.MatchedAfter : e.MatchedBefore; matched >= 0) {
            // Matched may not have an entry for each tile yet; it then starts as a copy of the
            // slots, so that the index below is valid.
            if (mosaic->Matched.size() != mosaic->Tiles.size())
                mosaic->Matched = mosaic->Tiles;
            mosaic->Matched[size_t(e.Tile)] = matched;
        }
    }
    if (!ws.MosaicPicture.isNull()) {
        const int width = ws.MosaicPicture.width(), height = ws.MosaicPicture.height();
        // The tiles are drawn again as the view shows them: with their photographs or their numbers.
        const uint32_t gap = ws.CurrentProject().GapColor;
        // Drawing waits until all slots are written, since each call is given the whole mosaic and
        // should find the final tiles in it.
        for (const LaidTileEdit& e : edits)
            if (ws.Drawing == MosaicDrawing::Ids)
                RedrawFlowingAreaAsID(*mosaic, ws.WorkingLib, nullptr, gap,
                                      FlowingIdArea(mosaic->Layout, e.Tile, width, height), ws.MosaicPicture);
            else
                RedrawFlowingArea(*mosaic, ws.WorkingLib, ws.SourceMap, gap,
                                  FlowingTileArea(mosaic->Layout, e.Tile, width, height), ws.MosaicPicture);
    }
    RecountFlowingUses(*mosaic, ws.WorkingLib);
    return true;
}

void PaintHistory::Record(EditStep step)
{
    if (step.Cells.isEmpty() && step.Laid.isEmpty() && step.EnabledBefore == step.EnabledAfter)
        return;
    // The redo steps count towards the total too, so their edits are taken off before the list is
    // emptied.
    for (const EditStep& s : redo_)
        cellEdits_ -= EditCount(s);
    redo_.clear();
    cellEdits_ += EditCount(step);
    step.Id = ++lastId_;
    undo_.append(std::move(step));
    // The oldest steps go first and the new one is spared here: with 1,500,000 edits held, a step
    // of 800,000 makes 2,300,000, and steps are dropped until at most 2,000,000 remain.
    while (undo_.size() > 1 && (undo_.size() > kMaxSteps || cellEdits_ > kMaxCellEdits))
        DropOldest();
    if (cellEdits_ > kMaxCellEdits) // a single step beyond the bound is not kept either
        Clear();
}

void PaintHistory::DropOldest()
{
    // With steps 1, 2 and 3 recorded and step 1 dropped, undoing 3 and 2 ends at the state named
    // 1, which baseId_ keeps.
    cellEdits_ -= EditCount(undo_.first());
    baseId_ = undo_.first().Id; // that state can no longer be reached by undoing
    undo_.removeFirst();
}

void PaintHistory::Clear()
{
    undo_.clear();
    redo_.clear();
    cellEdits_ = 0;
    // A new name, so that the state after clearing is not taken for one named earlier.
    baseId_ = ++lastId_;
}

// Undo and Redo differ only in the lists they pass and in undo, which picks the side to write. A
// mosaic that does not match the step clears both lists; an empty list, a missing grid mosaic or a
// failed redraw returns false and keeps them.
bool PaintHistory::Apply(Workspace& ws, QList<EditStep>& from, QList<EditStep>& to, bool undo, TCellPos* cell,
                         Status* failure)
{
    if (from.isEmpty())
        return false;
    if (!from.last().Laid.isEmpty()) {
        // A flowing mosaic's tiles: they must hold what the step left (or, to redo, what it found).
        const FlowingMosaic* mosaic = ws.Flowing.get();
        bool holds = mosaic != nullptr;
        for (const LaidTileEdit& e : from.last().Laid) {
            if (!holds)
                break;
            const size_t i = size_t(e.Tile);
            holds = e.Tile >= 0 && i < mosaic->Tiles.size() && i < mosaic->Painted.size() &&
                    mosaic->Tiles[i] == (undo ? e.SlotAfter : e.SlotBefore) &&
                    mosaic->Painted[i] == (undo ? e.PaintedAfter : e.PaintedBefore);
        }
        const QByteArray& flags = undo ? from.last().EnabledBefore : from.last().EnabledAfter;
        // The order matters: ApplyLaidTileEdits writes to the mosaic, so it runs only once the
        // slots and the number of flags have passed.
        if (!holds || flags.size() > UsedTileCount(ws.WorkingLib) || !ApplyLaidTileEdits(ws, from.last().Laid, !undo)) {
            Clear();
            return false;
        }
        for (qsizetype t = 0; t < flags.size(); ++t)
            ws.WorkingLib.Tiles[t].Enabled = uint8_t(flags[t]);
        // Both lists share cellEdits_, so moving a step between them leaves the total as it is.
        to.append(from.takeLast());
        return true;
    }
    if (ws.RenderState->MosaicReady == 0)
        return false;
    TRenderState& state = *ws.RenderState;
    const EditStep& step = from.last();
    // The grid must hold what the step left (or, to redo, what it found).
    for (const CellEdit& e : step.Cells) {
        // Every entry is compared with the same unchanged grid, so a step must not list a cell
        // twice with different values: with 1 to 2 and then 2 to 3, the cell holds 3 and the first
        // entry fails.
        const int32_t tile = undo ? e.TileAfter : e.TileBefore;
        const int32_t matched = undo ? e.MatchedAfter : e.MatchedBefore;
        if (!CellInGrid(state, e.Cell) || state.Cell(e.Cell.Col, e.Cell.Row).Tile != tile ||
            (matched >= 0 && state.Cell(e.Cell.Col, e.Cell.Row).MatchedTile != matched)) {
            Clear(); // the grid was changed behind the history's back
            return false;
        }
    }
    const QByteArray& enabled = undo ? step.EnabledBefore : step.EnabledAfter;
    // A step that switched no tiles has an empty array, which passes here and makes the flag loops
    // below do nothing.
    if (enabled.size() > UsedTileCount(ws.WorkingLib)) {
        Clear();
        return false;
    }
    // Sets the cells and the Enabled flags to one side of the step.
    auto setCells = [&](bool before, const QByteArray& flags) {
        for (const CellEdit& e : step.Cells) {
            TCellRec& rec = state.Cell(e.Cell.Col, e.Cell.Row);
            rec.Tile = before ? e.TileBefore : e.TileAfter;
            const int32_t matched = before ? e.MatchedBefore : e.MatchedAfter;
            if (matched >= 0)
                rec.MatchedTile = matched;
            if (e.HasWork)
                rec.Work = before ? e.WorkBefore : e.WorkAfter;
        }
        for (qsizetype t = 0; t < flags.size(); ++t)
            ws.WorkingLib.Tiles[t].Enabled = uint8_t(flags[t]);
    };
    // The flags in force now, read before setCells overwrites them. The check above compared cells
    // but not flags, so the step's other side may differ from these.
    QByteArray enabledNow(enabled.size(), 0);
    for (qsizetype t = 0; t < enabled.size(); ++t)
        enabledNow[t] = char(ws.WorkingLib.Tiles[t].Enabled);
    setCells(undo, enabled);
    if (step.WholePicture) {
        // A picture that cannot be redrawn (no memory for it) leaves the
        // cells as they were, so that they still match what is shown. Only a
        // picture shared with another holder is made anew (one of its own is
        // drawn over in place); it is kept, so that it can be put back.
        const QImage shared = ws.MosaicPicture.isDetached() ? QImage() : ws.MosaicPicture;
        if (Status s = RedrawMosaic(ws); !s) {
            // The cells were checked to hold the side being left, so writing that side again
            // restores them.
            setCells(!undo, enabledNow);
            if (!shared.isNull())
                ws.MosaicPicture = shared;
            if (failure)
                *failure = Status::Error(QStringLiteral("%1 failed; nothing was changed. %2")
                                             .arg(undo ? QStringLiteral("Undo of Render Again")
                                                       : QStringLiteral("Redo of Render Again"),
                                                  s.message()));
            // The step has not left its list, so the same undo or redo can be tried again.
            return false;
        }
    } else {
        for (const CellEdit& e : step.Cells)
            RepaintCell(ws, e.Cell.Col, e.Cell.Row, ws.CurrentProject());
    }
    RecountUses(state, ws.WorkingLib);
    // This must come before takeLast, because step refers to the element that is about to be
    // removed.
    if (cell && !step.Cells.isEmpty())
        *cell = step.Cells.last().Cell;
    to.append(from.takeLast());
    return true;
}

bool PaintHistory::Undo(Workspace& ws, TCellPos* cell, Status* failure)
{
    return Apply(ws, undo_, redo_, true, cell, failure);
}

bool PaintHistory::Redo(Workspace& ws, TCellPos* cell, Status* failure)
{
    return Apply(ws, redo_, undo_, false, cell, failure);
}

} // namespace pc
