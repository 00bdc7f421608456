#include "common/file_io.h"
#include "common/folder_commit.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
