#include "common/folder_commit.h"

#include "common/file_io.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Folders whose holder outlasted a whole wait, with when: a program that
// reads such a folder twice (a listing, then the library) waits once.
QHash<QString, qint64>& TimedOutFolders()
{
    static QHash<QString, qint64> timedOut;
    return timedOut;
}

// What a lock file says of the program holding the folder.
struct LockHolder {
    bool Exists = false;
    bool Readable = false; // it names a process, its program and its computer
    qint64 Pid = 0;
    QString Program;
    QString Host;
    qint64 AgeMs = 0; // since the file was last changed, either way (a clock may be off)

    bool Foreign() const { return Readable && !Host.isEmpty() && Host != QSysInfo::machineHostName(); }
    // Whether the lock was left behind by a program that ended without
    // removing it. QLockFile itself asks whether a holder on this computer
    // still runs; a lock that names no process (a kill between creating the
    // file and writing it, garbage) or a process on another computer cannot
    // be asked, so its age decides.
    bool Abandoned() const
    {
        if (!Exists)
            return false;
        if (!Readable)
            return AgeMs > kUnreadableLockStaleMs;
        return Foreign() && AgeMs > kForeignLockStaleMs;
    }
};

LockHolder ReadLockHolder(const QString& lockFile)
{
    LockHolder h;
    const QFileInfo fi(lockFile);
    if (!fi.exists() && !fi.isSymLink())
        return h;
    h.Exists = true;
    const QDateTime changed = fi.lastModified();
    h.AgeMs = changed.isValid() ? std::llabs(QDateTime::currentMSecsSinceEpoch() - changed.toMSecsSinceEpoch()) : 0;
    QFile f(lockFile);
    if (!fi.isFile() || !f.open(QIODevice::ReadOnly))
        return h;
    const QList<QByteArray> lines = f.read(4096).split('\n');
    bool ok = false;
    h.Pid = lines.first().trimmed().toLongLong(&ok);
    if (!ok || h.Pid <= 0 || lines.size() < 3)
        return h;
    h.Program = QString::fromUtf8(lines[1]);
    h.Host = QString::fromUtf8(lines[2]);
    h.Readable = true;
    return h;
}

// A lock file is a regular file that QLockFile made. Anything else under its
// name (a link, a pipe that would block whoever reads it, a device) was put
// there by someone else and is removed; a folder of that name is left to the
// message of a lock that names no program.
void RemoveForeignLockEntry(const QString& lockFile)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(lockFile);
    if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        ::unlink(name.constData());
}

