#include "common/folder_commit.h"

#include "common/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pc {

QString CommitRecordFileName(const QString& folder) { return JoinPath(folder, QStringLiteral(".pebblecraft-commit")); }
QString FolderLockFileName(const QString& folder) { return JoinPath(folder, QStringLiteral(".pebblecraft-lock")); }

QString SystemErrorText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

bool SyncToDisk(const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    errno = e;
    // Some file systems cannot flush a folder; its entries are then as safe as they can be.
    return r == 0 || (e == EINVAL && QFileInfo(path).isDir());
#else
    (void)path;
    return true;
#endif
}

// ------------------------------------------------------------------ fault injection

namespace {
SaveStepHook& StepHook()
{
    static SaveStepHook hook;
    return hook;
}
} // namespace

void SetSaveStepHook(SaveStepHook hook) { StepHook() = std::move(hook); }

void SaveStep(const QString& step)
{
    if (const SaveStepHook& hook = StepHook())
        hook(step);
}

// ------------------------------------------------------------------ folder lock

namespace {
// The folders whose lock a thread of this program holds, with how deep.
struct HeldLock {
    Qt::HANDLE Thread = nullptr;
    int Depth = 0;
};
QMutex g_heldMutex;
QHash<QString, HeldLock>& HeldLocks()
{
    static QHash<QString, HeldLock> held;
    return held;
}

QString LockKey(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }
} // namespace

FolderLock::FolderLock() = default;

FolderLock::~FolderLock() { Unlock(); }

Status FolderLock::Lock(const QString& folder, int waitMs)
{
    Unlock();
    const QString key = LockKey(folder);
    {
        QMutexLocker locker(&g_heldMutex);
        auto it = HeldLocks().find(key);
        if (it != HeldLocks().end() && it->Thread == QThread::currentThreadId()) {
            ++it->Depth;
            key_ = key;
            return Status::Ok();
        }
    }
    auto file = std::make_unique<QLockFile>(FolderLockFileName(folder));
    // Only a lock whose program has ended is stale: a save of a large mosaic
    // may hold the folder for minutes.
    file->setStaleLockTime(0);
    if (!file->tryLock(waitMs)) {
        if (file->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host, program;
            file->getLockInfo(&pid, &host, &program);
            return Status::Error(QStringLiteral("The folder \"%1\" is being written by another program (%2, process "
                                                "%3); try again when it has finished")
                                     .arg(QDir::toNativeSeparators(folder), program.isEmpty() ? QStringLiteral("?") : program)
                                     .arg(pid));
        }
        // A folder that cannot take a lock file cannot take a save either.
        file.reset();
    }
    QMutexLocker locker(&g_heldMutex);
    HeldLocks().insert(key, HeldLock{QThread::currentThreadId(), 1});
    key_ = key;
    file_ = std::move(file);
    return Status::Ok();
}

void FolderLock::Unlock()
{
    if (key_.isEmpty())
        return;
    {
        QMutexLocker locker(&g_heldMutex);
        auto it = HeldLocks().find(key_);
        if (it != HeldLocks().end() && --it->Depth <= 0)
            HeldLocks().erase(it);
    }
    if (file_)
        file_->unlock();
    file_.reset();
    key_.clear();
}

// ------------------------------------------------------------------ commit record

namespace {
constexpr char kRecordHead[] = "pebblecraft commit 1";
constexpr char kRecordEnd[] = "end";

QString RecordTemporaryName(const QString& folder) { return CommitRecordFileName(folder) + QStringLiteral(".new"); }

QByteArray Encoded(const QString& path) { return QUrl::toPercentEncoding(path, "/"); }
QString Decoded(const QByteArray& text) { return QUrl::fromPercentEncoding(text); }

QByteArray RecordText(const FolderChanges& changes)
{
    QByteArray text = QByteArray(kRecordHead) + '\n';
    for (const auto& [from, to] : changes.Renames)
        text += "R " + Encoded(from) + ' ' + Encoded(to) + '\n';
    for (const QString& name : changes.Removals)
        text += "D " + Encoded(name) + '\n';
    return text + kRecordEnd + '\n';
}

// The changes a record names; false for a record that is not whole.
bool ParseRecord(const QByteArray& text, FolderChanges& out)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines.first() != kRecordHead)
        return false;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size() && !ended; ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        if (f.size() == 3 && f[0] == "R")
            out.Renames.append({Decoded(f[1]), Decoded(f[2])});
        else if (f.size() == 2 && f[0] == "D")
            out.Removals.append(Decoded(f[1]));
        else if (lines[i] == kRecordEnd)
            ended = true;
        else
            return false;
    }
    return ended;
}

Status RenameFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(to), SystemErrorText(errno)));
    return Status::Ok();
}

