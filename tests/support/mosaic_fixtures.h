#pragma once
// Small mosaic fixtures shared by the engine and output tests: workspaces,
// libraries of solid-colour tiles with their fast maps, and plain projects.

#include "engine/project.h"
#include "engine/workspace.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

struct Rgb {
    int R, G, B;
};

// A fresh workspace: every record zero, every picture empty.
std::unique_ptr<pc::Workspace> NewWorkspace();

// Fills the library with one enabled tile per colour (slots in map order,
// 80 per row), named "T0", "T1", ...; cell pixel size cw x ch, tiles 10 x 10 mm.
void SetSolidTiles(pc::TTileLib& lib, const std::vector<Rgb>& colours, int cw, int ch);

// A fast map for the library: every slot filled with its tile's colour
// (opaque) inside an inset of `inset` pixels, transparent outside.
QImage SolidFastMap(const pc::TTileLib& lib, int cw, int ch, int inset = 0, quint32 background = 0xFF000000);

// A project of cols x rows cells of cw x ch pixels with the default pattern,
// opaque white gap colour, tiles 10 x 10 mm with gap 1.
pc::TMosaicProject PlainProject(int cols, int rows, int cw, int ch);

// A grid of cols x rows cells whose cell (c, r) holds tile(c, r).
void FillCells(pc::TRenderState& state, int cols, int rows, const std::function<int(int c, int r)>& tile);

// A two-row pattern whose second row is shifted by half a cell.
pc::TPatternRec HalfOffsetPattern();

} // namespace testsupport
