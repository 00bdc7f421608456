#pragma once
// Setting up the open mosaic of a session for a test, as the user's earlier
// steps would have left it: the fixture is written into the session's
// workspace here, in one place, while the windows under test only read it.

#include "session/session.h"

namespace testsupport {

// The session's workspace, to set a fixture up (folders, libraries, a
// picture, a mosaic made by the engine directly).
pc::Workspace& FixtureWorkspace(pc::Session& session);

// The open mosaic counts as just saved to projectFile (or as saved and
// unnamed): unchanged until the next edit.
void MarkSaved(pc::Session& session, const QString& projectFile = QString());

} // namespace testsupport

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

// The widget named `name` (its objectName) inside window, as a test reaches
// the controls a window keeps to itself; a test that asks for a missing
// widget fails there and gets null.
template <typename T>
T* Child(const QObject* window, const char* name)
{
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no widget named " << name;
    return w;
}

} // namespace testsupport

namespace testsupport {

// Waits for the running operation (if any) and then runs what the windows
// queued to continue after it (their WhenFinished continuations), so that a
// test sees the state the user would see once the work is done; the
// operation's outcome.
pc::Status Settle(pc::Session& session);

} // namespace testsupport