// Writes the record beside its final name, flushes it and moves it into place.
Status WriteRecord(const QString& folder, const FolderChanges& changes)
{
    const QString temporary = RecordTemporaryName(folder);
    const QByteArray text = RecordText(changes);
    QFile f(temporary);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(temporary), f.errorString()));
    bool ok = f.write(text) == text.size() && f.flush();
    int error = ok ? 0 : errno;
    if (ok && !SyncToDisk(temporary)) {
        ok = false;
        error = errno;
    }
    f.close();
    if (ok)
        if (Status s = RenameFile(temporary, CommitRecordFileName(folder)); !s) {
            QFile::remove(temporary);
            return s;
        }
    if (!ok) {
        QFile::remove(temporary);
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(temporary),
                                      error ? SystemErrorText(error) : f.errorString()));
    }
    SyncToDisk(folder);
    return Status::Ok();
}

bool IsSaveTemporary(const QString& name) { return name.startsWith(QLatin1String(kSaveTemporaryPrefix)); }
} // namespace

Status CompleteUnfinishedSave(const QString& folder)
{
    const QString record = CommitRecordFileName(folder);
    const QDir dir(folder);
    if (QFileInfo::exists(RecordTemporaryName(folder)))
        QFile::remove(RecordTemporaryName(folder)); // never in place: its save had not begun to replace files
    if (QFileInfo::exists(record)) {
        QFile f(record);
        FolderChanges changes;
        const bool readable = f.open(QIODevice::ReadOnly);
        if (readable && ParseRecord(f.readAll(), changes)) {
            for (const auto& [from, to] : changes.Renames) {
                const QString source = dir.filePath(from);
                if (!QFileInfo::exists(source))
                    continue; // renamed before the save stopped
                SaveStep(QStringLiteral("rename ") + to);
                if (Status s = RenameFile(source, dir.filePath(to)); !s)
                    return Status::Error(QStringLiteral("A save into the folder \"%1\" cannot be finished: %2")
                                             .arg(QDir::toNativeSeparators(folder), s.message()));
            }
            for (const QString& name : changes.Removals) {
                const QString file = dir.filePath(name);
                if (!QFileInfo::exists(file))
                    continue;
                SaveStep(QStringLiteral("remove ") + name);
                if (!QFile::remove(file))
                    return Status::Error(QStringLiteral("A save into the folder \"%1\" cannot be finished: \"%2\" "
                                                        "cannot be removed")
                                             .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(file)));
            }
            // Hidden sub-folders the renamed files were written into are left empty.
            for (const auto& rename : changes.Renames) {
                const QString sub = QFileInfo(rename.first).path();
                if (IsSaveTemporary(QFileInfo(sub).fileName()))
                    dir.rmdir(sub);
            }
            SyncToDisk(folder);
        } else if (!readable) {
            return Status::Error(QStringLiteral("A save into the folder \"%1\" cannot be finished: %2")
                                     .arg(QDir::toNativeSeparators(folder), f.errorString()));
        }
        f.close();
        SaveStep(QStringLiteral("record removed"));
        if (!QFile::remove(record))
            return Status::Error(QStringLiteral("A save into the folder \"%1\" cannot be finished: its record "
                                                "\"%2\" cannot be removed")
                                     .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(record)));
        SyncToDisk(folder);
    }
    // Temporaries of a save that stopped before its record: the old set stands.
    const QFileInfoList leftovers = dir.entryInfoList(
        {QLatin1String(kSaveTemporaryPrefix) + QLatin1Char('*')}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : leftovers) {
        if (!IsSaveTemporary(fi.fileName()))
            continue;
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(fi.absoluteFilePath());
    }
    return Status::Ok();
}

Status CommitFolderChanges(const QString& folder, const FolderChanges& changes)
{
    const QDir dir(folder);
    auto discard = [&] {
        for (const auto& rename : changes.Renames)
            QFile::remove(dir.filePath(rename.first));
    };
    if (changes.Renames.size() + changes.Removals.size() == 0)
        return Status::Ok();
    if (changes.Renames.size() == 1 && changes.Removals.isEmpty()) {
        // One rename replaces its target whole: no record is needed.
        SaveStep(QStringLiteral("rename ") + changes.Renames.first().second);
        const Status s = RenameFile(dir.filePath(changes.Renames.first().first), dir.filePath(changes.Renames.first().second));
        if (!s)
            discard();
        SyncToDisk(folder);
        return s;
    }
    if (Status s = WriteRecord(folder, changes); !s) {
        discard();
        return s;
    }
    SaveStep(QStringLiteral("record written"));
    return CompleteUnfinishedSave(folder);
}

Status LockFolderForReading(FolderLock& lock, const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return Status::Ok(); // the read itself says what is missing
    if (Status s = lock.Lock(folder); !s)
        return s;
    if (!QFileInfo::exists(CommitRecordFileName(folder)) && !QFileInfo::exists(RecordTemporaryName(folder))) {
        // Leftover temporaries are removed only by a writer of the folder.
        return Status::Ok();
    }
    return CompleteUnfinishedSave(folder);
}

Status LockFolderForWriting(FolderLock& lock, const QString& folder)
{
    if (Status s = CreateFolder(folder); !s)
        return s;
    if (Status s = lock.Lock(folder); !s)
        return s;
    return CompleteUnfinishedSave(folder);
}

} // namespace pc
