/*
 * Sets up the engine's working state and hands it between a live workspace and a copy an operation
 * can change. Start computes the folders first and then empties the pictures; ListTileLibs needs
 * those folders, while SetListedLibraries fills the same list without them. LoadListedTileLib then
 * picks an entry by index, with libraryCount_ marking how much of the list is filled. A long
 * operation works on the result of StagingCopy, and TakeEngineState brings its outcome back, so
 * dropping the copy instead leaves this workspace's records as they were.
 */
#include "engine/workspace.h"

#include "build_info.h"
#include "common/file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>

namespace pc {

namespace {
std::unique_ptr<TTileLibHeader[]> MakeZeroedHeaders(int n)
{
    std::unique_ptr<TTileLibHeader[]> p(new TTileLibHeader[n]);
    std::memset(static_cast<void*>(p.get()), 0, sizeof(TTileLibHeader) * size_t(n));
    return p;
}

// The built-in data: a "Data" folder beside the executable (the build tree, a
// copied program folder) comes first; an installed program finds it where the
// installation puts it, relative to its own folder. With neither, the folder
// beside the executable is named, so that messages point there.
QString FindDataFolder(const QString& programFolder)
{
    const QString beside = programFolder + QStringLiteral("Data");
    if (DirectoryExists(beside))
        return beside;
    const QString installed = QDir::cleanPath(programFolder + QLatin1String(kInstalledDataFolder));
    if (DirectoryExists(installed))
        return installed;
    return beside;
}
} // namespace

// WorkingLib is a reference bound here to the block WorkingLibPtr owns, which works because
// WorkingLibPtr is declared, and so initialised, first. The pointer must keep that block for the
// workspace's whole life: resetting or swapping it would leave the reference on memory this object
// no longer owns.
Workspace::Workspace()
    : WorkingLibPtr(MakeZeroed<TTileLib>()),
      LibraryList(MakeZeroedHeaders(kLibraryListCapacity)),
      RenderState(MakeZeroed<TRenderState>()),
      WorkingLib(*WorkingLibPtr)
{
}

Workspace::~Workspace() = default;

void Workspace::InitFolders()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    InitFolders(QCoreApplication::applicationDirPath(), documents);
}

void Workspace::InitFolders(const QString& programFolder, const QString& documentsFolder)
{
    // The separator has to be in place before the next line, because FindDataFolder appends "Data"
    // directly: "/opt/app" becomes "/opt/app/" and then "/opt/app/Data".
    Folders.ProgramFolder = WithTrailingSeparator(programFolder);
    Folders.DataFolder = FindDataFolder(Folders.ProgramFolder);
    Folders.BuiltinTileLibFolder = JoinPath(Folders.DataFolder, QStringLiteral("Tilelibs"));
    Folders.UserFolder = JoinPath(documentsFolder, QStringLiteral("Pebblecraft2022"));
    QDir().mkpath(Folders.UserFolder);
    Folders.UserTileLibFolder = JoinPath(Folders.UserFolder, QStringLiteral("Tilelibs"));
    QDir().mkpath(Folders.UserTileLibFolder);
    Folders.UserPatternFolder = JoinPath(Folders.UserFolder, QStringLiteral("Patterns"));
    QDir().mkpath(Folders.UserPatternFolder);
    // A relative documents folder is resolved against the current directory now, so a later change
    // of directory does not move the project folder.
    Folders.ProjectFolder = QFileInfo(JoinPath(Folders.UserFolder, QStringLiteral("Projects"))).absoluteFilePath();
    QDir().mkpath(Folders.ProjectFolder);
}

void Workspace::CreateSharedPictures()
{
    for (QImage* img : {&MosaicPicture, &MosaicThumbnail, &SourcePicture, &ReadyPicture, &SourceMap, &FastMap,
                        &PickerMap})
        *img = QImage();
    // The lookup tables are built once for the whole process before main runs.
}

void Workspace::Start()
{
    InitFolders();
    CreateSharedPictures();
}

void Workspace::Start(const QString& programFolder, const QString& documentsFolder)
{
    InitFolders(programFolder, documentsFolder);
    CreateSharedPictures();
}

QStringList Workspace::ListTileLibs(QList<SkippedTileLib>* skipped)
{
    const QStringList list = pc::ListTileLibs({Folders.BuiltinTileLibFolder, Folders.UserTileLibFolder},
                                              LibraryList.get(), kLibraryListCapacity, &LibraryFolders, skipped);
    libraryCount_ = int(list.size());
    return list;
}

