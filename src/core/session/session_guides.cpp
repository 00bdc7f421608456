/*
 * Keeps the undo history of the guides as a list of steps with a current index. A push, undo or
 * redo moves that index, then signals the change and has the modified state looked at again.
 */
#include "session/session.h"

namespace pc {

bool Session::SetGuides(const FlowingGuides& guides)
{
    if (IsBusy())
        return false;
    return PushGuides(guides);
}

bool Session::PushGuides(const FlowingGuides& guides)
{
    if (guides == Guides())
        return false;
    // Drops the steps after the current one, so a push ends redo: with 4 steps and At 1, two stay,
    // the new one becomes index 2.
    guides_.Steps.resize(size_t(guides_.At) + 1);
    guides_.Steps.push_back(guides);
    ++guides_.At;
    emit guidesChanged();
    ModifiedMayHaveChanged();
    return true;
}

bool Session::UndoGuides()
{
    if (IsBusy() || !CanUndoGuides())
        return false;
    --guides_.At;
    emit guidesChanged();
    ModifiedMayHaveChanged();
    return true;
}

bool Session::RedoGuides()
{
    if (IsBusy() || !CanRedoGuides())
        return false;
    ++guides_.At;
    emit guidesChanged();
    ModifiedMayHaveChanged();
    return true;
}

void Session::GuidesOfOpenedMosaic()
{
    if (!ws_->Flowing)
        return;
    const FlowingLayoutSettings& laid = ws_->Flowing->Layout.Settings;
    FlowingGuides opened{laid.GuideLines, laid.AutomaticEdges};
    const bool changed = !(opened == Guides());
    // The opened mosaic's guides become the only step, so undo cannot reach back past the opening.
    guides_ = GuideHistory{{std::move(opened)}, 0};
    if (changed)
        emit guidesChanged();
}

} // namespace pc