// Removes a lock left behind. Qt's guard file for removing stale locks keeps
// two programs from both removing the lock, one of them the other's new one.
bool RemoveAbandonedLock(const QString& lockFile)
{
    if (!ReadLockHolder(lockFile).Abandoned())
        return false;
    QLockFile guard(lockFile + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return false;
    return ReadLockHolder(lockFile).Abandoned() && QFile::remove(lockFile);
}

Status HeldByAnotherProgram(const QString& folder, const QString& lockFile)
{
    const QString shownFolder = QDir::toNativeSeparators(folder), shownLock = QDir::toNativeSeparators(lockFile);
    const LockHolder h = ReadLockHolder(lockFile);
    if (!h.Readable)
        return Status::Error(QStringLiteral("The folder \"%1\" is locked by the lock file \"%2\", which names no program "
                                            "(it is empty or damaged); it is taken for left over %3 seconds after it "
                                            "was last changed: try again then, or remove it")
                                 .arg(shownFolder, shownLock)
                                 .arg(kUnreadableLockStaleMs / 1000));
    QString holder = QStringLiteral("%1, process %2")
                         .arg(h.Program.isEmpty() ? QStringLiteral("?") : h.Program)
                         .arg(h.Pid);
    if (h.Foreign())
        holder += QStringLiteral(" on the computer \"%1\"").arg(h.Host);
    QString message = QStringLiteral("The folder \"%1\" is being written by another program (%2); try again when it "
                                     "has finished (its lock file is \"%3\")")
                          .arg(shownFolder, holder, shownLock);
    if (h.Foreign())
        message += QStringLiteral(". If no program on \"%1\" is writing the folder, the lock is taken for left over %2 "
                                  "minutes after it was made")
                       .arg(h.Host)
                       .arg(kForeignLockStaleMs / 60'000);
    return Status::Error(message);
}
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
    {
        QMutexLocker locker(&g_heldMutex);
        const auto it = TimedOutFolders().constFind(key);
        if (it != TimedOutFolders().cend() && QDateTime::currentMSecsSinceEpoch() - *it < kFolderLockWaitMs)
            waitMs = 0;
    }
    const QString lockFile = FolderLockFileName(folder);
    auto file = std::make_unique<QLockFile>(lockFile);
    // Only a lock whose program has ended is stale: a save of a large mosaic
    // may hold the folder for minutes.
    file->setStaleLockTime(0);
    RemoveForeignLockEntry(lockFile);
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (file->tryLock(int(std::clamp<qint64>(left, 0, 250))))
            break;
        if (file->error() != QLockFile::LockFailedError) {
            // A folder that cannot take a lock file cannot take a save either.
            file.reset();
            break;
        }
        if (RemoveAbandonedLock(lockFile))
            continue;
        if (deadline.hasExpired()) {
            if (waitMs > 0) {
                QMutexLocker locker(&g_heldMutex);
                TimedOutFolders().insert(key, QDateTime::currentMSecsSinceEpoch());
            }
            return HeldByAnotherProgram(folder, lockFile);
        }
    }
    QMutexLocker locker(&g_heldMutex);
    TimedOutFolders().remove(key);
    HeldLocks().insert(key, HeldLock{QThread::currentThreadId(), 1});
    key_ = key;
    tookLockFile_ = file != nullptr;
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
    tookLockFile_ = false;
}

// ------------------------------------------------------------------ commit record

namespace {
constexpr char kRecordHead[] = "pebblecraft commit 1";
constexpr char kRecordEnd[] = "end";
constexpr qint64 kMaxRecordBytes = qint64(4) << 20;
const QLatin1String kOwnNamePrefix(".pebblecraft-");

QString RecordTemporaryName(const QString& folder) { return CommitRecordFileName(folder) + QStringLiteral(".new"); }

QByteArray Encoded(const QString& path) { return QUrl::toPercentEncoding(path, "/"); }
QString Decoded(const QByteArray& text) { return QUrl::fromPercentEncoding(text); }

bool IsSaveTemporary(const QString& name) { return name.startsWith(QLatin1String(kSaveTemporaryPrefix)); }

// One entry of the folder itself: no separator, no "." or "..", no NUL, and
// short enough for the file system.
bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) &&
           QFile::encodeName(name).size() <= kMaxFileNameBytes;
}

// A rename takes a save's temporary, in the folder or in one hidden
// sub-folder of temporaries, to a file of the folder; a removal takes a file
// of the folder. Neither touches the folder's own record and lock.
bool IsRenameSource(const QString& name)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return IsPlainName(name) && IsSaveTemporary(name);
    const QString sub = name.left(slash);
    return IsPlainName(sub) && IsSaveTemporary(sub) && IsPlainName(name.mid(slash + 1));
}

bool IsTargetName(const QString& name)
{
    return IsPlainName(name) && !IsSaveTemporary(name) && !name.startsWith(kOwnNamePrefix);
}

// Checks a record's changes one by one: each a rename or removal within the
// folder, each file named once.
class ChangeChecker {
public:
    // What is wrong with the change; empty when nothing is.
    QString Rename(const QString& from, const QString& to)
    {
        if (!IsRenameSource(from) || sources_.contains(from))
            return QStringLiteral("\"%1\" is not a temporary file of a save in the folder").arg(from);
        if (!IsTargetName(to) || targets_.contains(to))
            return QStringLiteral("\"%1\" is not a file name of the folder that a save may replace").arg(to);
        sources_.insert(from);
        targets_.insert(to);
        return QString();
    }
    QString Removal(const QString& name)
    {
        if (!IsTargetName(name) || targets_.contains(name))
            return QStringLiteral("\"%1\" is not a file name of the folder that a save may remove").arg(name);
        targets_.insert(name);
        return QString();
    }

private:
    QSet<QString> sources_, targets_;
};

