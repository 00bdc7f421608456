// The reduced copies the mosaic view draws a fitted mosaic from: the
// program's halved levels against Qt's smooth scaling to a quarter, which
// also averages every pixel.
//
// PNG and JPEG export: the mosaic picture of demo10's default project (181 x 145
// cells, 5792 x 4640 pixels) written by Qt's own PNG writer with its default
// settings against the program's writer, both into memory. The program's file
// must decode to the same pixels and be at most 15 % larger; the run reports
// an error otherwise. The JPEG writer (bands on all cores) must decode to the
// pixels of Qt's single-call file.
#include "bench_registry.h"
#include "bench_support.h"

#include "common/jpeg_writer.h"
#include "common/parallel.h"
#include "common/png_writer.h"
#include "engine/drawing.h"
#include "imaging/reduce.h"

#include <QBuffer>
#include <QImageWriter>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <string>

namespace pcbench {

namespace {

const QImage& Mosaic()
{
    static const QImage picture = [] {
        const MosaicInput& in = Demo10Mosaic(32, QStringLiteral("default.pat"), 2000, 1600);
        auto cells = std::make_unique<pc::TRenderState>(*in.Cells);
        QImage mosaic;
        if (const pc::Status s = pc::DrawMosaicAsPhoto(*cells, *in.Tiles.Lib, in.Tiles.FastMap, mosaic, in.Project); !s)
            Fail(s.message());
        return mosaic;
    }();
    return picture;
}

std::optional<qint64> qtBytes;

// Qt's own writer into memory, with its default settings but the quality.
bool QtEncode(const QImage& picture, const char* format, int quality, QByteArray& bytes)
{
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(picture);
}

void QtWriter(benchmark::State& state)
{
    const QImage& picture = Mosaic();
    QByteArray bytes;
    for (auto _ : state) {
        if (!QtEncode(picture, "png", -1, bytes)) {
            state.SkipWithError("Qt's writer failed");
            return;
        }
    }
    qtBytes = bytes.size();
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void ProgramWriter(benchmark::State& state, int threads)
{
    const QImage& picture = Mosaic();
    const pc::WorkerThreadsFor use(threads);
    QByteArray bytes;
    for (auto _ : state) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (const pc::Status s = pc::WritePng(picture, buffer); !s) {
            state.SkipWithError(qPrintable(s.message()));
            return;
        }
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
    if (qtBytes)
        state.counters["size_vs_qt"] = double(bytes.size()) / double(*qtBytes);
    const QImage back = QImage::fromData(bytes, "png").convertToFormat(QImage::Format_ARGB32);
    if (back != picture)
        state.SkipWithError("the written picture does not decode to the mosaic's pixels");
    else if (qtBytes && bytes.size() > *qtBytes * 115 / 100)
        state.SkipWithError("the file is more than 15 % larger than Qt's");
}

QImage qtJpegPixels;

void QtJpegWriter(benchmark::State& state)
{
    const QImage& picture = Mosaic();
    QByteArray bytes;
    for (auto _ : state) {
        if (!QtEncode(picture, "jpg", pc::JpegWriteOptions().Quality, bytes)) {
            state.SkipWithError("Qt's writer failed");
            return;
        }
    }
    qtJpegPixels = QImage::fromData(bytes, "jpg");
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void ProgramJpegWriter(benchmark::State& state)
{
    const QImage& picture = Mosaic();
    QByteArray bytes;
    for (auto _ : state) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (const pc::Status s = pc::WriteJpeg(picture, buffer, QStringLiteral("mosaic.jpg")); !s) {
            state.SkipWithError(qPrintable(s.message()));
            return;
        }
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
    if (!qtJpegPixels.isNull() && QImage::fromData(bytes, "jpg") != qtJpegPixels)
        state.SkipWithError("the file does not decode to the pixels of Qt's file");
}

void QtQuarter(benchmark::State& state)
{
    const QImage& picture = Mosaic();
    for (auto _ : state) {
        const QImage quarter =
            picture.scaled(picture.width() / 4, picture.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(quarter.constBits());
    }
}

void ProgramReducedLevels(benchmark::State& state)
{
    const QImage& picture = Mosaic();
    for (auto _ : state) {
        const std::vector<QImage> levels = pc::MakeReducedLevels(picture);
        if (levels.size() < 2)
            state.SkipWithError("no quarter-size level");
        benchmark::DoNotOptimize(levels.data());
    }
}

} // namespace

void RegisterPictureBenchmarks()
{
    const std::string reduce = "ReducedCopies/5792x4640_mosaic";
    benchmark::RegisterBenchmark((reduce + "/reference").c_str(), QtQuarter)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((reduce + "/engine").c_str(), ProgramReducedLevels)->Unit(benchmark::kMillisecond);
    // CPU time is that of the whole process, every thread's: the CPU ratio
    // compares the work done, the wall ratio the time taken on all cores.
    const std::string group = "SavePng/5792x4640_mosaic";
    benchmark::RegisterBenchmark((group + "/reference").c_str(), QtWriter)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "/engine").c_str(), ProgramWriter, 0)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    // The same writer on one thread: what the second core adds.
    benchmark::RegisterBenchmark((group + "_one_thread/engine").c_str(), ProgramWriter, 1)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    const std::string jpeg = "SaveJpeg/5792x4640_mosaic";
    benchmark::RegisterBenchmark((jpeg + "/reference").c_str(), QtJpegWriter)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((jpeg + "/engine").c_str(), ProgramJpegWriter)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace pcbench