void Workspace::SetListedLibraries(const QList<TTileLibHeader>& headers, const QStringList& folders)
{
    // Headers beyond the capacity are dropped and folders is cut to the same count. Entries past
    // the count keep their old contents, so readers must stop at libraryCount_.
    libraryCount_ = int(std::min<qsizetype>(headers.size(), kLibraryListCapacity));
    for (int i = 0; i < libraryCount_; ++i)
        LibraryList[i] = headers[i];
    LibraryFolders = folders.mid(0, libraryCount_);
}

QString Workspace::ListedFolder(int i) const
{
    return i < 0 || i >= libraryCount_ ? QString()
                                       : pc::ListedFolder({LibraryList.get(), size_t(libraryCount_)}, LibraryFolders, i);
}

std::unique_ptr<Workspace> Workspace::StagingCopy(bool withMosaicPicture) const
{
    // The new workspace allocates its own record blocks, so the byte copies below share no memory
    // with this one. Flowing is different: both sides point at the same object until one is given
    // another.
    auto copy = std::make_unique<Workspace>();
    copy->Folders = Folders;
    copy->libraryCount_ = libraryCount_;
    std::copy_n(LibraryList.get(), libraryCount_, copy->LibraryList.get());
    copy->LibraryFolders = LibraryFolders;
    std::memcpy(static_cast<void*>(&copy->WorkingLib), &WorkingLib, sizeof(TTileLib));
    copy->WorkingParts = WorkingParts;
    std::memcpy(static_cast<void*>(copy->RenderState.get()), RenderState.get(), sizeof(TRenderState));
    copy->SourceMap = SourceMap;
    copy->FastMap = FastMap;
    copy->PickerMap = PickerMap;
    copy->SourcePicture = SourcePicture;
    copy->ReadyPicture = ReadyPicture;
    copy->MosaicThumbnail = MosaicThumbnail;
    if (withMosaicPicture)
        copy->MosaicPicture = MosaicPicture;
    copy->PictureOnDemand = PictureOnDemand;
    copy->Drawing = Drawing;
    copy->Matching = Matching;
    copy->LastMatch = LastMatch;
    copy->Flowing = Flowing;
    return copy;
}

void Workspace::TakeEngineState(Workspace& staged)
{
    // The library is copied rather than swapped because WorkingLib is tied to its block.
    // RenderState can change blocks, so a reference taken earlier from CurrentProject() now points
    // into the staged workspace and dies with it.
    std::memcpy(static_cast<void*>(&WorkingLib), &staged.WorkingLib, sizeof(TTileLib));
    WorkingParts.swap(staged.WorkingParts);
    RenderState.swap(staged.RenderState);
    SourceMap.swap(staged.SourceMap);
    FastMap.swap(staged.FastMap);
    PickerMap.swap(staged.PickerMap);
    SourcePicture.swap(staged.SourcePicture);
    ReadyPicture.swap(staged.ReadyPicture);
    MosaicThumbnail.swap(staged.MosaicThumbnail);
    // After StagingCopy(false), an operation that drew no mosaic picture leaves this workspace
    // with an empty one.
    MosaicPicture.swap(staged.MosaicPicture);
    Drawing = staged.Drawing;
    Matching = staged.Matching;
    LastMatch = staged.LastMatch;
    Flowing.swap(staged.Flowing);
}

Status Workspace::LoadListedTileLib(int i)
{
    // The message counts from one: i = 7 with 5 libraries listed reports number 8 of 5.
    if (i < 0 || i >= libraryCount_ || i >= kLibraryListCapacity)
        return Status::Error(QStringLiteral("There is no library number %1 in the list of %2 libraries")
                                 .arg(i + 1)
                                 .arg(libraryCount_));
    const QString folder = ListedFolder(i);
    if (!TileLibExists(folder))
        return Status::Ok();
    if (Status s = LoadTileLib(WorkingLib, &SourceMap, &FastMap, &PickerMap, TileLibFileName(folder)); !s)
        return s;
    // A pack file that cannot be read leaves the library without a pack.
    WorkingParts = SingleLibraryParts(WorkingLib, ReadTilePackOrNone(folder));
    return Status::Ok();
}

} // namespace pc