QString ChangesProblem(const FolderChanges& changes)
{
    ChangeChecker checker;
    for (const auto& [from, to] : changes.Renames)
        if (QString why = checker.Rename(from, to); !why.isEmpty())
            return why;
    for (const QString& name : changes.Removals)
        if (QString why = checker.Removal(name); !why.isEmpty())
            return why;
    return QString();
}

QByteArray RecordText(const FolderChanges& changes)
{
    QByteArray text = QByteArray(kRecordHead) + '\n';
    for (const auto& [from, to] : changes.Renames)
        text += "R " + Encoded(from) + ' ' + Encoded(to) + '\n';
    for (const QString& name : changes.Removals)
        text += "D " + Encoded(name) + '\n';
    return text + kRecordEnd + '\n';
}

// A line of a record as it can be shown in a message.
QString ShownLine(const QByteArray& line)
{
    QString text = QString::fromUtf8(line.left(120));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return line.size() > 120 ? text + QStringLiteral("...") : text;
}

// ---- the folder's entries, looked up in the folder itself

// A folder opened once: every name of a record is looked up in it and
// nowhere else, and a link among its entries is never followed.
class FolderHandle {
public:
    explicit FolderHandle(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), error_(errno)
    {
    }
    ~FolderHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return fd_; }
    int error() const { return error_; }

private:
    int fd_;
    int error_;
};

enum class EntryKind { Missing, File, Folder, Other };

EntryKind KindAt(int dirfd, const QByteArray& name, struct stat* info = nullptr)
{
    struct stat st {};
    if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (info)
        *info = st;
    return S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

// A rename's source: its sub-folder of temporaries opened without following
// a link (-1 with errno when it cannot be), or the folder itself.
struct SourcePlace {
    int Dir = -1;
    bool Owned = false;
    QByteArray Name;
    QByteArray SubFolder;
    SourcePlace(int dirfd, const QString& source)
    {
        const qsizetype slash = source.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            Dir = dirfd;
            Name = QFile::encodeName(source);
            return;
        }
        SubFolder = QFile::encodeName(source.left(slash));
        Name = QFile::encodeName(source.mid(slash + 1));
        Dir = ::openat(dirfd, SubFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        Owned = Dir >= 0;
    }
    ~SourcePlace()
    {
        if (Owned)
            ::close(Dir);
    }
    SourcePlace(const SourcePlace&) = delete;
    SourcePlace& operator=(const SourcePlace&) = delete;
};

EntryKind SourceKind(int dirfd, const QString& source)
{
    const SourcePlace place(dirfd, source);
    if (place.Dir < 0)
        return KindAt(dirfd, place.SubFolder) == EntryKind::Missing ? EntryKind::Missing : EntryKind::Other;
    return KindAt(place.Dir, place.Name);
}

// errno of the rename, 0 when done.
int RenameAt(int dirfd, const QString& from, const QString& to)
{
    const SourcePlace place(dirfd, from);
    if (place.Dir < 0)
        return errno;
    return ::renameat(place.Dir, place.Name.constData(), dirfd, QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

void RemoveSourceAt(int dirfd, const QString& from)
{
    const SourcePlace place(dirfd, from);
    if (place.Dir >= 0)
        ::unlinkat(place.Dir, place.Name.constData(), 0);
}

// The sub-folders of temporaries a record's files were written into, once empty.
void RemoveEmptySubFolders(int dirfd, const FolderChanges& changes)
{
    for (const auto& rename : changes.Renames) {
        const qsizetype slash = rename.first.indexOf(QLatin1Char('/'));
        if (slash > 0)
            ::unlinkat(dirfd, QFile::encodeName(rename.first.left(slash)).constData(), AT_REMOVEDIR);
    }
}

// Removes a folder and what it holds without following any link in it.
void RemoveTreeAt(int dirfd, const QByteArray& name, int depth = 0)
{
    if (depth > 32)
        return;
    const int sub = ::openat(dirfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return;
    DIR* d = ::fdopendir(sub);
    if (!d) {
        ::close(sub);
        return;
    }
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.append(QByteArray(e->d_name));
    for (const QByteArray& n : names) {
        if (KindAt(sub, n) == EntryKind::Folder)
            RemoveTreeAt(sub, n, depth + 1);
        else
            ::unlinkat(sub, n.constData(), 0);
    }
    ::closedir(d);
    ::unlinkat(dirfd, name.constData(), AT_REMOVEDIR);
}

// Temporaries of saves that stopped before their record, made before the
// given moment (the folder's lock is held: no save of another program is
// under way, and one of this program makes its temporaries after the lock).
void RemoveLeftoverTemporaries(int dirfd, qint64 notAfterMs)
{
    const int listing = ::dup(dirfd);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    ::rewinddir(d);
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, kSaveTemporaryPrefix, std::strlen(kSaveTemporaryPrefix)) == 0)
            names.append(QByteArray(e->d_name));
    ::closedir(d);
    for (const QByteArray& name : names) {
        struct stat st {};
        const EntryKind kind = KindAt(dirfd, name, &st);
        if (kind == EntryKind::Missing || qint64(st.st_mtime) * 1000 > notAfterMs)
            continue;
        if (kind == EntryKind::Folder)
            RemoveTreeAt(dirfd, name);
        else
            ::unlinkat(dirfd, name.constData(), 0);
    }
}

Status CannotFinish(const QString& folder, const QString& reason)
{
    return Status::Error(QStringLiteral("A save into the folder \"%1\" cannot be finished: %2")
                             .arg(QDir::toNativeSeparators(folder), reason));
}

QString CannotWrite(const QString& folder, const QString& name, const QString& reason)
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(JoinPath(folder, name)), reason);
}

