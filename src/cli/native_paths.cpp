#include "native_paths.h"

#include "arguments.h"
#include "common/folder_commit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pccli {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // byte b (0x80..0xFF) is kept as U+DC00 + b

// The length of the valid UTF-8 sequence that starts at p, 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    size_t length = 0;
    unsigned lo = 0x80, hi = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (left < length || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return length;
}

bool IsEscape(const QString& text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

// The bytes a text stands for: escaped bytes as they were, the rest as UTF-8.
QByteArray RawBytes(const QString& text)
{
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsEscape(text, i))
            continue;
        bytes += QStringView(text).mid(run, i - run).toUtf8();
        bytes += char(text[i].unicode() - kEscapeBase);
        run = i + 1;
    }
    return bytes + QStringView(text).mid(run).toUtf8();
}

QString ProcPath(int fd) { return QStringLiteral("/proc/self/fd/%1").arg(fd); }

QString SystemReason() { return pc::SystemErrorText(errno); }

// The paths handed to Qt, each with the text given for it, longest first so
// that a file's own entry wins over its folder's.
QList<QPair<QString, QString>>& Named()
{
    static QList<QPair<QString, QString>> named;
    return named;
}

void Name(const QString& handed, const QString& given)
{
    QList<QPair<QString, QString>>& named = Named();
    named.append({handed, given});
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

// A path split at its last separator: "a/b/c" -> "a/b", "c"; "c" -> ".", "c".
struct SplitPath {
    QString Folder;
    QString Name;
};

QString WithoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

SplitPath Split(const QString& given)
{
    const QString path = WithoutTrailingSlashes(given);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// Opens a path by its bytes; the descriptor stays open for the rest of the
// run, so that /proc/self/fd/N keeps naming what was opened.
int OpenRaw(const QString& path, int flags)
{
    return ::open(RawBytes(path).constData(), flags | O_CLOEXEC);
}

// The folder of a file, opened; a Failure names the file when it cannot be.
int OpenFolderOf(const QString& given, const SplitPath& parts, const char* verb)
{
    const int fd = OpenRaw(parts.Folder, O_PATH | O_DIRECTORY);
    if (fd < 0)
        throw Failure{QStringLiteral("Cannot %1 \"%2\": %3").arg(QLatin1String(verb), given, SystemReason())};
    Name(ProcPath(fd), parts.Folder);
    return fd;
}

// The file or folder named parts.Name, found through its folder, opened.
QString ThroughFolder(const QString& given, const SplitPath& parts, const char* verb)
{
    return ProcPath(OpenFolderOf(given, parts, verb)) + QLatin1Char('/') + parts.Name;
}

} // namespace

QStringList ArgumentsFromArgv(int argc, char** argv)
{
    QStringList args;
    for (int a = 1; a < argc; ++a) {
        const auto* p = reinterpret_cast<const unsigned char*>(argv[a]);
        const size_t n = std::strlen(argv[a]);
        QString text;
        for (size_t i = 0; i < n;) {
            const size_t length = Utf8SequenceLength(p + i, n - i);
            if (length == 0) {
                text += QChar(char16_t(kEscapeBase + p[i]));
                ++i;
            } else {
                text += QString::fromUtf8(reinterpret_cast<const char*>(p + i), qsizetype(length));
                i += length;
            }
        }
        args << text;
    }
    return args;
}

bool HasRawBytes(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsEscape(text, i))
            return true;
    return false;
}

std::optional<int> StatError(const QString& given)
{
    struct stat st {};
    if (::stat(RawBytes(given).constData(), &st) != 0)
        return errno;
    return std::nullopt;
}

