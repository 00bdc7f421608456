#include "tilelib/maps.h"

#include "library_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace pc;

TEST(MapLayout, SlotAndMapSizes)
{
    struct SlotCase {
        double w, h;
        QSize slot;
    };
    const SlotCase slotCases[] = {{10, 10, {100, 100}}, {20, 10, {100, 50}}, {3, 7, {43, 100}},
                              {7, 3, {100, 43}},    {0, 10, {0, 0}},     {-1, 5, {0, 0}}};
    for (const SlotCase& c : slotCases)
        EXPECT_EQ(SourceSlotSize(c.w, c.h), c.slot) << c.w << "x" << c.h;

    EXPECT_EQ(SlotMapSize(QSize(100, 100), 81), QSize(8000, 400));
    EXPECT_EQ(SlotMapSize(QSize(100, 100), 80), QSize(8000, 200));
    EXPECT_EQ(SlotMapSize(QSize(100, 50), 1), QSize(8000, 100));
    EXPECT_TRUE(SlotMapSize(QSize(100, 100), 0).isEmpty());

    EXPECT_EQ(PickerMapSize(0), QSize(160, 0));
    EXPECT_EQ(PickerMapSize(6), QSize(160, 96));
    EXPECT_EQ(PickerMapSize(5), QSize(160, 48));

    EXPECT_EQ(SlotColRow(80), QPoint(0, 1));
    EXPECT_EQ(SlotColRow(79), QPoint(79, 0));
    EXPECT_EQ(PickerCellOrigin(5), QPoint(0, 48));
    EXPECT_EQ(PickerCellOrigin(7), QPoint(64, 48));
    EXPECT_EQ(PickerTileAt(0, 48), 5);
    EXPECT_EQ(PickerTileAt(159.9, 47.9), 4);

    const TRectI r = SlotRectI(3, 2, QSize(100, 50));
    EXPECT_EQ(r.Left, 300);
    EXPECT_EQ(r.Top, 100);
    EXPECT_EQ(r.Right, 400);
    EXPECT_EQ(r.Bottom, 150);
    EXPECT_EQ(ToQRect(r), QRect(300, 100, 100, 50));
    // Damaged slot numbers give no rectangle instead of an overflow.
    EXPECT_TRUE(SlotRect(2'000'000'000, 0, QSize(100, 100)).isEmpty());
    EXPECT_TRUE(ToQRect(TRectI{10, 10, 5, 20}).isEmpty());
}

TEST(DrawPickerView, CountsCrossesAndLabel)
{
    testsupport::TestLibrary t = testsupport::MakeTestLibrary(
        "six", {0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFFFF00, 0xFFFF00FF, 0xFF808080});
    TTileLib& lib = *t.Lib;
    ASSERT_EQ(t.PickerMap.size(), QSize(160, 96));
    lib.Tiles[2].Enabled = 0;
    lib.Tiles[4].UseCount = 1234;
    const QImage stored = t.PickerMap.copy();

    QImage view;
    const QString label = DrawPickerView(lib, view, t.PickerMap);
    EXPECT_EQ(label, QStringLiteral("Enable : 5 / Total : 6"));
    EXPECT_EQ(t.PickerMap, stored); // the stored map never carries counts or crosses
    ASSERT_EQ(view.size(), stored.size());

    // Tile 2's cell starts at (64, 0): its thumbnail is crossed in red.
    EXPECT_EQ(view.pixel(64 + 16, 16), 0xFFFF0000u);
    EXPECT_EQ(view.pixel(64 + 8, 8), 0xFFFF0000u);
    EXPECT_EQ(view.pixel(64 + 24, 7), 0xFFFF0000u);
    // Enabled tiles keep their thumbnails.
    EXPECT_EQ(view.pixel(16, 16), stored.pixel(16, 16));
    EXPECT_EQ(view.pixel(32 * 4 + 8, 8), stored.pixel(32 * 4 + 8, 8));

    // Each count is written in its strip; the disabled tile still shows its count.
    auto darkPixels = [&](QPoint cell) {
        int n = 0;
        for (int y = cell.y() + 32; y < cell.y() + 48; ++y)
            for (int x = cell.x(); x < cell.x() + 32; ++x)
                if (qGray(view.pixel(x, y)) < 128)
                    ++n;
        return n;
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(darkPixels(PickerCellOrigin(i)), 0) << "tile " << i;
    EXPECT_GT(darkPixels(PickerCellOrigin(4)), darkPixels(PickerCellOrigin(0))); // "1234" is wider than "0"
}

// Counts of any width stay inside their own cell: the outer columns of each
// count strip are never inked, so neighbouring counts cannot run together.
TEST(DrawPickerView, WideCountsStayInTheirCells)
{
    testsupport::TestLibrary t = testsupport::MakeTestLibrary("wide", {0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFFFF00});
    const int32_t counts[] = {45137, 47370, 1234567, 999999};
    for (int i = 0; i < 4; ++i)
        t.Lib->Tiles[i].UseCount = counts[i];
    QImage view;
    DrawPickerView(*t.Lib, view, t.PickerMap);
    for (int i = 0; i < 4; ++i) {
        const QPoint o = PickerCellOrigin(i);
        int inked = 0;
        for (int y = o.y() + 32; y < o.y() + 48; ++y) {
            for (int x : {o.x(), o.x() + 31})
                EXPECT_GE(qGray(view.pixel(x, y)), 200) << "count " << counts[i] << " reaches x " << x;
            for (int x = o.x(); x < o.x() + 32; ++x)
                inked += qGray(view.pixel(x, y)) < 128;
        }
        EXPECT_GT(inked, 10) << "count " << counts[i] << " is written";
    }
}

TEST(DrawPickerView, EmptyLibrary)
{
    testsupport::TestLibrary t = testsupport::MakeTestLibrary("none", {});
    QImage view = testsupport::solidImage(4, 4, 0xFF000000);
    EXPECT_TRUE(t.PickerMap.isNull()); // 160 x 0 pixels: no picture
    EXPECT_EQ(DrawPickerView(*t.Lib, view, t.PickerMap), QStringLiteral("Enable : 0 / Total : 0"));
    EXPECT_TRUE(view.isNull());
}

// At a device pixel ratio of 2 the view has twice the pixels each way and
// says so, so it keeps the stored map's size in units; the counts and crosses
// fall into the same cells, drawn with the finer pixels, and the stored map
// is left as it was.
TEST(DrawPickerView, DrawsAtTheDevicePixelRatio)
{
    testsupport::TestLibrary t = testsupport::MakeTestLibrary("sharp", {0xFF0000FF, 0xFF00FF00, 0xFF808080});
    t.Lib->Tiles[1].Enabled = 0;
    t.Lib->Tiles[2].UseCount = 45137;
    const QImage stored = t.PickerMap.copy();
    QImage plain, sharp;
    EXPECT_EQ(DrawPickerView(*t.Lib, sharp, t.PickerMap, 2.0), DrawPickerView(*t.Lib, plain, t.PickerMap));
    EXPECT_EQ(t.PickerMap, stored);
    ASSERT_EQ(sharp.size(), plain.size() * 2);
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(plain.size()));

    // Tile 1's cross, at its unit place in pixels of half a unit.
    const QPoint cross = PickerCellOrigin(1) + QPoint(16, 16);
    EXPECT_EQ(sharp.pixel(cross * 2), 0xFFFF0000u);
    EXPECT_EQ(sharp.pixel(PickerCellOrigin(0) * 2 + QPoint(32, 32)), stored.pixel(16, 16));
    // The count is drawn with more, finer strokes: more inked pixels than
    // the plain view's count scaled up would have at its edges, and none
    // outside its own cell's strip.
    auto inked = [](const QImage& view, int k, QPoint cell) {
        int n = 0;
        for (int y = (cell.y() + 32) * k; y < (cell.y() + 48) * k; ++y)
            for (int x = cell.x() * k; x < (cell.x() + 32) * k; ++x)
                n += qGray(view.pixel(x, y)) < 128;
        return n;
    };
    const QPoint cell = PickerCellOrigin(2);
    EXPECT_GT(inked(sharp, 2, cell), 2 * inked(plain, 1, cell));
    for (int y = (cell.y() + 32) * 2; y < (cell.y() + 48) * 2; ++y)
        for (int x : {cell.x() * 2, cell.x() * 2 + 63})
            EXPECT_GE(qGray(sharp.pixel(x, y)), 200) << x << "," << y;
}
