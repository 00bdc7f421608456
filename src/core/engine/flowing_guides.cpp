/*
 * Gathers the layout's inputs field by field and checks none of them; CheckFlowingSettings judges
 * the values once LayFlowingTiles runs.
 */
#include "engine/flowing_guides.h"

namespace pc {

FlowingLayoutSettings FlowingSettingsForProject(const TMosaicProject& project, const TTileLibHeader& header,
                                                int flowDetail, const FlowingGuides& guides)
{
    FlowingLayoutSettings f;
    f.Width = project.RealWidth;
    f.Height = project.RealHeight;
    f.TileWidth = header.TileWidth;
    f.TileHeight = header.TileHeight;
    f.Shape = header.Shape;
    f.Gap = project.GapSize;
    f.FlowDetail = flowDetail;
    // SavedGuidesOf reads this and AutomaticEdges back from a laid mosaic, so both must be carried
    // over.
    f.GuideLines = guides.Lines;
    f.AutomaticEdges = guides.AutomaticEdges;
    return f;
}

} // namespace pc
