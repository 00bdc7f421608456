/*
 * Exercises the rules for where tile libraries may be saved and which ones may be deleted, against
 * real folders on disk. The fixture makes a user root and a built-in root inside one temporary
 * folder, and tests add libraries below them before calling the code under test. Name cleaning
 * feeds the folder proposal, and the deletability rules are tried both on their own and through
 * the move to the trash. The trash tests point XDG_DATA_HOME at a place of their own, so what they
 * delete stays out of the real user's trash.
 */
#include "tilelib/library_folders.h"

#include "library_fixtures.h"
#include "test_support.h"
#include "tilelib/tilelib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace pc;
using namespace testsupport;

namespace {

// Two library roots in one temporary folder, with a library writer.
class LibraryFoldersTest : public ::testing::Test {
protected:
    LibraryFoldersTest()
        : userRoot(temp.mkdir(QStringLiteral("Documents/Pebblecraft2022/Tilelibs"))),
          builtinRoot(temp.mkdir(QStringLiteral("program/Data/Tilelibs")))
    {
    }

    QString AddLibrary(const QString& root, const QString& folderName) const
    {
        // The folder name doubles as the library name, so a test can find a library again by
        // either one. Two colours give it two tiles, enough to be a real library on disk.
        const QString folder = QDir(root).filePath(folderName);
        SaveTestLibrary(folder, MakeTestLibrary(folderName, DistinctColors(2)));
        return folder;
    }

    // Must stay declared ahead of the two roots: members are initialised in declaration order, and
    // both roots are made by calling mkdir on it.
    TempFolder temp;
    QString userRoot;
    QString builtinRoot;
};

TEST(LibraryFolderNameTest, KeepsWhatFileSystemsTakeAndReplacesTheRest)
{
    // Each of the nine characters between a and j becomes one underscore, so the length is kept.
    // Spaces and dots go from both ends, which leaves nothing of ".." and makes it fall back to
    // "Tilelib" just as the empty name does. The accented name is spelled as UTF-8 bytes and has
    // to come through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"My glass", "My glass"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"  .hidden. ", "hidden"},
        {"..", "Tilelib"},
        {"", "Tilelib"},
        {"tab\there", "tab_here"},
        {"Glas \xc3\xa9maill\xc3\xa9", "Glas \xc3\xa9maill\xc3\xa9"},
    };
    for (const auto& [name, folder] : cases)
        EXPECT_EQ(LibraryFolderName(QString::fromUtf8(name)), QString::fromUtf8(folder)) << name;
}

TEST_F(LibraryFoldersTest, ProposesAFolderOfItsOwnNamedAfterTheLibrary)
{
    // The last argument of ProposeLibraryFolder is the folder the library lives in now; an empty
    // string stands for a library that has none yet.
    const QString own = QDir(userRoot).filePath(QStringLiteral("garden"));
    EXPECT_EQ(ProposeLibraryFolder(userRoot, QStringLiteral("garden"), QString()), own);
    // An empty folder of that name is free to take.
    QDir().mkpath(own);
    EXPECT_EQ(ProposeLibraryFolder(userRoot, QStringLiteral("garden"), QString()), own);

    // Another library there: the next free numbered name.
    AddLibrary(userRoot, QStringLiteral("garden"));
    EXPECT_EQ(ProposeLibraryFolder(userRoot, QStringLiteral("garden"), QString()),
              QDir(userRoot).filePath(QStringLiteral("garden (2)")));
    // With "garden" and "garden (2)" both taken, the search has to go on to 3 and not stop at the
    // first number it tries.
    AddLibrary(userRoot, QStringLiteral("garden (2)"));
    EXPECT_EQ(ProposeLibraryFolder(userRoot, QStringLiteral("garden"), QString()),
              QDir(userRoot).filePath(QStringLiteral("garden (3)")));
    // The library that lives there itself goes back to its own folder.
    EXPECT_EQ(ProposeLibraryFolder(userRoot, QStringLiteral("garden"), own + QStringLiteral("/")), own);
    // A name that is no folder name becomes one.
    EXPECT_EQ(ProposeLibraryFolder(userRoot, QStringLiteral("10/10 tiles"), QString()),
              QDir(userRoot).filePath(QStringLiteral("10_10 tiles")));
}

TEST_F(LibraryFoldersTest, SavesIntoARootItselfAreRefused)
{
    const QStringList roots{userRoot, builtinRoot};
    // Serves twice: followed by "/.." it is one more spelling of the user root, and alone it is
    // the sub-folder that must be accepted below.
    const QString sub = temp.mkdir(QStringLiteral("Documents/Pebblecraft2022/Tilelibs/mine"));
    const QString cases[] = {
        userRoot,
        userRoot + QStringLiteral("/"),
        sub + QStringLiteral("/.."),
        builtinRoot,
        QDir::toNativeSeparators(builtinRoot + QStringLiteral("/./")),
    };
    for (const QString& folder : cases) {
        const Status s = CheckLibrarySaveFolder(folder, roots);
        EXPECT_FALSE(s.ok()) << folder.toStdString();
        EXPECT_TRUE(s.message().contains(QStringLiteral("sub-folder"))) << s.message().toStdString();
        // The message has to quote the folder as the caller spelled it, with native separators, so
        // for the third case it shows the path ending in ".." and not the root it leads to.
        EXPECT_TRUE(s.message().contains(QDir::toNativeSeparators(folder))) << s.message().toStdString();
    }
    EXPECT_TRUE(CheckLibrarySaveFolder(sub, roots).ok());
    // A folder outside the roots is the user's choice.
    EXPECT_TRUE(CheckLibrarySaveFolder(temp.mkdir(QStringLiteral("elsewhere")), roots).ok());
}

