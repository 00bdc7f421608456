// Writes the seed corpora of the fuzz harnesses from files the program
// itself writes: tile libraries built by the library builder (the fuzz
// fixture, a few shapes, an empty one and the built-in libraries), the
// built-in pattern files and the plain grid, and projects made by the
// make-mosaic pipeline and saved by project save, in compact form.
//
// usage: make_fuzz_seeds OUT_FOLDER BUILTIN_TILELIBS_FOLDER

#include "fuzz_support.h"

#include "common/file_io.h"
#include "engine/crop.h"
#include "engine/drawing.h"
#include "engine/flowing_file.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"
#include "imaging/tile_shape.h"
#include "patterns/pattern.h"
#include "tilelib/library_save.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The result is false in every case, so a caller can report and give up in one expression, either
// as "return Fail(...)" or as the right side of "||" after a step that may fail.
bool Fail(const QString& text)
{
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", qPrintable(text));
    return false;
}

// Puts a file into a corpus folder under a new name, so that seeds from many folders can share
// one.
bool CopyInto(const QString& file, const QString& folder, const QString& name)
{
    const QString target = pc::JoinPath(folder, name);
    // QFile::copy refuses to overwrite, so a seed left by an earlier run has to go first. The
    // result of the removal doesn't matter: if nothing was there, the copy works anyway.
    QFile::remove(target);
    return QFile::copy(file, target) || Fail(QStringLiteral("Cannot copy \"%1\"").arg(file));
}

// A library of `count` plain tiles of one shape, built from drawn samples.
bool BuildShapeLibrary(const QString& folder, int shape, float tileW, float tileH, int cell, int count)
{
    const QString samples = pc::JoinPath(folder, QStringLiteral("samples"));
    QDir().mkpath(samples);
    QList<pc::SampleRow> rows;
    QString error;
    // A count of 0 skips the loop and hands the builder an empty list of rows, which is how the
    // empty library is made. The colour formulas suit small counts: for the largest used here, 5,
    // red reaches 160 and green falls to 80.
    for (int i = 0; i < count; ++i) {
        const QString file = pc::JoinPath(samples, QStringLiteral("s%1.png").arg(i));
        const QImage sample = pc::NewPicture(16, 16, pc::ColorFromRGBA(uint8_t(i * 40), uint8_t(200 - i * 30), 90, 255));
        if (!pc::SaveImageAtomic(sample, file).ToError(&error))
            return Fail(error);
        rows.append({QStringLiteral("s%1").arg(i), file, QStringLiteral("1.25")});
    }
    auto lib = std::make_unique<pc::TTileLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof(pc::TTileLib));
    // The record is zeroed and given its defaults before the header fields below are set; doing
    // this later would wipe the shape and sizes.
    pc::NewTileLib(*lib);
    lib->Header.Shape = shape;
    lib->Header.TileWidth = tileW;
    lib->Header.TileHeight = tileH;
    lib->Header.CellWidthPx = cell;
    lib->Header.CellHeightPx = cell;
    lib->Header.LibName.Assign(QStringLiteral("seed %1").arg(shape));
    QImage a, b, c;
    return pc::BuildAndSaveTileLib(*lib, rows, folder, a, b, c, pc::NullProgress()).ToError(&error) || Fail(error);
}

