/*
 * Clicks through the thumb view's buttons and checks the size it steps to, the picture it holds
 * and where its window appears. The main window's thumb button opens the view; after that the
 * tests work on the view itself, comparing its size, picture and position. A shared fixture
 * supplies the windows and the workspace, and making a mosaic does not open the view.
 */
#include "mosaic_windows_fixture.h"
#include "ui/picture_view.h"

#include <QPushButton>
#include <QToolButton>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class ThumbView : public MosaicWindows {
protected:
    void ClickThumb() { Click(Find<QAbstractButton>(form.get(), "Button_showthumbview")); }
};

} // namespace

TEST_F(ThumbView, SizeTableAtBothEndsAndInBetween)
{
    MakeSmallMosaic();
    EXPECT_FALSE(thumb->isVisible()) << "a new mosaic leaves the mosaic uncovered";
    ClickThumb();
    ASSERT_TRUE(thumb->isVisible());
    struct Case { int32_t from; const char* button; int32_t to; };
    // 240 and 800 are the ends, where a further step leaves the size alone. 123 is not one of the
    // steps: up leads to 240, down to 800.
    const Case cases[] = {{240, "Button_dec", 240}, {240, "Button_inc", 320}, {320, "Button_dec", 240},
                          {640, "Button_inc", 800}, {800, "Button_inc", 800}, {800, "Button_dec", 640},
                          {123, "Button_inc", 240}, {123, "Button_dec", 800}};
    for (const Case& c : cases) {
        thumb->SetThumbnailSize(c.from);
        Click(Find<QPushButton>(thumb, c.button));
        EXPECT_EQ(thumb->ThumbnailSize(), c.to) << c.from << c.button;
        EXPECT_EQ(thumb->size(), QSize(c.to, c.to)) << c.from << c.button;
        EXPECT_EQ(thumb->ThumbPicture().size(), QSize(c.to, c.to)) << c.from << c.button;
    }
    // At 800 the thumb picture is the mosaic thumbnail itself.
    thumb->SetThumbnailSize(800);
    thumb->RefreshThumbView();
    EXPECT_TRUE(testsupport::SamePixels(thumb->ThumbPicture(), ws->MosaicThumbnail));
}

// "Thumb" before any mosaic shows an empty window near the main window's
// lower right corner; later showings leave the window where the user put it.
TEST_F(ThumbView, FirstShowingPlacesItOnceAndAClosedViewStaysClosed)
{
    EXPECT_EQ(thumb->windowTitle(), QStringLiteral("Thumb View"));
    EXPECT_EQ(thumb->size(), QSize(320, 320));
    EXPECT_EQ(Find<QPushButton>(thumb, "Button_inc")->text(), QStringLiteral("+"));
    EXPECT_EQ(Find<QPushButton>(thumb, "Button_dec")->text(), QStringLiteral("-"));
    form->move(30, 40);
    ClickThumb();
    ASSERT_TRUE(thumb->isVisible());
    EXPECT_TRUE(thumb->ThumbPicture().isNull());
    const QRect main = form->frameGeometry(), own = thumb->frameGeometry();
    // The right and bottom frame edges lie 50 pixels inside the main window's. With a main frame
    // 1000 wide at x 30 and a view 320 wide, left is 30 + 1000 - 320 - 50 = 660.
    EXPECT_EQ(own.left(), main.left() + main.width() - own.width() - 50);
    EXPECT_EQ(own.top(), main.top() + main.height() - own.height() - 50);

    thumb->move(5, 6);
    thumb->close();
    MakeSmallMosaic();
    EXPECT_FALSE(thumb->isVisible());
    ClickThumb();
    EXPECT_TRUE(thumb->isVisible());
    EXPECT_EQ(thumb->pos(), QPoint(5, 6));
    EXPECT_EQ(thumb->ThumbPicture().size(), QSize(320, 320));
}
