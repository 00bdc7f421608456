#include "tilelib/builders.h"

#include "common/file_io.h"
#include "imaging/fitting.h"
#include "imaging/masking.h"
#include "imaging/shapes.h"
#include "tilelib/maps.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace pc {

namespace {

// A sample's cost text read as a decimal number in the user's locale; 0 when
// it is not one.
float ParseCost(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    return ok ? float(v) : 0.0f;
}

// A picture of the given size for reuse: reallocated only when its size or
// format differs.
void Resize(QImage& img, int w, int h)
{
    if (img.width() != w || img.height() != h || img.format() != QImage::Format_ARGB32)
        img = NewPicture(w, h, 0);
}

// Builds the picker map from tile pictures supplied one by one.
bool BuildPickerMap(const TTileLib& lib, QImage& pickerMap,
                    const std::function<bool(int, QImage&)>& tilePicture)
{
    const int n = UsedTileCount(lib);
    const int cw = lib.Header.CellWidthPx, ch = lib.Header.CellHeightPx;
    QImage map = NewPicture(PickerMapSize(n).width(), PickerMapSize(n).height(), kPickerMapBackground);
    QImage mask;
    MakeShapeMask(lib.Header, mask, 0.0f);
    QImage picture, masked;
    const double k = (cw > 0 && ch > 0) ? std::min(double(kPickerThumbSize) / cw, double(kPickerThumbSize) / ch) : 0;
    for (int i = 0; i < n; ++i) {
        if (!tilePicture(i, picture))
            return false;
        FitCropToAspect(picture, picture, cw, ch);
        SampleTileWithMask(mask, picture, masked, kPickerMapBackground);
        const QPoint o = PickerCellOrigin(i);
        const double dw = cw * k, dh = ch * k;
        const QRectF dest(o.x() + (kPickerThumbSize - dw) / 2.0, o.y() + (kPickerThumbSize - dh) / 2.0, dw, dh);
        DrawImageSmooth(map, dest, masked, QRectF(0, 0, masked.width(), masked.height()));
    }
    pickerMap = map;
    return true;
}
} // namespace

void SampleTileWithMask(const QImage& mask, const QImage& picture, QImage& out, TAlphaColor background)
{
    const int w = mask.width(), h = mask.height();
    if (mask.isNull() || w <= 0 || h <= 0) {
        out = QImage();
        return;
    }
    QImage stretched;
    if (picture.size() == mask.size())
        stretched = picture.format() == QImage::Format_ARGB32 ? picture
                                                              : picture.convertToFormat(QImage::Format_ARGB32);
    else
        StretchToSize(picture, stretched, w, h);
    ApplyMaskAsAlpha(mask, stretched);
    Resize(out, w, h);
    out.fill(background);
    CopyOpaqueColors(stretched, out);
    ApplyMaskThresholdAlpha(mask, out);
}

void SampleTileMasked(const TTileLibHeader& header, const QImage& picture, QImage& out, float gap,
                      TAlphaColor background)
{
    QImage mask;
    MakeShapeMask(header, mask, gap);
    SampleTileWithMask(mask, picture, out, background);
}

