// The wizard's mosaic preview: RenderMosaicPreview of demo10's default
// project (181 x 145 cells) from the adjusted crop the wizard shows (the
// photograph fitted into 320 x 320) at the preview's size, against the way
// Make Mosaic would show the same: the cells sampled and matched alike, the
// whole mosaic drawn with the tiles' photographs (32-pixel cells, 5792 x 4640
// pixels) and reduced to the preview's size. The preview must stay well
// within 100 ms a refresh, so that it follows a slider as it is dragged.
//
// The flowing preview of a 600 x 600 mm mosaic of demo10's 10 mm tiles
// (RenderFlowingPreview, fine and coarse), against the layout alone over the
// same crop, the floor under it: the fine preview should come within about a
// second, the coarse one fast enough to follow a slider.
#include "bench_registry.h"
#include "bench_support.h"

#include "engine/drawing.h"
#include "engine/flowing_guides.h"
#include "engine/flowing_preview.h"
#include "engine/matching.h"
#include "engine/preview.h"
#include "imaging/fitting.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace pcbench {

namespace {

// The preview box of the wizard.
const QSize kPreviewBox(384, 384);

const QImage& WizardCrop()
{
    static const QImage crop = [] {
        QImage fitted;
        pc::ScaleToFit(SamplePhoto(), fitted, 320, 320);
        return fitted;
    }();
    return crop;
}

void Register(const std::string& group, const QString& pattern)
{
    benchmark::RegisterBenchmark((group + "/reference").c_str(), [=](benchmark::State& state) {
        const MosaicInput& in = Demo10Mosaic(32, pattern, 2000, 1600);
        auto cells = std::make_unique<pc::TRenderState>(*in.Cells);
        auto lib = std::make_unique<pc::TTileLib>(*in.Tiles.Lib);
        const QSize size = pc::MosaicPreviewSize(in.Project, kPreviewBox);
        QImage mosaic, preview;
        for (auto _ : state) {
            QImage work;
            pc::StretchToSize(WizardCrop(), work, in.Project.Cols * pc::kSamplePixelsPerCell,
                              in.Project.Rows * pc::kSamplePixelsPerCell);
            pc::SampleCells(*cells, work);
            if (const pc::Status s = pc::MatchWithSettings(*cells, *lib, pc::MatchSettings()); !s) {
                state.SkipWithError(qPrintable(s.message()));
                return;
            }
            if (const pc::Status s = pc::DrawMosaicAsPhoto(*cells, *lib, in.Tiles.FastMap, mosaic, in.Project); !s) {
                state.SkipWithError(qPrintable(s.message()));
                return;
            }
            preview = mosaic.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            benchmark::DoNotOptimize(preview.constBits());
        }
    })->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark((group + "/engine").c_str(), [=](benchmark::State& state) {
        const MosaicInput& in = Demo10Mosaic(32, pattern, 2000, 1600);
        QImage preview;
        for (auto _ : state) {
            if (const pc::Status s = pc::RenderMosaicPreview(WizardCrop(), in.Project, *in.Tiles.Lib,
                                                             pc::MatchSettings(), kPreviewBox, preview);
                !s) {
                state.SkipWithError(qPrintable(s.message()));
                return;
            }
            benchmark::DoNotOptimize(preview.constBits());
        }
        state.counters["cells"] = double(in.Project.Cols) * in.Project.Rows;
        state.counters["width"] = preview.width();
        state.counters["height"] = preview.height();
    })->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
}

void RegisterFlowing(const std::string& group)
{
    benchmark::RegisterBenchmark((group + "/reference").c_str(), [](benchmark::State& state) {
        const MosaicInput& in = Demo10Mosaic(32, QStringLiteral("default.pat"), 600, 600);
        const pc::FlowingLayoutSettings settings =
            pc::FlowingSettingsForProject(in.Project, in.Tiles.Lib->Header, pc::kDefaultFlowDetail, {});
        for (auto _ : state) {
            pc::FlowingLayout layout;
            if (const pc::Status s = pc::LayFlowingTiles(WizardCrop(), settings, layout); !s) {
                state.SkipWithError(qPrintable(s.message()));
                return;
            }
            benchmark::DoNotOptimize(layout.Tiles.data());
        }
    })->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
    for (const bool coarse : {false, true})
        benchmark::RegisterBenchmark((group + (coarse ? "/coarse" : "/fine")).c_str(), [coarse](benchmark::State& state) {
            const MosaicInput& in = Demo10Mosaic(32, QStringLiteral("default.pat"), 600, 600);
            QImage preview;
            for (auto _ : state) {
                if (const pc::Status s = pc::RenderFlowingPreview(WizardCrop(), in.Project, *in.Tiles.Lib,
                                                                  pc::MatchSettings(), pc::kDefaultFlowDetail, {},
                                                                  coarse, kPreviewBox, preview);
                    !s) {
                    state.SkipWithError(qPrintable(s.message()));
                    return;
                }
                benchmark::DoNotOptimize(preview.constBits());
            }
        })->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

void RegisterPreviewBenchmarks()
{
    RegisterFlowing("FlowingPreview/600x600mm_10mm_tiles");
    Register("Preview/181x145_cells_demo10_default", QStringLiteral("default.pat"));
    Register("Preview/181x145_cells_demo10_brick", QStringLiteral("brick.pat"));
}

} // namespace pcbench
