// Beside the hostile-file table: the ways the world treats files around the
// program. A save stopped at any step (a kill, a power loss), two programs
// saving into one folder, a read while a library is replaced, a project file
// that is a link, an older workplan in the folder, folders named in any
// script or longer than 255 bytes, and pictures with a colour profile.

#include "session_fixtures.h"
#include "common/file_io.h"
#include "common/folder_commit.h"
#include "engine/crop.h"
#include "engine/flowing_mosaic.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "library_fixtures.h"
#include "outputs/workplan.h"
#include "session/session.h"
#include "test_support.h"
#include "tilelib/library_save.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace pc;
using testsupport::TempFolder;

namespace {

struct Crash {};

// Throws at the n-th step of every commit until destroyed.
class CrashAtStep {
public:
    explicit CrashAtStep(int n)
    {
        SetSaveStepHook([this, n](const QString&) {
            if (count_++ == n)
                throw Crash{};
        });
    }
    ~CrashAtStep() { SetSaveStepHook({}); }

private:
    int count_ = 0;
};

// A folder's visible files with their bytes; in a library file the save's
// stamp (LastUpdate) and the folder it names are blanked, as they differ
// between two saves of the same library.
QMap<QString, QByteArray> VisibleFiles(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
        QByteArray bytes = testsupport::readAll(fi.filePath());
        if (fi.fileName() == QLatin1String("tilelib.dat") && bytes.size() >= qsizetype(sizeof(TTileLibHeader)))
            bytes.replace(offsetof(TTileLibHeader, LastUpdate), 8 + 256, QByteArray(8 + 256, '\0'));
        out.insert(fi.fileName(), bytes);
    }
    return out;
}

void WriteFiles(const QString& folder, const QMap<QString, QByteArray>& files)
{
    QDir().mkpath(folder);
    for (auto it = files.begin(); it != files.end(); ++it)
        testsupport::writeAll(JoinPath(folder, it.key()), it.value());
}

MakeMosaicSettings SmallMosaic(const QImage& picture)
{
    MakeMosaicSettings s;
    s.Library.Selected = 0;
    std::memset(static_cast<void*>(&s.Project), 0, sizeof s.Project);
    s.Project.Pattern = DefaultPattern();
    s.Width = 60;
    s.Height = 50;
    s.Gap = 1;
    s.Crop = ResetCropRect(picture.width(), picture.height(), 55, 44);
    return s;
}

QImage TwoColourPicture(QRgb a, QRgb b)
{
    QImage img = testsupport::solidImage(120, 100, a);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 60, 50), QColor::fromRgb(b));
    return img;
}

// A workspace holding a mosaic made from a library of n tiles (saved into
// libFolder) and a picture of two colours.
std::unique_ptr<Workspace> MadeMosaic(const QString& root, const QString& libFolder, int n, int seed, QRgb a, QRgb b)
{
    const testsupport::TestLibrary lib =
        testsupport::MakeTestLibrary(QStringLiteral("lib%1").arg(n), testsupport::DistinctColors(n, seed), 8);
    const TTileLibHeader header = testsupport::SaveTestLibrary(libFolder, lib);
    auto ws = std::make_unique<Workspace>();
    ws->Start(JoinPath(root, "program"), JoinPath(root, "documents"));
    ws->SetListedLibraries({header}, {WithTrailingSeparator(libFolder)});
    ws->SourcePicture = TwoColourPicture(a, b);
    EXPECT_TRUE(Ok(MakeMosaic(*ws, SmallMosaic(ws->SourcePicture))));
    return ws;
}

// The same, laid as a flowing mosaic.
std::unique_ptr<Workspace> MadeFlowingMosaic(const QString& root, const QString& libFolder, int n, int seed, QRgb a,
                                             QRgb b)
{
    auto ws = MadeMosaic(root, libFolder, n, seed, a, b);
    auto flowing = std::make_shared<FlowingMosaic>();
    EXPECT_TRUE(Ok(MakeFlowingMosaic(*ws, SmallMosaic(ws->SourcePicture), kDefaultFlowDetail, *flowing)));
    ws->Flowing = flowing;
    return ws;
}

} // namespace

