#include "engine/library_choice.h"

namespace pc {

namespace {
std::span<const TTileLibHeader> ListOf(const Workspace& ws)
{
    return {ws.LibraryList.get(), size_t(ws.LibraryCount())};
}
} // namespace

bool ChooseWorkingLib(Workspace& ws, const LibraryChoice& choice, ProgressSink& progress, MergeReport* report,
                      QString* error)
{
    return ChooseWorkingLib(ListOf(ws), ws.LibraryFolders, choice, ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.PickerMap, progress,
                            report, error);
}

bool MergeCheckedTileLibs(Workspace& ws, const QList<int>& checked, ProgressSink& progress, MergeReport* report,
                          QString* error)
{
    return MergeCheckedTileLibs(ListOf(ws), ws.LibraryFolders, checked, ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.PickerMap,
                                progress, report, error);
}

} // namespace pc
