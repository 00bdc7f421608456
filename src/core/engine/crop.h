#pragma once
// The crop of the source picture that becomes the input of matching: its
// default placement and its rendering at a bounded size.

#include <QImage>
#include <QRectF>

namespace pc {

// The default crop inside an area of areaW x areaH: the rectangle with the
// proportions realW : realH, scaled to fill 90 % of the area in its limiting
// direction, centred. Empty when any size is not positive.
QRectF ResetCropRect(double areaW, double areaH, double realW, double realH);

// Renders the part srcRect (source-picture pixels) of source, scaled with its
// proportions kept until it touches maxW or maxH, into target (cleared to
// white first). An empty source or an empty rectangle leaves target unchanged.
void RenderCrop(const QImage& source, const QRectF& srcRect, QImage& target, int maxW, int maxH);

} // namespace pc