// A save stopped after each of its steps (every temporary written, the
// record written, every rename) and then opened: the open finishes or drops
// the save, and what it reads is the old set or the new one, never a mix.
TEST(CrashSafeFiles, ASaveStoppedAtAnyStepOpensAsTheOldOrTheNewSet)
{
    TempFolder tmp;
    auto oldWs = MadeMosaic(tmp.path(), tmp.file("libA"), 6, 1, 0xFF2050D0, 0xFFE03020);
    auto newWs = MadeMosaic(tmp.path(), tmp.file("libB"), 11, 2, 0xFF30C040, 0xFFF0F060);
    auto flowingWs = MadeFlowingMosaic(tmp.path(), tmp.file("libC"), 7, 5, 0xFF9040A0, 0xFF40E0E0);
    const testsupport::TestLibrary oldLib =
        testsupport::MakeTestLibrary("old", testsupport::DistinctColors(6, 3), 8);
    const testsupport::TestLibrary newLib =
        testsupport::MakeTestLibrary("new", testsupport::DistinctColors(11, 4), 8);

    const auto openProject = [](const QString& f) {
        Workspace ws;
        return LoadProjectFolder(ws, JoinPath(f, "x.fmp"));
    };
    struct Case {
        const char* Name;
        std::function<Status(const QString& folder)> SaveOld, SaveNew, Open;
        int Steps; // temporaries, record, renames, record removed
    };
    const Case cases[] = {
        {"project", [&](const QString& f) { return SaveProjectFolder(*oldWs, JoinPath(f, "x.fmp"), true); },
         [&](const QString& f) { return SaveProjectFolder(*newWs, JoinPath(f, "x.fmp"), true); },
         openProject,
         // the library's four files, the block, its options and its three pictures
         9 + 1 + 9 + 1},
        // A flowing project adds its tiles file to the set, and a grid project
        // saved over it removes that file with the others' renames.
        {"flowing over grid", [&](const QString& f) { return SaveProjectFolder(*oldWs, JoinPath(f, "x.fmp"), true); },
         [&](const QString& f) { return SaveProjectFolder(*flowingWs, JoinPath(f, "x.fmp"), true); },
         openProject,
         10 + 1 + 10 + 1},
        {"grid over flowing",
         [&](const QString& f) { return SaveProjectFolder(*flowingWs, JoinPath(f, "x.fmp"), true); },
         [&](const QString& f) { return SaveProjectFolder(*newWs, JoinPath(f, "x.fmp"), true); },
         openProject,
         9 + 1 + 9 + 1 + 1},
        {"library",
         [&](const QString& f) {
             return SaveTileLibTo(f, *oldLib.Lib, oldLib.SourceMap, oldLib.FastMap, oldLib.PickerMap);
         },
         [&](const QString& f) {
             return SaveTileLibTo(f, *newLib.Lib, newLib.SourceMap, newLib.FastMap, newLib.PickerMap);
         },
         [&](const QString& f) {
             auto lib = std::make_unique<TTileLib>();
             QImage s, fast, p;
             return LoadTileLib(*lib, &s, &fast, &p, TileLibFileName(f));
         },
         4 + 1 + 4 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString oldFolder = tmp.file(QStringLiteral("%1-old").arg(c.Name));
        const QString newFolder = tmp.file(QStringLiteral("%1-new").arg(c.Name));
        ASSERT_TRUE(Ok(c.SaveOld(oldFolder)));
        ASSERT_TRUE(Ok(c.SaveNew(newFolder)));
        const QMap<QString, QByteArray> oldSet = VisibleFiles(oldFolder);
        const QMap<QString, QByteArray> newSet = VisibleFiles(newFolder);
        ASSERT_NE(oldSet, newSet);
        int olds = 0, news = 0;
        for (int n = 0; n <= c.Steps; ++n) {
            const QString folder = tmp.file(QStringLiteral("%1-%2").arg(c.Name).arg(n));
            WriteFiles(folder, oldSet);
            bool stopped = false;
            try {
                CrashAtStep crash(n);
                EXPECT_TRUE(Ok(c.SaveNew(folder)));
            } catch (const Crash&) {
                stopped = true;
            }
            EXPECT_EQ(stopped, n < c.Steps) << "step " << n;
            EXPECT_TRUE(Ok(c.Open(folder))) << "step " << n;
            const QMap<QString, QByteArray> now = VisibleFiles(folder);
            EXPECT_TRUE(now == oldSet || now == newSet) << "a mix after a stop at step " << n;
            olds += now == oldSet;
            news += now == newSet;
        }
        // Stopped while temporaries were written: old; from the record on: new.
        EXPECT_EQ(olds, c.Steps / 2 - 1);
        EXPECT_EQ(news, c.Steps + 1 - olds);
    }
}

// Two programs saving different projects into one folder at the same time:
// the folder's lock lets one save and the other find the folder in use.
TEST(CrashSafeFiles, TwoSavesIntoOneFolderAtOnceSaveOneProject)
{
    TempFolder tmp;
    auto x = MadeMosaic(tmp.path(), tmp.file("libA"), 6, 1, 0xFF2050D0, 0xFFE03020);
    auto y = MadeMosaic(tmp.path(), tmp.file("libB"), 11, 2, 0xFF30C040, 0xFFF0F060);
    for (int round = 0; round < 4; ++round) {
        const QString folder = tmp.file(QStringLiteral("shared%1").arg(round));
        std::atomic<int> ready{0};
        Status sx, sy;
        auto save = [&](Workspace& ws, const char* name, Status& out) {
            ++ready;
            while (ready.load() < 2) {
            }
            out = SaveProjectFolder(ws, JoinPath(folder, name), false);
        };
        std::thread tx(save, std::ref(*x), "x.fmp", std::ref(sx));
        std::thread ty(save, std::ref(*y), "y.fmp", std::ref(sy));
        tx.join();
        ty.join();
        ASSERT_NE(sx.ok(), sy.ok()) << sx.message().toStdString() << " / " << sy.message().toStdString();
        const Status& refused = sx.ok() ? sy : sx;
        EXPECT_EQ(refused.code(), Status::Code::FolderInUse) << refused.message().toStdString();
        EXPECT_EQ(QDir(folder).entryList({"*.fmp"}, QDir::Files).size(), 1);
        Workspace opened;
        ASSERT_TRUE(Ok(LoadProjectFolder(opened, JoinPath(folder, sx.ok() ? "x.fmp" : "y.fmp"))));
        EXPECT_EQ(opened.WorkingLib.TileCount, sx.ok() ? 6 : 11);
    }
}

// A library read while another program replaces it again and again: every
// read has the record and the pictures of one save.
TEST(CrashSafeFiles, ALibraryReadDuringARebuildIsOneWholeLibrary)
{
    TempFolder tmp;
    const QString folder = tmp.file("lib");
    const testsupport::TestLibrary a = testsupport::MakeTestLibrary("a", testsupport::DistinctColors(6, 1), 8);
    const testsupport::TestLibrary b = testsupport::MakeTestLibrary("b", testsupport::DistinctColors(11, 2), 8);
    ASSERT_TRUE(Ok(SaveTileLibTo(folder, *a.Lib, a.SourceMap, a.FastMap, a.PickerMap)));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 30; ++i) {
            const testsupport::TestLibrary& l = i % 2 ? a : b;
            EXPECT_TRUE(Ok(SaveTileLibTo(folder, *l.Lib, l.SourceMap, l.FastMap, l.PickerMap)));
        }
        done = true;
    });
    int reads = 0;
    while (!done.load()) {
        auto lib = std::make_unique<TTileLib>();
        QImage s, f, p;
        ASSERT_TRUE(Ok(LoadTileLib(*lib, &s, &f, &p, TileLibFileName(folder))));
        const testsupport::TestLibrary& expected = lib->TileCount == 6 ? a : b;
        EXPECT_TRUE(testsupport::SamePixels(p, expected.PickerMap)) << "read " << reads;
        EXPECT_TRUE(testsupport::SamePixels(s, expected.SourceMap)) << "read " << reads;
        ++reads;
    }
    writer.join();
    EXPECT_GT(reads, 0);
}