// Besides filling the library corpus, this leaves the fixture library in the work folder, where
// ProjectSeeds reads it again. It therefore has to run before ProjectSeeds and with the same work
// folder.
bool LibrarySeeds(const QString& out, const QString& work, const QString& builtin)
{
    QString error;
    const QString fixture = pc::JoinPath(work, QStringLiteral("fixture"));
    if (!pcfuzz::BuildFixtureLibrary(fixture, &error))
        return Fail(error);
    if (!CopyInto(pc::TileLibFileName(fixture), out, QStringLiteral("fixture.dat")))
        return false;
    // Each row holds shape code, tile width, tile height, cell side in pixels and number of tiles.
    // Code and count together form the folder and seed names, as in "shape60-3.dat", so two rows
    // must not share both.
    struct Shape {
        int Code;
        float W, H;
        int Cell, Count;
    } shapes[] = {{60, 20, 20, 12, 3}, {10, 20, 10, 10, 5}, {30, 10, 10, 16, 2}, {0, 10, 10, 32, 0}};
    for (const Shape& s : shapes) {
        const QString folder = pc::JoinPath(work, QStringLiteral("shape%1-%2").arg(s.Code).arg(s.Count));
        if (!BuildShapeLibrary(folder, s.Code, s.W, s.H, s.Cell, s.Count) ||
            !CopyInto(pc::TileLibFileName(folder), out, QStringLiteral("shape%1-%2.dat").arg(s.Code).arg(s.Count)))
            return false;
    }
    for (const QString& name : QDir(builtin).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = pc::JoinPath(builtin, name);
        // Sub-folders that hold no library are passed over without an error; only a failed copy
        // stops the run.
        if (pc::TileLibExists(folder) &&
            !CopyInto(pc::TileLibFileName(folder), out, QStringLiteral("builtin-%1.dat").arg(name)))
            return false;
    }
    return true;
}

bool PatternSeeds(const QString& out, const QString& builtin)
{
    // The record is written as it lies in memory, with no conversion, so the seed follows the
    // struct's layout byte for byte.
    const pc::TPatternRec grid = pc::DefaultPattern();
    if (!pcfuzz::WriteWholeFile(pc::JoinPath(out, QStringLiteral("default.pat")),
                                reinterpret_cast<const char*>(&grid), sizeof grid))
        return Fail(QStringLiteral("Cannot write the plain grid"));
    QDirIterator it(builtin, {QStringLiteral("*.pat")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The name of the parent folder goes in front, because patterns of different libraries may
        // share a file name and would replace each other in the flat corpus. For example,
        // "stone/wave.pat" becomes "stone-wave.pat".
        const QString name = QFileInfo(file).dir().dirName() + QLatin1Char('-') + QFileInfo(file).fileName();
        if (!CopyInto(file, out, name))
            return false;
    }
    return true;
}

// A picture with some structure for the mosaics to match.
QImage SeedPicture()
{
    // ProjectSeeds passes this size, 300 x 240, as plain numbers when it computes the crop, so a
    // change here must be made there too.
    QImage img = pc::NewPicture(300, 240, 0xFF202020);
    QPainter p(&img);
    QLinearGradient g(0, 0, 300, 240);
    g.setColorAt(0, QColor(250, 40, 20));
    g.setColorAt(0.5, QColor(30, 200, 90));
    g.setColorAt(1, QColor(20, 60, 240));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QRectF(90, 60, 120, 120));
    return img;
}

