// Fuzzes the library file reader and what follows a library load: the fast
// map and picker map builders and the picker view, and the library's
// information lines. The input is the bytes of a "tilelib.dat".

#include "fuzz_support.h"

#include "common/file_io.h"
#include "imaging/fitting.h"
#include "tilelib/builders.h"
#include "tilelib/maps.h"
#include "tilelib/tilelib.h"

#include <QColor>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QString g_file;
QImage* g_sourceMap = nullptr;
pc::TTileLib* g_lib = nullptr;

// A source map with room for 1001 slots of 100 x 100 pixels, every slot a
// colour of its own, so that any slot rectangle a library names finds pixels.
QImage MakeSourceMap()
{
    const QSize slot(pc::kSourceSlotLongSide, pc::kSourceSlotLongSide);
    const QSize size = pc::SlotMapSize(slot, pc::kMaxTiles);
    QImage map = pc::NewPicture(size.width(), size.height(), pc::kSourceMapBackground);
    QPainter p(&map);
    for (int i = 0; i < pc::kMaxTiles; ++i) {
        const QPoint cr = pc::SlotColRow(i);
        p.fillRect(pc::SlotRect(cr.x(), cr.y(), slot), QColor((i * 37) % 256, (i * 91) % 256, (i * 17) % 256));
        p.fillRect(pc::SlotRect(cr.x(), cr.y(), slot).adjusted(30, 30, -30, -30), QColor(i % 256, 128, 255 - i % 256));
    }
    return map;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pcfuzz::StartApplication();
    g_file = pc::TileLibFileName(pcfuzz::WorkFolder());
    g_sourceMap = new QImage(MakeSourceMap());
    g_lib = new pc::TTileLib;
    std::memset(static_cast<void*>(g_lib), 0, sizeof(pc::TTileLib));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!pcfuzz::WriteWholeFile(g_file, reinterpret_cast<const char*>(data), qint64(size)))
        std::abort();
    QString error;
    if (!pc::LoadTileLib(*g_lib, nullptr, nullptr, nullptr, g_file).ToError(&error)) {
        if (error.isEmpty() || !error.contains(g_file))
            std::abort(); // a refusal always names the file
        return 0;
    }
    const pc::TTileLib& lib = *g_lib;
    (void)pc::TileLibInfo(lib.Header);

    // What a mosaic build and a library load do with the maps.
    QImage fastMap, pickerMap, view;
    pc::BuildFastMap(lib, *g_sourceMap, fastMap, 1.0f, pc::kMosaicBuildBackground);
    pc::BuildPickerMapFromSourceMap(lib, *g_sourceMap, pickerMap);
    const QString count = pc::DrawPickerView(lib, view, pickerMap);
    if (count.isEmpty())
        std::abort();
    return 0;
}