// A ".fmp" that is a link into another folder: the whole project goes to the
// folder of the file it points at, and nothing is left beside the link.
TEST(CrashSafeFiles, AProjectFileThatIsALinkIsSavedWholeBesideItsTarget)
{
    TempFolder tmp;
    auto ws = MadeMosaic(tmp.path(), tmp.file("lib"), 6, 1, 0xFF2050D0, 0xFFE03020);
    const QString real = tmp.mkdir("real");
    const QString links = tmp.mkdir("links");
    testsupport::writeAll(JoinPath(real, "y.fmp"), QByteArray(kProjectFileSize, '\0'));
    ASSERT_TRUE(QFile::link(JoinPath(real, "y.fmp"), JoinPath(links, "x.fmp")));

    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, JoinPath(links, "x.fmp"), false)));
    EXPECT_EQ(QDir(links).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{"x.fmp"});
    EXPECT_TRUE(QFileInfo(JoinPath(links, "x.fmp")).isSymLink());
    EXPECT_TRUE(TileLibExists(real));
    EXPECT_TRUE(FileExists(MosaicPictureFileName(real)));
    Workspace opened;
    ASSERT_TRUE(Ok(LoadProjectFolder(opened, JoinPath(links, "x.fmp"))));
    EXPECT_EQ(opened.WorkingLib.TileCount, 6);

    ASSERT_TRUE(QFile::link(JoinPath(real, "gone.fmp"), JoinPath(links, "dangling.fmp")));
    const Status s = SaveProjectFolder(*ws, JoinPath(links, "dangling.fmp"), false);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains("dangling.fmp")) << s.message().toStdString();
}