// Runs each seed through the program's own steps in a fresh workspace: make the mosaic, alter it
// as the row's flags ask, save the project, read the file back and store its compact form. Nothing
// carries over from one seed to the next.
bool ProjectSeeds(const QString& out, const QString& work)
{
    QString error;
    const QString libFolder = pc::JoinPath(work, QStringLiteral("fixture"));
    pc::TTileLibHeader header;
    if (!pc::ReadTileLibHeader(pc::TileLibFileName(libFolder), header).ToError(&error))
        return Fail(error);

    // The pattern repeats every two rows, and the second row's cell is shifted by 0.5.
    pc::TPatternRec brick = pc::DefaultPattern();
    brick.PeriodRows = 2;
    brick.Cells[1][0].OffsetX = 0.5;
    // Starts as a copy of the brick pattern, so it keeps the two-row period and the shifted second
    // row. The row step and the height scale of both cells then drop to 0.75 together.
    pc::TPatternRec hex = brick;
    hex.StepFactorY = 0.75f;
    hex.Cells[0][0].ScaleY = 0.75;
    hex.Cells[1][0].ScaleY = 0.75;

    // The flags pick what happens after the mosaic is made: Paint changes one cell, Disable
    // renders again with three tiles switched off, and Ids draws the numbered view.
    struct Seed {
        const char* Name;
        pc::TPatternRec Pattern;
        double Width, Height, Gap;
        bool Paint, Disable, Ids;
    } seeds[] = {
        {"grid", pc::DefaultPattern(), 130, 100, 1, false, false, false},
        {"brick-painted", brick, 200, 150, 1, true, false, false},
        {"hex-rendered-again", hex, 160, 160, 0, false, true, true},
    };
    for (const Seed& s : seeds) {
        pc::Workspace ws;
        ws.Start(work, pc::JoinPath(work, QStringLiteral("documents")));
        // The list holds this one header, so the selected index 0 set below refers to the fixture
        // library.
        ws.SetListedLibraries({header});
        ws.SourcePicture = SeedPicture();
        pc::MakeMosaicSettings settings;
        settings.Library.Selected = 0;
        // Zeroing comes before the pattern is assigned, or it would erase it.
        std::memset(static_cast<void*>(&settings.Project), 0, sizeof settings.Project);
        settings.Project.Pattern = s.Pattern;
        settings.Width = s.Width;
        settings.Height = s.Height;
        settings.Gap = s.Gap;
        // The crop depends on the project's real size, which is derived from the pattern, width,
        // height and gap, so all of these must be set by now. The project computed here serves
        // only for that crop.
        const pc::TMosaicProject p = pc::ProjectForSettings(settings, header);
        settings.Crop = pc::ResetCropRect(300, 240, p.RealWidth, p.RealHeight);
        if (const pc::Status made = pc::MakeMosaic(ws, settings); !made)
            return Fail(made.message());
        if (s.Paint) {
            // The cell is changed directly in the render state and then repainted, so that the
            // picture agrees with the grid when both are saved. Tile 5 is within the fixture's 24
            // tiles.
            ws.RenderState->Cell(1, 1).Tile = 5;
            pc::RepaintCell(ws, 1, 1, ws.CurrentProject());
        }
        if (s.Disable)
            if (const pc::Status again = pc::RenderAgain(ws, {{0, false}, {3, false}, {7, false}}); !again)
                return Fail(again.message());
        if (s.Ids) {
            ws.RenderState->IDFontSize = 16;
            pc::DrawMosaicAsID(ws, ws.CurrentProject());
        }
        // Each seed is saved in a folder named after it, so the projects don't overwrite each
        // other's files.
        const QString file = pc::JoinPath(pc::JoinPath(work, QString::fromLatin1(s.Name)), QStringLiteral("p.fmp"));
        if (const pc::Status saved = pc::SaveProjectFolder(ws, file, true); !saved)
            return Fail(saved.message());
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("Cannot read \"%1\"").arg(file));
        // The saved file is read back from disk rather than taken from memory, so the seed holds
        // what project save really wrote.
        const QByteArray compact = pcfuzz::CompactProject(f.readAll());
        if (!pcfuzz::WriteWholeFile(pc::JoinPath(out, QString::fromLatin1(s.Name)), compact.constData(),
                                    compact.size()))
            return Fail(QStringLiteral("Cannot write a project seed"));
    }
    return true;
}

