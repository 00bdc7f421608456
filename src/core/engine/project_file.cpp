#include "engine/project_file.h"

#include "common/file_io.h"
#include "common/folder_commit.h"
#include "common/format.h"
#include "engine/drawing.h"
#include "engine/flowing_file.h"
#include "engine/flowing_guides.h"
#include "engine/match_options.h"
#include "engine/matching.h"
#include "engine/pipeline.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"
#include "tilelib/builders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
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

Status ReadProjectFile(const QString& fileName, TRenderState& out)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, f.errorString()));
    if (f.size() != kProjectFileSize)
        return Status::Error(QStringLiteral("\"%1\" is not a mosaic project: it holds %2 bytes, a project file holds %3")
                                 .arg(fileName)
                                 .arg(f.size())
                                 .arg(kProjectFileSize));
    // The counts and sizes lie in the head of the block: check them before the
    // 52 MB of cells are read.
    constexpr qint64 head = offsetof(TRenderState, CellGrid);
    char* bytes = reinterpret_cast<char*>(&out);
    if (f.read(bytes, head) != head)
        return Status::Error(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, f.errorString()));
    QString reason;
    if (!RenderStateIsSound(out, &reason))
        return Status::Error(QStringLiteral("\"%1\" is damaged: %2").arg(fileName, reason));
    if (f.read(bytes + head, kProjectFileSize - head) != kProjectFileSize - head)
        return Status::Error(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, f.errorString()));
    return Status::Ok();
}

Status LoadProject(TRenderState& state, const QString& fileName)
{
    std::unique_ptr<TRenderState> block(new TRenderState);
    if (Status s = ReadProjectFile(fileName, *block); !s)
        return s;
    std::memcpy(static_cast<void*>(&state), block.get(), sizeof(TRenderState));
    return Status::Ok();
}

Status ResolveProjectFile(const QString& fileName, QString& realFile)
{
    const QFileInfo fi(fileName);
    if (!fi.isSymLink()) {
        realFile = fi.absoluteFilePath();
        return Status::Ok();
    }
    const QString target = fi.canonicalFilePath();
    if (target.isEmpty())
        return Status::Error(QStringLiteral("\"%1\" is a link to \"%2\", which does not exist")
                                 .arg(fileName, fi.symLinkTarget()));
    realFile = target;
    return Status::Ok();
}

