#pragma once
// Saves of several files into one folder that a crash cannot leave half done,
// and the folder lock that keeps two programs from saving into one folder (or
// reading it while it is replaced) at the same time.
//
// A save first writes every new file as a temporary beside its target and
// flushes it to the disk. Then it writes a small commit record naming the
// renames and removals to do, flushes it, and does them; the record is
// removed last. Whoever finds a record later (the next save or read of the
// folder) finishes what it names before touching the folder: the folder then
// holds the new set. A save stopped before its record was written leaves only
// temporaries, which are removed: the folder holds the old set.

#include "common/status.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLockFile;

namespace pc {

// The fixed names of a folder's record and lock file.
QString CommitRecordFileName(const QString& folder);  // ".pebblecraft-commit"
QString FolderLockFileName(const QString& folder);    // ".pebblecraft-lock"
// The prefix of the temporaries of a save: short, so a target whose name is
// near the file system's limit can still be replaced.
inline constexpr const char* kSaveTemporaryPrefix = ".pcsave-";

// How long a save or a read waits for another program that holds the folder.
inline constexpr int kFolderLockWaitMs = 60'000;

// The lock of one folder, held from Lock until Unlock or destruction. A
// thread that already holds a folder's lock may lock it again (the inner
// lock does nothing), so that a whole save can hold the lock its parts take.
// A folder that cannot take a lock file (read-only, missing) is used without
// one: a read goes ahead (no one can save there), and a save fails with the
// system's reason at its first file.
class FolderLock {
public:
    FolderLock();
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    Status Lock(const QString& folder, int waitMs = kFolderLockWaitMs);
    void Unlock();

private:
    std::unique_ptr<QLockFile> file_;
    QString key_;
};

// The folder locked for a read, with an unfinished save completed first.
// Reading a folder whose unfinished save cannot be completed fails.
Status LockFolderForReading(FolderLock& lock, const QString& folder);
// The folder (created when missing) locked for a save, with an unfinished
// save completed first.
Status LockFolderForWriting(FolderLock& lock, const QString& folder);

// Renames and removals done together. Paths are relative to the folder of
// the record (a rename may take a file from a sub-folder into the folder; a
// set that spans folders names the others as "../other/file").
struct FolderChanges {
    QList<QPair<QString, QString>> Renames; // from, to
    QStringList Removals;
};

// Writes the commit record of the changes, does them and removes the record.
// Every file to be renamed must already be written and flushed. The caller
// holds the folder's write lock. A failure before the record is in place
// changes nothing; after it, the record stays and the next visit finishes it.
Status CommitFolderChanges(const QString& folder, const FolderChanges& changes);

// Finishes a save whose record is in the folder and removes temporaries of a
// save that stopped before its record. The caller holds the folder's lock.
Status CompleteUnfinishedSave(const QString& folder);

// Flushes a file's or folder's data to the disk; false with errno set.
bool SyncToDisk(const QString& path);

// The system's words for the last error of a C library call ("No space left
// on device", "Permission denied").
QString SystemErrorText(int errorNumber);

// Fault injection for tests: called with a step's name at every step of a
// commit (each temporary written, the record written, each rename and
// removal). A test throws from it to leave the folder as a crash at that
// step would; the temporaries and the record stay behind.
using SaveStepHook = std::function<void(const QString& step)>;
void SetSaveStepHook(SaveStepHook hook);
void SaveStep(const QString& step);

} // namespace pc
