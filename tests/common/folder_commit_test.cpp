#include "common/file_io.h"
#include "common/folder_commit.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/sysmacros.h>
#include <thread>

using namespace pc;
using namespace testsupport;

namespace {

// Stops a commit at its n-th step (0-based) as a crash would: the exception
// leaves the temporaries and the record where they are.
struct Crash {};
class CrashAtStep {
public:
    explicit CrashAtStep(int n)
    {
        SetSaveStepHook([this, n](const QString& step) {
            steps_ << step;
            if (steps_.size() - 1 == n)
                throw Crash{};
        });
    }
    ~CrashAtStep() { SetSaveStepHook({}); }
    const QStringList& Steps() const { return steps_; }

private:
    QStringList steps_;
};

// Every entry of a folder with its content (sub-folders as "name/").
QMap<QString, QByteArray> Contents(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        out.insert(fi.isDir() ? fi.fileName() + "/" : fi.fileName(), fi.isDir() ? QByteArray() : readAll(fi.filePath()));
    return out;
}

} // namespace

TEST(FileSet, CrashAtEveryStepLeavesTheOldOrTheNewSetOnceTheFolderIsVisited)
{
    // Old set: a, b, stale; new set: a and b replaced, c added, stale removed.
    const QMap<QString, QByteArray> oldSet{{"a.dat", "old a"}, {"b.dat", "old b"}, {"stale.bmp", "old stale"}};
    const QMap<QString, QByteArray> newSet{{"a.dat", "new a"}, {"b.dat", "new b"}, {"c.dat", "new c"}};
    auto save = [](const QString& folder) {
        AtomicFileSet set;
        set.Add(JoinPath(folder, "a.dat"), QByteArray("new a"));
        set.Add(JoinPath(folder, "b.dat"), QByteArray("new b"));
        set.Add(JoinPath(folder, "c.dat"), QByteArray("new c"));
        set.Remove(JoinPath(folder, "stale.bmp"));
        return set.Commit();
    };
    int oldSeen = 0, newSeen = 0;
    for (int n = 0;; ++n) {
        TempFolder tmp;
        for (auto it = oldSet.begin(); it != oldSet.end(); ++it)
            writeAll(tmp.file(it.key()), it.value());
        bool crashed = false;
        {
            CrashAtStep crash(n);
            try {
                EXPECT_TRUE(Ok(save(tmp.path())));
            } catch (const Crash&) {
                crashed = true;
            }
        }
        // The next visitor (a read) finishes or discards what the crash left.
        FolderLock lock;
        ASSERT_TRUE(Ok(LockFolderForReading(lock, tmp.path())));
        lock.Unlock();
        ASSERT_TRUE(Ok(CompleteUnfinishedSave(tmp.path()))); // leftover temporaries go with the next save
        const QMap<QString, QByteArray> now = Contents(tmp.path());
        EXPECT_TRUE(now == oldSet || now == newSet) << "crash at step " << n << ": " << now.keys().join(' ').toStdString();
        oldSeen += now == oldSet;
        newSeen += now == newSet;
        if (!crashed)
            break;
    }
    // Steps: three temporaries, the record, three renames, one removal, the record removed.
    EXPECT_EQ(oldSeen, 3);
    EXPECT_EQ(newSeen, 7);
}

TEST(FileSet, ReplacesAFileWhoseNameIsNearTheFileSystemLimit)
{
    TempFolder tmp;
    const QString file = tmp.file(QString(250, QLatin1Char('n')) + ".jpg");
    ASSERT_TRUE(Ok(WriteFileAtomic(file, QByteArray("first"))));
    ASSERT_TRUE(Ok(WriteFileAtomic(file, QByteArray("second"))));
    EXPECT_EQ(readAll(file), QByteArray("second"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(FileSet, KeepsThePermissionsOfTheFileItReplaces)
{
    TempFolder tmp;
    const QString file = tmp.file("shared.dat");
    writeAll(file, "old");
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(file, perms));
    ASSERT_TRUE(Ok(WriteFileAtomic(file, QByteArray("new"))));
    const int ownerGroupOther = 0x7077;
    EXPECT_EQ(int(QFile::permissions(file)) & ownerGroupOther, int(perms) & ownerGroupOther);
}

TEST(FolderLock, AnotherHolderMakesTheWaitFailWithAMessageAndTheSameThreadMayLockAgain)
{
    TempFolder tmp;
    FolderLock outer;
    ASSERT_TRUE(Ok(outer.Lock(tmp.path())));
    {
        FolderLock inner; // the same thread: a save holding the lock its parts take again
        EXPECT_TRUE(Ok(inner.Lock(tmp.path(), 0)));
    }
    Status other;
    std::thread t([&] {
        FolderLock second;
        other = second.Lock(tmp.path(), 50);
    });
    t.join();
    EXPECT_FALSE(other.ok());
    EXPECT_TRUE(other.message().contains(QDir::toNativeSeparators(tmp.path()))) << other.message().toStdString();
    outer.Unlock();
    std::thread u([&] {
        FolderLock third;
        other = third.Lock(tmp.path(), 50);
    });
    u.join();
    EXPECT_TRUE(Ok(other));
}

namespace {
// A device on a disk that fills up: it takes a few bytes of a write, then
// refuses the rest with the system's reason.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (room_ == 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 taken = std::min(size, room_);
        room_ -= taken;
        return taken;
    }

private:
    qint64 room_;
};
} // namespace

