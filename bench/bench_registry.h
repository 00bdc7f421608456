#pragma once
// The benchmark groups, registered at start.

namespace pcbench {

void RegisterMatchingBenchmarks();
void RegisterDrawingBenchmarks();
void RegisterFileBenchmarks();
void RegisterPdfBenchmarks();
void RegisterPictureBenchmarks();
void RegisterPreviewBenchmarks();
void RegisterQualityBenchmarks();

// The picture-quality tables (quality_bench.cpp), printed after the runs.
void PrintQualityTable();
void PrintQualitySearch();
void PrintBudgetTable();

} // namespace pcbench
