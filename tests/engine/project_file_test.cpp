// The project file: byte layout, save and load of the block, refusal of
// damaged files, the folder rules of saving, and the picture to match when
// "Mainimage_ready.bmp" is lost.
#include "engine/project_file.h"

#include "common/file_io.h"
#include "engine/drawing.h"
#include "engine/match_options.h"
#include "engine/matching.h"
#include "engine/workspace.h"
#include "mosaic_fixtures.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pc;

namespace {

using testsupport::gradientImage;

// A workspace holding a made mosaic of cols x rows cells.
std::unique_ptr<Workspace> MadeMosaic(int cols, int rows)
{
    // The library and its fast map have to be in place before RenderMosaic runs, as it matches and
    // draws with them. Five plain tiles of 4 x 4 pixels keep the pictures small and the cell
    // arithmetic easy to follow.
    auto ws = testsupport::NewWorkspace();
    testsupport::SetSolidTiles(ws->WorkingLib,
                               {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}}, 4, 4);
    ws->FastMap = testsupport::SolidFastMap(ws->WorkingLib, 4, 4, 1);
    ws->SourceMap = testsupport::solidImage(80 * 10, 20, 0xFF336699);
    ws->PickerMap = testsupport::solidImage(160, 48, 0xFFFFFFFF);
    ws->SourcePicture = gradientImage(120, 90);
    ws->ReadyPicture = gradientImage(100, 75);
    TMosaicProject p = testsupport::PlainProject(cols, rows, 4, 4);
    p.GapColor = 0xFF808080;
    // Fills the cells through the real matching, so the tests save real samples and matches, not
    // invented ones. It is an EXPECT because this function returns a value.
    EXPECT_TRUE(Ok(RenderMosaic(*ws, p, ws->ReadyPicture)));
    // Set by hand because the helper calls RenderMosaic directly and does not go through
    // MakeMosaic.
    ws->RenderState->MosaicReady = 1;
    return ws;
}

// Covers the whole block of about 52 MB: project, flags and every cell of the full grid, including
// those outside the mosaic's own columns and rows.
bool SameBlock(const TRenderState& a, const TRenderState& b) { return std::memcmp(&a, &b, sizeof(TRenderState)) == 0; }

} // namespace

TEST(ProjectFile, LayoutOfTheSavedBlock)
{
    // The cells start at byte 2932 and take 52 bytes each, 1000 rows to a column. Column 180 adds
    // 180 * 52,000 = 9,360,000 and row 144 adds 144 * 52 = 7,488, which makes 9,370,420. A field
    // added or resized before the grid moves this and breaks saved projects.
    EXPECT_EQ(offsetof(TRenderState, CellGrid[180][144]), 9'370'420u);
    // The smallest grid that contains cell (180, 144), which makes the cell read back below the
    // last one in use.
    auto ws = MadeMosaic(181, 145);
    ws->RenderState->Cell(180, 144).Tile = 3;
    testsupport::TempFolder dir;
    const QString file = dir.file("p.fmp");
    QString error;
    ASSERT_TRUE(SaveProject(*ws, file).ToError(&error)) << error.toStdString();
    const QByteArray bytes = testsupport::readAll(file);
    // 2,932 bytes before the grid, 1000 * 52,000 bytes of cells and 4 bytes after them. The file
    // has this size however few cells the mosaic uses.
    ASSERT_EQ(bytes.size(), 52'002'936);
    EXPECT_EQ(std::memcmp(bytes.constData(), &ws->CurrentProject(), 2912), 0);
    EXPECT_EQ(uint8_t(bytes[2912]), 1);
    int32_t tile = 0;
    // The tile number sits 36 bytes into the cell's record. Copying it out avoids reading an int
    // through a char pointer that may not be aligned for it.
    std::memcpy(&tile, bytes.constData() + 9'370'420 + 36, 4);
    EXPECT_EQ(tile, 3);
    // Cells are stored column after column, so everything from column 181 on is one unbroken run,
    // starting at byte 9,414,932.
    const qint64 firstUnused = 2932 + 181 * 52'000;
    EXPECT_TRUE(std::all_of(bytes.constBegin() + firstUnused, bytes.constEnd(), [](char b) { return b == 0; }))
        << "nothing beyond the used columns on a first save";
    for (const QString& side : {QStringLiteral("Mosaic.JPG"), QStringLiteral("Mainimage_org.JPG"),
                                QStringLiteral("Mainimage_ready.bmp")})
        EXPECT_TRUE(FileExists(dir.file(side))) << side.toStdString();
}