// A record that this program would not have written: nothing it names is done.
Status UnusableRecord(const QString& folder, const QString& what)
{
    return Status::Error(QStringLiteral("The folder \"%1\" holds a save record \"%2\" that cannot be used (%3); "
                                        "nothing in the folder was changed. If the folder's files are as they "
                                        "should be, remove the record")
                             .arg(QDir::toNativeSeparators(folder),
                                  QDir::toNativeSeparators(CommitRecordFileName(folder)), what));
}

// Puts the folder back to its old set: nothing of the record has been
// renamed yet, so its temporaries and the record go.
Status RollBack(int dirfd, const QString& folder, const FolderChanges& changes, const QString& reason)
{
    for (const auto& rename : changes.Renames)
        RemoveSourceAt(dirfd, rename.first);
    RemoveEmptySubFolders(dirfd, changes);
    const bool recordGone = ::unlinkat(dirfd, ".pebblecraft-commit", 0) == 0 || errno == ENOENT;
    ::fsync(dirfd);
    if (!recordGone)
        return CannotFinish(folder, reason);
    return Status::Error(QStringLiteral("A save into the folder \"%1\" could not be finished and was undone; the "
                                        "folder holds its previous files: %2")
                             .arg(QDir::toNativeSeparators(folder), reason));
}

