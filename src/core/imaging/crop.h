#pragma once
// The crop frame of the source picture: where it sits on the crop view (the
// source picture fitted into the wizard's crop panel) and how the part of the
// source picture inside it is rendered at a bounded size. The crop view is
// measured in view units; one view unit is DisplayScale picture pixels.

#include <QImage>
#include <QSizeF>

namespace pc {

// A rectangle in view units, four single-precision values (right and bottom exclusive).
struct TCropRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    double Width() const { return double(Right) - double(Left); }
    double Height() const { return double(Bottom) - double(Top); }
    bool HasArea() const { return Width() > 0 && Height() > 0; }
    bool operator==(const TCropRect&) const = default;
};

// The size of a w x h rectangle scaled up or down, proportions kept, until it
// touches the box in its limiting direction. An empty size when either
// rectangle has no area or a value is not finite.
QSizeF FitSize(double w, double h, double boxW, double boxH);

// The crop frame for a fresh crop: a rectangle with the proportions of the
// mosaic's real size (realW x realH), filling 90 percent of the view
// (viewW x viewH) in its limiting direction, centred on the view. A mosaic
// without a real size (no whole cells yet) gets the frame of the view's own
// proportions; an empty view gives an empty frame.
TCropRect CenteredCropRect(double viewW, double viewH, double realW, double realH);

// Renders the part of `source` inside the crop frame into `target`, scaled up
// or down with its proportions kept until it touches maxW or maxH, on white.
// `cropViewPixelWidth` is the width in pixels of the crop view picture the
// frame was placed on and `displayScale` the pixels per view unit, so one
// factor (source width / view width x scale) maps the frame to source pixels.
// Nothing happens when the source picture is empty, the crop view has no
// width, or the frame or the box has no area.
void RenderCrop(const QImage& source, int cropViewPixelWidth, double displayScale, const TCropRect& crop,
                QImage& target, int maxW, int maxH);

} // namespace pc
