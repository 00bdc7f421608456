/*
 * Finds the session's direct WindowState child by type and creates one when none exists.
 */
#include "ui/window_state.h"

#include "session/session.h"

namespace pc {

WindowState& WindowState::Of(Session& session)
{
    if (auto* state = session.findChild<WindowState*>(QString(), Qt::FindDirectChildrenOnly))
        return *state;
    return *new WindowState(&session);
}

} // namespace pc