TEST(ProjectFile, SaveThenLoadIntoAFreshWorkspaceGivesTheSameBlockAndPicture)
{
    auto ws = MadeMosaic(23, 17);
    ws->RenderState->Cell(4, 5).Tile = 1; // painted by hand
    // A field of the block outside the project and the cells, set so that the comparison also
    // covers what lies around them.
    ws->RenderState->IDFontSize = 16;
    // The tile was changed only in the cell. Drawing again brings it into the picture that the
    // loaded mosaic is compared with.
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*ws, ws->CurrentProject())));
    testsupport::TempFolder dir;
    const QString file = dir.file("garden.fmp");
    ASSERT_TRUE(SaveProject(*ws, file));

    auto fresh = testsupport::NewWorkspace();
    QString error;
    // LoadProject fills only the block. The library and the fast map are therefore copied over by
    // hand before the fresh workspace can draw.
    ASSERT_TRUE(LoadProject(*fresh->RenderState, file).ToError(&error)) << error.toStdString();
    EXPECT_TRUE(SameBlock(*fresh->RenderState, *ws->RenderState));
    std::memcpy(static_cast<void*>(&fresh->WorkingLib), &ws->WorkingLib, sizeof(TTileLib));
    fresh->FastMap = ws->FastMap;
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*fresh, fresh->CurrentProject())));
    EXPECT_EQ(fresh->MosaicPicture, ws->MosaicPicture);
    // With cells of 4 pixels, 18 / 4 gives column 4 and 22 / 4 gives row 5, the cell painted by
    // hand.
    EXPECT_EQ(CellAtPoint(*fresh->RenderState, 18, 22), (TCellPos{4, 5}));
}