TEST(FileSet, APictureOnAFullDiskFailsWithTheSystemsReason)
{
    const QImage picture = gradientImage(40, 30);
    for (const char* name : {"full.bmp", "full.jpg"}) {
        FillingDevice device(100);
        const Status s = EncodeImage(picture, QString::fromLatin1(name), device);
        EXPECT_FALSE(s.ok()) << name;
        EXPECT_TRUE(s.message().contains(name)) << s.message().toStdString();
        EXPECT_TRUE(s.message().contains("No space left on device")) << s.message().toStdString();
    }
}

TEST(FileSet, AnOutputGivenAsALinkReplacesTheFileItPointsTo)
{
    TempFolder tmp;
    const QString real = JoinPath(tmp.mkdir("real"), "plan.csv");
    writeAll(real, "old");
    const QString link = tmp.file("link.csv");
    ASSERT_TRUE(QFile::link(real, link));
    const QString chain = tmp.file("chain.csv");
    ASSERT_TRUE(QFile::link(link, chain));
    ASSERT_TRUE(Ok(WriteFileAtomic(chain, QByteArray("new"))));
    EXPECT_EQ(readAll(real), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(chain).isSymLink());

    // A dangling link makes the file it names.
    const QString dangling = tmp.file("dangling.csv");
    ASSERT_TRUE(QFile::link(tmp.file("made.csv"), dangling));
    ASSERT_TRUE(Ok(WriteFileAtomic(dangling, QByteArray("made"))));
    EXPECT_EQ(readAll(tmp.file("made.csv")), "made");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());

    // A loop of links is refused, naming the file given.
    ASSERT_TRUE(QFile::link(tmp.file("loop2"), tmp.file("loop1")));
    ASSERT_TRUE(QFile::link(tmp.file("loop1"), tmp.file("loop2")));
    const Status loop = WriteFileAtomic(tmp.file("loop1"), QByteArray("x"));
    EXPECT_FALSE(loop.ok());
    EXPECT_TRUE(loop.message().contains(tmp.file("loop1")) && loop.message().contains("loop")) << loop.message().toStdString();
}

TEST(FileSet, NamesThatCannotBeAFileAreRefusedBeforeAnythingIsWritten)
{
    TempFolder tmp;
    tmp.mkdir("folder");
    struct Case {
        const char* What;
        QString Name;
        const char* Reason;
    };
    const Case cases[] = {
        {"a folder", tmp.file("folder"), "it is a folder"},
        {"a trailing separator", tmp.file("folder") + "/", "folder"},
        {"the folder itself", tmp.path() + "/.", "folder"},
        {"a name of 256 bytes", tmp.file(QString(252, QLatin1Char('n')) + ".png"), "255 bytes"},
    };
    for (const Case& c : cases) {
        const Status s = WriteFileAtomic(c.Name, QByteArray("x"));
        EXPECT_FALSE(s.ok()) << c.What;
        EXPECT_TRUE(s.message().contains(c.Reason)) << c.What << ": " << s.message().toStdString();
    }
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"folder"});
    EXPECT_TRUE(QDir(tmp.file("folder")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // A name of exactly 255 bytes is a file like any other.
    const QString longest = tmp.file(QString(251, QLatin1Char('n')) + ".png");
    EXPECT_TRUE(Ok(WriteFileAtomic(longest, QByteArray("x"))));
}

TEST(FileSet, APipeOrDeviceGivenAsAnOutputIsWrittenIntoNeverReplaced)
{
    TempFolder tmp;
    const QString fifo = tmp.file("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reading end is opened first, without waiting, so that the write
    // cannot block and a program that replaced the pipe fails the test
    // instead of hanging it; the few bytes fit the pipe's buffer.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(Ok(WriteFileAtomic(fifo, QByteArray("through the pipe"))));
    char received[64] = {};
    const ssize_t got = ::read(reader, received, sizeof received - 1);
    ::close(reader);
    EXPECT_EQ(QByteArray(received, got > 0 ? int(got) : 0), "through the pipe");
    EXPECT_FALSE(QFileInfo(fifo).isFile()) << "the pipe stays a pipe";

    // A device that is full fails with the system's reason and stays a device.
    const QString full = tmp.file("full");
    if (::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "this user cannot make a device file";
    const Status s = WriteFileAtomic(full, QByteArray(100000, 'x'));
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(full) && s.message().contains("No space left on device")) << s.message().toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(full).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // In a set of several files a device is refused before anything is written.
    AtomicFileSet set;
    set.Add(tmp.file("a.dat"), QByteArray("a"));
    set.Add(full, QByteArray("b"));
    const Status both = set.Commit();
    EXPECT_FALSE(both.ok());
    EXPECT_TRUE(both.message().contains("not a regular file")) << both.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("a.dat")));
}