// Tiles files of flowing mosaics laid over the seed picture: squares,
// rectangles with guide lines and painted tiles, round tiles.
bool TilesSeeds(const QString& out)
{
    struct Seed {
        const char* Name;
        double TileWidth, TileHeight;
        int32_t Shape;
        bool Guides;
    } seeds[] = {
        {"squares", 10, 10, pc::tsSquare, false},
        {"rectangles-guided", 12, 6, pc::tsSquare, true},
        {"round", 8, 8, pc::tsRound, false},
    };
    for (const Seed& s : seeds) {
        // The layout measures 100 x 80, and the points of the guide line further down stay inside
        // that area.
        pc::FlowingLayoutSettings settings;
        settings.Width = 100;
        settings.Height = 80;
        settings.TileWidth = s.TileWidth;
        settings.TileHeight = s.TileHeight;
        settings.Shape = s.Shape;
        if (s.Guides)
            settings.GuideLines = {QPolygonF({QPointF(5, 5), QPointF(50, 60), QPointF(95, 20)})};
        pc::FlowingMosaic mosaic;
        QString error;
        if (!pc::LayFlowingTiles(SeedPicture(), settings, mosaic.Layout).ToError(&error))
            return Fail(error);
        mosaic.Sampled = pc::SampleTileColours(SeedPicture(), mosaic.Layout);
        // Tiles and Painted get one entry for each laid tile, in the same order. The modulo keeps
        // the numbers from 0 to 23, within the 24 tiles of the fixture library that the tiles
        // harness reads them against. With guides, tiles 0, 5, 10 and so on are marked as painted.
        for (size_t i = 0; i < mosaic.Layout.Tiles.size(); ++i) {
            mosaic.Tiles.push_back(int32_t(i % 24));
            mosaic.Painted.push_back(s.Guides && i % 5 == 0 ? 1 : 0);
        }
        const QByteArray bytes = pc::FlowingFileBytes(mosaic);
        if (!pcfuzz::WriteWholeFile(pc::JoinPath(out, QString::fromLatin1(s.Name)), bytes.constData(), bytes.size()))
            return Fail(QStringLiteral("Cannot write a tiles seed"));
    }
    return true;
}

// Commit records as a save writes them (renames of temporaries, one from a
// hidden sub-folder, a removal), and one planted record that reaches out.
bool RecordSeeds(const QString& out)
{
    // The names match the files that the record harness sets up before each run, so the renames
    // and removals find something to act on; change them together. A space in a name is written as
    // %20, since spaces separate the fields.
    const QByteArray records[] = {
        "pebblecraft commit 1\nR .pcsave-1 a.dat\nR .pcsave-2 b.dat\nend\n",
        "pebblecraft commit 1\nR .pcsave-1 a.dat\nR .pcsave-2 c.dat\nD b.dat\nend\n",
        "pebblecraft commit 1\nR .pcsave-sub/Sheet_X1%20Y1.jpg Sheet_X1%20Y1.jpg\nD link.dat\nend\n",
        "pebblecraft commit 1\nD ../home/victim.txt\nend\n",
    };
    int n = 0;
    // The counter is raised before use, so the seeds are named record1 to record4.
    for (const QByteArray& record : records)
        if (!pcfuzz::WriteWholeFile(pc::JoinPath(out, QStringLiteral("record%1").arg(++n)), record.constData(),
                                    record.size()))
            return Fail(QStringLiteral("Cannot write a record seed"));
    return true;
}

} // namespace

// Exits with 0 when every corpus was written, 1 when a step failed and 2 when the arguments are
// wrong.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT_FOLDER BUILTIN_TILELIBS_FOLDER\n");
        return 2;
    }
    pcfuzz::StartApplication();
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString builtin = QString::fromLocal8Bit(argv[2]);
    // Holds the libraries and projects made along the way and is deleted when main returns; only
    // the corpora in the output folder remain.
    QTemporaryDir work;
    const QString libs = pc::JoinPath(out, QStringLiteral("tilelib"));
    const QString patterns = pc::JoinPath(out, QStringLiteral("pattern"));
    const QString projects = pc::JoinPath(out, QStringLiteral("project"));
    const QString records = pc::JoinPath(out, QStringLiteral("record"));
    const QString tiles = pc::JoinPath(out, QStringLiteral("tiles"));
    // Creates the folders before any seed is written, as the copy and write helpers don't create
    // them. Fail returns false, so the comma operator supplies the exit code 1.
    for (const QString& d : {libs, patterns, projects, records, tiles})
        if (!QDir().mkpath(d))
            return Fail(QStringLiteral("Cannot create \"%1\"").arg(d)), 1;
    // The chain stops at the first failure, and seeds written up to then stay in place.
    // LibrarySeeds must stay ahead of ProjectSeeds, which needs the fixture library it builds.
    const bool ok = LibrarySeeds(libs, work.path(), builtin) && PatternSeeds(patterns, builtin) &&
                    ProjectSeeds(projects, work.path()) && RecordSeeds(records) && TilesSeeds(tiles);
    return ok ? 0 : 1;
}
