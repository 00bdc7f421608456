/*
 * Saves two small libraries under the user library folder, lists them, and picks the working
 * library first by merging both and then by taking one. The listing has to come first, since the
 * choices are indexes into that list. One workspace is carried through, so a later choice replaces
 * the working library of an earlier one.
 */
#include "engine/library_choice.h"

#include "library_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

TEST(WorkspaceLibraryChoice, MergesCheckedListedLibrariesIntoTheWorkingLibrary)
{
    testsupport::TempFolder tmp;
    Workspace ws;
    ws.Start(tmp.mkdir(QStringLiteral("program")), tmp.mkdir(QStringLiteral("documents")));
    const QString root = ws.Folders.UserTileLibFolder;
    testsupport::SaveTestLibrary(root + QStringLiteral("/a"),
                                 testsupport::MakeTestLibrary(QStringLiteral("A"), testsupport::DistinctColors(3)));
    testsupport::SaveTestLibrary(root + QStringLiteral("/b"),
                                 testsupport::MakeTestLibrary(QStringLiteral("B"), testsupport::DistinctColors(2, 1)));
    ws.ListTileLibs();
    ASSERT_EQ(ws.LibraryCount(), 2);

    LibraryChoice choice;
    choice.Checked = {0, 1};
    MergeReport report;
    ASSERT_TRUE(Ok(ChooseWorkingLib(ws, choice, NullProgress(), &report)));
    // Three tiles of the first library plus two of the second.
    EXPECT_EQ(ws.WorkingLib.TileCount, 5);
    EXPECT_EQ(report.TileCount, 5);
    EXPECT_EQ(ws.SourceMap.size(), QSize(8000, 200));
    EXPECT_EQ(ws.FastMap.size(), QSize(640, 16));
    EXPECT_EQ(ws.PickerMap.size(), QSize(160, 48));

    // With nothing checked, the selected row decides.
    choice.Checked.clear();
    choice.Selected = 1;
    ASSERT_TRUE(Ok(ChooseWorkingLib(ws, choice)));
    EXPECT_EQ(ws.WorkingLib.Header.LibName.ToQString(), ws.LibraryList[1].LibName.ToQString());

    ASSERT_TRUE(Ok(MergeCheckedTileLibs(ws, {1})));
    EXPECT_EQ(ws.WorkingLib.Header.LibName.ToQString(), ws.LibraryList[1].LibName.ToQString());
}
