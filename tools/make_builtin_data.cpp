// Writes the built-in tile libraries into a Data/Tilelibs folder: sample
// photographs drawn procedurally, each library built and saved through the
// same code the library editor uses, plus sample photos, pattern files with
// thumbnails and the "no sample" picture.

#include "builtin_libraries.h"
#include "common/file_io.h"
#include "pattern_files.h"
#include "tile_photos.h"
#include "tilelib/library_save.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

namespace {

// Draws the photos, builds the library from them, then adds the showcase picture and the patterns.
// The first failure returns false with the reason in error; files written up to that point are
// left in place.
bool WriteLibrary(const pctools::LibraryDef& def, const QString& root, QString* error)
{
    const QString folder = pc::JoinPath(root, def.Folder);
    const QString samples = pc::JoinPath(folder, QStringLiteral("samples"));
    // mkpath creates missing parents too, so this one call also makes the library folder itself.
    if (!QDir().mkpath(samples)) {
        *error = QStringLiteral("Cannot create the folder \"%1\"").arg(samples);
        return false;
    }

    QList<pc::SampleRow> rows;
    int index = 0;
    for (const pctools::TileColour& tile : def.Tiles) {
        // Files count from 000 while tile names count from 001, so the tile numbered 017 has its
        // photo in 016.png.
        const QString file = pc::JoinPath(samples, QStringLiteral("%1.png").arg(index, 3, 10, QLatin1Char('0')));
        // Seeds the drawing from the range and the position, so each tile has its own seed. Seed
        // 1010 yields 1010000, 1010001 and so on; ranges stay apart as long as none reaches 1000
        // tiles.
        const QImage photo =
            pctools::DrawTilePhoto(def.PhotoW, def.PhotoH, tile.Colour, def.Look, def.Seed * 1000 + uint64_t(index));
        if (!pc::SaveImageAtomic(photo, file).ToError(error))
            return false;
        // The cost travels as text with two decimals, 18 becoming "18.00", and the row refers to
        // the photo by its path, so the file has to be saved before the library is built.
        rows.append({tile.Name, file, QString::number(double(def.TileCost), 'f', 2)});
        ++index;
    }

    auto lib = std::make_unique<pc::TTileLib>();
    // Comes before the header fields are assigned, so that the definition's values are the ones
    // that remain.
    pc::NewTileLib(*lib);
    pc::TTileLibHeader& h = lib->Header;
    h.Shape = def.Shape;
    h.SizeUnit = def.SizeUnit;
    h.TileWidth = def.TileWidth;
    h.TileHeight = def.TileHeight;
    h.CellWidthPx = def.CellW;
    h.CellHeightPx = def.CellH;
    h.CellWidthPx2 = def.CellW2;
    h.CellHeightPx2 = def.CellH2;
    h.CostRaw = def.CostRaw;
    h.CostFinish = def.CostFinish;
    h.Weight = def.Weight;
    h.LibName.Assign(def.LibName);
    h.Brand.Assign(def.Brand);
    h.Material.Assign(def.Material);
    h.Manufacturer.Assign(def.Manufacturer);
    h.ShipTo.Assign(def.ShipTo);
    h.MOQ.Assign(def.MOQ);
    h.OrderLink.Assign(def.OrderLink);
    h.Note.Assign(def.Note);

    QImage sourceMap, fastMap, pickerMap;
    if (!pc::BuildAndSaveTileLib(*lib, rows, folder, def.Pack, sourceMap, fastMap, pickerMap, pc::NullProgress())
             .ToError(error))
        return false;

    // Takes the colour a third of the way through the palette; with 127 tiles that is index 42.
    // The range must have at least one tile.
    const pc::TAlphaColor showcase = def.Tiles[def.Tiles.size() / 3].Colour;
    if (!pc::SaveImageAtomic(pctools::DrawSingleSample(240, 240, showcase, def.Look, def.Shape, def.Seed),
                             pc::SingleSampleFileName(folder)).ToError(error))
        return false;
    for (const pctools::PatternDef& p : def.Patterns)
        if (!pctools::WritePatternFiles(folder, p.FileName, p.Pattern, def.Shape, def.TileWidth, def.TileHeight,
                                        error))
            return false;
    return true;
}

} // namespace

// Exits with 0 on success, 1 when something cannot be written and 2 on wrong usage. The first
// library that fails ends the run.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this must be
    // set before it. Offscreen lets the tool run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes the options it recognises
    // from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_builtin_data DATA_TILELIBS_FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    QString error;
    if (!QDir().mkpath(root)) {
        std::fprintf(stderr, "Cannot create the folder \"%s\"\n", qPrintable(root));
        return 1;
    }
    if (!pc::SaveImageAtomic(pctools::DrawNoSamplePicture(240, 240), pc::NoSamplePictureFileName(root)).ToError(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (const pctools::LibraryDef& def : pctools::BuiltinLibraries()) {
        if (!WriteLibrary(def, root, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
