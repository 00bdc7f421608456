/*
 * Runs Workspace through start-up, listing and loading of tile libraries, on real files in
 * temporary folders. Start comes first in each test, because it sets the folders that everything
 * else builds on. ListTileLibs then fills the list whose indices LoadListedTileLib takes, and a
 * successful load ends in WorkingLib and its three maps. Where a load is refused or skipped, the
 * tests check that WorkingLib stays as it was.
 */
#include "common/file_io.h"
#include "engine/workspace.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace pc;
using testsupport::TempFolder;

namespace {

// Looks at the raw bytes, so padding between a record's fields has to be zero as well. A size of 0
// gives true.
bool AllZero(const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    return std::all_of(p, p + size, [](unsigned char b) { return b == 0; });
}

// Every entry below a folder with its modification time.
QStringList Snapshot(const QString& root)
{
    QStringList out;
    // Hidden entries are included so that a leftover hidden file would show up too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The time has milliseconds, so a file rewritten with the same bytes normally still gives
        // a different line.
        out << it.filePath() + " " + it.fileInfo().lastModified().toString(Qt::ISODateWithMs);
    }
    // QDirIterator promises no order; without sorting, two snapshots of the same tree could
    // differ.
    out.sort();
    return out;
}

} // namespace

TEST(Workspace, StartsWithEveryRecordZeroAndEveryPictureEmpty)
{
    TempFolder tmp;
    Workspace ws;
    ws.Start(tmp.file("program"), tmp.file("docs"));
    EXPECT_TRUE(AllZero(&ws.WorkingLib, sizeof(TTileLib)));
    EXPECT_TRUE(AllZero(ws.LibraryList.get(), sizeof(TTileLibHeader) * kLibraryListCapacity));
    EXPECT_TRUE(AllZero(ws.RenderState.get(), sizeof(TRenderState)));
    // Compares addresses: CurrentProject() must refer to the project inside the render state, not
    // to a copy that could drift from it.
    EXPECT_EQ(&ws.CurrentProject(), &ws.RenderState->CurrentProject);
    for (const QImage* img : {&ws.MosaicPicture, &ws.MosaicThumbnail, &ws.SourcePicture, &ws.ReadyPicture,
                              &ws.SourceMap, &ws.FastMap, &ws.PickerMap})
        EXPECT_TRUE(img->isNull());
    EXPECT_EQ(ws.LibraryCount(), 0);
}

TEST(Workspace, FoldersAreComputedAndUserFoldersCreatedOnce)
{
    TempFolder tmp;
    // Neither "home" nor "deep" exists yet, so Start has to create the whole chain above the user
    // folders.
    const QString docs = tmp.file("home/deep/Documents"); // missing parents too
    Workspace ws;
    ws.Start(tmp.file("program"), docs);
    const AppFolders& f = ws.Folders;
    EXPECT_EQ(f.ProgramFolder, tmp.file("program") + "/");
    EXPECT_EQ(f.DataFolder, tmp.file("program/Data"));
    EXPECT_EQ(f.BuiltinTileLibFolder, tmp.file("program/Data/Tilelibs"));
    EXPECT_EQ(f.UserFolder, docs + "/Pebblecraft2022");
    EXPECT_EQ(f.UserTileLibFolder, docs + "/Pebblecraft2022/Tilelibs");
    EXPECT_EQ(f.UserPatternFolder, docs + "/Pebblecraft2022/Patterns");
    EXPECT_EQ(f.ProjectFolder, docs + "/Pebblecraft2022/Projects");
    for (const QString& dir : {f.UserFolder, f.UserTileLibFolder, f.UserPatternFolder, f.ProjectFolder})
        EXPECT_TRUE(DirectoryExists(dir)) << dir.toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.DataFolder)); // the program's own folders are never created

    // A second start finds everything in place and changes nothing.
    testsupport::writeAll(JoinPath(f.UserTileLibFolder, "keep.txt"), "user data");
    // Taken after keep.txt is written, because adding a file also changes the modification time of
    // its folder.
    const QStringList before = Snapshot(tmp.path());
    Workspace again;
    again.Start(tmp.file("program"), docs);
    EXPECT_EQ(Snapshot(tmp.path()), before);
}