// Does what a whole record names, looking before it touches anything: while
// nothing is renamed yet, a failure undoes the save instead.
Status FinishRecord(int dirfd, const QString& folder, const FolderChanges& changes)
{
    bool anyDone = false;
    QString blocked;
    for (const auto& [from, to] : changes.Renames) {
        const EntryKind source = SourceKind(dirfd, from);
        if (source == EntryKind::Missing) {
            anyDone = true; // renamed before the save stopped
            continue;
        }
        if (source != EntryKind::File)
            return UnusableRecord(folder, QStringLiteral("\"%1\" is not a file a save wrote").arg(from));
        if (blocked.isEmpty() && KindAt(dirfd, QFile::encodeName(to)) == EntryKind::Folder)
            blocked = CannotWrite(folder, to, QStringLiteral("it is a folder"));
    }
    for (const QString& name : changes.Removals)
        if (KindAt(dirfd, QFile::encodeName(name)) == EntryKind::Folder)
            return UnusableRecord(folder, QStringLiteral("\"%1\" is a folder").arg(name));
    const QString whatToDo = QStringLiteral(". Part of the new files are in place; once the cause is mended, the "
                                            "next read or save of the folder finishes the save");
    if (!blocked.isEmpty())
        return anyDone ? CannotFinish(folder, blocked + whatToDo) : RollBack(dirfd, folder, changes, blocked);
    for (const auto& [from, to] : changes.Renames) {
        if (SourceKind(dirfd, from) == EntryKind::Missing)
            continue;
        SaveStep(QStringLiteral("rename ") + to);
        if (const int error = RenameAt(dirfd, from, to); error != 0) {
            const QString reason = CannotWrite(folder, to, SystemErrorText(error));
            return anyDone ? CannotFinish(folder, reason + whatToDo) : RollBack(dirfd, folder, changes, reason);
        }
        anyDone = true;
    }
    for (const QString& name : changes.Removals) {
        const QByteArray encoded = QFile::encodeName(name);
        if (KindAt(dirfd, encoded) == EntryKind::Missing)
            continue;
        SaveStep(QStringLiteral("remove ") + name);
        if (::unlinkat(dirfd, encoded.constData(), 0) != 0 && errno != ENOENT)
            return CannotFinish(folder, QStringLiteral("\"%1\" cannot be removed: %2")
                                            .arg(QDir::toNativeSeparators(JoinPath(folder, name)),
                                                 SystemErrorText(errno)));
    }
    RemoveEmptySubFolders(dirfd, changes);
    ::fsync(dirfd);
    return Status::Ok();
}

// Writes the record beside its final name, flushes it and moves it into place.
Status WriteRecord(const QString& folder, const FolderChanges& changes)
{
    const QString temporary = RecordTemporaryName(folder);
    const QByteArray text = RecordText(changes);
    // Made anew: whatever had the name (a pipe would block the open) goes first.
    ::unlink(QFile::encodeName(temporary).constData());
    QFile f(temporary);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(temporary), f.errorString()));
    bool ok = f.write(text) == text.size() && f.flush();
    int error = ok ? 0 : errno;
    if (ok && !SyncToDisk(temporary)) {
        ok = false;
        error = errno;
    }
    f.close();
    if (ok && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(CommitRecordFileName(folder)).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        QFile::remove(temporary);
        return Status::Error(QStringLiteral("Cannot write \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(CommitRecordFileName(folder)),
                                      error ? SystemErrorText(error) : f.errorString()));
    }
    SyncToDisk(folder);
    return Status::Ok();
}
} // namespace

bool ParseCommitRecord(const QByteArray& text, FolderChanges& out, QString* problem)
{
    out = FolderChanges();
    const QList<QByteArray> lines = text.split('\n');
    auto bad = [&](qsizetype i, const QString& why = QString()) {
        if (problem)
            *problem = QStringLiteral("line %1: \"%2\"%3")
                           .arg(i + 1)
                           .arg(ShownLine(lines.value(i)), why.isEmpty() ? QString() : QStringLiteral(", ") + why);
        out = FolderChanges();
        return false;
    };
    if (lines.first() != kRecordHead)
        return bad(0);
    ChangeChecker checker;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line == kRecordEnd) {
            // Only the final line break may follow the end.
            if (i + 2 != lines.size() || !lines.last().isEmpty())
                return bad(i + 1);
            return true;
        }
        const QList<QByteArray> f = line.split(' ');
        QString why;
        if (f.size() == 3 && f[0] == "R") {
            out.Renames.append({Decoded(f[1]), Decoded(f[2])});
            why = checker.Rename(out.Renames.last().first, out.Renames.last().second);
        } else if (f.size() == 2 && f[0] == "D") {
            out.Removals.append(Decoded(f[1]));
            why = checker.Removal(out.Removals.last());
        } else {
            return bad(i);
        }
        if (!why.isEmpty())
            return bad(i, why);
    }
    return bad(lines.size() - 1, QStringLiteral("the record is cut short"));
}