namespace {
bool StatAs(const QString& given, mode_t type)
{
    struct stat st {};
    return ::stat(RawBytes(given).constData(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}
} // namespace

bool IsFile(const QString& given) { return StatAs(given, S_IFREG); }
bool IsFolder(const QString& given) { return StatAs(given, S_IFDIR); }

QByteArray ForTerminal(const QString& message)
{
    QString text = message;
    for (const auto& [handed, given] : Named())
        text.replace(QRegularExpression(QRegularExpression::escape(handed) + QStringLiteral("(?![0-9])")), given);
    return RawBytes(text);
}

QString ReadablePath(const QString& given)
{
    if (!HasRawBytes(given))
        return given;
    const SplitPath parts = Split(given);
    if (!HasRawBytes(parts.Name))
        return ThroughFolder(given, parts, "open");
    const int fd = OpenRaw(given, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT)
            throw Failure{QStringLiteral("Cannot open \"%1\": the file does not exist").arg(given)};
        throw Failure{QStringLiteral("Cannot open \"%1\": %2").arg(given, SystemReason())};
    }
    Name(ProcPath(fd), given);
    return ProcPath(fd);
}

QString FolderPath(const QString& given)
{
    if (!HasRawBytes(given))
        return given;
    const int fd = OpenRaw(given, O_PATH | O_DIRECTORY);
    if (fd < 0)
        throw Failure{QStringLiteral("Cannot open the folder \"%1\": %2").arg(given, SystemReason())};
    Name(ProcPath(fd), WithoutTrailingSlashes(given));
    return ProcPath(fd);
}

QString OutputFolderPath(const QString& given)
{
    if (!HasRawBytes(given))
        return given;
    const SplitPath parts = Split(given);
    if (!HasRawBytes(parts.Name))
        return ThroughFolder(given, parts, "write into");
    if (::mkdir(RawBytes(given).constData(), 0777) != 0 && errno != EEXIST)
        throw Failure{QStringLiteral("Cannot create the folder \"%1\": %2").arg(given, SystemReason())};
    return FolderPath(given);
}

OutputFile::OutputFile(const QString& given) : given_(given), path_(given)
{
    if (!HasRawBytes(given))
        return;
    const SplitPath parts = Split(given);
    const int folder = OpenFolderOf(given, parts, "write");
    path_ = ProcPath(folder) + QLatin1Char('/') + parts.Name;
    if (!HasRawBytes(parts.Name))
        return;
    // The writers make the file under a name Qt can carry, with the real
    // name's extension (which picks the format); it is renamed at the end.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray standIn = ".pcout-";
    for (int i = 0; i < 8; ++i)
        standIn += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    const qsizetype dot = parts.Name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && !HasRawBytes(parts.Name.mid(dot)))
        standIn += parts.Name.mid(dot).toUtf8();
    folder_ = folder;
    standIn_ = standIn;
    realName_ = RawBytes(parts.Name);
    path_ = ProcPath(folder) + QLatin1Char('/') + QString::fromUtf8(standIn);
    Name(path_, given);
}

OutputFile::~OutputFile()
{
    if (!standIn_.isEmpty())
        ::unlinkat(folder_, standIn_.constData(), 0);
}

void OutputFile::Commit()
{
    if (standIn_.isEmpty())
        return;
    // A file that is replaced keeps its permissions, as the writers keep them.
    struct stat old {};
    if (::fstatat(folder_, realName_.constData(), &old, 0) == 0 && S_ISREG(old.st_mode))
        ::fchmodat(folder_, standIn_.constData(), old.st_mode & 07777, 0);
    if (::renameat(folder_, standIn_.constData(), folder_, realName_.constData()) != 0)
        throw Failure{QStringLiteral("Cannot write \"%1\": %2").arg(given_, SystemReason())};
    standIn_.clear();
}

ProjectToOpen::ProjectToOpen(const QString& given) : path_(given)
{
    if (!HasRawBytes(given))
        return;
    const SplitPath parts = Split(given);
    if (!HasRawBytes(parts.Name)) {
        path_ = ReadablePath(given);
        return;
    }
    const int folder = OpenFolderOf(given, parts, "open");
    const QString real = ProcPath(folder) + QLatin1Char('/');
    lock_ = std::make_unique<pc::FolderLock>();
    if (const pc::Status s = pc::LockFolderForReading(*lock_, real); !s)
        throw Failure{s.message()};
    private_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("pebblecraft-cli-XXXXXX")));
    if (!private_->isValid())
        throw Failure{QStringLiteral("Cannot open \"%1\": no private folder to read it through: %2")
                          .arg(given, private_->errorString())};
    const QString copy = private_->filePath(QStringLiteral("project.fmp"));
    Name(copy, given);
    Name(private_->path(), parts.Folder);

    // The project file and its options file (named after it), copied; false
    // when the file is not there.
    auto copyIn = [&](const QString& name, const QString& to) {
        const QString from = ProcPath(folder) + QLatin1Char('/') + name;
        const int in = OpenRaw(from, O_RDONLY);
        if (in < 0 && errno == ENOENT)
            return false;
        if (in < 0)
            throw Failure{QStringLiteral("Cannot open \"%1\": %2").arg(from, SystemReason())};
        const bool copied = QFile::copy(ProcPath(in), to);
        ::close(in);
        if (!copied)
            throw Failure{QStringLiteral("Cannot read \"%1\" into \"%2\"").arg(from, to)};
        return true;
    };
    if (!copyIn(parts.Name, copy))
        throw Failure{QStringLiteral("Cannot open \"%1\": the file does not exist").arg(given)};
    const qsizetype dot = parts.Name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? parts.Name.left(dot) : parts.Name;
    copyIn(base + QStringLiteral(".options.json"), private_->filePath(QStringLiteral("project.options.json")));

    // Everything else the loader reads beside it (the library and its
    // pictures), linked in; hidden files (the lock, a save's record) and
    // other projects stay out.
    const QDir dir(real);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.endsWith(QLatin1String(".fmp")) || name.endsWith(QLatin1String(".options.json")))
            continue;
        if (!QFileInfo::exists(dir.filePath(name))) // a name Qt cannot carry
            continue;
        QFile::link(dir.filePath(name), private_->filePath(name));
    }
    path_ = copy;
}

ProjectToOpen::~ProjectToOpen() = default;

} // namespace pccli
