// Fuzzes the tiles file of a flowing project: the input is the file's bytes.
// A file the reader takes must be written back to the very same bytes (the
// reader keeps nothing the writer does not write), and the mosaic it gives is
// measured, drawn small, painted and drawn again in part with the fixture
// library. A refusal must name the file.

#include "fuzz_support.h"

#include "engine/flowing_file.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <cstdlib>
#include <memory>

namespace {

QString g_file;
std::unique_ptr<pc::TTileLib> g_lib;
QImage g_sourceMap;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pcfuzz::StartApplication();
    const QString folder = pcfuzz::FixtureLibraryFolder();
    g_lib = std::make_unique<pc::TTileLib>();
    QImage fast, picker;
    if (!pc::LoadTileLib(*g_lib, &g_sourceMap, &fast, &picker, pc::TileLibFileName(folder)))
        std::abort();
    g_file = folder + QStringLiteral("/fuzz.tiles.dat");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!pcfuzz::WriteWholeFile(g_file, reinterpret_cast<const char*>(data), qint64(size)))
        std::abort();
    pc::FlowingMosaic mosaic;
    const pc::Status read = pc::ReadFlowingFile(g_file, pc::UsedTileCount(*g_lib), mosaic);
    if (!read) {
        if (!read.message().contains(g_file))
            std::abort(); // a refusal names the file
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (pc::FlowingFileBytes(mosaic) != bytes)
        std::abort(); // what was taken is written back the same
    for (size_t i = 0; i < mosaic.Layout.Neighbours.size(); ++i)
        for (int32_t j : mosaic.Layout.Neighbours[i])
            if (j < 0 || size_t(j) >= mosaic.Layout.Tiles.size() || size_t(j) == i)
                std::abort();
    pc::MeasureLayout(mosaic.Layout);
    pc::MeasureFlowingError(mosaic, *g_lib);
    pc::RecountFlowingUses(mosaic, *g_lib);
    QImage picture;
    if (!pc::DrawFlowingMosaic(mosaic, *g_lib, g_sourceMap, 96, 80, 0xFF102030, picture))
        std::abort();
    if (!mosaic.Tiles.empty()) {
        mosaic.Tiles[0] = (mosaic.Tiles[0] + 1) % pc::UsedTileCount(*g_lib);
        pc::RedrawFlowingArea(mosaic, *g_lib, g_sourceMap, 0xFF102030, pc::FlowingTileArea(mosaic.Layout, 0, 96, 80),
                              picture);
    }
    return 0;
}
