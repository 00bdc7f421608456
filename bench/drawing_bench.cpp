// Drawing: DrawMosaicAsPhoto with demo10's fast map (made as Make Mosaic makes
// it: gap 1, opaque black background) against a plain copy of as many bytes
// as the mosaic picture holds, the limit set by memory speed. The drawing runs
// on all cores: CPU times are those of the whole process (the work done), wall
// times the time taken.
#include "bench_registry.h"
#include "bench_support.h"

#include "engine/drawing.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>

namespace pcbench {

namespace {

void Register(const std::string& group, int cellPx, const QString& pattern, double width, double height)
{
    benchmark::RegisterBenchmark((group + "/plain_copy").c_str(), [=](benchmark::State& state) {
        const MosaicInput& in = Demo10Mosaic(cellPx, pattern, width, height);
        const size_t bytes = size_t(in.Project.PictureWidth) * size_t(in.Project.PictureHeight) * 4;
        std::unique_ptr<char[]> from(new char[bytes]), to(new char[bytes]);
        std::memset(from.get(), 1, bytes);
        std::memset(to.get(), 2, bytes);
        for (auto _ : state) {
            std::memcpy(to.get(), from.get(), bytes);
            benchmark::DoNotOptimize(to.get());
            benchmark::ClobberMemory();
        }
        state.counters["MB"] = double(bytes) / 1e6;
    })->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark((group + "/engine").c_str(), [=](benchmark::State& state) {
        const MosaicInput& in = Demo10Mosaic(cellPx, pattern, width, height);
        auto cells = std::make_unique<pc::TRenderState>(*in.Cells);
        QImage mosaic;
        if (const pc::Status s = pc::DrawMosaicAsPhoto(*cells, *in.Tiles.Lib, in.Tiles.FastMap, mosaic, in.Project); !s) {
            state.SkipWithError(qPrintable(s.message()));
            return;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(
                pc::DrawMosaicAsPhoto(*cells, *in.Tiles.Lib, in.Tiles.FastMap, mosaic, in.Project).ok());
            benchmark::DoNotOptimize(mosaic.constBits());
        }
        state.counters["MB"] = double(mosaic.sizeInBytes()) / 1e6;
        state.counters["cells"] = double(in.Project.Cols) * in.Project.Rows;
    })->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

} // namespace

void RegisterDrawingBenchmarks()
{
    // The default project of demo10: 2000 x 1600 mm, gap 1, 32-pixel cells.
    Register("Draw/181x145_cells_32px_default", 32, QStringLiteral("default.pat"), 2000, 1600);
    Register("Draw/181x145_cells_32px_brick", 32, QStringLiteral("brick.pat"), 2000, 1600);
    // The largest grid, 11000 x 11000 mm; demo10's small cell size keeps the
    // picture (16000 x 16000) and the two copy buffers within a few GiB.
    Register("Draw/1000x1000_cells_16px_default", 16, QStringLiteral("default.pat"), 11000, 11000);
    Register("Draw/1000x1000_cells_16px_brick", 16, QStringLiteral("brick.pat"), 11000, 11000);
}

} // namespace pcbench