Status CompleteUnfinishedSave(const QString& folder)
{
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    const FolderHandle dir(folder);
    if (dir.fd() < 0) {
        if (dir.error() == ENOENT)
            return Status::Ok(); // nothing to finish in a folder that is not there
        return Status::Error(QStringLiteral("Cannot read the folder \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(folder), SystemErrorText(dir.error())));
    }
    // A record never moved into place: its save had not begun to replace files.
    if (const EntryKind kind = KindAt(dir.fd(), ".pebblecraft-commit.new"); kind != EntryKind::Missing && kind != EntryKind::Folder)
        ::unlinkat(dir.fd(), ".pebblecraft-commit.new", 0);
    const EntryKind record = KindAt(dir.fd(), ".pebblecraft-commit");
    if (record != EntryKind::Missing) {
        if (record != EntryKind::File)
            return UnusableRecord(folder, QStringLiteral("it is not a file"));
        const int fd = ::openat(dir.fd(), ".pebblecraft-commit", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return CannotFinish(folder, SystemErrorText(errno));
        QFile f;
        const bool opened = f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        const QByteArray text = opened ? f.read(kMaxRecordBytes + 1) : QByteArray();
        if (!opened || f.error() != QFileDevice::NoError)
            return CannotFinish(folder, f.errorString());
        f.close();
        if (text.size() > kMaxRecordBytes)
            return UnusableRecord(folder, QStringLiteral("it is larger than any record a save writes"));
        FolderChanges changes;
        QString problem;
        if (!ParseCommitRecord(text, changes, &problem))
            return UnusableRecord(folder, problem);
        if (Status s = FinishRecord(dir.fd(), folder, changes); !s)
            return s;
        SaveStep(QStringLiteral("record removed"));
        if (::unlinkat(dir.fd(), ".pebblecraft-commit", 0) != 0)
            return CannotFinish(folder, QStringLiteral("its record \"%1\" cannot be removed: %2")
                                            .arg(QDir::toNativeSeparators(CommitRecordFileName(folder)),
                                                 SystemErrorText(errno)));
        ::fsync(dir.fd());
    }
    RemoveLeftoverTemporaries(dir.fd(), startedMs);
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
    // Never a record that the next visitor of the folder would refuse.
    if (const QString why = ChangesProblem(changes); !why.isEmpty()) {
        discard();
        return Status::Error(QStringLiteral("Cannot save into the folder \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(folder), why));
    }
    const FolderHandle handle(folder);
    if (handle.fd() < 0) {
        discard();
        return Status::Error(QStringLiteral("Cannot write into the folder \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(folder), SystemErrorText(handle.error())));
    }
    for (const auto& rename : changes.Renames)
        if (KindAt(handle.fd(), QFile::encodeName(rename.second)) == EntryKind::Folder) {
            discard();
            return Status::Error(CannotWrite(folder, rename.second, QStringLiteral("it is a folder")));
        }
    if (changes.Renames.size() == 1 && changes.Removals.isEmpty()) {
        // One rename replaces its target whole: no record is needed.
        SaveStep(QStringLiteral("rename ") + changes.Renames.first().second);
        const int error = RenameAt(handle.fd(), changes.Renames.first().first, changes.Renames.first().second);
        if (error != 0)
            discard();
        ::fsync(handle.fd());
        return error == 0 ? Status::Ok()
                          : Status::Error(CannotWrite(folder, changes.Renames.first().second, SystemErrorText(error)));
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
    // Holding the folder's lock file, the reader is its only visitor: what a
    // killed save left (a record, temporaries) is finished or removed.
    if (lock.TookLockFile())
        return CompleteUnfinishedSave(folder);
    if (!QFileInfo::exists(CommitRecordFileName(folder)) && !QFileInfo::exists(RecordTemporaryName(folder)))
        return Status::Ok();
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
