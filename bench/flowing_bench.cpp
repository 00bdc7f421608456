// Laying a flowing mosaic of 10 mm tiles with a 1 mm gap along the outlines
// of the sample photograph: 600 mm x 600 mm (the size the desktop's live
// preview lays, under a second), 1.1 m x 1.1 m (about 10,000 tiles, within a
// few seconds on two cores) and 6.2 m x 6.2 m (more than 250,000 tiles, within a
// minute). "engine" finds the tiles near a new one through the layout's grid
// of buckets, "reference" lays the same tiles by checking every tile laid
// (PlainSearch); the reference of the largest size would take most of an
// hour, so it runs at the two smaller sizes only.
#include "bench_registry.h"
#include "bench_support.h"

#include "engine/flowing_layout.h"
#include "imaging/tile_shape.h"

#include <benchmark/benchmark.h>

namespace pcbench {

namespace {

// The photograph at a pixel a millimetre, up to 2000 pixels a side (the
// layout finds the outlines on a raster of at most that size anyway).
QImage MuralPicture(double side)
{
    const int px = int(std::min(side, 2000.0));
    return SamplePhoto().convertToFormat(QImage::Format_RGB32).scaled(px, px, Qt::IgnoreAspectRatio,
                                                                       Qt::SmoothTransformation);
}

void Lay(benchmark::State& state, double side, bool plain)
{
    const QImage picture = MuralPicture(side);
    pc::FlowingLayoutSettings s;
    s.Width = side;
    s.Height = side;
    s.TileWidth = 10;
    s.TileHeight = 10;
    s.Shape = pc::tsSquare;
    s.Gap = 1;
    s.PlainSearch = plain;
    size_t tiles = 0;
    double coverage = 0;
    for (auto _ : state) {
        pc::FlowingLayout layout;
        if (const pc::Status st = pc::LayFlowingTiles(picture, s, layout); !st) {
            state.SkipWithError(qPrintable(st.message()));
            return;
        }
        tiles = layout.Tiles.size();
        benchmark::DoNotOptimize(layout.Tiles.data());
        state.PauseTiming();
        coverage = pc::MeasureLayout(layout).Coverage;
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(tiles);
    state.counters["coverage"] = coverage;
}

void Register(const char* name, double side, bool plain)
{
    benchmark::RegisterBenchmark(name, [side, plain](benchmark::State& s) { Lay(s, side, plain); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

} // namespace

void RegisterFlowingBenchmarks()
{
    Register("FlowingLayout/600mm/reference", 600, true);
    Register("FlowingLayout/600mm/engine", 600, false);
    Register("FlowingLayout/1100mm/reference", 1100, true);
    Register("FlowingLayout/1100mm/engine", 1100, false);
    Register("FlowingLayout/6200mm/engine", 6200, false);
}

} // namespace pcbench