TEST(ProjectFile, DamagedFilesAreRefusedAndChangeNothing)
{
    auto ws = MadeMosaic(10, 8);
    testsupport::TempFolder dir;
    const QString file = dir.file("project.fmp");
    ASSERT_TRUE(SaveProject(*ws, file));

    // Each case changes the saved file in place (a few bytes, or its length)
    // and is undone afterwards, so the 52 MB file is written only once.
    const qint64 project = offsetof(TRenderState, CurrentProject);
    const qint64 pattern = project + offsetof(TMosaicProject, Pattern);
    // A case changes either the length or some values: size is -1 when the length stays, and
    // values is empty when only the length changes.
    struct Case {
        const char* what;
        qint64 size;                                   // new file length, or -1
        std::vector<std::pair<qint64, int32_t>> values; // int32 values written at offsets
    };
    // The grid holds 1000 columns, so 1001 is the first count that can't fit. In "unbounded
    // picture" both sides are 2^20, which makes 2^40 pixels, more than a 32-bit product can hold.
    const Case cases[] = {
        {"one byte short", kProjectFileSize - 1, {}},
        {"one byte long", kProjectFileSize + 1, {}},
        {"only the project head", 2912, {}},
        {"1001 columns", -1, {{project + offsetof(TMosaicProject, Cols), 1001}}},
        {"negative rows", -1, {{project + offsetof(TMosaicProject, Rows), -1}}},
        {"grid of 5000 columns", -1, {{offsetof(TRenderState, GridCols), 5000}}},
        {"negative grid rows", -1, {{offsetof(TRenderState, GridRows), -7}}},
        {"cell 5000 pixels wide", -1, {{project + offsetof(TMosaicProject, CellWidthPx), 5000}}},
        {"unbounded picture",
         -1,
         {{project + offsetof(TMosaicProject, PictureWidth), 1 << 20},
          {project + offsetof(TMosaicProject, PictureHeight), 1 << 20}}},
        {"negative picture height", -1, {{project + offsetof(TMosaicProject, PictureHeight), -1}}},
        {"pattern period 0", -1, {{pattern + offsetof(TPatternRec, PeriodCols), 0}}},
    };
    auto target = testsupport::NewWorkspace();
    target->RenderState->CurrentProject.Cols = 42; // something to keep
    // The last cell of the full grid. Together with the column count near the start, it gives a
    // refused load something to disturb at both ends of the block.
    target->RenderState->Cell(999, 999).Tile = 7;
    // Kept on the heap, since a block of 52 MB would overflow an ordinary stack.
    const std::unique_ptr<TRenderState> before = MakeZeroed<TRenderState>();
    std::memcpy(static_cast<void*>(before.get()), target->RenderState.get(), sizeof(TRenderState));
    const QByteArray original = testsupport::readAll(file);
    for (const Case& c : cases) {
        {
            // The inner scope closes the file at its end, so the damage is written out before
            // LoadProject opens the same path.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            if (c.size >= 0) {
                ASSERT_TRUE(f.resize(c.size));
            }
            for (const auto& [offset, value] : c.values) {
                ASSERT_TRUE(f.seek(offset));
                f.write(reinterpret_cast<const char*>(&value), sizeof value);
            }
        }
        QString error;
        EXPECT_FALSE(LoadProject(*target->RenderState, file).ToError(&error)) << c.what;
        EXPECT_TRUE(error.contains(file)) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(SameBlock(*target->RenderState, *before)) << c.what;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(kProjectFileSize));
        // A shortened file is rewritten from where it was cut, for example from byte 2912 to the
        // end. For the file one byte too long, from equals the full size: the resize above has
        // already undone it and nothing is written.
        const qint64 from = c.size >= 0 ? std::min(c.size, kProjectFileSize) : 0;
        // Changed values are undone by rewriting the first 4096 bytes only. A new case that
        // patches a field further into the file needs a larger range, or its damage stays for the
        // cases after it.
        const qint64 to = c.size >= 0 ? kProjectFileSize : 4096;
        ASSERT_TRUE(f.seek(from));
        f.write(original.constData() + from, to - from);
    }
    QString error;
    EXPECT_FALSE(LoadProject(*target->RenderState, dir.file("missing.fmp")).ToError(&error));
    EXPECT_TRUE(error.contains("missing.fmp"));
    // The restored file loads again, which shows that the refusals came from the damage and that
    // each case was fully undone.
    ASSERT_TRUE(LoadProject(*target->RenderState, file).ToError(&error)) << error.toStdString();
    EXPECT_TRUE(SameBlock(*target->RenderState, *ws->RenderState));
}

TEST(ProjectFile, SavingIntoAnotherProjectsFolderAsksFirst)
{
    auto ws = MadeMosaic(6, 5);
    testsupport::TempFolder dir;
    const QString first = dir.file("first.fmp");
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, first, false)));
    EXPECT_TRUE(TileLibExists(dir.path()));
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, first, false))) << "saving the same project again";

    const QByteArray library = testsupport::readAll(TileLibFileName(dir.path()));
    // Makes the library in memory differ from the saved one, so the comparison below would notice
    // if the refused save had written it.
    ws->WorkingLib.Tiles[0].Enabled = 0;
    const QString second = dir.file("second.fmp");
    // The last argument says whether the user has agreed to share the folder. With false, another
    // project there stops the save with its own status code, which lets a caller ask instead of
    // just reporting an error.
    Status s = SaveProjectFolder(*ws, second, false);
    EXPECT_EQ(s.code(), Status::Code::FolderInUse);
    EXPECT_TRUE(s.message().contains("first.fmp")) << s.message().toStdString();
    EXPECT_FALSE(FileExists(second));
    EXPECT_EQ(testsupport::readAll(TileLibFileName(dir.path())), library) << "the other project's library is kept";
    EXPECT_EQ(OtherProjectFiles(second), QStringList{QDir(dir.path()).absoluteFilePath("first.fmp")});

    const QString sub = ProjectSubFolderFile(second);
    // The suggested way out is a folder named after the project, inside the one asked for, where
    // no other project's library is in the way.
    EXPECT_EQ(sub, QDir(dir.path()).absoluteFilePath("second/second.fmp"));
    EXPECT_TRUE(Ok(SaveProjectFolder(*ws, sub, false)));
    EXPECT_TRUE(FileExists(sub));
    EXPECT_TRUE(Ok(SaveProjectFolder(*ws, second, true))) << "the user agreed";

    // A library folder is in use as well.
    const QString libFolder = dir.mkdir("lib");
    // This folder has no project file at all, only a library, and that alone must be enough to
    // stop the save.
    ASSERT_TRUE(SaveTileLibTo(libFolder, ws->WorkingLib, ws->SourceMap, ws->FastMap, ws->PickerMap));
    s = SaveProjectFolder(*ws, libFolder + "/p.fmp", false);
    EXPECT_EQ(s.code(), Status::Code::FolderInUse);
    EXPECT_TRUE(s.message().contains("library"));
}

