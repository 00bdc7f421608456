// Folders handed over by someone else: commit records and lock files that
// this program did not write must neither reach outside the folder nor
// block it for good.

#include "common/file_io.h"
#include "common/folder_commit.h"

#include "test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pc;
using namespace testsupport;

namespace {

// Every file and link under a folder with a checksum of its content (links by
// their target), so that a test can tell whether anything changed there.
QMap<QString, QByteArray> TreePrint(const QString& root)
{
    // The map is sorted by path, so two prints compare equal whatever order the iterator walks in.
    // Neither times nor permissions are part of it: a file rewritten with the same bytes counts as
    // unchanged.
    QMap<QString, QByteArray> print;
    // Hidden is needed for the dot names of temporaries, records and locks. Without FollowSymlinks
    // the iterator lists a link to a folder but does not descend into it, so the print of one
    // folder never takes in another.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        const QString key = QDir(root).relativeFilePath(fi.filePath());
        // The link test has to come first, because isDir() and reading both follow links.
        // Otherwise a link replaced by a copy of its target would give the same print.
        if (fi.isSymLink())
            print.insert(key, "link " + fi.symLinkTarget().toUtf8());
        else if (fi.isDir())
            print.insert(key, "folder");
        else
            print.insert(key, QCryptographicHash::hash(readAll(fi.filePath()), QCryptographicHash::Sha1).toHex());
    }
    return print;
}

// A folder handed over, beside a tree of the user's files that nothing may touch.
struct HandedFolder {
    // The order of these members matters: tmp has to exist before the two initialisers below call
    // mkdir() on it. Both folders get the same parent, which is why "../home" in a record leads
    // from one to the other.
    TempFolder tmp;
    QString folder = tmp.mkdir("handed");
    QString outside = tmp.mkdir("home");

    HandedFolder()
    {
        // Several names out here start like temporaries, at the top and one level down, so a
        // cleanup that strays out of the handed folder has something to remove and shows up in the
        // print.
        writeAll(JoinPath(outside, "victim.txt"), "the user's file");
        writeAll(JoinPath(outside, ".pcsave-x"), "the user's file named like a temporary");
        QDir(outside).mkdir(".pcsave-empty");
        QDir(outside).mkdir("sub");
        writeAll(JoinPath(outside, "sub/.pcsave-inner"), "deep");
        writeAll(JoinPath(folder, "a.dat"), "old a");
        writeAll(JoinPath(folder, ".pcsave-new"), "new a");
    }
    // Writes the bytes as they are, so the caller supplies the header line and the closing "end"
    // too.
    void Plant(const QByteArray& record) const { writeAll(CommitRecordFileName(folder), record); }
};

} // namespace

