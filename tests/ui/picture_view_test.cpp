// Picture views: what an unscaled view shows of a picture it holds or of one
// owned elsewhere, at scale 1 and scaled, drawn part by part.
#include "ui/picture_view.h"

#include "test_support.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace pc;

using testsupport::gradientImage;

namespace {

// The view's pixels inside one rectangle of the view, drawn by a paint of that rectangle only.
QImage Shown(TPictureView& view, const QRect& part)
{
    QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(0);
    view.render(&out, QPoint(), QRegion(part));
    return out.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(TPictureView, ShowsAPictureOwnedElsewhereWithoutCopyingItAndFollowsItsChanges)
{
    QImage owned = gradientImage(300, 200);
    TPictureView view(TPictureView::Mode::Unscaled);
    view.SetAutoSize(true);
    view.ShowPictureOf(&owned);
    EXPECT_EQ(view.UnitSize(), QSize(300, 200));
    EXPECT_EQ(view.Picture().constBits(), owned.constBits()) << "no copy is made";

    const QRect part(120, 70, 40, 30);
    EXPECT_EQ(Shown(view, part), owned.copy(part));
    owned.setPixel(125, 75, 0xFF123456);
    view.update();
    EXPECT_EQ(Shown(view, part).pixel(5, 5), 0xFF123456u);

    // Back to a picture of its own.
    const QImage own = gradientImage(50, 40);
    view.SetPicture(own);
    EXPECT_EQ(view.UnitSize(), QSize(50, 40));
    EXPECT_EQ(Shown(view, QRect(0, 0, 50, 40)), own);
}

TEST(TPictureView, ScaledPartsLookLikeTheWholePictureDrawnAtOnce)
{
    const QImage picture = gradientImage(240, 160);
    TPictureView view(TPictureView::Mode::Unscaled);
    view.SetAutoSize(true);
    view.ShowPictureOf(&picture);
    for (double scale : {0.5, 1.5}) {
        view.SetScale(scale);
        // The whole picture drawn in one go at this scale, as the reference.
        QImage whole(view.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(0);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.scale(scale, scale);
            p.drawImage(QRectF(picture.rect()), picture, QRectF(picture.rect()));
        }
        const QRect part(QPoint(view.width() / 3, view.height() / 4), QSize(37, 29));
        // The painter interpolates a part of a picture with slightly different
        // rounding than the whole: one level at most.
        const QImage shown = Shown(view, part), expected = whole.convertToFormat(QImage::Format_ARGB32).copy(part);
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 1) << "scale " << scale;
    }
}