TEST(ProjectFile, NamesThatWouldLeaveAStuckFolderAreRefusedBeforeAnythingIsWritten)
{
    auto ws = MadeMosaic(4, 4);
    testsupport::TempFolder dir;
    dir.mkdir("existing");
    const QString fifo = dir.file("pipe.fmp");
    // Opening a pipe for writing waits until someone reads from it, so the kind of file has to be
    // checked before it is opened, or the save would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* What;
        QString Name;
        const char* Reason;
    };
    // File names are commonly limited to 255 bytes. With 243 letters the project file's own name
    // still fits at 247, but ".options.json" adds 13 and makes 256.
    const Case cases[] = {
        {"a trailing separator", dir.file("garden") + "/", "it is a folder"},
        {"an existing folder", dir.file("existing"), "it is a folder"},
        {"the root folder", "/", "it is a folder"},
        {"a name whose options file is too long", dir.file("new/" + QString(243, QLatin1Char('p')) + ".fmp"),
         "too long"},
        {"a pipe", fifo, "not a regular file"},
    };
    // Hidden entries are listed too, so a temporary file left behind by a refused save would also
    // be noticed. The folder "new" must not appear either.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        const Status s = SaveProjectFolder(*ws, c.Name, false);
        EXPECT_FALSE(s.ok()) << c.What;
        EXPECT_TRUE(s.message().contains(QDir::toNativeSeparators(c.Name)) && s.message().contains(c.Reason))
            << c.What << ": " << s.message().toStdString();
        // SaveProject has to refuse the same names by itself, since it can be called without
        // SaveProjectFolder.
        EXPECT_FALSE(SaveProject(*ws, c.Name).ok()) << c.What;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // Checked separately, because the listing above does not look inside folders.
    EXPECT_TRUE(QDir(dir.file("existing")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // One byte shorter, the options file's name fits: the project is saved.
    EXPECT_TRUE(Ok(SaveProjectFolder(*ws, dir.file("new/" + QString(242, QLatin1Char('p')) + ".fmp"), false)));
}

TEST(ProjectFile, LongFolderPathSavesIntoTheRealFolder)
{
    auto ws = MadeMosaic(4, 4);
    testsupport::TempFolder dir;
    QString folder = dir.path();
    // Each round adds 61 bytes, so the path ends between 301 and 361 bytes. That is longer than
    // the library header can hold, while each added folder name stays short enough to create.
    while (folder.toUtf8().size() <= 300)
        folder += "/" + QString(60, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/long.fmp";
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, file, false)));
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(TileLibExists(folder));
    EXPECT_TRUE(FileExists(folder + "/Mainimage_ready.bmp"));
    const QByteArray stamped = ws->WorkingLib.Header.Folder.Bytes();
    // The header keeps only the first 255 bytes of the path. The files checked above are in the
    // full folder, so saving can't depend on this shortened copy.
    EXPECT_EQ(stamped.size(), 255);
    EXPECT_EQ(stamped, (folder + "/").toUtf8().left(255));
    // A path written beyond its field would damage what lies next to it in the header, so the
    // fields that identify the library are checked as well.
    EXPECT_EQ(ws->WorkingLib.Header.Magic, kTileLibMagic);
    EXPECT_EQ(ws->WorkingLib.Header.Version, kTileLibVersion);
}