TEST(PlantedRecords, ARecordNamingAnythingOutsideItsFolderIsReportedAndNothingIsTouched)
{
    struct Case {
        const char* What;
        QByteArray Line; // %O is the outside folder (absolute)
        int BadLine = 2;
    };
    const Case cases[] = {
        {"absolute removal", "D %O/victim.txt"},
        {"removal up and over", "D ../home/victim.txt"},
        {"rename onto an absolute path", "R .pcsave-new %O/victim.txt"},
        {"rename from outside", "R %O/.pcsave-x a.dat"},
        {"rename from a temporary up and over", "R ../home/.pcsave-x a.dat"},
        {"rename from a sub-folder of the outside folder", "R .pcsave-new/../../home/victim.txt a.dat"},
        {"separator inside a target", "R .pcsave-new sub/victim.txt"},
        {"percent-encoded separator", "D ..%2Fhome%2Fvictim.txt"},
        {"NUL inside a name", "D a.dat%00/etc"},
        {"dot-dot alone", "D .."},
        {"empty name", "D "},
        {"a source that is no temporary", "R a.dat b.dat"},
        {"overlong name", "D " + QByteArray(300, 'n')},
        {"the same target twice", "R .pcsave-new a.dat\nR .pcsave-x a.dat", 3},
        {"a renamed file removed", "R .pcsave-new a.dat\nD a.dat", 3},
        {"the folder's own lock", "R .pcsave-new .pebblecraft-lock"},
        {"an unknown line", "X a.dat"},
    };
    for (const Case& c : cases) {
        HandedFolder h;
        QByteArray line = c.Line;
        // The absolute path is known only once the folder of this round exists, so it is filled in
        // here, as the bytes of a file name.
        line.replace("%O", QFile::encodeName(h.outside));
        // Header and end are well formed, which leaves the planted entry as the only reason for a
        // refusal.
        h.Plant("pebblecraft commit 1\n" + line + "\nend\n");
        // Both prints are taken after planting, so the record itself is part of folderBefore and
        // its survival is checked as well.
        const auto outsideBefore = TreePrint(h.outside);
        const auto folderBefore = TreePrint(h.folder);
        FolderLock lock;
        const Status s = LockFolderForReading(lock, h.folder);
        // Unlocking comes before the folder is printed again, since a lock file still lying there
        // would count as a change.
        lock.Unlock();
        EXPECT_FALSE(s.ok()) << c.What;
        EXPECT_TRUE(s.message().contains(QDir::toNativeSeparators(h.folder)) &&
                    s.message().contains(QStringLiteral("line %1:").arg(c.BadLine)))
            << c.What << ": " << s.message().toStdString();
        EXPECT_EQ(TreePrint(h.outside), outsideBefore) << c.What;
        EXPECT_EQ(TreePrint(h.folder), folderBefore) << c.What << ": the record and its files stay for the user";
        // A save into the folder is refused the same way.
        EXPECT_FALSE(WriteFileAtomic(JoinPath(h.folder, "b.dat"), QByteArray("b")).ok()) << c.What;
        EXPECT_EQ(TreePrint(h.outside), outsideBefore) << c.What;
    }
}

TEST(PlantedRecords, LinksInsideTheFolderAreNeverFollowedOut)
{
    // A record of plain names whose entries are links out of the folder: the
    // links themselves are renamed or removed, never what they point to.
    struct Case {
        const char* What;
        QByteArray Record;
        // Stands for two expectations: the status of the call and, negated, whether the record is
        // still there afterwards.
        bool Finishes;
    };
    // In the third case ".pcsave-sub/victim.txt" does exist when the link is followed, so a plain
    // check for existence would accept it and move the user's file away.
    const Case cases[] = {
        {"a target that links out is replaced as a link", "R .pcsave-new out.dat\n", true},
        {"a removal of a link removes the link", "D out.dat\n", true},
        {"a sub-folder of temporaries that links out", "R .pcsave-sub/victim.txt a.dat\n", false},
        {"a temporary that links out", "R .pcsave-link a.dat\n", false},
    };
    for (const Case& c : cases) {
        HandedFolder h;
        ASSERT_TRUE(QFile::link(JoinPath(h.outside, "victim.txt"), JoinPath(h.folder, "out.dat")));
        ASSERT_TRUE(QFile::link(h.outside, JoinPath(h.folder, ".pcsave-sub")));
        ASSERT_TRUE(QFile::link(JoinPath(h.outside, "victim.txt"), JoinPath(h.folder, ".pcsave-link")));
        h.Plant("pebblecraft commit 1\n" + c.Record + "end\n");
        const auto outsideBefore = TreePrint(h.outside);
        const Status s = CompleteUnfinishedSave(h.folder);
        EXPECT_EQ(s.ok(), c.Finishes) << c.What << ": " << s.message().toStdString();
        EXPECT_EQ(TreePrint(h.outside), outsideBefore) << c.What;
        EXPECT_EQ(QFileInfo::exists(CommitRecordFileName(h.folder)), !c.Finishes) << c.What;
    }
}

