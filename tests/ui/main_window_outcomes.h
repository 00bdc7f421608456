#pragma once
// The main window's project save, project load and picture export run on
// the session's worker and tell their end with a signal. These start one,
// wait for it and for what the window does after it (message boxes, the
// question about a folder in use and the save that follows it), and give
// the outcome the window told.

#include "session_fixtures.h"
#include "ui/main_window.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace testsupport {

template <typename Signal, typename Start>
bool WindowOutcome(pc::TForm1& window, Signal signal, Start start, QString* error = nullptr)
{
    QSignalSpy told(&window, signal);
    start();
    Settle(window.session());
    EXPECT_EQ(told.count(), 1) << "one outcome for one start";
    if (told.count() != 1)
        return false;
    if (error)
        *error = told.first().at(1).toString();
    return told.first().at(0).toBool();
}

inline bool SaveProject(pc::TForm1& window, const QString& file, QString* error = nullptr)
{
    return WindowOutcome(window, &pc::TForm1::projectSaved, [&] { window.SaveProjectFile(file); }, error);
}

inline bool LoadProject(pc::TForm1& window, const QString& file, QString* error = nullptr)
{
    return WindowOutcome(window, &pc::TForm1::projectLoaded, [&] { window.LoadProjectFile(file); }, error);
}

inline bool SavePicture(pc::TForm1& window, const QString& file, QString* error = nullptr)
{
    return WindowOutcome(window, &pc::TForm1::pictureSaved, [&] { window.SaveMosaicPictureFile(file); }, error);
}

} // namespace testsupport
