#pragma once
// The workspace's side of choosing the working library: the list, the
// working library and its pictures all come from the workspace.

#include "common/progress.h"
#include "engine/workspace.h"
#include "tilelib/merge.h"

namespace pc {

// ChooseWorkingLib on the workspace's LibraryList, WorkingLib, SourceMap,
// FastMap and PickerMap.
bool ChooseWorkingLib(Workspace& ws, const LibraryChoice& choice, ProgressSink& progress = NullProgress(),
                      MergeReport* report = nullptr, QString* error = nullptr);

// MergeCheckedTileLibs of the workspace's listed libraries into WorkingLib
// and its three pictures.
bool MergeCheckedTileLibs(Workspace& ws, const QList<int>& checked, ProgressSink& progress = NullProgress(),
                          MergeReport* report = nullptr, QString* error = nullptr);

} // namespace pc