TEST(PlantedRecords, LeftoverTemporariesThatLinkOutAreRemovedAsLinks)
{
    HandedFolder h;
    ASSERT_TRUE(QFile::link(h.outside, JoinPath(h.folder, ".pcsave-dir")));
    // A real folder of temporaries with the link two levels down: a recursive removal has to
    // unlink it there rather than descend into it.
    QDir(h.folder).mkpath(".pcsave-real/deeper");
    ASSERT_TRUE(QFile::link(h.outside, JoinPath(h.folder, ".pcsave-real/deeper/link")));
    const auto outsideBefore = TreePrint(h.outside);
    // A reader holding the folder's lock removes what a killed save left.
    FolderLock lock;
    ASSERT_TRUE(Ok(LockFolderForReading(lock, h.folder)));
    lock.Unlock();
    EXPECT_EQ(TreePrint(h.outside), outsideBefore);
    // No record was planted, so ".pcsave-new" from the fixture counts as left over too and goes
    // with the links. The list also shows that no lock file remains after unlocking.
    EXPECT_EQ(QDir(h.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"a.dat"});
}

TEST(PlantedRecords, ARecordBlockedBeforeItsFirstRenameIsUndoneAfterItIsReported)
{
    // The target "a.dat" has become a folder: the save cannot finish.
    struct Case {
        const char* What;
        bool FirstRenameDone;
    };
    for (const Case& c : {Case{"nothing renamed yet", false}, Case{"one file already renamed", true}}) {
        TempFolder tmp;
        QDir(tmp.path()).mkdir("a.dat");
        writeAll(tmp.file("b.dat"), "old b");
        writeAll(tmp.file(".pcsave-a"), "new a");
        // The second state is what a finished first rename leaves: b.dat has the new bytes and
        // ".pcsave-b" is gone.
        if (!c.FirstRenameDone)
            writeAll(tmp.file(".pcsave-b"), "new b");
        else
            writeAll(tmp.file("b.dat"), "new b");
        // The entry for b.dat comes first so that the blocked a.dat is the second step; the other
        // way round there would be no half-done state to test.
        writeAll(CommitRecordFileName(tmp.path()), "pebblecraft commit 1\nR .pcsave-b b.dat\nR .pcsave-a a.dat\nend\n");
        const Status s = CompleteUnfinishedSave(tmp.path());
        ASSERT_FALSE(s.ok()) << c.What;
        EXPECT_TRUE(s.message().contains(QDir::toNativeSeparators(tmp.file("a.dat")))) << s.message().toStdString();
        // With nothing renamed, the old files are still complete, so dropping the temporaries and
        // the record restores the state before the save. Once b.dat is new its old bytes are lost,
        // and only going forward gives a matching pair, so the record has to stay.
        if (!c.FirstRenameDone) {
            EXPECT_TRUE(s.message().contains("undone")) << s.message().toStdString();
            EXPECT_EQ(readAll(tmp.file("b.dat")), "old b");
            EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{"a.dat", "b.dat"}));
        } else {
            EXPECT_TRUE(s.message().contains("next read or save")) << s.message().toStdString();
            EXPECT_TRUE(QFileInfo::exists(CommitRecordFileName(tmp.path())));
            // Once the folder in the way is gone, the next visit finishes the save.
            ASSERT_TRUE(QDir(tmp.path()).rmdir("a.dat"));
            ASSERT_TRUE(Ok(CompleteUnfinishedSave(tmp.path())));
            EXPECT_EQ(readAll(tmp.file("a.dat")), "new a");
            EXPECT_EQ(readAll(tmp.file("b.dat")), "new b");
        }
    }
}

TEST(PlantedRecords, ASaveOntoAFolderIsRefusedBeforeAnythingIsWritten)
{
    TempFolder tmp;
    writeAll(tmp.file("a.dat"), "old a");
    QDir(tmp.path()).mkdir("b.dat");
    AtomicFileSet set;
    // The good target is added before the impossible one, so a commit that replaced files one by
    // one while checking them would already have changed a.dat.
    set.Add(tmp.file("a.dat"), QByteArray("new a"));
    set.Add(tmp.file("b.dat"), QByteArray("new b"));
    const Status s = set.Commit();
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains("it is a folder")) << s.message().toStdString();
    EXPECT_EQ(readAll(tmp.file("a.dat")), "old a");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a.dat", "b.dat"}));
}

