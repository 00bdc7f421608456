/*
 * Makes the inputs the benchmarks run on and keeps the costly ones in function-local statics,
 * built at first use and handed out by const reference until the process ends. Demo10Mosaic chains
 * most of the other helpers: it copies the loaded library, lays out a project, builds a fast map,
 * samples the photograph and matches the cells. Load errors end the process through Fail, so
 * callers have no status to check. The two map caches are filled without a lock, so they need
 * calls from one thread at a time.
 */
#include "bench_support.h"

#include "common/file_io.h"
#include "engine/matching.h"
#include "imaging/fitting.h"
#include "tilelib/builders.h"
#include "tilelib/maps.h"

#include <QCoreApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace pcbench {

// std::exit runs the destructors of statics but not those of the callers' local objects.
void Fail(const QString& message)
{
    std::fprintf(stderr, "pebblecraft-bench: %s\n", qPrintable(message));
    std::exit(1);
}

QString BuiltinLibraryFolder(const QString& name)
{
    return pc::JoinPath(QCoreApplication::applicationDirPath(), QStringLiteral("Data/Tilelibs/") + name);
}

namespace {
QString Demo10Folder() { return BuiltinLibraryFolder(QStringLiteral("demo10")); }
} // namespace

const Library& BuiltinLibrary(const QString& name)
{
    static std::map<QString, Library> libs;
    auto it = libs.find(name);
    if (it == libs.end()) {
        Library out;
        QString error;
        if (!pc::LoadTileLib(*out.Lib, &out.SourceMap, &out.FastMap, nullptr,
                             pc::TileLibFileName(BuiltinLibraryFolder(name)))
                 .ToError(&error))
            Fail(error + QStringLiteral(" (build the builtin_data target first)"));
        // Stored only after a successful load. std::map never moves its nodes, so references
        // handed out earlier survive later insertions.
        it = libs.emplace(name, std::move(out)).first;
    }
    return it->second;
}

const Library& Demo10() { return BuiltinLibrary(QStringLiteral("demo10")); }

pc::TPatternRec Demo10Pattern(const QString& name)
{
    pc::TPatternRec pattern;
    if (const pc::Status s = pc::LoadPattern(pc::JoinPath(Demo10Folder(), name), pattern); !s)
        Fail(s.message());
    return pattern;
}

// FastMap stays null; a caller that needs one builds it from SourceMap. n must fit the Tiles
// array, which is not grown here.
Library VariedLibrary(int n, unsigned seed)
{
    Library out;
    pc::TTileLib& lib = *out.Lib;
    lib.Header.Shape = 0;
    lib.Header.TileWidth = lib.Header.TileHeight = 10.0f;
    lib.Header.CellWidthPx = lib.Header.CellHeightPx = 32;
    lib.TileCount = n;
    const QSize slot = pc::SourceSlotSize(10, 10);
    const QSize mapSize = pc::SlotMapSize(slot, n);
    out.SourceMap = pc::NewPicture(mapSize.width(), mapSize.height(), pc::kSourceMapBackground);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(0, 255);
    QPainter painter(&out.SourceMap);
    for (int i = 0; i < n; ++i) {
        pc::TTileRec& t = lib.Tiles[i];
        const QPoint cr = pc::SlotColRow(i);
        t.MapCol = cr.x();
        t.MapRow = cr.y();
        t.SourceRect = pc::SlotRectI(cr.x(), cr.y(), slot);
        t.AvgColor = pc::MakePixel(uint8_t(level(rng)), uint8_t(level(rng)), uint8_t(level(rng)), 255);
        t.Enabled = 1;
        t.SampleCount = 1;
        // A sample with some texture: the tile's colour with a lighter streak.
        const QRect r = pc::ToQRect(t.SourceRect);
        const QColor c(t.AvgColor.R, t.AvgColor.G, t.AvgColor.B);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, c.darker(115));
        g.setColorAt(0.5, c.lighter(115));
        g.setColorAt(1, c.darker(110));
        painter.fillRect(r, g);
    }
    // The painter must let go of SourceMap before the image leaves the function with out.
    painter.end();
    return out;
}

const QImage& SamplePhoto()
{
    static const QImage photo = [] {
        QImage img;
        QString error;
        if (!pc::LoadImageFile(QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples/astronaut.png"), img).ToError(&error))
            Fail(error);
        return img;
    }();
    return photo;
}

std::unique_ptr<pc::TRenderState> SampledGrid(int cols, int rows)
{
    auto state = std::make_unique<pc::TRenderState>();
    // The grid size goes in first: SampleCells is given only the state and the picture.
    state->GridCols = cols;
    state->GridRows = rows;
    QImage work;
    pc::StretchToSize(SamplePhoto(), work, cols * pc::kSamplePixelsPerCell, rows * pc::kSamplePixelsPerCell);
    pc::SampleCells(*state, work);
    return state;
}

pc::TMosaicProject MakeProject(const pc::TTileLibHeader& header, const pc::TPatternRec& pattern, double width,
                               double height, double gap)
{
    pc::TMosaicProject p{};
    p.Pattern = pattern;
    pc::UpdateSizeInfo(p, header, width, height, gap, 0xFFFFFFFF);
    return p;
}

const MosaicInput& Demo10Mosaic(int cellPx, const QString& pattern, double width, double height)
{
    static std::map<std::string, MosaicInput> inputs;
    // For example 32, default.pat, 2000 and 1600 give "32default.pat2000.000000x1600.000000";
    // sizes that differ only past the sixth decimal share an entry.
    const std::string key =
        std::to_string(cellPx) + pattern.toStdString() + std::to_string(width) + "x" + std::to_string(height);
    auto it = inputs.find(key);
    if (it != inputs.end())
        return it->second;
    // Works on a copy of the library, because the cell size is changed below and matching updates
    // the tiles' use counts; the shared demo10 must keep its own.
    MosaicInput in;
    *in.Tiles.Lib = *Demo10().Lib;
    in.Tiles.SourceMap = Demo10().SourceMap;
    pc::TTileLibHeader& h = in.Tiles.Lib->Header;
    // Set before the project and the fast map are made, since both take the cell size from this
    // header.
    h.CellWidthPx = h.CellHeightPx = cellPx;
    in.Project = MakeProject(h, Demo10Pattern(pattern), width, height, 1.0);
    pc::BuildFastMap(*in.Tiles.Lib, in.Tiles.SourceMap, in.Tiles.FastMap, 1.0f, pc::kMosaicBuildBackground);
    // Cols and Rows were worked out by MakeProject from the nominal size, so the project has to
    // exist before the cells are sampled.
    in.Cells = SampledGrid(in.Project.Cols, in.Project.Rows);
    pc::MatchCells(*in.Cells, *in.Tiles.Lib);
    return inputs.emplace(key, std::move(in)).first->second;
}

} // namespace pcbench
