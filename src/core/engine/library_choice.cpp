/*
 * Passes the workspace's own members to the overloads that take them one by one, so both entry
 * points work on the same list, folders, working library and pictures.
 */
#include "engine/library_choice.h"

namespace pc {

namespace {
// The span borrows LibraryList and must not outlive that array.
std::span<const TTileLibHeader> ListOf(const Workspace& ws)
{
    return {ws.LibraryList.get(), size_t(ws.LibraryCount())};
}
} // namespace

Status ChooseWorkingLib(Workspace& ws, const LibraryChoice& choice, ProgressSink& progress, MergeReport* report)
{
    return ChooseWorkingLib(ListOf(ws), ws.LibraryFolders, choice, ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.PickerMap, progress,
                            report);
}

Status MergeCheckedTileLibs(Workspace& ws, const QList<int>& checked, ProgressSink& progress, MergeReport* report)
{
    return MergeCheckedTileLibs(ListOf(ws), ws.LibraryFolders, checked, ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.PickerMap,
                                progress, report);
}

} // namespace pc
