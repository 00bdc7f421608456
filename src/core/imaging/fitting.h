#pragma once
// Resizing of pictures: centre-crop to an aspect ratio, stretch to a size,
// scale proportionally into a box, and fit-and-centre on a background. All
// draw with smooth (bilinear) interpolation. Pictures are 32-bit ARGB.

#include "imaging/pixel.h"

#include <QImage>
#include <QRectF>

namespace pc {

// The source rectangle FitCropToAspect draws from (held as float32 values).
QRectF CropRectForAspect(int sw, int sh, int w, int h);

// Target := W x H, the largest centred part of Source with aspect W:H scaled
// to fill it. Source and Target may be the same picture. W or H <= 0 gives
// an empty Target.
void FitCropToAspect(const QImage& source, QImage& target, int w, int h);
// Target := W x H, all of Source scaled to it. Source and Target may be the same picture.
void StretchToSize(const QImage& source, QImage& target, int w, int h);
// Target := Source scaled by one factor to fit MaxW x MaxH (Trunc of each
// side), on opaque white. An empty Source leaves Target unchanged.
void ScaleToFit(const QImage& source, QImage& target, int maxW, int maxH);
// Target := W x H filled with Background, Source fitted by ScaleToFit and centred.
void FitIntoBox(const QImage& source, QImage& target, int w, int h, TAlphaColor background);

// Draws the source rectangle of a picture into a float destination rectangle
// with smooth interpolation and source-over blending.
void DrawImageSmooth(QImage& target, const QRectF& dest, const QImage& source, const QRectF& src,
                     double opacity = 1.0);

// A new picture of the given size, every pixel set to the colour (empty for
// sizes <= 0, or when the memory cannot be had). From this many pixels on it
// lies in memory for large blocks (common/large_memory.h).
constexpr int64_t kLargePicturePixels = int64_t(1) << 20;
QImage NewPicture(int w, int h, TAlphaColor fill);

} // namespace pc