// Workplan runs into one folder: after each the folder holds that run's
// sheets only (older sheets gone, other files kept); a cancelled run leaves
// the previous set as it was.
TEST(CrashSafeFiles, AWorkplanFolderHoldsTheSheetsOfTheLastRunOnly)
{
    TempFolder tmp;
    Session session;
    auto made = MadeMosaic(tmp.path(), tmp.file("lib"), 6, 1, 0xFF2050D0, 0xFFE03020);
    Workspace& ws = testsupport::FixtureWorkspace(session);
    auto staged = made->StagingCopy(true);
    ws.TakeEngineState(*staged);
    ws.WorkingLib = made->WorkingLib;
    const QString folder = tmp.mkdir("plan");
    testsupport::writeAll(JoinPath(folder, "notes.txt"), "mine");
    const WorkplanInputs in{*ws.RenderState, ws.CurrentProject(), ws.WorkingLib, ws.PickerMap, ws.MosaicThumbnail};
    auto run = [&](int cols, int rows) {
        return session.StartWorkplanSheets(MakeWorkplanSettings(in, cols, rows, 12, true, true), folder);
    };
    auto files = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

    ASSERT_TRUE(Ok(run(1, 3)));
    ASSERT_TRUE(Ok(session.Wait()));
    EXPECT_EQ(files().size(), 1 + 1 + 5 * 2); // notes, cover, 5 x 2 sheets
    ASSERT_TRUE(Ok(run(3, 3)));
    ASSERT_TRUE(Ok(session.Wait()));
    const QStringList second{"Sheet_Covermap.jpg", "Sheet_X0 Y0.jpg", "Sheet_X0 Y1.jpg", "Sheet_X1 Y0.jpg",
                             "Sheet_X1 Y1.jpg",    "notes.txt"};
    EXPECT_EQ(files(), second);
    QMap<QString, QByteArray> before;
    for (const QString& f : second)
        before.insert(f, testsupport::readAll(JoinPath(folder, f)));

    // Cancelled as soon as it starts: it stops after its first sheet, written into its hidden folder.
    session.SetWorkerStartHook([&] { session.Cancel(); });
    ASSERT_TRUE(Ok(run(1, 3)));
    EXPECT_TRUE(session.Wait().cancelled());
    EXPECT_EQ(files(), second);
    for (const QString& f : second)
        EXPECT_EQ(testsupport::readAll(JoinPath(folder, f)), before[f]) << f.toStdString();
}

// Libraries, the program and sample pictures under folders named in any
// script, with emoji, or with paths longer than 255 bytes: listed, loaded,
// merged and built from by the paths they really have.
TEST(CrashSafeFiles, FoldersWithAnyNameOrLengthAreFoundAgain)
{
    const QString longName = QString(100, QLatin1Char('l')) + "/" + QString(100, QLatin1Char('m')) + "/" +
                             QString(90, QLatin1Char('n'));
    const struct {
        QString Program, Name; // the program's folder and the library's, under a temporary folder
    } cases[] = {{QStringLiteral("アプリ 🧩"), QStringLiteral("漢字タイル")},
                 {QStringLiteral("アプリ 🧩"), QStringLiteral("mosaic 🧱🎨")},
                 {longName, QStringLiteral("library")}};
    for (const auto& [programName, name] : cases) {
        SCOPED_TRACE(name.toStdString());
        TempFolder tmp;
        const QString program = JoinPath(tmp.path(), programName);
        const QString libFolder = JoinPath(JoinPath(program, "Data/Tilelibs"), name);
        testsupport::SaveTestLibrary(libFolder, testsupport::MakeTestLibrary("far", testsupport::DistinctColors(6), 8));

        Workspace ws;
        ws.Start(program, JoinPath(tmp.path(), QStringLiteral("документы")));
        ASSERT_EQ(ws.ListTileLibs().size(), 1) << ws.Folders.BuiltinTileLibFolder.toStdString();
        EXPECT_EQ(QDir(ws.ListedFolder(0)).canonicalPath(), QDir(libFolder).canonicalPath());
        ASSERT_TRUE(Ok(ws.LoadListedTileLib(0)));
        EXPECT_EQ(ws.WorkingLib.TileCount, 6);
        ws.SourcePicture = TwoColourPicture(0xFF2050D0, 0xFFE03020);
        ASSERT_TRUE(Ok(MakeMosaic(ws, SmallMosaic(ws.SourcePicture))));
        EXPECT_GT(ws.RenderState->GridCols, 0);
        const QString project = JoinPath(JoinPath(program, name), "p.fmp");
        ASSERT_TRUE(Ok(SaveProjectFolder(ws, project, false)));
        Workspace opened;
        ASSERT_TRUE(Ok(LoadProjectFolder(opened, project)));
        EXPECT_EQ(opened.WorkingLib.TileCount, 6);

        // Sample pictures by the path the user gave.
        const QString samples = JoinPath(JoinPath(program, name), QStringLiteral("Фото タイル"));
        QDir().mkpath(samples);
        QList<SampleRow> rows;
        for (int i = 0; i < 3; ++i) {
            const QString file = JoinPath(samples, QStringLiteral("плитка %1.png").arg(i));
            ASSERT_TRUE(Ok(SaveImageAtomic(testsupport::solidImage(20, 20, 0xFF000000u | (0x404040u * (i + 1))), file)));
            rows.append({QStringLiteral("t%1").arg(i), file, "1"});
        }
        auto lib = std::make_unique<TTileLib>();
        NewTileLib(*lib);
        lib->Header.CellWidthPx = lib->Header.CellHeightPx = 8;
        QImage s, f, p;
        ASSERT_TRUE(Ok(BuildAndSaveTileLib(*lib, rows, JoinPath(samples, "built"), s, f, p)));
        EXPECT_EQ(lib->TileCount, 3);
    }
}

