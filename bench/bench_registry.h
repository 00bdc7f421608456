#pragma once
// The benchmark groups, registered at start.

#include <QString>

namespace pcbench {

void RegisterMatchingBenchmarks();
void RegisterDrawingBenchmarks();
void RegisterFileBenchmarks();
void RegisterPdfBenchmarks();
void RegisterPictureBenchmarks();
void RegisterPreviewBenchmarks();
void RegisterQualityBenchmarks();
void RegisterFlowingBenchmarks();

// The picture-quality tables (quality_bench.cpp), printed after the runs.
void PrintQualityTable();
// Every combination of the choices (those of one distance when named).
void PrintQualitySearch(const QString& distance = QString());
void PrintBudgetTable();
// The photographs averaged to the cells beside the default and the recommended matching, into a folder.
void WriteQualityPictures(const QString& folder);

} // namespace pcbench