// Each case builds a small tree, starts with usr/bin as the program folder and compares the data
// folder chosen. With neither folder present, the path beside the program is still the answer,
// although nothing exists there.
TEST(Workspace, DataFolderBesideTheExecutableElseTheInstalledOne)
{
    // An installed program lives in <prefix>/bin with its data in
    // <prefix>/share/pebblecraft/Data; a Data folder beside it still comes first.
    struct Case {
        const char* Name;
        bool Beside;
        bool Installed;
        const char* Expected;
    };
    const Case cases[] = {
        {"installed only", false, true, "usr/share/pebblecraft/Data"},
        {"both", true, true, "usr/bin/Data"},
        {"neither", false, false, "usr/bin/Data"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that the Data folders of one case can't decide the next.
        TempFolder tmp;
        if (c.Beside) {
            ASSERT_TRUE(QDir().mkpath(tmp.file("usr/bin/Data/Tilelibs")));
        }
        if (c.Installed) {
            ASSERT_TRUE(QDir().mkpath(tmp.file("usr/share/pebblecraft/Data/Tilelibs")));
        }
        // Needed for the cases with nothing beside the program; where usr/bin already exists,
        // mkpath simply succeeds.
        ASSERT_TRUE(QDir().mkpath(tmp.file("usr/bin")));
        Workspace ws;
        ws.Start(tmp.file("usr/bin"), tmp.file("docs"));
        EXPECT_EQ(ws.Folders.ProgramFolder, tmp.file("usr/bin") + "/") << c.Name;
        EXPECT_EQ(ws.Folders.DataFolder, tmp.file(c.Expected)) << c.Name;
        EXPECT_EQ(ws.Folders.BuiltinTileLibFolder, tmp.file(c.Expected) + "/Tilelibs") << c.Name;
    }
}

// Start gets a relative documents folder while the current folder is the temporary one. The checks
// run after the current folder is put back, so a path kept relative would no longer lead to the
// folder created.
TEST(Workspace, ProjectFolderIsAbsolute)
{
    TempFolder tmp;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    Workspace ws;
    ws.Start(tmp.file("program"), QStringLiteral("relative-docs"));
    // The current folder belongs to the whole process, so it is restored before the checks and
    // before the temporary folder goes away.
    QDir::setCurrent(saved);
    EXPECT_TRUE(QFileInfo(ws.Folders.ProjectFolder).isAbsolute());
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(QFileInfo(ws.Folders.ProjectFolder).canonicalFilePath(),
              QFileInfo(tmp.file("relative-docs/Pebblecraft2022/Projects")).canonicalFilePath());
}

TEST(Workspace, DefaultFoldersComeFromTheExecutableAndTheDocumentsFolder)
{
    // The test programs point HOME at a temporary folder, so this start
    // stays inside it.
    Workspace ws;
    ws.Start();
    EXPECT_EQ(ws.Folders.ProgramFolder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(ws.Folders.UserFolder.startsWith(QDir::homePath())) << ws.Folders.UserFolder.toStdString();
    EXPECT_TRUE(DirectoryExists(ws.Folders.ProjectFolder));
}

TEST(Workspace, LibraryListHoldsAtMost501Libraries)
{
    TempFolder tmp;
    Workspace ws;
    ws.Start(tmp.file("program"), tmp.file("docs"));

    // Header-only files are enough to be listed.
    TTileLibHeader header;
    // Clears padding too, as the header goes to disk as raw bytes.
    std::memset(static_cast<void*>(&header), 0, sizeof header);
    header.TileWidth = header.TileHeight = 10;
    // The number of folders has to exceed kLibraryListCapacity, or the limit would never be
    // reached.
    for (int i = 0; i < 502; ++i) {
        header.LibName.Assign(QStringLiteral("lib%1").arg(i));
        const QString folder = JoinPath(ws.Folders.UserTileLibFolder, QStringLiteral("lib%1").arg(i));
        QDir().mkpath(folder);
        testsupport::writeAll(TileLibFileName(folder), QByteArray(reinterpret_cast<const char*>(&header), sizeof header));
    }
    const QStringList list = ws.ListTileLibs();
    EXPECT_EQ(list.size(), kLibraryListCapacity);
    EXPECT_EQ(ws.LibraryCount(), kLibraryListCapacity);
    for (int i = 0; i < kLibraryListCapacity; ++i)
        ASSERT_EQ(list[i], ws.LibraryList[i].LibName.ToQString() + " : 10.00 x 10.00");

    // Entries that cannot be loaded are refused without touching WorkingLib.
    for (int i : {-1, kLibraryListCapacity}) {
        // The two indices lie just outside the list, one on each side of 0 to kLibraryListCapacity
        // - 1.
        const Status s = ws.LoadListedTileLib(i);
        EXPECT_FALSE(s.ok()) << i;
        // The message counts from 1: index -1 is reported as 0, and index kLibraryListCapacity as
        // one more than that.
        EXPECT_TRUE(s.message().contains(QString::number(i + 1))) << s.message().toStdString();
    }
    const Status tooShort = ws.LoadListedTileLib(0); // header only: too short
    EXPECT_FALSE(tooShort.ok());
    EXPECT_TRUE(tooShort.message().contains("tilelib.dat")) << tooShort.message().toStdString();
    // Start left WorkingLib all zero, so any byte set by the three refused loads would show here.
    EXPECT_TRUE(AllZero(&ws.WorkingLib, sizeof(TTileLib)));
}

TEST(Workspace, LoadListedTileLibFillsWorkingLibAndItsMaps)
{
    TempFolder tmp;
    Workspace ws;
    ws.Start(tmp.file("program"), tmp.file("docs"));
    const QString folder = JoinPath(ws.Folders.BuiltinTileLibFolder, "demo10");
    std::unique_ptr<TTileLib> lib = MakeZeroed<TTileLib>();
    NewTileLib(*lib);
    lib->Header.LibName.Assign("demo10");
    lib->Header.CellWidthPx = lib->Header.CellHeightPx = 32;
    lib->TileCount = 1;
    // Each map has its own size and colour, so two maps swapped in saving or loading would be
    // noticed.
    ASSERT_TRUE(SaveTileLibTo(folder, *lib, testsupport::solidImage(4, 4, 0xFF112233),
                              testsupport::solidImage(5, 5, 0x80445566), testsupport::solidImage(6, 6, 0xFF778899)).ok());
    ASSERT_EQ(ws.ListTileLibs(), QStringList{"demo10 : 10.00 x 10.00"});
    ASSERT_TRUE(Ok(ws.LoadListedTileLib(0)));
    EXPECT_EQ(ws.WorkingLib.TileCount, 1);
    // The loaded header names the folder the library was read from, with a trailing separator.
    EXPECT_EQ(ws.WorkingLib.Header.Folder.ToQString(), folder + "/");
    EXPECT_EQ(ws.SourceMap.pixel(0, 0), 0xFF112233u);
    // Pixel 4,4 is the last one of the 5 x 5 map, and its alpha of 0x80 must come back unchanged.
    EXPECT_EQ(ws.FastMap.pixel(4, 4), 0x80445566u);
    EXPECT_EQ(ws.PickerMap.size(), QSize(6, 6));

    // A listed library whose folder has gone since is skipped quietly:
    // nothing to load is no failure, and nothing changes.
    QDir(folder).removeRecursively();
    // 9 is a marker: the library had 1 tile and an empty record has 0, so either a reload or a
    // reset would change it.
    ws.WorkingLib.TileCount = 9;
    // The list is not read again after the folder is removed, so index 0 still refers to the
    // library that is gone.
    EXPECT_TRUE(Ok(ws.LoadListedTileLib(0)));
    EXPECT_EQ(ws.WorkingLib.TileCount, 9);
}
