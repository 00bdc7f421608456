// Matching: the plain loop of the rules (every enabled tile compared through
// the squared-difference table, first strict minimum, error diffusion) against
// the engine's MatchCells, on the same sampled cells and library; and for the
// perceptual distances, the matching pass with every tile compared by the
// plain loop against the same pass with the distance's fast matcher.
#include "bench_registry.h"
#include "bench_support.h"

#include "engine/colour_matching.h"
#include "engine/matching.h"
#include "reference_matching.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pcbench {

namespace {

struct MatchInput {
    std::unique_ptr<pc::TRenderState> Sampled; // cells as sampled, before matching
    std::unique_ptr<pc::TRenderState> Work;
    Library Tiles;
    std::optional<uint64_t> Result; // fingerprint of the first variant's cells and counts
};

// Puts the sampled colours back and clears the use counts.
void Restore(MatchInput& in)
{
    const int cols = in.Sampled->GridCols, rows = in.Sampled->GridRows;
    in.Work->GridCols = cols;
    in.Work->GridRows = rows;
    for (int c = 0; c < cols; ++c)
        std::memcpy(static_cast<void*>(&in.Work->Cell(c, 0)), &in.Sampled->Cell(c, 0), sizeof(pc::TCellRec) * rows);
    pc::ResetUseCounts(*in.Tiles.Lib);
}

uint64_t Fingerprint(const MatchInput& in)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    };
    for (int c = 0; c < in.Work->GridCols; ++c)
        mix(&in.Work->Cell(c, 0), sizeof(pc::TCellRec) * in.Work->GridRows);
    for (int i = 0; i < pc::kMaxTiles; ++i)
        mix(&in.Tiles.Lib->Tiles[i].UseCount, sizeof(int32_t));
    return h;
}

// The cells are sampled as a grid of cols x sampledRows (rows when 0), of which the top rows are matched.
MatchInput& Input(const std::string& group, int cols, int rows, int sampledRows, const std::function<Library()>& tiles)
{
    static std::map<std::string, MatchInput> inputs;
    auto it = inputs.find(group);
    if (it == inputs.end()) {
        MatchInput in;
        in.Sampled = SampledGrid(cols, sampledRows > 0 ? sampledRows : rows);
        in.Sampled->GridRows = rows;
        in.Work = std::make_unique<pc::TRenderState>();
        in.Tiles = tiles();
        it = inputs.emplace(group, std::move(in)).first;
    }
    return it->second;
}

Library CopyOf(const Library& lib)
{
    Library out;
    *out.Lib = *lib.Lib;
    out.SourceMap = lib.SourceMap;
    out.FastMap = lib.FastMap;
    return out;
}

// One matching pass over the cells: the baseline when reference is set.
using MatchPass = std::function<void(pc::TRenderState&, pc::TTileLib&, bool reference)>;

void PlainRules(pc::TRenderState& cells, pc::TTileLib& lib, bool reference)
{
    if (reference)
        testsupport::ReferenceMatchCells(cells, lib);
    else
        pc::MatchCells(cells, lib);
}

void Register(const std::string& group, int cols, int rows, std::function<Library()> tiles,
              MatchPass match = PlainRules, int iterations = 0, int sampledRows = 0)
{
    auto run = [=](benchmark::State& state, bool reference) {
        MatchInput& in = Input(group, cols, rows, sampledRows, tiles);
        for (auto _ : state) {
            state.PauseTiming();
            Restore(in);
            state.ResumeTiming();
            match(*in.Work, *in.Tiles.Lib, reference);
        }
        // Both variants must leave the same cells and counts.
        const uint64_t result = Fingerprint(in);
        if (!in.Result)
            in.Result = result;
        else if (*in.Result != result)
            state.SkipWithError("the engine and the reference chose different tiles");
        state.counters["cells"] = double(cols) * rows;
    };
    // The engine may hand the moving of colours to a helper thread: the CPU
    // time counts every thread of the process, so "ratio cpu" is the work
    // done and "ratio wall" the time waited.
    auto* reference = benchmark::RegisterBenchmark((group + "/reference").c_str(), run, true);
    reference->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
    if (iterations > 0) // a plain loop that takes a minute is run once
        reference->Iterations(iterations);
    benchmark::RegisterBenchmark((group + "/engine").c_str(), run, false)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
}

MatchPass WithDistance(pc::ColourDistance distance)
{
    return [distance](pc::TRenderState& cells, pc::TTileLib& lib, bool reference) {
        pc::MatchSettings settings;
        settings.Distance = distance;
        pc::MatchCellsWith(cells, lib, settings, nullptr, reference);
    };
}

} // namespace

void RegisterMatchingBenchmarks()
{
    Register("Match/1000x1000_cells_1001_tiles", 1000, 1000, [] { return VariedLibrary(1001, 1001); });
    Register("Match/181x145_cells_demo10", 181, 145, [] { return CopyOf(Demo10()); });
    Register("Match/100x100_cells_8_tiles", 100, 100, [] { return VariedLibrary(8, 8); });
    Register("MatchOklab/1000x1000_cells_1001_tiles", 1000, 1000, [] { return VariedLibrary(1001, 1001); },
             WithDistance(pc::ColourDistance::Oklab));
    Register("MatchCiede2000/1000x1000_cells_1001_tiles", 1000, 1000, [] { return VariedLibrary(1001, 1001); },
             WithDistance(pc::ColourDistance::Ciede2000), 1);
    // The plain Delta E 2000 loop needs many minutes for the whole grid: the
    // top 50 rows of the same 1000 x 1000 cells (diffusion runs from the top,
    // so both passes see exactly the cells of the whole grid's first rows).
    Register("MatchCiede2000/1000x50_top_rows_of_1000x1000_cells_1001_tiles", 1000, 50,
             [] { return VariedLibrary(1001, 1001); }, WithDistance(pc::ColourDistance::Ciede2000), 1, 1000);
    Register("MatchOklab/181x145_cells_demo10", 181, 145, [] { return CopyOf(Demo10()); },
             WithDistance(pc::ColourDistance::Oklab));
    Register("MatchCiede2000/181x145_cells_demo10", 181, 145, [] { return CopyOf(Demo10()); },
             WithDistance(pc::ColourDistance::Ciede2000));
}

} // namespace pcbench
