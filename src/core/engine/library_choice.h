#pragma once
// The workspace's side of choosing the working library: the list, the
// working library and its pictures all come from the workspace.

#include "common/progress.h"
#include "engine/workspace.h"
#include "tilelib/merge.h"

namespace pc {

// ChooseWorkingLib on the workspace's LibraryList, WorkingLib, SourceMap,
// FastMap and PickerMap.
Status ChooseWorkingLib(Workspace& ws, const LibraryChoice& choice, ProgressSink& progress = NullProgress(),
                        MergeReport* report = nullptr);

// MergeCheckedTileLibs of the workspace's listed libraries into WorkingLib
// and its three pictures.
Status MergeCheckedTileLibs(Workspace& ws, const QList<int>& checked, ProgressSink& progress = NullProgress(),
                            MergeReport* report = nullptr);

} // namespace pc
