#pragma once
// The mosaic workspace: the engine state the long operations read and change
// (folders, library list, working library with its maps, render state and
// the mosaic pictures), alive from start to exit. A session owns one; what
// only the windows need lives with the windows.

#include "common/status.h"
#include "engine/colour_matching.h"
#include "engine/project.h"
#include "engine/render_state.h"
#include "tilelib/library_parts.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstring>
#include <memory>

namespace pc {

struct AppFolders {
    QString ProgramFolder;        // folder of the executable, with trailing separator
    QString DataFolder;           // ProgramFolder + "Data", else the installed data folder (see InitFolders)
    QString BuiltinTileLibFolder; // DataFolder + "Tilelibs"
    QString UserFolder;           // documents + "Pebblecraft2022"
    QString UserTileLibFolder;    // UserFolder + "Tilelibs"
    QString UserPatternFolder;    // UserFolder + "Patterns"
    QString ProjectFolder;        // absolute UserFolder + "Projects"
};

// What the mosaic picture shows: the tiles' photographs, or each cell's tile
// number drawn over them.
enum class MosaicDrawing { Photo, Ids };

struct FlowingMosaic;

class Workspace {
public:
    // All records zero, all pictures empty, folders not yet computed.
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Computes the folders from the executable's folder and the user's
    // documents folder (Qt's standard paths) and creates the user folders.
    // DataFolder is the "Data" folder beside the executable when there is
    // one, else the installed one (share/pebblecraft/Data of the prefix the
    // executable's folder belongs to) when that exists.
    void InitFolders();
    // Same, with the two roots given (tests, the command-line program).
    void InitFolders(const QString& programFolder, const QString& documentsFolder);
    // Resets the shared pictures to empty pictures.
    void CreateSharedPictures();

    // The start-up sequence of the main window's creation: folders, pictures.
    void Start();
    void Start(const QString& programFolder, const QString& documentsFolder);

    // Refills LibraryList from the two library roots; returns the list texts.
    // skipped, when given, receives the library folders left out and why.
    QStringList ListTileLibs(QList<SkippedTileLib>* skipped = nullptr);
    // Loads entry i of LibraryList into WorkingLib with its maps. A library
    // whose file has gone since it was listed is skipped: nothing changes
    // and the status is ok. An i out of range or a file that cannot be read
    // fails with a message, and nothing is changed.
    Status LoadListedTileLib(int i);
    int LibraryCount() const { return libraryCount_; }
    // Replaces the listed libraries by the given headers (at most 501), in
    // this order: for callers that choose libraries without listing the roots.
    // folders gives the real folder of each (else the header's Folder is used).
    void SetListedLibraries(const QList<TTileLibHeader>& headers, const QStringList& folders = {});
    // The real folder of listed library i, as it was listed: a folder whose
    // path the header's Folder cannot hold (characters outside the legacy
    // code page, more than 255 bytes) is found by this one.
    QString ListedFolder(int i) const;

    // What an operation on the engine state reads and changes, copied into
    // a fresh workspace: folders, library list, working library with its
    // maps, render state, matching choices and the pictures (pictures are shared until one
    // side changes them). The mosaic picture comes along only when asked
    // for: operations that draw a new one leave the old one to this
    // workspace. Throws std::bad_alloc when the records cannot be had.
    std::unique_ptr<Workspace> StagingCopy(bool withMosaicPicture) const;
    // Takes over the engine state an operation produced on a staging copy:
    // working library and maps, render state, matching choices and report, the flowing mosaic, and the mosaic, thumbnail,
    // source and ready pictures. The staging copy is left with the old
    // render state and pictures, to be let go.
    void TakeEngineState(Workspace& staged);

    // The project settings of the mosaic last made or loaded: head of RenderState.
    TMosaicProject& CurrentProject() { return RenderState->CurrentProject; }
    const TMosaicProject& CurrentProject() const { return RenderState->CurrentProject; }

    AppFolders Folders;

    // Shared pictures.
    QImage MosaicPicture;
    // The mosaic picture is not kept: making, loading and redrawing only
    // place the cells, and every file of the picture is drawn band by band
    // as it is written (MosaicPictureBands). For a program that only writes
    // the picture to files (the command line), which then never needs
    // memory for the whole picture. Nothing shows or paints such a mosaic,
    // and it is always drawn with the tiles' photographs.
    bool PictureOnDemand = false;
    MosaicDrawing Drawing = MosaicDrawing::Photo;
    QImage MosaicThumbnail;
    QImage SourcePicture;
    QImage ReadyPicture;
    QImage SourceMap;
    QImage FastMap;
    QImage PickerMap;

    // Records (heap, zero-filled, allocated once).
    std::unique_ptr<TTileLib> WorkingLibPtr;
    std::unique_ptr<TTileLibHeader[]> LibraryList; // kLibraryListCapacity entries
    QStringList LibraryFolders;                    // the real folder of each listed library
    std::unique_ptr<TRenderState> RenderState;
    TTileLib& WorkingLib;
    // Where the working library's tiles come from: each library merged into
    // it with its own names, costs, weight and pack (one part for a library
    // used alone). Set with the working library; empty before one is chosen.
    LibraryParts WorkingParts;

    // How the current mosaic is matched (Make Mosaic sets it, Render Again
    // uses it, the project's options file keeps it), and what its last
    // matching reported.
    MatchSettings Matching;
    MatchReport LastMatch;

    // The flowing mosaic (engine/flowing_mosaic.h) whose picture
    // MosaicPicture shows; none for a grid mosaic. Staging copies share it:
    // it is changed in place only while no operation runs, and an operation
    // that makes another one puts a new one in its place.
    std::shared_ptr<FlowingMosaic> Flowing;

private:
    int libraryCount_ = 0;
};

// A zero-filled heap record (used for the big records that must not live on the stack).
template <typename T>
std::unique_ptr<T> MakeZeroed()
{
    std::unique_ptr<T> p(new T);
    std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
    return p;
}

} // namespace pc