TEST_F(LibraryFoldersTest, OnlyAUserLibraryInAFolderOfItsOwnCanBeDeleted)
{
    const QString user = AddLibrary(userRoot, QStringLiteral("mine"));
    const QString builtin = AddLibrary(builtinRoot, QStringLiteral("demo"));
    // Lies inside another library's folder, not directly below the user root, so it is refused
    // although it is a user library.
    const QString nested = AddLibrary(user, QStringLiteral("inner"));
    struct Case {
        QString Folder;
        bool Allowed;
        // Part of the expected message. The empty text of the allowed row is contained in any
        // string, so that row checks the result alone.
        const char* Says;
    } cases[] = {
        {user + QStringLiteral("/"), true, ""},
        {builtin + QStringLiteral("/"), false, "built in"},
        // The roots are listed as "." when a library lies in them, their
        // parents as ".."; moving those would take every library along.
        {userRoot + QStringLiteral("/./"), false, "folder of its own"},
        {userRoot + QStringLiteral("/../"), false, "folder of its own"},
        {builtinRoot + QStringLiteral("/./"), false, "built in"},
        {nested, false, "folder of its own"},
        {QString(), false, "no folder"},
    };
    for (const Case& c : cases) {
        const Status s = CheckLibraryDeletable(c.Folder, userRoot, builtinRoot);
        EXPECT_EQ(s.ok(), c.Allowed) << c.Folder.toStdString();
        EXPECT_TRUE(s.message().contains(QLatin1String(c.Says))) << s.message().toStdString();
    }
}

TEST_F(LibraryFoldersTest, DeletingMovesTheWholeFolderToTheTrash)
{
    const TempFolder data;
    // On Linux the home trash lies in the Trash folder below XDG_DATA_HOME. The folder is declared
    // before the variable's guard and so outlives it.
    const ScopedEnv env("XDG_DATA_HOME", data.path().toUtf8());
    const QString user = AddLibrary(userRoot, QStringLiteral("mine"));
    const QString kept = AddLibrary(userRoot, QStringLiteral("kept"));
    const QString builtin = AddLibrary(builtinRoot, QStringLiteral("demo"));

    // The trailing slash is deliberate: the folder must still arrive in the trash under the name
    // "mine", which the path checked below relies on.
    ASSERT_TRUE(MoveLibraryToTrash(user + QStringLiteral("/"), userRoot, builtinRoot).ok());
    EXPECT_FALSE(QFileInfo::exists(user));
    EXPECT_TRUE(QFileInfo::exists(TileLibFileName(data.path() + QStringLiteral("/Trash/files/mine"))));
    EXPECT_TRUE(TileLibExists(kept));

    // Built-in libraries stay, even when asked directly.
    const Status refused = MoveLibraryToTrash(builtin, userRoot, builtinRoot);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(TileLibExists(builtin));

    // The folder went to the trash above, so a second request must fail with a message instead of
    // passing as already done.
    const Status gone = MoveLibraryToTrash(user, userRoot, builtinRoot);
    EXPECT_FALSE(gone.ok());
    EXPECT_TRUE(gone.message().contains(QStringLiteral("does not exist"))) << gone.message().toStdString();
}

TEST_F(LibraryFoldersTest, WithoutATrashNothingIsDeleted)
{
    // A trash that cannot be made: its parent is a file.
    const QString blocker = temp.file(QStringLiteral("not-a-folder"));
    writeAll(blocker, QByteArray("x"));
    const ScopedEnv env("XDG_DATA_HOME", blocker.toUtf8());
    const QString user = AddLibrary(userRoot, QStringLiteral("mine"));
    // Content and file list are taken before the attempt, so a library that was partly moved or
    // rewritten would show up in the comparisons at the end.
    const QByteArray bytes = readAll(TileLibFileName(user));
    const QStringList files = QDir(user).entryList(QDir::Files);

    const Status s = MoveLibraryToTrash(user, userRoot, builtinRoot);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("trash"))) << s.message().toStdString();
    EXPECT_TRUE(s.message().contains(QStringLiteral("Nothing was deleted"))) << s.message().toStdString();
    EXPECT_EQ(readAll(TileLibFileName(user)), bytes);
    EXPECT_EQ(QDir(user).entryList(QDir::Files), files);
}

} // namespace