TEST(ProjectFile, ReadyPictureRebuiltFromTheCellsMatchesTheSameWay)
{
    auto ws = MadeMosaic(19, 13);
    // RenderMosaic below overwrites the workspace's cells, so the first result has to be copied
    // before it runs.
    const std::unique_ptr<TRenderState> made = MakeZeroed<TRenderState>();
    std::memcpy(static_cast<void*>(made.get()), ws->RenderState.get(), sizeof(TRenderState));
    const QImage rebuilt = ReadyPictureFromCells(*ws->RenderState);
    // Each cell gives back a block of 6 x 6 pixels, here 114 x 78 in all. The picture first
    // matched was 100 x 75, so the rebuilt one is not that picture but has to lead to the same
    // cells.
    ASSERT_EQ(rebuilt.size(), QSize(19 * 6, 13 * 6));
    ASSERT_TRUE(Ok(RenderMosaic(*ws, ws->CurrentProject(), rebuilt)));
    for (int c = 0; c < 19; ++c)
        for (int r = 0; r < 13; ++r) {
            const TCellRec& a = made->Cell(c, r);
            const TCellRec& b = ws->RenderState->Cell(c, r);
            // The whole record is compared, samples and working values included, not just the tile
            // chosen.
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << c << "," << r;
        }
}

TEST(ProjectFile, MatchingChoicesTravelInTheOptionsFileBesideTheProject)
{
    auto ws = MadeMosaic(6, 5);
    ws->Matching.Distance = ColourDistance::Ciede2000;
    ws->Matching.Dither = Diffusion::Sierra;
    ws->Matching.Serpentine = true;
    // Tile 3 has a count of 0, an entry that must come back as it is and not be dropped as empty.
    ws->Matching.Stock = {{1, 40}, {3, 0}};
    ws->Matching.MaxColors = 3;
    testsupport::TempFolder dir;
    const QString file = dir.file("garden.fmp");
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, file, false)));
    const QString options = dir.file("garden.options.json");
    ASSERT_TRUE(FileExists(options));
    // The project file itself is the block, byte for byte.
    EXPECT_EQ(testsupport::readAll(file),
              QByteArray(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState)));

    auto loaded = testsupport::NewWorkspace();
    ProjectLoadReport report;
    ASSERT_TRUE(Ok(LoadProjectFolder(*loaded, file, &report)));
    EXPECT_EQ(loaded->Matching, ws->Matching);
    EXPECT_TRUE(report.Warnings.isEmpty()) << report.Warnings.join('\n').toStdString();

    // Without the file: the defaults, and nothing to report.
    ASSERT_TRUE(QFile::remove(options));
    // The workspace still holds the choices from the load before, so finding the defaults shows
    // that loading resets them when there is no options file.
    ASSERT_TRUE(Ok(LoadProjectFolder(*loaded, file, &report)));
    EXPECT_TRUE(loaded->Matching.IsDefault());
    EXPECT_TRUE(report.Warnings.isEmpty());

    // A malformed file: the project loads with the defaults and a warning naming the file.
    const char* malformed[] = {
        "{\"distance\": \"oklab\"",
        "[1, 2]",
        "{\"distance\": \"lab\"}",
        "{\"dither\": 3}",
        "{\"serpentine\": \"yes\"}",
        "{\"max_colors\": -1}",
        "{\"max_colors\": 2.5}",
        "{\"stock\": [{\"id\": 5000, \"count\": 1}]}",
        "{\"stock\": [{\"id\": 4, \"count\": -3}]}",
        "{\"stock\": {\"4\": 3}}",
    };
    for (const char* text : malformed) {
        QFile f(options);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // Puts choices that are not the defaults back before each load. Otherwise the defaults
        // left by the previous text would let the check below pass without any reset.
        loaded->Matching = ws->Matching;
        ASSERT_TRUE(Ok(LoadProjectFolder(*loaded, file, &report))) << text;
        EXPECT_TRUE(loaded->Matching.IsDefault()) << text;
        // The same report is used for every load, so a count of one also shows that earlier
        // warnings are cleared.
        ASSERT_EQ(report.Warnings.size(), 1) << text;
        EXPECT_TRUE(report.Warnings.first().contains("garden.options.json")) << report.Warnings.first().toStdString();
    }
}

