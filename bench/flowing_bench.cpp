// Laying a flowing mosaic: 10,000 tiles (1.1 m x 1.1 m of 10 mm tiles with a
// 1 mm gap) along the outlines of the sample photograph, with the layout's
// spatial index of candidate neighbours against the same method finding its
// neighbours by trying every tile laid (PlainSearch). Both lay the same tiles;
// the ratio is the index's gain, and the indexed run must stay within a few
// seconds on two cores.
#include "bench_registry.h"
#include "bench_support.h"

#include "engine/flowing_layout.h"
#include "imaging/tile_shape.h"

#include <benchmark/benchmark.h>

namespace pcbench {

namespace {

const QImage& MuralPicture()
{
    static const QImage picture =
        SamplePhoto().convertToFormat(QImage::Format_RGB32).scaled(1100, 1100, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation);
    return picture;
}

void Lay(benchmark::State& state, bool plain)
{
    pc::FlowingLayoutSettings s;
    s.Width = 1100;
    s.Height = 1100;
    s.TileWidth = 10;
    s.TileHeight = 10;
    s.Shape = pc::tsSquare;
    s.Gap = 1;
    s.PlainSearch = plain;
    size_t tiles = 0;
    for (auto _ : state) {
        pc::FlowingLayout layout;
        if (const pc::Status st = pc::LayFlowingTiles(MuralPicture(), s, layout); !st) {
            state.SkipWithError(qPrintable(st.message()));
            return;
        }
        tiles = layout.Tiles.size();
        benchmark::DoNotOptimize(layout.Tiles.data());
    }
    state.counters["tiles"] = double(tiles);
}

} // namespace

void RegisterFlowingBenchmarks()
{
    benchmark::RegisterBenchmark("FlowingLayout/1100mm/reference", [](benchmark::State& s) { Lay(s, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("FlowingLayout/1100mm/indexed", [](benchmark::State& s) { Lay(s, false); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

} // namespace pcbench
