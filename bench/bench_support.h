#pragma once
// Inputs shared by the benchmarks: the demo10 library beside the executable,
// a sample photograph, libraries of varied colours, sampled cell grids and
// projects made the way the wizard makes them.

#include "engine/project.h"
#include "engine/render_state.h"
#include "patterns/pattern.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QString>
#include <memory>

namespace pcbench {

// A library with its source and fast maps.
struct Library {
    std::unique_ptr<pc::TTileLib> Lib = std::make_unique<pc::TTileLib>();
    QImage SourceMap;
    QImage FastMap;
};

// The built-in demo10 library (127 square glass tiles, 32 x 32 pixel cells)
// from the Data folder beside the executable; aborts with a message when it
// is missing.
const Library& Demo10();
// A built-in library by folder name ("demo10", "terra20"), loaded once, and its folder.
const Library& BuiltinLibrary(const QString& name);
QString BuiltinLibraryFolder(const QString& name);
// A demo10 pattern file by name ("default.pat", "brick.pat").
pc::TPatternRec Demo10Pattern(const QString& name);

// A library of n tiles of random colours spread over the whole colour cube
// (same seed, same colours), with a source map of 100 x 100 slots.
Library VariedLibrary(int n, unsigned seed);

// The sample photograph every measurement matches.
const QImage& SamplePhoto();

// A render state whose cols x rows cells are sampled from the photograph,
// as RenderMosaic leaves them before matching.
std::unique_ptr<pc::TRenderState> SampledGrid(int cols, int rows);

// The wizard's project for a library header: pattern, nominal size, gap,
// opaque white gap colour.
pc::TMosaicProject MakeProject(const pc::TTileLibHeader& header, const pc::TPatternRec& pattern, double width,
                               double height, double gap);

// The cells of a demo10 mosaic as Make Mosaic leaves them before drawing:
// demo10 at cellPx-pixel cells, its fast map (gap 1, opaque black
// background), the cells sampled from the photograph and matched. Made once
// per set of arguments.
struct MosaicInput {
    std::unique_ptr<pc::TRenderState> Cells;
    Library Tiles;
    pc::TMosaicProject Project{};
};
const MosaicInput& Demo10Mosaic(int cellPx, const QString& pattern, double width, double height);

// Aborts the run with a message.
[[noreturn]] void Fail(const QString& message);

} // namespace pcbench