TEST(ProjectFile, DiffusionChoicesAreWrittenOnlyWhenTheyAreNotTheDefaults)
{
    // An options file of the original choices keeps its bytes.
    MatchSettings s;
    s.Distance = ColourDistance::Oklab;
    s.MaxColors = 4;
    // The five keys here are always written, even at their default values. The keys for the space
    // and strength of the diffusion and for a named choice are absent because this setting doesn't
    // need them.
    const QByteArray original = "{\n    \"distance\": \"oklab\",\n    \"dither\": \"floyd-steinberg\",\n"
                                "    \"max_colors\": 4,\n    \"serpentine\": false,\n    \"stock\": [\n    ]\n}\n";
    EXPECT_EQ(MatchSettingsToJson(s), original);

    // The later choices travel, and the named choice is written beside its keys.
    struct Case {
        MatchSettings Settings;
        QStringList NewKeys;
    };
    MatchSettings linear = s, weak = s, recommended = s;
    linear.DiffuseIn = DiffusionSpace::Linear;
    weak.DiffuseIn = DiffusionSpace::Lab;
    // A strength of 0 is a real choice, different from the default, so it must be written and not
    // taken for an unset value.
    weak.Strength = 0;
    ASSERT_TRUE(ApplyMatchingPreset("recommended", recommended));
    for (const Case& c : {Case{linear, {"diffuse_in"}}, Case{weak, {"diffuse_in", "diffusion_strength"}},
                          Case{recommended, {"diffuse_in", "matching"}}}) {
        const QByteArray json = MatchSettingsToJson(c.Settings);
        // QJsonObject returns its keys in alphabetical order, so NewKeys has to list them in that
        // order too.
        QStringList keys = QJsonDocument::fromJson(json).object().keys();
        for (const QString& k : {"distance", "dither", "max_colors", "serpentine", "stock"})
            keys.removeOne(k);
        EXPECT_EQ(keys, c.NewKeys) << json.toStdString();
        MatchSettings back;
        ASSERT_TRUE(MatchSettingsFromJson(json, "a.options.json", back).ok());
        EXPECT_EQ(back, c.Settings) << json.toStdString();
    }

    // The named choice first, the keys beside it win; bad values are refused naming the key.
    MatchSettings read;
    ASSERT_TRUE(MatchSettingsFromJson(R"({"matching": "recommended", "diffusion_strength": 60})", "a", read).ok());
    EXPECT_EQ(read.DiffuseIn, DiffusionSpace::Linear);
    EXPECT_EQ(read.Strength, 60);
    // The strength of 60 replaces the one from "recommended", so the settings no longer equal any
    // named choice and the name comes back empty.
    EXPECT_EQ(MatchingPresetOf(read), "");
    for (const char* bad : {R"({"diffuse_in": "xyz"})", R"({"diffusion_strength": 101})",
                            R"({"diffusion_strength": "full"})", R"({"matching": "best"})"}) {
        const Status st = MatchSettingsFromJson(bad, "a.options.json", read);
        ASSERT_FALSE(st.ok()) << bad;
        // Takes the text between the first two quotation marks, which is the key: {"diffuse_in":
        // "xyz"} gives diffuse_in.
        const QString key = QString(bad).section('"', 1, 1);
        EXPECT_TRUE(st.message().contains("\"a.options.json\"") && st.message().contains(key))
            << st.message().toStdString();
    }
}

