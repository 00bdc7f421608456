#include "bench_support.h"

#include "common/file_io.h"
#include "engine/matching.h"
#include "imaging/fitting.h"
#include "tilelib/maps.h"

#include <QCoreApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace pcbench {

void Fail(const QString& message)
{
    std::fprintf(stderr, "pebblecraft-bench: %s\n", qPrintable(message));
    std::exit(1);
}

namespace {
QString Demo10Folder()
{
    return pc::JoinPath(QCoreApplication::applicationDirPath(), QStringLiteral("Data/Tilelibs/demo10"));
}
} // namespace

const Library& Demo10()
{
    static const Library lib = [] {
        Library out;
        QString error;
        if (!pc::LoadTileLib(*out.Lib, &out.SourceMap, &out.FastMap, nullptr, pc::TileLibFileName(Demo10Folder()),
                             &error))
            Fail(error + QStringLiteral(" (build the builtin_data target first)"));
        return out;
    }();
    return lib;
}

pc::TPatternRec Demo10Pattern(const QString& name)
{
    pc::TPatternRec pattern;
    QString error;
    if (!pc::LoadPattern(pc::JoinPath(Demo10Folder(), name), pattern, &error))
        Fail(error);
    return pattern;
}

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
    painter.end();
    return out;
}

const QImage& SamplePhoto()
{
    static const QImage photo = [] {
        QImage img;
        QString error;
        if (!pc::LoadImageFile(QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples/astronaut.png"), img, &error))
            Fail(error);
        return img;
    }();
    return photo;
}

std::unique_ptr<pc::TRenderState> SampledGrid(int cols, int rows)
{
    auto state = std::make_unique<pc::TRenderState>();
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

} // namespace pcbench
