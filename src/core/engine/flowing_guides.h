#pragma once
// The lines the artist draws over the picture for the tiles of a flowing
// mosaic to follow, and the layout's settings for a project with them.

#include "engine/flowing_layout.h"
#include "engine/flowing_mosaic.h"
#include "engine/project.h"
#include "tilelib/tilelib.h"

#include <QPolygonF>
#include <vector>

namespace pc {

// The lines the artist drew for the tiles to follow (polylines in the
// mosaic's units, x right and y down from its top left corner) and whether
// the outlines found in the picture are followed as well.
struct FlowingGuides {
    std::vector<QPolygonF> Lines;
    bool AutomaticEdges = true;
    friend bool operator==(const FlowingGuides&, const FlowingGuides&) = default;
};

// The guide lines a laid (or saved) flowing mosaic keeps in its settings.
inline FlowingGuides SavedGuidesOf(const FlowingMosaic& mosaic)
{
    return FlowingGuides{mosaic.Layout.Settings.GuideLines, mosaic.Layout.Settings.AutomaticEdges};
}

// The layout's settings for a project (real size and gap) and a library
// header (tile size and shape).
FlowingLayoutSettings FlowingSettingsForProject(const TMosaicProject& project, const TTileLibHeader& header,
                                                int flowDetail, const FlowingGuides& guides);

} // namespace pc
