/*
 * Both functions scale by one factor for width and height, the smaller of the two that fit, so
 * proportions hold and the tighter side decides.
 */
#include "engine/crop.h"

#include "common/rounding.h"
#include "imaging/fitting.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {
// Fits w x h into maxW x maxH keeping proportions (scaled up or down).
QSizeF FitSize(double w, double h, double maxW, double maxH)
{
    const double k = std::min(maxW / w, maxH / h);
    return QSizeF(w * k, h * k);
}
} // namespace

QRectF ResetCropRect(double areaW, double areaH, double realW, double realH)
{
    // Written as negated comparisons so that NaN is refused too.
    if (!(areaW > 0) || !(areaH > 0) || !(realW > 0) || !(realH > 0) || !std::isfinite(realW) ||
        !std::isfinite(realH))
        return QRectF();
    // For a 1000 x 500 area and a 400 x 400 shape, the factor is min(2.25, 1.125), giving 450 x
    // 450 at (275, 25).
    const QSizeF s = FitSize(realW, realH, 0.9 * areaW, 0.9 * areaH);
    return QRectF((areaW - s.width()) / 2.0, (areaH - s.height()) / 2.0, s.width(), s.height());
}

void RenderCrop(const QImage& source, const QRectF& srcRect, QImage& target, int maxW, int maxH)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        return;
    if (!(srcRect.width() > 0) || !(srcRect.height() > 0) || maxW <= 0 || maxH <= 0)
        return;
    const QSizeF t = FitSize(srcRect.width(), srcRect.height(), maxW, maxH);
    const int tw = int(std::clamp<int64_t>(Trunc(t.width()), 0, maxW));
    const int th = int(std::clamp<int64_t>(Trunc(t.height()), 0, maxH));
    QImage out = NewPicture(tw, th, 0xFFFFFFFF);
    if (out.isNull())
        return;
    // Drawn at the unrounded size to keep the scale exact: 800 x 300 into 100 x 100 gives 100 x
    // 37.5 on a 100 x 37 picture.
    DrawImageSmooth(out, QRectF(0, 0, t.width(), t.height()), source, srcRect);
    target = out;
}

} // namespace pc
