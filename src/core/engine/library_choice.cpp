#include "engine/library_choice.h"

namespace pc {

namespace {
std::span<const TTileLibHeader> ListOf(const Workspace& ws)
{
    return {ws.LibraryList.get(), size_t(ws.LibraryCount())};
}
} // namespace

Status ChooseWorkingLib(Workspace& ws, const LibraryChoice& choice, ProgressSink& progress, MergeReport* report)
{
    MergeReport made;
    if (ws.LibraryCount() == 0) {
        if (report)
            *report = made;
        return Status::Ok();
    }
    Status s = ChooseWorkingLib(ListOf(ws), ws.LibraryFolders, choice, ws.WorkingLib, ws.SourceMap, ws.FastMap,
                                ws.PickerMap, progress, &made);
    if (s)
        ws.WorkingParts = made.Parts;
    if (report)
        *report = made;
    return s;
}

Status MergeCheckedTileLibs(Workspace& ws, const QList<int>& checked, ProgressSink& progress, MergeReport* report)
{
    MergeReport made;
    Status s = MergeCheckedTileLibs(ListOf(ws), ws.LibraryFolders, checked, ws.WorkingLib, ws.SourceMap, ws.FastMap,
                                    ws.PickerMap, progress, &made);
    if (s)
        ws.WorkingParts = made.Parts;
    if (report)
        *report = made;
    return s;
}

} // namespace pc
