/*
 * Resizes pictures by choosing a source and a destination rectangle and leaving the resampling to
 * one QPainter routine. Each resize draws into a fresh picture from NewPicture and assigns it to
 * the target last, so the source can still be read while drawing even when both are the same
 * object. A failed allocation gives a null picture, which the drawing routine skips, and the
 * target then becomes null.
 */
#include "imaging/fitting.h"

#include "common/large_memory.h"
#include "common/rounding.h"

#include <QPainter>
#include <algorithm>

namespace pc {

QImage NewPicture(int w, int h, TAlphaColor fill)
{
    if (w <= 0 || h <= 0)
        return QImage();
    // Pictures of many megabytes (a mosaic may take gigabytes) in memory for large blocks.
    QImage img = int64_t(w) * h >= kLargePicturePixels ? NewLargePicture(w, h) : QImage(w, h, QImage::Format_ARGB32);
    // Returned before the fill, so callers see a failed allocation as a null picture.
    if (img.isNull())
        return img;
    img.fill(fill);
    return img;
}

void DrawImageSmooth(QImage& target, const QRectF& dest, const QImage& source, const QRectF& src,
                     double opacity)
{
    if (target.isNull() || source.isNull())
        return;
    QPainter p(&target);
    if (!p.isActive())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setOpacity(opacity);
    p.drawImage(dest, source, src);
}

QRectF CropRectForAspect(int sw, int sh, int w, int h)
{
    // Compares the aspect ratios by cross-multiplying in 64 bits, which avoids division and int
    // overflow. For a 400 x 200 source and a 100 x 100 target, a = 20000 and b = 40000, so the
    // sides are cut: left = 20000 / 200 = 100 and right = 300. The height is kept whole.
    const int64_t a = int64_t(w) * sh;
    const int64_t b = int64_t(sw) * h;
    float left = 0, top = 0, right = float(sw), bottom = float(sh);
    if (a >= b) {
        top = float(double(a - b) / (2.0 * w));
        bottom = float(double(sh) - double(top));
    } else {
        left = float(double(b - a) / (2.0 * h));
        right = float(double(sw) - double(left));
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void FitCropToAspect(const QImage& source, QImage& target, int w, int h)
{
    const QImage src = source; // implicit copy: stays valid if target is source
    if (w <= 0 || h <= 0) {
        target = QImage();
        return;
    }
    QImage out = NewPicture(w, h, 0x00000000);
    if (!src.isNull() && src.width() > 0 && src.height() > 0)
        DrawImageSmooth(out, QRectF(0, 0, w, h), src, CropRectForAspect(src.width(), src.height(), w, h));
    target = out;
}

void StretchToSize(const QImage& source, QImage& target, int w, int h)
{
    const QImage src = source;
    if (w <= 0 || h <= 0) {
        target = QImage();
        return;
    }
    QImage out = NewPicture(w, h, 0x00000000);
    if (!src.isNull())
        DrawImageSmooth(out, QRectF(0, 0, w, h), src, QRectF(0, 0, src.width(), src.height()));
    target = out;
}

void ScaleToFit(const QImage& source, QImage& target, int maxW, int maxH)
{
    const int sw = source.width(), sh = source.height();
    if (source.isNull() || sw <= 0 || sh <= 0)
        return;
    const double k = std::min(double(maxW) / sw, double(maxH) / sh);
    // Truncation can reach 0 for very thin pictures: 1000 x 2 into 100 x 100 has k = 0.1 and
    // height 0, so the target becomes null.
    const int nw = int(std::max<int64_t>(0, Trunc(k * sw)));
    const int nh = int(std::max<int64_t>(0, Trunc(k * sh)));
    QImage out = NewPicture(nw, nh, 0xFFFFFFFF);
    DrawImageSmooth(out, QRectF(0, 0, nw, nh), source, QRectF(0, 0, sw, sh));
    target = out;
}

void FitIntoBox(const QImage& source, QImage& target, int w, int h, TAlphaColor background)
{
    // Stays null when the source is empty, because ScaleToFit then returns early; the result is
    // plain background.
    QImage fitted;
    ScaleToFit(source, fitted, w, h);
    const int tw = fitted.width(), th = fitted.height();
    QImage out = NewPicture(w, h, background);
    if (!fitted.isNull()) {
        // Integer halving puts an odd spare pixel on the right or bottom: width 7 in 10 leaves 1
        // on the left and 2 on the right.
        const int ox = (w - tw) / 2, oy = (h - th) / 2;
        DrawImageSmooth(out, QRectF(ox, oy, tw, th), fitted, QRectF(0, 0, tw, th));
    }
    target = out;
}

} // namespace pc
