// pebblecraft-bench: every case group is "<what>/<input>/<variant>"; a group
// has one baseline (the plain loop "reference", or a plain memory or file
// copy "plain_copy", "plain_write", "plain_read") and the engine's own code
// ("engine"). After the runs, a table gives each group's ratio, measured in
// this one process:
//   reference / engine  for the plain loops (how many times faster the engine is),
//   engine / plain_*    for the copies (how many times the copy's time the engine needs).
#include "bench_registry.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Times {
    double Cpu = 0, Real = 0; // seconds per iteration
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            Times& t = times_[run.run_name.function_name];
            t.Cpu = run.cpu_accumulated_time / double(run.iterations);
            t.Real = run.real_accumulated_time / double(run.iterations);
        }
    }

    void PrintRatios() const
    {
        std::printf("\n%-40s %-12s %12s %12s %10s %10s\n", "group", "baseline", "base ms", "engine ms",
                    "ratio cpu", "ratio wall");
        for (const auto& [name, base] : times_) {
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            const std::string group = name.substr(0, slash), variant = name.substr(slash + 1);
            const bool reference = variant == "reference";
            if (!reference && variant.rfind("plain_", 0) != 0)
                continue;
            const auto engine = times_.find(group + "/engine");
            if (engine == times_.end())
                continue;
            const Times& e = engine->second;
            const double cpu = reference ? base.Cpu / e.Cpu : e.Cpu / base.Cpu;
            const double wall = reference ? base.Real / e.Real : e.Real / base.Real;
            std::printf("%-40s %-12s %12.3f %12.3f %9.2f%s %9.2f%s\n", group.c_str(), variant.c_str(),
                        base.Cpu * 1e3, e.Cpu * 1e3, cpu, reference ? "x" : " ", wall, reference ? "x" : " ");
        }
        std::printf("(x: reference / engine, times faster; otherwise engine / plain copy)\n");
    }

private:
    std::map<std::string, Times> times_;
};

} // namespace

int main(int argc, char** argv)
{
    // The Data folder beside the executable, picture plug-ins, and the fonts
    // the PDF pages are written with; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The quality tables alone: --quality (the table of choices and the
    // budget's), --quality-search (every combination of the choices),
    // --quality-pictures DIR (the pictures to compare by eye).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quality") == 0) {
            pcbench::PrintQualityTable();
            pcbench::PrintBudgetTable();
            return 0;
        }
        if (std::strcmp(argv[i], "--quality-pictures") == 0 && i + 1 < argc) {
            pcbench::WriteQualityPictures(QString::fromLocal8Bit(argv[i + 1]));
            return 0;
        }
        if (std::strcmp(argv[i], "--quality-search") == 0) {
            pcbench::PrintQualitySearch(i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString());
            return 0;
        }
    }
    const bool everything = argc == 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pcbench::RegisterMatchingBenchmarks();
    pcbench::RegisterDrawingBenchmarks();
    pcbench::RegisterFileBenchmarks();
    pcbench::RegisterPdfBenchmarks();
    pcbench::RegisterPictureBenchmarks();
    pcbench::RegisterPreviewBenchmarks();
    pcbench::RegisterQualityBenchmarks();
    pcbench::RegisterFlowingBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    if (everything) {
        pcbench::PrintQualityTable();
        pcbench::PrintBudgetTable();
    }
    benchmark::Shutdown();
    return 0;
}
