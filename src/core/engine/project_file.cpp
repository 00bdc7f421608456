#include "engine/project_file.h"

#include "common/file_io.h"
#include "common/format.h"
#include "engine/drawing.h"
#include "engine/match_options.h"
#include "engine/matching.h"
#include "engine/pipeline.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"
#include "tilelib/builders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <memory>

namespace pc {

QString MosaicPictureFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("Mosaic.JPG")); }
QString SourcePictureFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("Mainimage_org.JPG")); }
QString ReadyPictureFileName(const QString& folder) { return JoinPath(folder, QStringLiteral("Mainimage_ready.bmp")); }

bool RenderStateIsSound(const TRenderState& s, QString* reason)
{
    auto fail = [&](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const TMosaicProject& p = s.CurrentProject;
    auto inGrid = [](int32_t v, int32_t max) { return v >= 0 && v <= max; };
    if (!inGrid(s.GridCols, kMaxGridCols) || !inGrid(s.GridRows, kMaxGridRows))
        return fail(QStringLiteral("its cell grid of %1 x %2 cells is outside the 1000 x 1000 the program holds")
                        .arg(s.GridCols)
                        .arg(s.GridRows));
    if (!inGrid(p.Cols, kMaxGridCols) || !inGrid(p.Rows, kMaxGridRows))
        return fail(QStringLiteral("its project has %1 x %2 cells, outside the 1000 x 1000 the program holds")
                        .arg(p.Cols)
                        .arg(p.Rows));
    if (!inGrid(p.CellWidthPx, 1000) || !inGrid(p.CellHeightPx, 1000))
        return fail(QStringLiteral("its cell size of %1 x %2 pixels is not usable").arg(p.CellWidthPx).arg(p.CellHeightPx));
    if (p.PictureWidth < 0 || p.PictureHeight < 0 ||
        int64_t(p.PictureWidth) * p.PictureHeight > kMaxMosaicPixels)
        return fail(QStringLiteral("its mosaic picture of %1 x %2 pixels is not possible")
                        .arg(p.PictureWidth)
                        .arg(p.PictureHeight));
    if (p.Cols > 0 && p.Rows > 0 && !PatternIsUsable(p.Pattern))
        return fail(QStringLiteral("its cell pattern is damaged"));
    return true;
}

bool ReadProjectFile(const QString& fileName, TRenderState& out, QString* error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    if (f.size() != kProjectFileSize) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a mosaic project: it holds %2 bytes, a project file holds %3")
                         .arg(fileName)
                         .arg(f.size())
                         .arg(kProjectFileSize);
        return false;
    }
    // The counts and sizes lie in the head of the block: check them before the
    // 52 MB of cells are read.
    constexpr qint64 head = offsetof(TRenderState, CellGrid);
    char* bytes = reinterpret_cast<char*>(&out);
    if (f.read(bytes, head) != head) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    QString reason;
    if (!RenderStateIsSound(out, &reason)) {
        if (error)
            *error = QStringLiteral("\"%1\" is damaged: %2").arg(fileName, reason);
        return false;
    }
    if (f.read(bytes + head, kProjectFileSize - head) != kProjectFileSize - head) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool LoadProject(TRenderState& state, const QString& fileName, QString* error)
{
    std::unique_ptr<TRenderState> block(new TRenderState);
    if (!ReadProjectFile(fileName, *block, error))
        return false;
    std::memcpy(static_cast<void*>(&state), block.get(), sizeof(TRenderState));
    return true;
}

namespace {
bool SameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The files of SaveProject: the block, then the three side pictures.
bool AddProjectFiles(AtomicFileSet& files, const Workspace& ws, const QString& fileName, QString* error)
{
    files.Add(fileName, reinterpret_cast<const char*>(ws.RenderState.get()), kProjectFileSize);
    files.Add(MatchOptionsFileName(fileName), MatchSettingsToJson(ws.Matching));
    const QString folder = DirectoryOf(fileName);
    return files.AddPicture(MosaicPictureFileName(folder), ws.MosaicPicture, error) &&
           files.AddPicture(SourcePictureFileName(folder), ws.SourcePicture, error) &&
           files.AddPicture(ReadyPictureFileName(folder), ws.ReadyPicture, error);
}
} // namespace

bool SaveProject(const Workspace& ws, const QString& fileName, QString* error)
{
    AtomicFileSet files;
    return AddProjectFiles(files, ws, fileName, error) && files.Commit(error);
}

QStringList OtherProjectFiles(const QString& fileName)
{
    const QFileInfo target(fileName);
    QStringList others;
    const QDir dir = target.absoluteDir();
    if (!dir.exists())
        return others;
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.fmp")}, QDir::Files | QDir::Hidden))
        if (!SameFile(fi.absoluteFilePath(), target.absoluteFilePath()))
            others << fi.absoluteFilePath();
    return others;
}

QString ProjectSubFolderFile(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const QString base = fi.completeBaseName();
    return JoinPath(JoinPath(fi.absolutePath(), base), fi.fileName());
}

Status SaveProjectFolder(Workspace& ws, const QString& fileName, bool replaceOthers, const ProgressSink& progress)
{
    const QString folder = DirectoryOf(QFileInfo(fileName).absoluteFilePath());
    if (!replaceOthers) {
        const QStringList others = OtherProjectFiles(fileName);
        // A library folder (a library file without any project) is in use too.
        const bool libraryFolder = others.isEmpty() && !FileExists(fileName) && TileLibExists(folder);
        if (!others.isEmpty() || libraryFolder) {
            return Status::Error(Status::Code::FolderInUse,
                                 libraryFolder
                             ? QStringLiteral("The folder \"%1\" holds a tile library; saving the project there "
                                              "would replace it")
                                   .arg(folder)
                             : QStringLiteral("The folder \"%1\" already holds the project \"%2\"; saving there "
                                              "would replace its library and pictures")
                                   .arg(folder, QFileInfo(others.first()).fileName()));
        }
    }
    if (!QDir().mkpath(folder))
        return Status::Error(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    TTileLibHeader& h = ws.WorkingLib.Header;
    const TTileLibHeader unstamped = h;
    h.Folder.Assign(folder); // the header holds at most 255 bytes; the files go to the real folder
    h.Magic = kTileLibMagic;
    h.Version = kTileLibVersion;
    h.LastUpdate = NowAsDays();
    // The library and the project are one set of files: a failure leaves the
    // folder's previous project whole, never its new library with old cells.
    AtomicFileSet files;
    QString error;
    if (!AddTileLibFiles(files, folder, ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.PickerMap, &error) ||
        !AddProjectFiles(files, ws, fileName, &error) || !files.Commit(&error, progress)) {
        h = unstamped; // the library in use still belongs where it came from
        return progress.Cancelled() ? Status::Cancelled() : Status::Error(error);
    }
    return Status::Ok();
}

QImage ReadyPictureFromCells(const TRenderState& state)
{
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    constexpr int n = kSamplePixelsPerCell;
    QImage img = NewPicture(cols * n, rows * n, 0xFFFFFFFF);
    for (int r = 0; r < rows; ++r)
        for (int y = r * n; y < r * n + n; ++y) {
            auto* line = reinterpret_cast<TAlphaColor*>(img.scanLine(y));
            for (int c = 0; c < cols; ++c) {
                const TPixelRec& s = state.Cell(c, r).Sample;
                std::fill(line + c * n, line + c * n + n, ColorFromRGBA(s.R, s.G, s.B, 255));
            }
        }
    return img;
}

namespace {
// Whether the cells hold a made mosaic whose samples cover the whole project.
bool CellsHoldMadeMosaic(const TRenderState& s)
{
    const TMosaicProject& p = s.CurrentProject;
    return s.MosaicReady != 0 && s.GridCols > 0 && s.GridRows > 0 && s.GridCols == p.Cols && s.GridRows == p.Rows;
}
} // namespace

Status LoadProjectFolder(Workspace& ws, const QString& fileName, ProjectLoadReport* report, ProgressSink& progress)
{
    QString error;
    ProjectLoadReport local;
    ProjectLoadReport& rep = report ? *report : local;
    rep = ProjectLoadReport();
    const QString folder = DirectoryOf(fileName);

    // Everything is read and checked before the workspace changes. A picture
    // missing beside the library keeps the workspace's picture, as a library
    // load does.
    std::unique_ptr<TTileLib> lib = MakeZeroed<TTileLib>();
    QImage sourceMap = ws.SourceMap, fastMap = ws.FastMap, pickerMap = ws.PickerMap;
    if (!LoadTileLib(*lib, &sourceMap, &fastMap, &pickerMap, TileLibFileName(folder), &error))
        return Status::Error(error);
    std::unique_ptr<TRenderState> state(new TRenderState);
    if (!ReadProjectFile(fileName, *state, &error))
        return Status::Error(error);
    MatchSettings matching;
    if (const Status s = ReadMatchOptions(fileName, matching); !s)
        rep.Warnings << s.message() + QStringLiteral(". The default matching choices are used.");
    progress.ProcessEvents();

    QImage ready;
    QString why;
    if (LoadImageFile(ReadyPictureFileName(folder), ready, &why)) {
        rep.ReadyPictureFromFile = true;
    } else if (CellsHoldMadeMosaic(*state)) {
        ready = ReadyPictureFromCells(*state);
        rep.Warnings << why + QStringLiteral(". The picture to match was rebuilt from the mosaic's cells; "
                                             "Render Again gives the same tiles as before.");
    } else {
        ready = QImage();
        rep.Warnings << why + QStringLiteral(". The project holds no made mosaic to rebuild it from; "
                                             "make the mosaic again before using Render Again.");
    }
    QImage source;
    const QString sourceFile = SourcePictureFileName(folder);
    if (FileExists(sourceFile)) {
        if (LoadImageFile(sourceFile, source, &why))
            rep.SourcePictureLoaded = true;
        else
            rep.Warnings << why + QStringLiteral(". The source picture was left as it was.");
    }

    std::memcpy(static_cast<void*>(&ws.WorkingLib), lib.get(), sizeof(TTileLib));
    ws.SourceMap = sourceMap;
    ws.FastMap = fastMap;
    ws.PickerMap = pickerMap;
    std::memcpy(static_cast<void*>(ws.RenderState.get()), state.get(), sizeof(TRenderState));
    state.reset();
    ws.ReadyPicture = ready;
    ws.Matching = matching;
    ws.LastMatch = MatchReport{MeasureColourError(*ws.RenderState, ws.WorkingLib), {}};
    if (rep.SourcePictureLoaded)
        ws.SourcePicture = source;

    BuildFastMap(ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.CurrentProject().GapSize, kMosaicBuildBackground,
                 progress);
    progress.ProcessEvents();
    if (!DrawMosaicAsPhoto(ws, ws.CurrentProject(), &error))
        return Status::Error(error); // only when memory runs out: the block was checked
    RefreshMosaicThumbnail(ws);
    return Status::Ok();
}

} // namespace pc