namespace {
// Whether a project can be saved under a (resolved) file name: a file, not a
// folder or a device, whose side file "<name>.options.json" still has a name
// the file systems take. Checked before the folder is created or locked.
Status CheckProjectTarget(const QString& fileName, const QString& target)
{
    const QFileInfo fi(target);
    auto refuse = [&](const QString& reason) {
        return Status::Error(QStringLiteral("Cannot save the project as \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(fileName), reason));
    };
    if (fi.fileName().isEmpty() || fi.isDir())
        return refuse(QStringLiteral("it is a folder; name the project's file inside it"));
    if (fi.exists() && !fi.isFile())
        return refuse(QStringLiteral("it is not a regular file"));
    const QString longest = QFileInfo(MatchOptionsFileName(target)).fileName();
    if (QFile::encodeName(longest).size() > kMaxFileNameBytes)
        return refuse(QStringLiteral("the name is too long for the file \"%1\" saved beside it (at most %2 bytes)")
                          .arg(longest)
                          .arg(kMaxFileNameBytes));
    return Status::Ok();
}

bool SameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The options file of a project: the matching choices, and for a flowing
// mosaic "layout": "flowing" besides, so that a project whose tiles file is
// lost is known as one and not taken for an empty grid. (A grid project's
// options file keeps its bytes.)
QByteArray ProjectOptionsJson(const Workspace& ws)
{
    const QByteArray json = MatchSettingsToJson(ws.Matching);
    if (!ws.Flowing)
        return json;
    QJsonObject o = QJsonDocument::fromJson(json).object();
    o.insert(QStringLiteral("layout"), QStringLiteral("flowing"));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Whether a project's options file names it a flowing mosaic.
bool OptionsSayFlowing(const QString& projectFile)
{
    QFile f(MatchOptionsFileName(projectFile));
    if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 24))
        return false;
    return QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("layout")).toString() ==
           QLatin1String("flowing");
}

// A tiles file laid for another size, tile or gap than the project's and its
// library's: drawn, it would show tiles of another size than the library's
// on a mosaic of another size than the project's.
QString FlowingMismatch(const FlowingLayoutSettings& file, const TMosaicProject& project, const TTileLibHeader& header)
{
    const FlowingLayoutSettings want = FlowingSettingsForProject(project, header, file.FlowDetail, {});
    auto differ = [](double a, double b) { return std::abs(a - b) > 1e-6 * std::max(1.0, std::abs(b)); };
    if (differ(file.Width, want.Width) || differ(file.Height, want.Height))
        return QStringLiteral("its tiles are laid on %1 x %2, the project is %3 x %4")
            .arg(file.Width)
            .arg(file.Height)
            .arg(want.Width)
            .arg(want.Height);
    if (differ(file.TileWidth, want.TileWidth) || differ(file.TileHeight, want.TileHeight) || file.Shape != want.Shape)
        return QStringLiteral("its tiles are %1 x %2 of shape %3, the library's are %4 x %5 of shape %6")
            .arg(file.TileWidth)
            .arg(file.TileHeight)
            .arg(file.Shape)
            .arg(want.TileWidth)
            .arg(want.TileHeight)
            .arg(want.Shape);
    if (differ(file.Gap, want.Gap))
        return QStringLiteral("its tiles are laid with a gap of %1, the project's is %2").arg(file.Gap).arg(want.Gap);
    return {};
}

// The files of SaveProject: the block, then the three side pictures.
Status AddProjectFiles(AtomicFileSet& files, const Workspace& ws, const QString& fileName)
{
    files.Add(fileName, reinterpret_cast<const char*>(ws.RenderState.get()), kProjectFileSize);
    files.Add(MatchOptionsFileName(fileName), ProjectOptionsJson(ws));
    // A flowing mosaic's tiles; a grid project leaves none that could be read as its own.
    if (ws.Flowing)
        files.Add(FlowingTilesFileName(fileName), FlowingFileBytes(*ws.Flowing));
    else
        files.Remove(FlowingTilesFileName(fileName));
    const QString folder = DirectoryOf(fileName);
    if (Status s = ws.PictureOnDemand ? files.AddPicture(MosaicPictureFileName(folder), MosaicPictureBands(ws))
                                      : files.AddPicture(MosaicPictureFileName(folder), ws.MosaicPicture);
        !s)
        return s;
    if (Status s = files.AddPicture(SourcePictureFileName(folder), ws.SourcePicture); !s)
        return s;
    return files.AddPicture(ReadyPictureFileName(folder), ws.ReadyPicture);
}
} // namespace

