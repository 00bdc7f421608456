/*
 * Places a crop frame on a view and renders the framed part of the source picture. Both steps rely
 * on FitSize, whose empty result signals unusable sizes and makes the callers fall back or stop.
 * The frame stays in view units until RenderCrop scales it to source pixels.
 */
#include "imaging/crop.h"

#include "common/rounding.h"
#include "imaging/fitting.h"

#include <algorithm>
#include <cmath>

namespace pc {

QSizeF FitSize(double w, double h, double boxW, double boxH)
{
    // Written as negated comparisons so that NaN, which fails every comparison, is rejected too.
    if (!(w > 0) || !(h > 0) || !(boxW > 0) || !(boxH > 0))
        return QSizeF();
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(boxW) || !std::isfinite(boxH))
        return QSizeF();
    // The larger ratio belongs to the limiting side: 400 x 200 in a 100 x 100 box gives 4 and 2,
    // so the result is 100 x 50.
    const double ratio = std::max(w / boxW, h / boxH);
    return QSizeF(w / ratio, h / ratio);
}

TCropRect CenteredCropRect(double viewW, double viewH, double realW, double realH)
{
    QSizeF fitted = FitSize(realW, realH, 0.9 * viewW, 0.9 * viewH);
    if (fitted.isEmpty())
        fitted = FitSize(viewW, viewH, 0.9 * viewW, 0.9 * viewH);
    if (fitted.isEmpty())
        return TCropRect();
    const double left = (viewW - fitted.width()) / 2.0;
    const double top = (viewH - fitted.height()) / 2.0;
    TCropRect r;
    r.Left = float(left);
    r.Top = float(top);
    r.Right = float(left + fitted.width());
    r.Bottom = float(top + fitted.height());
    return r;
}

void RenderCrop(const QImage& source, int cropViewPixelWidth, double displayScale, const TCropRect& crop,
                QImage& target, int maxW, int maxH)
{
    if (source.isNull() || source.width() <= 0 || cropViewPixelWidth <= 0)
        return;
    const double e = double(source.width()) / double(cropViewPixelWidth) * displayScale;
    const QRectF src(QPointF(double(crop.Left) * e, double(crop.Top) * e),
                     QPointF(double(crop.Right) * e, double(crop.Bottom) * e));
    const QSizeF fitted = FitSize(src.width(), src.height(), maxW, maxH);
    if (fitted.isEmpty())
        return;
    // A fitted side below 1 truncates to 0; NewPicture then returns a null picture and the target
    // stays unchanged.
    const int tw = int(Trunc(fitted.width()));
    const int th = int(Trunc(fitted.height()));
    QImage out = NewPicture(tw, th, 0xFFFFFFFF);
    if (out.isNull())
        return;
    const QImage copy = source; // stays valid when target is the source picture
    DrawImageSmooth(out, QRectF(QPointF(0, 0), fitted), copy, src);
    target = out;
}

} // namespace pc
