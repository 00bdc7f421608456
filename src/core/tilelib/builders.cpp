#include "tilelib/builders.h"

#include "common/file_io.h"
#include "imaging/fitting.h"
#include "imaging/masking.h"
#include "imaging/shapes.h"
#include "tilelib/maps.h"

#include <QLocale>
#include <QPainter>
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

// Cuts tile pictures to one shape mask, keeping its work pictures from tile
// to tile. The result is what ApplyMaskAsAlpha on the stretched picture,
// CopyOpaqueColors onto a slot cleared to the background and
// ApplyMaskThresholdAlpha give together, done in one pass: the picture's
// colour, opaque, where the mask is fully white; the background colour with
// alpha 0 everywhere else.
class TileCutter {
public:
    TileCutter(const QImage& mask, TAlphaColor background)
        : mask_(mask.format() == QImage::Format_ARGB32 ? mask : mask.convertToFormat(QImage::Format_ARGB32)),
          background_(background)
    {
    }

    void Cut(const QImage& picture, QImage& out)
    {
        const int w = mask_.width(), h = mask_.height();
        if (mask_.isNull() || w <= 0 || h <= 0) {
            out = QImage();
            return;
        }
        // Colours come either straight from a picture of the slot size or
        // from the picture stretched smoothly to it (drawn premultiplied, the
        // painter's fast path, and read back unpremultiplied).
        QImage same;
        bool premultiplied = false;
        if (picture.size() == mask_.size()) {
            same = picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
        } else {
            if (stretched_.size() != mask_.size())
                stretched_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            stretched_.fill(0u);
            if (!picture.isNull()) {
                QPainter p(&stretched_);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(QRectF(0, 0, w, h), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                            QRectF(0, 0, picture.width(), picture.height()));
            }
            premultiplied = true;
        }
        const QImage& colours = premultiplied ? stretched_ : same;
        Resize(out, w, h);
        const TAlphaColor outside = background_ & 0x00FFFFFFu;
        for (int y = 0; y < h; ++y) {
            const auto* m = reinterpret_cast<const TAlphaColor*>(mask_.constScanLine(y));
            const auto* c = reinterpret_cast<const TAlphaColor*>(colours.constScanLine(y));
            auto* o = reinterpret_cast<TAlphaColor*>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                if ((m[x] & 0xFFu) != 255u) {
                    o[x] = outside;
                    continue;
                }
                const TAlphaColor colour = premultiplied ? TAlphaColor(qUnpremultiply(c[x])) : c[x];
                o[x] = 0xFF000000u | (colour & 0x00FFFFFFu);
            }
        }
    }

private:
    QImage mask_;
    QImage stretched_;
    TAlphaColor background_;
};

// Builds the picker map from tile pictures supplied one by one.
Status BuildPickerMap(const TTileLib& lib, QImage& pickerMap,
                      const std::function<Status(int, QImage&)>& tilePicture)
{
    const int n = UsedTileCount(lib);
    const int cw = lib.Header.CellWidthPx, ch = lib.Header.CellHeightPx;
    QImage map = NewPicture(PickerMapSize(n).width(), PickerMapSize(n).height(), kPickerMapBackground);
    QImage mask;
    MakeShapeMask(lib.Header, mask, 0.0f);
    TileCutter cutter(mask, kPickerMapBackground);
    QImage picture, masked;
    const double k = (cw > 0 && ch > 0) ? std::min(double(kPickerThumbSize) / cw, double(kPickerThumbSize) / ch) : 0;
    QPainter painter;
    if (!map.isNull() && painter.begin(&map))
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int i = 0; i < n; ++i) {
        if (Status s = tilePicture(i, picture); !s)
            return s;
        if (picture.isNull())
            continue; // no picture for this slot: its cell stays empty
        FitCropToAspect(picture, picture, cw, ch);
        cutter.Cut(picture, masked);
        const QPoint o = PickerCellOrigin(i);
        const double dw = cw * k, dh = ch * k;
        const QRectF dest(o.x() + (kPickerThumbSize - dw) / 2.0, o.y() + (kPickerThumbSize - dh) / 2.0, dw, dh);
        if (painter.isActive() && !masked.isNull())
            painter.drawImage(dest, masked, QRectF(0, 0, masked.width(), masked.height()));
    }
    painter.end();
    pickerMap = map;
    return Status::Ok();
}
} // namespace

void SampleTileWithMask(const QImage& mask, const QImage& picture, QImage& out, TAlphaColor background)
{
    TileCutter(mask, background).Cut(picture, out);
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
    TileCutter cutter(mask, background);
    Resize(cell, mask.width(), mask.height());
    report(QStringLiteral("tp fc resized "));

    // A map of the same size is cleared and reused: a fresh picture of tens
    // of megabytes costs more to allocate than the whole build.
    const QSize size = FastMapSize(lib.Header, n);
    QImage map;
    if (!size.isEmpty() && fastMap.size() == size && fastMap.format() == QImage::Format_ARGB32)
        map.swap(fastMap);
    else
        map = NewPicture(size.width(), size.height(), 0);
    if (!map.isNull())
        map.fill(background);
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
        cutter.Cut(slot, cell);
        const QRect place = SlotRect(tile.MapCol, tile.MapRow, QSize(cw, ch));
        if (!place.isEmpty())
            CopyPixelRect(cell, cell.rect(), map, place.topLeft());
        report(QStringLiteral("after mask sample "));
    }
    fastMap = map;
    report(QStringLiteral("Sample Ready"));
}

Status BuildSourceMapFromSamples(TTileLib& lib, const QList<SampleRow>& rows, QImage& sourceMap, QImage& fastMap,
                                 ProgressSink& progress)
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
        if (Status s = LoadImageFile(row->SampleFile, picture); !s)
            return s;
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
    return Status::Ok();
}

void BuildPickerMapFromSourceMap(const TTileLib& lib, const QImage& sourceMap, QImage& pickerMap)
{
    // Slots taken from the source map cannot fail.
    static_cast<void>(BuildPickerMap(lib, pickerMap, [&](int i, QImage& picture) {
        // A slot of a damaged file that does not lie inside the source map
        // shows no tile; copying its rectangle could ask for gigabytes of
        // transparent pixels.
        const QRect from = ToQRect(lib.Tiles[i].SourceRect);
        picture = sourceMap.rect().contains(from) ? sourceMap.copy(from) : QImage();
        return Status::Ok();
    }));
}

Status BuildPickerMapFromSamples(const TTileLib& lib, QImage& pickerMap)
{
    return BuildPickerMapFromSamples(lib, QStringList(), pickerMap);
}

Status BuildPickerMapFromSamples(const TTileLib& lib, const QStringList& sampleFiles, QImage& pickerMap)
{
    return BuildPickerMap(lib, pickerMap, [&](int i, QImage& picture) {
        const QString file = i < sampleFiles.size() ? sampleFiles[i] : lib.Tiles[i].SampleFile.ToQString();
        return LoadImageFile(file, picture);
    });
}

QStringList PresentSampleFiles(const QList<SampleRow>& rows)
{
    QStringList files;
    const qsizetype considered = std::min<qsizetype>(rows.size(), kMaxSampleRows);
    for (qsizetype k = 0; k < considered; ++k)
        if (FileExists(rows[k].SampleFile))
            files.append(rows[k].SampleFile);
    return files;
}

} // namespace pc