Status SaveProject(const Workspace& ws, const QString& fileName)
{
    QString target;
    if (Status s = ResolveProjectFile(fileName, target); !s)
        return s;
    if (Status s = CheckProjectTarget(fileName, target); !s)
        return s;
    AtomicFileSet files;
    if (Status s = AddProjectFiles(files, ws, target); !s)
        return s;
    return files.Commit();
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

namespace {
// Why saving into the folder of target would replace something else's files;
// empty when it would not.
QString FolderInUseReason(const QString& target, const QString& folder)
{
    const QStringList others = OtherProjectFiles(target);
    if (!others.isEmpty())
        return QStringLiteral("The folder \"%1\" already holds the project \"%2\"; saving there would replace its "
                              "library and pictures")
            .arg(folder, QFileInfo(others.first()).fileName());
    // A library folder (a library file without any project) is in use too.
    if (!FileExists(target) && TileLibExists(folder))
        return QStringLiteral("The folder \"%1\" is a tile library folder; saving the project there would replace "
                              "the library")
            .arg(folder);
    return QString();
}
} // namespace

Status SaveProjectFolder(Workspace& ws, const QString& fileName, bool replaceOthers, const ProgressSink& progress)
{
    QString target;
    if (Status s = ResolveProjectFile(fileName, target); !s)
        return s;
    if (Status s = CheckProjectTarget(fileName, target); !s)
        return s;
    const QString folder = DirectoryOf(target);
    // From the check to the last file no other program saves into the folder.
    FolderLock lock;
    if (Status s = LockFolderForWriting(lock, folder); !s)
        return s;
    if (!replaceOthers)
        if (const QString reason = FolderInUseReason(target, folder); !reason.isEmpty())
            return Status::Error(Status::Code::FolderInUse, reason);
    TTileLibHeader& h = ws.WorkingLib.Header;
    const TTileLibHeader unstamped = h;
    h.Folder.Assign(folder); // the header holds at most 255 bytes; the files go to the real folder
    h.Magic = kTileLibMagic;
    h.Version = kTileLibVersion;
    h.LastUpdate = NowAsDays();
    // The library and the project are one set of files: a failure leaves the
    // folder's previous project whole, never its new library with old cells.
    AtomicFileSet files;
    Status s = AddTileLibFiles(files, folder, ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.PickerMap);
    // Where the tiles came from, when the library file cannot tell it alone.
    AddLibraryPartsFile(files, folder, PartsFor(ws.WorkingLib, &ws.WorkingParts));
    if (s)
        s = AddProjectFiles(files, ws, target);
    if (s)
        s = files.Commit(progress);
    if (!s) {
        h = unstamped; // the library in use still belongs where it came from
        return progress.Cancelled() ? Status::Cancelled() : s;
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

// What shows that a library is not the one the project was saved with: the
// project takes its tile shape and cell pixel size from its library, and its
// cells name tiles of it. Empty when nothing does. A shape code that has no
// name is told as the code, with the file that holds it.
QString LibraryMismatch(const TRenderState& s, const TTileLib& lib, const QString& projectFile,
                        const QString& libraryFile)
{
    const TMosaicProject& p = s.CurrentProject;
    if (s.MosaicReady == 0)
        return QString();
    const TTileLibHeader& h = lib.Header;
    if (p.TileShape != h.Shape) {
        const QString project = ShapeName(p.TileShape), library = ShapeName(h.Shape);
        if (project.isEmpty())
            return QStringLiteral("\"%1\" has the unknown tile shape code %2, the library's tiles are %3")
                .arg(projectFile)
                .arg(p.TileShape)
                .arg(library.isEmpty() ? QStringLiteral("of shape code %1").arg(h.Shape) : library);
        if (library.isEmpty())
            return QStringLiteral("the project's tiles are %1, the library \"%2\" has the unknown tile shape code %3")
                .arg(project, libraryFile)
                .arg(h.Shape);
        return QStringLiteral("the project's tiles are %1, the library's %2").arg(project, library);
    }
    if (p.CellWidthPx != h.CellWidthPx || p.CellHeightPx != h.CellHeightPx)
        return QStringLiteral("the project's cells are %1 x %2 pixels, the library's %3 x %4")
            .arg(p.CellWidthPx)
            .arg(p.CellHeightPx)
            .arg(h.CellWidthPx)
            .arg(h.CellHeightPx);
    const int tiles = UsedTileCount(lib);
    for (int c = 0; c < UsedGridCols(s); ++c)
        for (int r = 0; r < UsedGridRows(s); ++r)
            if (s.Cell(c, r).Tile >= tiles)
                return QStringLiteral("cell (%1, %2) uses tile %3, the library has %4 tiles")
                    .arg(c)
                    .arg(r)
                    .arg(s.Cell(c, r).Tile)
                    .arg(tiles);
    return QString();
}
} // namespace

Status LoadProjectFolder(Workspace& ws, const QString& fileName, ProjectLoadReport* report, ProgressSink& progress)
{
    ProjectLoadReport local;
    ProjectLoadReport& rep = report ? *report : local;
    rep = ProjectLoadReport();
    QString projectFile;
    if (Status s = ResolveProjectFile(fileName, projectFile); !s)
        return s;
    const QString folder = DirectoryOf(projectFile);

    // Everything is read and checked before the workspace changes, with the
    // folder locked: a save of another program is read before or after, whole.
    // A picture missing beside the library keeps the workspace's picture, as a
    // library load does.
    FolderLock lock;
    if (Status s = LockFolderForReading(lock, folder); !s)
        return s;
    std::unique_ptr<TTileLib> lib = MakeZeroed<TTileLib>();
    QImage sourceMap = ws.SourceMap, fastMap = ws.FastMap, pickerMap = ws.PickerMap;
    if (Status s = LoadTileLib(*lib, &sourceMap, &fastMap, &pickerMap, TileLibFileName(folder)); !s)
        return s;
    std::unique_ptr<TRenderState> state(new TRenderState);
    if (Status s = ReadProjectFile(projectFile, *state); !s)
        return s;
    std::shared_ptr<FlowingMosaic> flowing;
    if (const QString tiles = FlowingTilesFileName(projectFile); FileExists(tiles)) {
        flowing = std::make_shared<FlowingMosaic>();
        if (Status s = ReadFlowingFile(tiles, UsedTileCount(*lib), *flowing); !s)
            return s;
        if (const QString mismatch = FlowingMismatch(flowing->Layout.Settings, state->CurrentProject, lib->Header);
            !mismatch.isEmpty())
            return Status::Error(QStringLiteral("The tiles file \"%1\" does not belong to \"%2\": %3")
                                     .arg(tiles, fileName, mismatch));
    } else if (OptionsSayFlowing(projectFile)) {
        return Status::Error(QStringLiteral("\"%1\" is a flowing mosaic, but its tiles file \"%2\" is missing")
                                 .arg(fileName, tiles));
    }
    // The new mosaic picture is backed with memory while the rest is read and
    // the fast map built; drawing keeps it.
    PictureMemoryAhead touched;
    if (Status s = ws.PictureOnDemand ? CheckMosaicPictureSize(state->CurrentProject)
                                      : PrepareMosaicPicture(ws.MosaicPicture, state->CurrentProject, &touched);
        !s)
        return s;
    MatchSettings matching;
    if (const Status s = ReadMatchOptions(projectFile, matching); !s)
        rep.Warnings << s.message() + QStringLiteral(". The default matching choices are used.");
    progress.ProcessEvents();
    if (const QString mismatch = LibraryMismatch(*state, *lib, fileName, TileLibFileName(folder));
        !mismatch.isEmpty())
        rep.Warnings << QStringLiteral("The tile library beside \"%1\" does not belong to it: %2. The mosaic is "
                                       "drawn with the tiles of that library.")
                            .arg(fileName, mismatch);

    LibraryParts parts;
    if (const Status s = ReadLibraryParts(folder, parts); !s) {
        rep.Warnings << s.message() + QStringLiteral(". Every tile is priced by the library file's header.");
        parts.clear();
    } else if (!parts.empty() && !PartsCoverLibrary(parts, *lib)) {
        rep.Warnings << QStringLiteral("The library list \"%1\" does not match the %2 tiles of the library beside "
                                       "it. Every tile is priced by the library file's header.")
                            .arg(LibraryPartsFileName(folder))
                            .arg(UsedTileCount(*lib));
        parts.clear();
    }
    if (parts.empty())
        parts = SingleLibraryParts(*lib);

    QImage ready;
    QString why;
    if (LoadImageFile(ReadyPictureFileName(folder), ready).ToError(&why)) {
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
        if (LoadImageFile(sourceFile, source).ToError(&why))
            rep.SourcePictureLoaded = true;
        else
            rep.Warnings << why + QStringLiteral(". The source picture was left as it was.");
    }

    lock.Unlock();

    std::memcpy(static_cast<void*>(&ws.WorkingLib), lib.get(), sizeof(TTileLib));
    ws.WorkingParts = parts;
    ws.SourceMap = sourceMap;
    ws.FastMap = fastMap;
    ws.PickerMap = pickerMap;
    std::memcpy(static_cast<void*>(ws.RenderState.get()), state.get(), sizeof(TRenderState));
    state.reset();
    ws.ReadyPicture = ready;
    ws.Matching = matching;
    ws.Flowing = flowing;
    ws.LastMatch = MatchReport{flowing ? MeasureFlowingError(*flowing, ws.WorkingLib)
                                       : MeasureColourError(*ws.RenderState, ws.WorkingLib),
                               {}};
    if (rep.SourcePictureLoaded)
        ws.SourcePicture = source;

    BuildFastMap(ws.WorkingLib, ws.SourceMap, ws.FastMap, ws.CurrentProject().GapSize, kMosaicBuildBackground,
                 progress);
    progress.ProcessEvents();
    const TMosaicProject& p = ws.CurrentProject();
    if (Status s = flowing ? DrawFlowingMosaic(*flowing, ws.WorkingLib, ws.SourceMap, p.PictureWidth, p.PictureHeight,
                                               p.GapColor, ws.MosaicPicture)
                           : DrawMosaicAsPhoto(ws, p);
        !s)
        return s; // only when memory runs out: the block was checked
    ws.Drawing = MosaicDrawing::Photo;
    RefreshMosaicThumbnail(ws);
    return Status::Ok();
}

} // namespace pc
