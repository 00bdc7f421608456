#pragma once
// The benchmark groups, registered at start.

namespace pcbench {

void RegisterMatchingBenchmarks();
void RegisterDrawingBenchmarks();
void RegisterFileBenchmarks();
void RegisterPdfBenchmarks();
void RegisterPictureBenchmarks();
void RegisterPreviewBenchmarks();

} // namespace pcbench