void BuildFastMap(const TTileLib& lib, const QImage& sourceMap, QImage& fastMap, float gap,
                  TAlphaColor background, ProgressSink& progress)
{
    auto report = [&progress](const QString& text) {
        progress.ProgressText(text);
        progress.ProcessEvents();
    };
    report(QStringLiteral("Tile Map creation init "));

    const int cw = lib.Header.CellWidthPx, ch = lib.Header.CellHeightPx;
    const int n = UsedTileCount(lib);
    QImage slot, cell;
    report(QStringLiteral("temp bmp created "));

    // Every source slot of a library has the size of tile 0's.
    if (n > 0) {
        const QRect r0 = ToQRect(lib.Tiles[0].SourceRect);
        Resize(slot, std::clamp(r0.width(), 0, 4096), std::clamp(r0.height(), 0, 4096));
    }
    // The mask is the same for every tile of the build.
    QImage mask;
    MakeShapeMask(lib.Header, mask, gap);
    Resize(cell, mask.width(), mask.height());
    report(QStringLiteral("tp fc resized "));

    const QSize size = FastMapSize(lib.Header, n);
    QImage map = NewPicture(size.width(), size.height(), background);
    report(QStringLiteral("init done"));

    for (int i = 0; i < n; ++i) {
        const TTileRec& tile = lib.Tiles[i];
        const QRect from = ToQRect(tile.SourceRect);
        // A slot that does not lie wholly inside the source map leaves the
        // rest of the temporary picture transparent, never a previous tile.
        if (!slot.isNull() && !(sourceMap.rect().contains(from) && from.size() == slot.size()))
            slot.fill(0u);
        CopyPixelRect(sourceMap, from, slot, QPoint(0, 0));
        report(QStringLiteral("before mask sample "));
        SampleTileWithMask(mask, slot, cell, background);
        const QRect place = SlotRect(tile.MapCol, tile.MapRow, QSize(cw, ch));
        if (!place.isEmpty())
            CopyPixelRect(cell, cell.rect(), map, place.topLeft());
        report(QStringLiteral("after mask sample "));
    }
    fastMap = map;
    report(QStringLiteral("Sample Ready"));
}

bool BuildSourceMapFromSamples(TTileLib& lib, const QList<SampleRow>& rows, QImage& sourceMap, QImage& fastMap,
                               ProgressSink& progress, QString* error)
{
    // Built into copies and handed over only when every sample could be
    // read, so a bad file leaves the library and its pictures as they were.
    std::unique_ptr<TTileLib> work(new TTileLib);
    std::memcpy(static_cast<void*>(work.get()), &lib, sizeof(TTileLib));
    work->TileCount = 0;

    const qsizetype considered = std::min<qsizetype>(rows.size(), kMaxSampleRows);
    QList<const SampleRow*> present;
    for (qsizetype k = 0; k < considered; ++k)
        if (FileExists(rows[k].SampleFile))
            present.append(&rows[k]);

    const QSize slot = SourceSlotSize(lib.Header.TileWidth, lib.Header.TileHeight);
    const QSize mapSize = SlotMapSize(slot, int(present.size()));
    QImage map = NewPicture(mapSize.width(), mapSize.height(), kSourceMapBackground);

    for (const SampleRow* row : present) {
        const int i = work->TileCount;
        const QPoint cr = SlotColRow(i);
        TTileRec& t = work->Tiles[i];
        t.SampleCount = 1;
        t.SourceRect = SlotRectI(cr.x(), cr.y(), slot);
        t.MapCol = cr.x();
        t.MapRow = cr.y();
        t.SampleFile.Assign(row->SampleFile);

        QImage picture;
        if (!LoadImageFile(row->SampleFile, picture, error))
            return false;
        FitCropToAspect(picture, picture, slot.width(), slot.height());
        t.AvgColor = AverageColor8x8(picture, true);
        t.UseCount = 0;
        t.Enabled = 1;
        t.Cost = ParseCost(row->CostText);
        t.ShortName.Assign(row->ShortName);
        DrawImageSmooth(map, QRectF(ToQRect(t.SourceRect)), picture, QRectF(0, 0, slot.width(), slot.height()));
        work->TileCount = i + 1;
    }

    QImage fast;
    BuildFastMap(*work, map, fast, 0.0f, kBuildBackground, progress);
    std::memcpy(static_cast<void*>(&lib), work.get(), sizeof(TTileLib));
    sourceMap = map;
    fastMap = fast;
    return true;
}

void BuildPickerMapFromSourceMap(const TTileLib& lib, const QImage& sourceMap, QImage& pickerMap)
{
    BuildPickerMap(lib, pickerMap, [&](int i, QImage& picture) {
        picture = sourceMap.copy(ToQRect(lib.Tiles[i].SourceRect));
        return true;
    });
}

bool BuildPickerMapFromSamples(const TTileLib& lib, QImage& pickerMap, QString* error)
{
    return BuildPickerMap(lib, pickerMap, [&](int i, QImage& picture) {
        return LoadImageFile(lib.Tiles[i].SampleFile.ToQString(), picture, error);
    });
}

} // namespace pc
