#pragma once
// The project file: the render state block written and read byte for byte
// (a ".fmp" file of exactly 52,002,936 bytes), the side pictures beside it,
// and the engine's shares of saving and loading a whole project folder
// (working library, side pictures, fast map, mosaic).

#include "common/progress.h"
#include "common/status.h"
#include "engine/render_state.h"

#include <QString>
#include <QStringList>

namespace pc {

class Workspace;

// Fixed names of the files of a project folder besides the ".fmp" file.
QString MosaicPictureFileName(const QString& folder);   // "Mosaic.JPG"
QString SourcePictureFileName(const QString& folder);   // "Mainimage_org.JPG"
QString ReadyPictureFileName(const QString& folder);    // "Mainimage_ready.bmp"

// Whether a render state can be drawn and matched without leaving the cell
// grid or asking for an unbounded picture: grid and project counts 0..1000,
// cell pixel sizes 0..1000, a bounded picture size and, when the project has
// cells, a usable pattern. Only the head of the block (everything before the
// cells) is read. reason says what is wrong.
bool RenderStateIsSound(const TRenderState& state, QString* reason = nullptr);

// Writes all 52,002,936 bytes of the render state, the matching choices
// (MatchOptionsFileName, beside it), a flowing mosaic's tiles file
// (FlowingTilesFileName; a grid project removes a stale one), then the mosaic picture,
// the source picture and the ready picture into the file's folder. The files
// replace the old ones only when all of them are written (AtomicFileSet). An
// empty picture writes nothing and removes a stale file of its name, so that
// it cannot be read back as this project's.
Status SaveProject(const Workspace& ws, const QString& fileName);

// Reads a project file into the state. The file must be exactly 52,002,936
// bytes and its block must pass RenderStateIsSound; otherwise the state is
// unchanged and the status names the file and what is wrong.
Status LoadProject(TRenderState& state, const QString& fileName);
// Same, into a separate block (the caller's block is written only on success).
Status ReadProjectFile(const QString& fileName, TRenderState& out);

// The real project file a name stands for: a ".fmp" that is a link is
// followed to the file it points at, so that the whole project is saved to
// and read from that file's folder. A link to nothing is refused.
Status ResolveProjectFile(const QString& fileName, QString& realFile);

// The ".fmp" files of the folder of fileName other than fileName itself.
QStringList OtherProjectFiles(const QString& fileName);
// fileName moved into a sub-folder of its folder named after the project:
// ".../Garden.fmp" -> ".../Garden/Garden.fmp".
QString ProjectSubFolderFile(const QString& fileName);

// The engine's share of saving: the working library's header is stamped
// (Folder := the project folder, cut to 255 bytes in the header only; magic,
// version, now), the library with its three maps is written into the real
// project folder, then SaveProject; all these files are written together, so
// a failure leaves every file of the folder as it was, and so does a cancel
// reported by the progress sink before the files replace their targets. A
// crash or power loss leaves the old set or the new one, never a mix. The
// folder is locked from the check below to the last file, so two programs
// cannot both find it free and both save there.
// When the folder already holds another project's ".fmp" (or a library of
// its own), saving would replace that project's library and side pictures:
// nothing is written and the status has the code FolderInUse; ask the user,
// then save with replaceOthers or into ProjectSubFolderFile(fileName).
Status SaveProjectFolder(Workspace& ws, const QString& fileName, bool replaceOthers,
                         const ProgressSink& progress = NullProgress());

// What a load did besides the records.
struct ProjectLoadReport {
    bool SourcePictureLoaded = false; // "Mainimage_org.JPG" was there and is now SourcePicture
    bool ReadyPictureFromFile = false; // else it was rebuilt from the cells, or emptied
    QStringList Warnings;             // things the user should know; the load still succeeded
};

// The engine's share of loading: the library (with its maps) from the
// project folder, the project file, its matching choices (none: the
// defaults; a malformed file: the defaults and a warning), the tiles file of
// a flowing project (a damaged one refuses the load), "Mainimage_ready.bmp" and
// "Mainimage_org.JPG" are read and checked first; only when all can be used
// does anything in the workspace change. The folder is locked while it is
// read, so a save running in another program is read before or after, whole.
// A library that cannot belong to the project (its tile shape or cell pixel
// size differs from the project's, or cells use tiles it does not have) is
// reported in the warnings. Then the fast map is rebuilt with
// the project's gap, the mosaic is redrawn from the cells (which sets every
// Center), or a flowing project's from its tiles (ws.Flowing; the same
// picture as when it was made), and the 800 x 800 thumbnail is rebuilt.
// A missing or unreadable "Mainimage_ready.bmp" does not stop the load: when
// the cells hold a made mosaic, the picture to match is rebuilt from their
// sampled colours (6 x 6 pixels per cell, which Render Again samples back to
// the same colours); otherwise it is left empty. A warning says which.
Status LoadProjectFolder(Workspace& ws, const QString& fileName, ProjectLoadReport* report = nullptr,
                         ProgressSink& progress = NullProgress());

// The picture to match rebuilt from the cells' sampled colours.
QImage ReadyPictureFromCells(const TRenderState& state);

} // namespace pc