namespace {
void PlantLock(const QString& folder, const QByteArray& content, qint64 ageMs)
{
    const QString file = FolderLockFileName(folder);
    writeAll(file, content);
    QFile f(file);
    // ReadWrite keeps the content just written, where WriteOnly alone would empty the file. The
    // time is set last because writing renews it. A failed ASSERT leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
}
} // namespace

TEST(PlantedLocks, ALockLeftOverOpensTheFolderAndAFreshOneNamesItsFileAndHolder)
{
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // The prefix makes the name differ from this computer's, whatever that is, while still
    // containing it, so a loose comparison would mistake one for the other.
    const QByteArray other = "another-computer-" + host;
    struct Case {
        const char* What;
        QByteArray Content;
        qint64 AgeMs;
        bool Opens;
        const char* Named; // in the message when it does not open
    };
    // Old locks lie 5000 ms beyond their limit, a margin against clock rounding. The ended process
    // has age 0, so only the check for a living process can open that folder; its number is higher
    // than Linux hands out.
    const Case cases[] = {
        {"empty, left by a kill", "", kUnreadableLockStaleMs + 5000, true, ""},
        {"garbage", "\x01\x02garbage\n", kUnreadableLockStaleMs + 5000, true, ""},
        {"a process of this computer that has ended", "999999999\npebblecraft-cli\n" + host + "\n", 0, true, ""},
        {"another computer's, old", "4242\npebblecraft-cli\n" + other + "\n", kForeignLockStaleMs + 5000, true, ""},
        {"empty and fresh", "", 0, false, "names no program"},
        {"another computer's, fresh", "4242\npebblecraft-cli\n" + other + "\n", 0, false, "on the computer"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        PlantLock(tmp.path(), c.Content, c.AgeMs);
        FolderLock lock;
        const Status s = lock.Lock(tmp.path(), 0);
        EXPECT_EQ(s.ok(), c.Opens) << c.What << ": " << s.message().toStdString();
        if (!c.Opens) {
            EXPECT_TRUE(s.message().contains(QDir::toNativeSeparators(FolderLockFileName(tmp.path()))))
                << c.What << ": " << s.message().toStdString();
            EXPECT_TRUE(s.message().contains(c.Named)) << c.What << ": " << s.message().toStdString();
        }
    }
}

TEST(PlantedLocks, ALockThatIsNoFileNeitherBlocksNorLeadsOutOfTheFolder)
{
    // A pipe would block whoever reads it; a link would lead out of the folder.
    TempFolder tmp;
    const QString outside = tmp.file("victim.txt");
    writeAll(outside, "the user's file");
    const QString pipeFolder = tmp.mkdir("pipe"), linkFolder = tmp.mkdir("link");
    ASSERT_EQ(::mkfifo(QFile::encodeName(FolderLockFileName(pipeFolder)).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside, FolderLockFileName(linkFolder)));
    // This pipe sits where the record's name with ".new" would be written: opening a pipe for
    // writing waits for a reader, and there is none.
    ASSERT_EQ(::mkfifo(QFile::encodeName(CommitRecordFileName(pipeFolder) + ".new").constData(), 0600), 0);
    for (const QString& folder : {pipeFolder, linkFolder}) {
        FolderLock lock;
        EXPECT_TRUE(Ok(LockFolderForReading(lock, folder))) << folder.toStdString();
        lock.Unlock();
        // A save of several files (with a record) goes through as well.
        AtomicFileSet set;
        // Two files are needed, as the save has to go through a commit record to meet the pipe
        // planted beside it.
        set.Add(JoinPath(folder, "a.dat"), QByteArray("a"));
        set.Add(JoinPath(folder, "b.dat"), QByteArray("b"));
        EXPECT_TRUE(Ok(set.Commit())) << folder.toStdString();
    }
    // Had a lock been written through the link, its text would now stand in this file.
    EXPECT_EQ(readAll(outside), "the user's file");
}
