#pragma once
// Reduced copies of a large picture for drawing it small. Scaling a picture
// far down with bilinear filtering reads only the few pixels next to each
// sample point and skips the rest, so fine detail (tile edges, grout lines)
// turns into moiré. A copy halved once or more, every pixel the mean of the
// 2 x 2 pixels below it, keeps every pixel's share; drawn at no less than
// half its size, bilinear filtering then skips nothing.
//
// Level k of a picture is the picture halved k times: level 0 is the picture
// itself, level k + 1 is level k with each 2 x 2 block averaged. An odd last
// row or column is left out of the next level, so level k pixel (x, y)
// covers exactly the picture pixels 2^k x .. 2^k (x + 1) - 1 (and the same
// for y), and all levels together hold less than a third of the picture's
// pixels.

#include <QImage>
#include <QRect>
#include <QSize>
#include <atomic>
#include <vector>

namespace pc {

// Whether a picture of this size is large enough to need reduced copies: at
// most kUnreducedSide pixels on its longer side it is drawn from itself.
constexpr int kUnreducedSide = 512;
// The number of halved levels made for a picture of this size (0 for a
// small one): halving goes on while the last level is longer than
// kUnreducedSide on its longer side.
int ReducedLevelCount(QSize size);

// Whether reduced copies can be made of a picture in this format (the 32-bit
// formats; the result has the picture's format).
bool CanReduce(QImage::Format format);

// The halved levels 1..n of picture (index 0 is level 1), each made from the
// one before. Empty when the picture needs none, its format has none, the
// memory cannot be had, or cancel was set (checked every few rows).
std::vector<QImage> MakeReducedLevels(const QImage& picture, const std::atomic<bool>* cancel = nullptr);

// After the pixels of picture inside region changed: the pixels of the
// levels over that region are averaged again from the picture.
void UpdateReducedLevels(const QImage& picture, std::vector<QImage>& levels, QRect region);

} // namespace pc
