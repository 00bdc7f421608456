#pragma once
// Pixel-by-pixel operations between a picture and a shape mask (blue channel
// = tile coverage, 255 fully inside), and the average colour of a tile's
// sample picture. Pictures of unequal size are processed over their common
// area; pixels outside it are left as they are.

#include "imaging/pixel.h"

#include <QImage>
#include <QPoint>
#include <QRect>

namespace pc {

// Target alpha := blue of the mask; colours kept. Mask and Target may be the
// same picture.
void ApplyMaskAsAlpha(const QImage& mask, QImage& target);
// Target alpha := 255 where the mask's blue is 255, else 0; colours kept.
void ApplyMaskThresholdAlpha(const QImage& mask, QImage& target);
// Where the source is fully opaque its colour replaces the target's; every
// target pixel ends with alpha 0.
void CopyOpaqueColors(const QImage& source, QImage& target);

// The mean colour of an 8 x 8 reduction of the picture's centre square; with
// innerOnly the one-pixel border of the reduction is left out (36 pixels).
// A = 255; Gray from the rounded .299/.587/.114 weighting.
TPixelRec AverageColor8x8(const QImage& picture, bool innerOnly);

} // namespace pc

namespace pc {

// Copies the pixels of rect of source into target with its top-left corner
// at `at`, unscaled and unblended (alpha included). Only the part inside both
// pictures is copied; target must be 32-bit ARGB like source.
void CopyPixelRect(const QImage& source, const QRect& rect, QImage& target, QPoint at);

} // namespace pc
