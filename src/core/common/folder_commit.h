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
// A lock file is taken for left over by a program that ended without removing
// it when its holder on this computer no longer runs (asked at once), when it
// names no program (empty: a kill between creating and writing it; damaged)
// and is older than kUnreadableLockStaleMs, or when it names a program on
// another computer (a shared drive, a copied folder) and is older than
// kForeignLockStaleMs. Ages count from the file's last change.
inline constexpr qint64 kUnreadableLockStaleMs = 10'000;
inline constexpr qint64 kForeignLockStaleMs = 300'000;
// The longest file name (one entry of a folder) the file systems take, in bytes.
inline constexpr int kMaxFileNameBytes = 255;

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

    // Fails after waitMs with a message naming the folder, the lock file and
    // its holder; a lock left over (see above) is removed on the way. After
    // such a failure, the same folder is tried without waiting for the next
    // kFolderLockWaitMs, so that a command reading it twice waits once.
    Status Lock(const QString& folder, int waitMs = kFolderLockWaitMs);
    void Unlock();
    // Whether this lock holds the folder's lock file itself: not an inner
    // lock of a thread that holds it already, nor a folder without one.
    bool TookLockFile() const { return tookLockFile_; }

private:
    std::unique_ptr<QLockFile> file_;
    QString key_;
    bool tookLockFile_ = false;
};

// The folder locked for a read, with an unfinished save completed first (and,
// when the lock file was taken, temporaries of a killed save removed).
// Reading a folder whose unfinished save cannot be completed fails.
Status LockFolderForReading(FolderLock& lock, const QString& folder);
// The folder (created when missing) locked for a save, with an unfinished
// save completed first.
Status LockFolderForWriting(FolderLock& lock, const QString& folder);

// Renames and removals done together, all within the folder of the record:
// a rename takes a save's temporary (".pcsave-…", in the folder or in one
// hidden sub-folder of temporaries, ".pcsave-…/name") to a plain file name of
// the folder; a removal names a plain file name. A plain name has no
// separator, is not "." or "..", holds no NUL and has at most
// kMaxFileNameBytes bytes; no file is named twice. A record naming anything
// else is not used: recovery never reaches outside the folder, nor through a
// link inside it.
struct FolderChanges {
    QList<QPair<QString, QString>> Renames; // from, to
    QStringList Removals;
};

// Reads a record's text. False for one that is not whole or names anything a
// save's record may not; problem then says which line ("line 2: "D /x"").
bool ParseCommitRecord(const QByteArray& text, FolderChanges& out, QString* problem = nullptr);

// Writes the commit record of the changes, does them and removes the record.
// Every file to be renamed must already be written and flushed. The caller
// holds the folder's write lock. Changes a record may not name, or a target
// that is a folder, are refused before anything is written. A failure before
// the first rename puts the old set back (the temporaries go); after it, the
// record stays and the next visit finishes it.
Status CommitFolderChanges(const QString& folder, const FolderChanges& changes);

// Finishes a save whose record is in the folder and removes temporaries of a
// save that stopped before its record. The caller holds the folder's lock. A
// record that cannot be used is reported and left, with everything it names,
// for the user.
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
