// Picture views: what an unscaled view shows of a picture it holds or of one
// owned elsewhere, at scale 1 and scaled, drawn part by part.
#include "ui/picture_view.h"

#include "test_support.h"

#include <QPainter>
#include <QTest>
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

namespace {

// White lines one pixel wide on black, one every `period` pixels, across
// (vertical) or down the picture; period 2 gives black and white stripes.
QImage Stripes(int w, int h, bool vertical, int period = 2)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((vertical ? x : y) % period) == 0 ? 0xFFFFFFFFu : 0xFF000000u);
    return img;
}

// How far the view's opaque pixels inside part are from grey level `level`
// at most, over the three colours.
int WorstFrom(const QImage& shown, const QRect& part, int level)
{
    int worst = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb p = shown.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - level), std::abs(qGreen(p) - level),
                              std::abs(qBlue(p) - level), 255 - qAlpha(p)});
        }
    return worst;
}

bool WaitForReducedCopies(const TPictureView& view)
{
    return QTest::qWaitFor([&view] { return view.ReducedCopiesReady(); }, 30000);
}

} // namespace

// Fine stripes drawn far below their size: every screen pixel shows the mean
// of the lines it covers (mid-grey for black and white stripes, a darker
// grey for a white line every fourth pixel), not single lines picked out
// (black, white, or bands of both).
TEST(TPictureView, FarBelowItsSizeAPictureIsDrawnFromAveragedCopies)
{
    struct Case {
        int period;
        int grey; // the mean of one period
    };
    for (const Case c : {Case{2, 128}, Case{4, 64}})
        for (const bool vertical : {true, false}) {
            const QImage stripes = Stripes(2048, 1536, vertical, c.period);
            TPictureView view(TPictureView::Mode::Unscaled);
            view.SetAutoSize(true);
            view.SetReducedCopies(true);
            view.ShowPictureOf(&stripes);
            ASSERT_TRUE(WaitForReducedCopies(view));
            for (const double scale : {0.25, 0.3, 0.1, 0.05}) {
                if (c.period == 4 && scale == 0.3)
                    continue; // a quarter-period pattern needs the next copy, drawn at 0.6: not flat
                view.SetScale(scale);
                const QImage shown = Shown(view, view.rect());
                // The last column and row may be covered only in part.
                const QRect inside(0, 0, int(2048 * scale) - 1, int(1536 * scale) - 1);
                EXPECT_LE(WorstFrom(shown, inside, c.grey), 3)
                    << "a line every " << c.period << " pixels, " << (vertical ? "vertical" : "horizontal")
                    << ", at scale " << scale;
            }
        }
}

// Without reduced copies (a view that makes none, or a picture too small to
// need them) the picture itself is drawn, as at scales from 1/2 up.
TEST(TPictureView, SmallPicturesAndViewsWithoutCopiesDrawThePictureItself)
{
    const QImage small = Stripes(512, 300, true);
    TPictureView view(TPictureView::Mode::Unscaled);
    view.SetAutoSize(true);
    view.SetReducedCopies(true);
    view.ShowPictureOf(&small);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.ReducedCopiesReady());

    const QImage large = Stripes(1200, 800, true);
    TPictureView plain(TPictureView::Mode::Unscaled);
    plain.SetAutoSize(true);
    plain.ShowPictureOf(&large);
    plain.SetScale(0.25);
    QCoreApplication::processEvents();
    EXPECT_FALSE(plain.ReducedCopiesReady());

    // At scale 1 every pixel is the picture's, copies or not.
    view.ShowPictureOf(&large);
    ASSERT_TRUE(WaitForReducedCopies(view));
    EXPECT_EQ(Shown(view, QRect(100, 50, 40, 30)), large.copy(100, 50, 40, 30));
}

// Pixels changed in place and reported follow at once in the small drawing,
// also while the copies are still being made; a change not reported is
// noticed when the picture is shown again, and the copies are made anew.
TEST(TPictureView, ReducedCopiesFollowChangesOfThePicture)
{
    QImage picture = Stripes(2048, 1024, true);
    TPictureView view(TPictureView::Mode::Unscaled);
    view.SetAutoSize(true);
    view.SetReducedCopies(true);
    view.SetScale(0.25);
    auto paint = [&picture](const QRect& r, QRgb colour) {
        QPainter p(&picture);
        p.fillRect(r, QColor::fromRgba(colour));
    };
    view.ShowPictureOf(&picture);
    // Reported before the copies are ready: taken over when they are.
    const QRect early(100, 100, 64, 64);
    paint(early, 0xFFFFFFFF);
    view.PictureChanged(early);
    ASSERT_TRUE(WaitForReducedCopies(view));
    const QRect later(1003, 501, 65, 67); // at odd places
    paint(later, 0xFF000000);
    view.PictureChanged(later);
    ASSERT_TRUE(view.ReducedCopiesReady());
    QImage shown = Shown(view, view.rect());
    auto quarter = [](const QRect& r) {
        return QRect(r.x() / 4 + 2, r.y() / 4 + 2, r.width() / 4 - 4, r.height() / 4 - 4);
    };
    EXPECT_LE(WorstFrom(shown, quarter(early), 255), 3);
    EXPECT_LE(WorstFrom(shown, quarter(later), 0), 3);
    EXPECT_LE(WorstFrom(shown, QRect(300, 20, 100, 50), 128), 3);

    // The whole picture drawn over without a word, then shown again.
    paint(picture.rect(), 0xFF000000);
    view.ShowPictureOf(&picture);
    ASSERT_TRUE(WaitForReducedCopies(view));
    shown = Shown(view, view.rect());
    EXPECT_LE(WorstFrom(shown, QRect(0, 0, 511, 255), 0), 3);
}