// A merged library's libraries (their own costs, weights and packs) are kept
// with the project and read back; a single library without a pack leaves no
// such file, and a damaged or mismatched one is reported and not used.
TEST(ProjectFile, TheLibrariesOfAMergedLibraryTravelWithTheProject)
{
    auto ws = MadeMosaic(6, 5);
    // The two parts divide the five tiles of MadeMosaic without a gap: this one takes tiles 0 and
    // 1 and has a pack, the next takes tiles 2 to 4 and has none.
    LibraryPart a = PartFromHeader(ws->WorkingLib.Header, 0, 2, TilePack{225, 4.05});
    a.Name = "Cheap";
    a.CostRaw = 18;
    // A float can't hold 0.9 exactly. Widened to a double it prints as 0.8999999..., which is what
    // the check on the file's text further down looks for.
    a.Weight = 0.9f;
    LibraryPart b = PartFromHeader(ws->WorkingLib.Header, 2, 3);
    b.Name = "Dear";
    b.Manufacturer = "Smalti House";
    b.CostRaw = 25000;
    ws->WorkingParts = {a, b};
    testsupport::TempFolder dir;
    const QString file = dir.file("garden.fmp");
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, file, false)));
    const QString list = dir.file("libraries.json");
    ASSERT_TRUE(FileExists(list));

    auto loaded = testsupport::NewWorkspace();
    ProjectLoadReport report;
    ASSERT_TRUE(Ok(LoadProjectFolder(*loaded, file, &report)));
    EXPECT_TRUE(report.Warnings.isEmpty()) << report.Warnings.join('\n').toStdString();
    ASSERT_EQ(loaded->WorkingParts.size(), 2u);
    EXPECT_EQ(loaded->WorkingParts[1].Name, "Dear");
    EXPECT_EQ(loaded->WorkingParts[1].Manufacturer, "Smalti House");
    EXPECT_EQ(loaded->WorkingParts[1].CostRaw, 25000.0f);
    EXPECT_EQ(loaded->WorkingParts[1].FirstTile, 2);
    EXPECT_EQ(loaded->WorkingParts[0].Weight, 0.9f);
    ASSERT_TRUE(loaded->WorkingParts[0].Pack.has_value());
    EXPECT_EQ(loaded->WorkingParts[0].Pack->TilesPerPack, 225);
    EXPECT_FALSE(testsupport::readAll(list).contains("0.899999")) << "costs and weights written as entered";

    // The first text counts 2 + 2 = 4 tiles where the library has 5. The two with a bad cost or
    // pack count 5 tiles, so the warning must come from the key named beside them.
    const struct {
        const char* Text;
        const char* Why;
    } bad[] = {{"{\"libraries\": [{\"tiles\": 2}, {\"tiles\": 2}]}", "does not match"},
               {"{\"libraries\": [{\"tiles\": 5, \"costRaw\": -1}]}", "\"costRaw\""},
               {"{\"libraries\": 3}", "\"libraries\""},
               {"{\"libraries\": [{\"tiles\": 5, \"pack\": {\"tilesPerPack\": 0, \"pricePerPack\": 1}}]}",
                "\"tilesPerPack\""}};
    for (const auto& c : bad) {
        testsupport::writeAll(list, c.Text);
        ASSERT_TRUE(Ok(LoadProjectFolder(*loaded, file, &report))) << c.Text;
        ASSERT_EQ(report.Warnings.size(), 1) << c.Text;
        EXPECT_TRUE(report.Warnings.first().contains("libraries.json")) << report.Warnings.first().toStdString();
        EXPECT_TRUE(report.Warnings.first().contains(c.Why)) << report.Warnings.first().toStdString();
        // A refused list is dropped as a whole. One part made from the library's header takes its
        // place and covers all five tiles, so the project stays usable.
        ASSERT_EQ(loaded->WorkingParts.size(), 1u) << "the library file's header prices every tile";
        EXPECT_EQ(loaded->WorkingParts[0].TileCount, 5);
    }

    // One library without a pack needs no list: an old one is removed.
    ws->WorkingParts = SingleLibraryParts(ws->WorkingLib);
    // Saves into the folder that still has the damaged list from the loop above. If it stayed
    // there, the next load would warn about a list this project doesn't need.
    ASSERT_TRUE(Ok(SaveProjectFolder(*ws, file, false)));
    EXPECT_FALSE(FileExists(list));
}
