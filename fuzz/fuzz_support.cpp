/*
 * Gives the harnesses a headless Qt application, one temporary folder per process and the files on
 * disk that the program's readers open. StartApplication is meant to run first, because it picks
 * the platform before Qt creates the application. FixtureLibraryFolder builds its library straight
 * into WorkFolder, so a harness's input file can lie beside the library it is used with.
 * CompactProject and ExpandProject form a pair over the same layout constants: one cuts the top
 * cells out of each used column, the other puts them back at their full-size offsets.
 */
#include "fuzz_support.h"

#include "common/file_io.h"
#include "engine/render_state.h"
#include "imaging/fitting.h"
#include "tilelib/library_save.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace pcfuzz {

void StartApplication()
{
    // QGuiApplication keeps a reference to argc and goes on using argv, so these must outlive this
    // call.
    static int argc = 1;
    static char name[] = "pebblecraft-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The decoders' remarks about broken pictures would flood the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}

QString WorkFolder()
{
    // The first call creates the folder and later calls return the same path. An abort skips the
    // static's destructor and leaves the folder behind.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pebblecraft-fuzz-XXXXXX"));
    return dir.path();
}

bool WriteWholeFile(const QString& fileName, const char* data, qint64 size)
{
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data, size) == size;
}

bool BuildFixtureLibrary(const QString& folder, QString* error)
{
    const QString samples = pc::JoinPath(folder, QStringLiteral("samples"));
    QDir().mkpath(samples);
    QList<pc::SampleRow> rows;
    // With i up to 23, red peaks at 230 and green falls to 48, so neither wraps in a byte; blue
    // needs the modulo.
    for (int i = 0; i < 24; ++i) {
        // A two-tone sample, so the inner average differs from the edge colour.
        QImage sample = pc::NewPicture(24, 24, pc::ColorFromRGBA(uint8_t(i * 10), uint8_t(255 - i * 9),
                                                                 uint8_t((i * 53) % 256), 255));
        QPainter p(&sample);
        p.fillRect(QRect(8, 8, 8, 8), QColor((i * 37) % 256, (i * 71) % 256, (i * 13) % 256));
        p.end();
        const QString file = pc::JoinPath(samples, QStringLiteral("t%1.png").arg(i));
        if (!pc::SaveImageAtomic(sample, file).ToError(error))
            return false;
        rows.append({QStringLiteral("Tile %1").arg(i), file, QStringLiteral("%1.5").arg(i)});
    }
    auto lib = std::make_unique<pc::TTileLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof(pc::TTileLib));
    pc::NewTileLib(*lib);
    pc::TTileLibHeader& h = lib->Header;
    h.CellWidthPx = 8;
    h.CellHeightPx = 8;
    h.CellWidthPx2 = 4;
    h.CellHeightPx2 = 4;
    h.CostRaw = 12.5f;
    h.CostFinish = 40.0f;
    h.Weight = 3.25f;
    h.LibName.Assign(QStringLiteral("fuzz fixture"));
    h.OrderLink.Assign(QStringLiteral("https://tiles.example/fixture"));
    QImage sourceMap, fastMap, pickerMap;
    return pc::BuildAndSaveTileLib(*lib, rows, folder, sourceMap, fastMap, pickerMap, pc::NullProgress()).ToError(error);
}

namespace {
constexpr qint64 kHead = offsetof(pc::TRenderState, CellGrid);
constexpr qint64 kColumnBytes = qint64(sizeof(pc::TCellRec)) * pc::kMaxGridRows;
constexpr qint64 kWindowBytes = qint64(sizeof(pc::TCellRec)) * kWindowRows;
} // namespace

QByteArray CompactProject(const QByteArray& file)
{
    // This must precede the cast below, which reads the header straight from the bytes.
    if (file.size() != pc::kProjectFileSize)
        return QByteArray();
    const auto* state = reinterpret_cast<const pc::TRenderState*>(file.constData());
    // The count comes from the file, so it is clamped before it drives the loop. A grid 13 columns
    // wide gives the head plus 13 windows.
    const int cols = std::clamp(state->GridCols, 0, pc::kMaxGridCols);
    QByteArray out = file.left(kHead);
    for (int c = 0; c < cols; ++c)
        out += file.mid(kHead + c * kColumnBytes, kWindowBytes);
    return out;
}

bool ExpandProject(const uint8_t* data, size_t size, const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const char* bytes = reinterpret_cast<const char*>(data);
    const qint64 n = qint64(size);
    if (f.write(bytes, std::min(n, kHead)) < 0)
        return false;
    // The read position moves on by one window while the write position moves by a whole column,
    // and the skipped cells read as zero. Input that ends inside a window is written as far as it
    // goes; input no longer than the head skips the loop.
    for (qint64 at = kHead, c = 0; at < n && c < pc::kMaxGridCols; at += kWindowBytes, ++c) {
        if (!f.seek(kHead + c * kColumnBytes) || f.write(bytes + at, std::min(kWindowBytes, n - at)) < 0)
            return false;
    }
    // Even a short input becomes a file of exactly the size CompactProject requires.
    return f.resize(pc::kProjectFileSize);
}

QString FixtureLibraryFolder()
{
    const QString folder = WorkFolder();
    QString error;
    if (!BuildFixtureLibrary(folder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::abort();
    }
    return folder;
}

} // namespace pcfuzz
