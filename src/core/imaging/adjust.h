#pragma once
// Brightness, contrast, saturation and exposure of a picture, applied in one
// pass in a fixed order. The wizard's preview and the matching input go
// through the same operation, so the preview shows what matching sees.

#include <QImage>

namespace pc {

// Target becomes Source with the adjustments applied. Source and Target may
// be the same picture (adjusted in place); otherwise Target is first made a
// copy of Source. Parameters (neutral values): brightness 0, contrast 0,
// saturation 1, exposure 0; the wizard passes its slider values x 0.01.
// With grayscale, each pixel's gray value replaces its colour first.
// The alpha of every pixel is kept. A null picture is left unchanged.
void AdjustPicture(const QImage& source, QImage& target, bool grayscale, float brightness, float contrast,
                   float saturation, float exposure);

} // namespace pc