// A picture with an embedded colour profile is converted to sRGB when it is
// read; one without is read as it is.
TEST(CrashSafeFiles, PicturesWithAColourProfileAreReadAsSrgb)
{
    TempFolder tmp;
    QImage picture(4, 1, QImage::Format_ARGB32);
    const QRgb colours[] = {0xFFC03020, 0xFF20A040, 0xFF3050C0, 0xFF808080};
    for (int x = 0; x < 4; ++x)
        picture.setPixel(x, 0, colours[x]);
    QImage adobe = picture;
    adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    ASSERT_TRUE(adobe.save(tmp.file("adobe.png")));
    ASSERT_TRUE(picture.save(tmp.file("plain.png")));

    QImage read;
    ASSERT_TRUE(Ok(LoadImageFile(tmp.file("plain.png"), read)));
    EXPECT_TRUE(testsupport::SamePixels(read, picture));

    ASSERT_TRUE(Ok(LoadImageFile(tmp.file("adobe.png"), read)));
    const QImage expected = adobe.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int x = 0; x < 4; ++x) {
        const QColor got(read.pixel(x, 0)), want(expected.pixel(x, 0));
        EXPECT_NEAR(got.red(), want.red(), 1) << x;
        EXPECT_NEAR(got.green(), want.green(), 1) << x;
        EXPECT_NEAR(got.blue(), want.blue(), 1) << x;
    }
    // Adobe RGB holds more saturated colours: the saturated red's green and
    // blue go negative in sRGB, and are clipped to 0 there.
    EXPECT_GT(QColor(read.pixel(0, 0)).red(), QColor(colours[0]).red());
}

// A project folder whose library was replaced by another one (by hand, or by
// an older program that saved file by file): the open says so.
TEST(CrashSafeFiles, AProjectOpenedWithALibraryNotItsOwnIsReported)
{
    TempFolder tmp;
    auto ws = MadeMosaic(tmp.path(), tmp.file("lib"), 6, 1, 0xFF2050D0, 0xFFE03020);
    const QString project = tmp.file("p/x.fmp");
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, project, false)));
    ProjectLoadReport report;
    Workspace opened;
    ASSERT_TRUE(Ok(LoadProjectFolder(opened, project, &report)));
    EXPECT_TRUE(report.Warnings.isEmpty()) << report.Warnings.join('\n').toStdString();

    const struct {
        const char* Name;
        int Tiles, CellPx;
    } others[] = {{"other cell size", 6, 10}, {"no tiles", 0, 8}};
    for (const auto& other : others) {
        const testsupport::TestLibrary lib =
            testsupport::MakeTestLibrary("other", testsupport::DistinctColors(other.Tiles, 5), other.CellPx);
        ASSERT_TRUE(Ok(SaveTileLibTo(tmp.file("p"), *lib.Lib, lib.SourceMap, lib.FastMap, lib.PickerMap)));
        Workspace mixed;
        ASSERT_TRUE(Ok(LoadProjectFolder(mixed, project, &report))) << other.Name;
        ASSERT_EQ(report.Warnings.size(), 1) << other.Name;
        EXPECT_TRUE(report.Warnings.first().contains("does not belong to it")) << report.Warnings.first().toStdString();
    }
}
