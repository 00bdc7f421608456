/*
 * Runs a whole flowing mosaic in memory at preview size: project settings give a layout, the
 * layout takes colours from the picture, a matching picks library tiles and the result is drawn
 * into the caller's image. Each stage fills the mosaic the next one reads, so the order is fixed,
 * and the first failing stage returns its own message.
 */
#include "engine/flowing_preview.h"

#include "engine/flowing_layout.h"
#include "engine/flowing_mosaic.h"
#include "engine/preview.h"

#include <memory>

namespace pc {

Status RenderFlowingPreview(const QImage& picture, const TMosaicProject& project, const TTileLib& lib,
                            const MatchSettings& matching, int flowDetail, const FlowingGuides& guides, bool coarse,
                            QSize size, QImage& preview, int* laidTiles)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return Status::Error(QStringLiteral("Load a picture to see the mosaic preview"));
    const QSize target = MosaicPreviewSize(project, size);
    if (target.isEmpty())
        return Status::Error(QStringLiteral("The preview has no room to be drawn in"));
    if (UsedTileCount(lib) <= 0)
        return Status::Error(QStringLiteral("The library has no tiles to match with"));

    FlowingLayoutSettings settings = FlowingSettingsForProject(project, lib.Header, flowDetail, guides);
    // The gap grows with the tiles so that its share of the mosaic stays the same: 30 x 20 tiles
    // with a gap of 2 become 60 x 40 with a gap of 4.
    if (coarse) {
        settings.TileWidth *= 2;
        settings.TileHeight *= 2;
        settings.Gap *= 2;
    }
    if (Status s = CheckFlowingSettings(settings); !s)
        return s;
    FlowingMosaic mosaic;
    if (Status s = LayFlowingTiles(picture, settings, mosaic.Layout); !s)
        return s;
    mosaic.Sampled = SampleTileColours(picture, mosaic.Layout);
    // Matching counts the tiles used into the library: a copy keeps the caller's as it is.
    auto tiles = std::make_unique<TTileLib>(lib);
    if (Status s = MatchFlowingTiles(*tiles, matching, mosaic); !s)
        return s;
    // The null source map leaves the tiles no photographs, so they are filled with their average
    // colours.
    if (Status s = DrawFlowingMosaic(mosaic, *tiles, QImage(), target.width(), target.height(), project.GapColor,
                                     preview);
        !s)
        return s;
    if (laidTiles)
        *laidTiles = int(mosaic.Layout.Tiles.size());
    return Status::Ok();
}

} // namespace pc
