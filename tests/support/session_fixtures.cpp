#include "session_fixtures.h"

namespace pc {
// Reaches the session's document state for the fixtures below.
class SessionFixtureAccess {
public:
    static void MarkSaved(Session& session, const QString& projectFile)
    {
        session.SetDocument(projectFile.isEmpty() ? session.ProjectFile() : projectFile, true);
    }
};
} // namespace pc

namespace testsupport {

pc::Workspace& FixtureWorkspace(pc::Session& session) { return session.MutableWorkspace(); }

void MarkSaved(pc::Session& session, const QString& projectFile)
{
    pc::SessionFixtureAccess::MarkSaved(session, projectFile);
}

} // namespace testsupport

#include <QCoreApplication>

namespace testsupport {

pc::Status Settle(pc::Session& session)
{
    pc::Status last = session.LastStatus();
    // A continuation may start the next operation (a save after a question,
    // a close after a cancel): settle until nothing runs and nothing is queued.
    for (int round = 0; round < 100; ++round) {
        if (session.IsBusy())
            last = session.Wait();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!session.IsBusy())
            break;
    }
    return last;
}

} // namespace testsupport
