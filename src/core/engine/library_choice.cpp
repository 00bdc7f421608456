#include "engine/library_choice.h"

namespace pc {

namespace {
std::span<const TTileLibHeader> ListOf(const Workspace& ws)
{
    return {ws.LibraryList.get(), size_t(ws.LibraryCount())};
}

// Runs a choice of the working library and, when it succeeds, keeps where
// its tiles come from with it.
template <typename Choose>
Status ChooseKeepingParts(Workspace& ws, MergeReport* report, Choose choose)
{
    MergeReport made;
    const Status s = choose(made);
    if (s)
        ws.WorkingParts = made.Parts;
    if (report)
        *report = made;
    return s;
}
} // namespace

Status ChooseWorkingLib(Workspace& ws, const LibraryChoice& choice, ProgressSink& progress, MergeReport* report)
{
    // No libraries listed: nothing changes, the parts included.
    if (ws.LibraryCount() == 0) {
        if (report)
            *report = MergeReport();
        return Status::Ok();
    }
    return ChooseKeepingParts(ws, report, [&](MergeReport& made) {
        return ChooseWorkingLib(ListOf(ws), ws.LibraryFolders, choice, ws.WorkingLib, ws.SourceMap, ws.FastMap,
                                ws.PickerMap, progress, &made);
    });
}

Status MergeCheckedTileLibs(Workspace& ws, const QList<int>& checked, ProgressSink& progress, MergeReport* report)
{
    return ChooseKeepingParts(ws, report, [&](MergeReport& made) {
        return MergeCheckedTileLibs(ListOf(ws), ws.LibraryFolders, checked, ws.WorkingLib, ws.SourceMap,
                                    ws.FastMap, ws.PickerMap, progress, &made);
    });
}

} // namespace pc
