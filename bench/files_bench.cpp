// The fast map of a full library, and the project file: BuildFastMap against
// the plain per-tile loop (a shape mask made for every tile), SaveProject and
// LoadProject against a plain write and read of the same 52,002,936 bytes.
#include "bench_registry.h"
#include "bench_support.h"

#include "engine/project_file.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"
#include "imaging/masking.h"
#include "tilelib/builders.h"
#include "tilelib/maps.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

namespace pcbench {

namespace {

const Library& FullLibrary()
{
    static const Library lib = VariedLibrary(1001, 77);
    return lib;
}

// The fast map made tile by tile as the steps describe it: the slot copied
// out of the source map, cut to the shape with a mask made for this tile,
// copied into the map.
void PlainFastMap(const pc::TTileLib& lib, const QImage& sourceMap, QImage& fastMap, float gap,
                  pc::TAlphaColor background)
{
    const int cw = lib.Header.CellWidthPx, ch = lib.Header.CellHeightPx;
    const QSize size = pc::FastMapSize(lib.Header, lib.TileCount);
    fastMap = pc::NewPicture(size.width(), size.height(), background);
    const QRect r0 = pc::ToQRect(lib.Tiles[0].SourceRect);
    QImage slot = pc::NewPicture(r0.width(), r0.height(), 0), cell;
    for (int i = 0; i < lib.TileCount; ++i) {
        const pc::TTileRec& t = lib.Tiles[i];
        pc::CopyPixelRect(sourceMap, pc::ToQRect(t.SourceRect), slot, QPoint(0, 0));
        pc::SampleTileMasked(lib.Header, slot, cell, gap, background);
        pc::CopyPixelRect(cell, cell.rect(), fastMap, QPoint(t.MapCol * cw, t.MapRow * ch));
    }
}

struct ProjectFiles {
    QTemporaryDir Folder;
    std::unique_ptr<pc::Workspace> Ws = std::make_unique<pc::Workspace>();
    QString Plain() const { return Folder.filePath(QStringLiteral("plain.bin")); }
    QString Project() const { return Folder.filePath(QStringLiteral("bench.fmp")); }
};

ProjectFiles& Files()
{
    static ProjectFiles files = [] {
        ProjectFiles f;
        if (!f.Folder.isValid())
            Fail(QStringLiteral("cannot create a temporary folder"));
        // A made 181 x 145 mosaic's cells; no side pictures, so only the block is written.
        auto cells = SampledGrid(181, 145);
        std::memcpy(static_cast<void*>(f.Ws->RenderState.get()), cells.get(), sizeof(pc::TRenderState));
        QString error;
        if (!pc::SaveProject(*f.Ws, f.Project()).ToError(&error))
            Fail(error);
        return f;
    }();
    return files;
}

const char* Bytes(const pc::Workspace& ws) { return reinterpret_cast<const char*>(ws.RenderState.get()); }

void PlainWrite(const QString& file, const char* data, qint64 size, bool sync)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data, size) != size || !f.flush())
        Fail(QStringLiteral("cannot write %1").arg(file));
    if (sync)
        ::fsync(f.handle());
}

} // namespace

void RegisterFileBenchmarks()
{
    benchmark::RegisterBenchmark("BuildFastMap/1001_tiles_32px_gap1/reference", [](benchmark::State& state) {
        QImage map;
        for (auto _ : state)
            PlainFastMap(*FullLibrary().Lib, FullLibrary().SourceMap, map, 1.0f, pc::kMosaicBuildBackground);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BuildFastMap/1001_tiles_32px_gap1/engine", [](benchmark::State& state) {
        QImage map;
        for (auto _ : state)
            pc::BuildFastMap(*FullLibrary().Lib, FullLibrary().SourceMap, map, 1.0f, pc::kMosaicBuildBackground);
    })->Unit(benchmark::kMillisecond);

    // The engine's save replaces the file only when it is complete and on disk,
    // so the plain write is measured both without and with a flush to disk.
    for (const bool sync : {false, true})
        benchmark::RegisterBenchmark(sync ? "SaveProject/52MB/plain_write_fsync" : "SaveProject/52MB/plain_write",
                                     [sync](benchmark::State& state) {
                                         ProjectFiles& f = Files();
                                         for (auto _ : state)
                                             PlainWrite(f.Plain(), Bytes(*f.Ws), pc::kProjectFileSize, sync);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("SaveProject/52MB/engine", [](benchmark::State& state) {
        ProjectFiles& f = Files();
        QString error;
        for (auto _ : state)
            if (!pc::SaveProject(*f.Ws, f.Project()).ToError(&error))
                state.SkipWithError(qPrintable(error));
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark("LoadProject/52MB/plain_read", [](benchmark::State& state) {
        ProjectFiles& f = Files();
        std::unique_ptr<char[]> buffer(new char[pc::kProjectFileSize]);
        for (auto _ : state) {
            QFile file(f.Project());
            if (!file.open(QIODevice::ReadOnly) || file.read(buffer.get(), pc::kProjectFileSize) != pc::kProjectFileSize)
                state.SkipWithError("cannot read the project file");
            benchmark::DoNotOptimize(buffer.get());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LoadProject/52MB/engine", [](benchmark::State& state) {
        ProjectFiles& f = Files();
        auto block = std::make_unique<pc::TRenderState>();
        QString error;
        for (auto _ : state)
            if (!pc::LoadProject(*block, f.Project()).ToError(&error))
                state.SkipWithError(qPrintable(error));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace pcbench
