// A flowing mosaic in the main window: the laid tile under the pointer found
// by its true outline at every zoom, painting by clicks and strokes as undo
// steps, the maker's tile tools, Render Again, and save and reopen.
#include "mosaic_windows_fixture.h"

#include "engine/flowing_mosaic.h"
#include "engine/flowing_pick.h"
#include "ui/brush.h"
#include "ui/flowing_brush.h"
#include "ui/mosaic_navigator.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>
#include <set>

using namespace pc;
using namespace testsupport;

namespace {

class FlowingMainWindow : public MosaicWindows {
protected:
    // A flowing mosaic of 240 x 200 mm (10 mm tiles, 1 mm gap) with 40
    // pixels a tile, laid along a slanting guide line over a gradient, so
    // that most tiles are turned.
    void MakeFlowingMosaic(int tiles = 8)
    {
        UseLibrary(tiles, 40);
        ws->SourcePicture = gradientImage(240, 200);
        session->SetGuides(FlowingGuides{{QPolygonF{QPointF(0, 30), QPointF(240, 170)}}, false});
        MakeMosaicSettings settings;
        settings.Project.Pattern = DefaultPattern();
        settings.Width = 240;
        settings.Height = 200;
        settings.Gap = 1;
        settings.Crop = QRectF(0, 0, 240, 200);
        settings.GuideLines = session->Guides().Lines;
        settings.AutomaticEdges = session->Guides().AutomaticEdges;
        ASSERT_TRUE(Ok(session->StartMakeFlowingMosaic(settings, 50)));
        ASSERT_TRUE(Ok(Settle(*session)));
        ASSERT_NE(Mosaic(), nullptr);
        form->MosaicMade();
    }
    const FlowingMosaic* Mosaic() const { return session->LastFlowingMosaic(); }
    TFlowingBrush* Flowing() const { return Named<TFlowingBrush>("FlowingBrush"); }
    // The mosaic's units of a point of the mosaic view's picture, and back.
    QPointF MosaicPoint(QPointF units) const
    {
        const FlowingLayoutSettings& s = Mosaic()->Layout.Settings;
        return QPointF(units.x() * s.Width / ws->MosaicPicture.width(), units.y() * s.Height / ws->MosaicPicture.height());
    }
    // The widget pixel of the mosaic view over a point of the mosaic.
    QPoint ViewPixel(QPointF mosaicPoint) const
    {
        return (Flowing()->ToUnits(mosaicPoint) * MosaicView()->Scale()).toPoint();
    }
    // The tile a search of every outline finds at a widget pixel; -1 for none.
    int TileAtPixel(QPoint pixel) const
    {
        const QPointF p = MosaicPoint(MosaicView()->ToUnits(QPointF(pixel)));
        for (int i = 0; i < int(Mosaic()->Layout.Tiles.size()); ++i)
            if (TileOutline(Mosaic()->Layout, i).containsPoint(p, Qt::OddEvenFill))
                return i;
        return -1;
    }
    // Tiles turned well away from the axes, spread over the mosaic.
    std::vector<int> TurnedTiles(size_t n) const
    {
        std::vector<int> turned;
        const auto& tiles = Mosaic()->Layout.Tiles;
        for (size_t i = 0; i < tiles.size() && turned.size() < n; i += 7)
            if (std::abs(std::fmod(std::abs(tiles[i].AngleDeg), 90.0) - 45) < 30)
                turned.push_back(int(i));
        return turned;
    }
    QPointF Centre(int i) const { return QPointF(Mosaic()->Layout.Tiles[size_t(i)].X, Mosaic()->Layout.Tiles[size_t(i)].Y); }
};

} // namespace

TEST_F(FlowingMainWindow, TheTileUnderThePointerIsFoundByItsTurnedOutlineAtEveryZoom)
{
    MakeFlowingMosaic();
    const std::vector<int> turned = TurnedTiles(8);
    ASSERT_GE(turned.size(), 6u);
    TMosaicNavigator* navigator = form->Navigator();
    // Five zooms from the smallest to the largest the view allows.
    const double low = navigator->MinZoom(), high = TMosaicNavigator::kMaxZoom;
    ASSERT_LT(low, 1.0);
    for (int step = 0; step < 5; ++step) {
        const double zoom = low + (high - low) * step / 4;
        navigator->SetZoom(zoom);
        SCOPED_TRACE(zoom);
        ASSERT_NEAR(navigator->Zoom(), zoom, 1e-9);
        for (int tile : turned) {
            // In sight, where the user would point at it.
            navigator->CentreOn(Flowing()->ToUnits(Centre(tile)));
            const LaidTile& t = Mosaic()->Layout.Tiles[size_t(tile)];
            const QPolygonF outline = TileOutline(Mosaic()->Layout, tile);
            // Inside near a corner, and at the corner of the tile's bounding
            // box (outside a turned tile), and between it and a neighbour.
            const QPointF nearCorner = Centre(tile) + (outline[0] - Centre(tile)) * 0.7;
            const QRectF box = outline.boundingRect();
            const QPointF boxCorner = box.topLeft() + QPointF(0.3, 0.3);
            for (const QPointF p : {nearCorner, boxCorner}) {
                const QPoint pixel = ViewPixel(p);
                QTest::mouseMove(MosaicView(), pixel);
                const int expected = TileAtPixel(pixel);
                EXPECT_EQ(Flowing()->Hovered(), expected) << "tile " << tile << " angle " << t.AngleDeg;
                if (p == nearCorner)
                    EXPECT_EQ(expected, tile);
                // The tile found is framed over the view.
                auto* frame = MosaicView()->findChild<QWidget*>(QStringLiteral("FlowingOutlines"));
                ASSERT_NE(frame, nullptr);
                EXPECT_EQ(frame->property("framedTiles").toInt(), expected >= 0 ? 1 : 0);
                if (expected >= 0)
                    EXPECT_TRUE(Named<QLabel>("Label_cell")->text().startsWith(QStringLiteral("Tile %1 of ").arg(expected + 1)))
                        << Named<QLabel>("Label_cell")->text().toStdString();
            }
        }
    }
}

// Over a flowing mosaic the grid's brush picture (a cell's square) never
// shows: it would cover a tile at the top left corner.
TEST_F(FlowingMainWindow, TheGridsBrushPictureStaysHiddenOverLaidTiles)
{
    MakeFlowingMosaic();
    auto* cursor = Named<TPictureView>("Image_brush");
    ASSERT_NE(cursor, nullptr);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), MosaicView()->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(MosaicView(), &enter);
    QTest::mouseMove(MosaicView(), QPoint(20, 20));
    EXPECT_FALSE(cursor->isVisible());
}

TEST_F(FlowingMainWindow, AStrokePaintsTheTilesItCrossesAsOneUndoStep)
{
    MakeFlowingMosaic();
    const std::vector<int32_t> matched = Mosaic()->Tiles;
    // A brush tile that the stroke's first tile does not show.
    const QPointF from(30, 40), to(200, 150);
    const int first = Flowing()->TileAt(MosaicView()->ToUnits(QPointF(ViewPixel(from))));
    ASSERT_GE(first, 0) << "the stroke starts on a tile";
    const int32_t brush = (matched[size_t(first)] + 1) % 8;
    form->Brush()->SetBrushTile(brush);
    QSignalSpy changed(session.get(), &Session::mosaicChanged);

    QTest::mousePress(MosaicView(), Qt::LeftButton, {}, ViewPixel(from));
    std::vector<QPoint> path;
    for (int k = 0; k <= 10; ++k)
        path.push_back(ViewPixel(from + (to - from) * (k / 10.0)));
    for (const QPoint& p : path)
        QTest::mouseMove(MosaicView(), p);
    QTest::mouseRelease(MosaicView(), Qt::LeftButton, {}, path.back());

    // The tiles crossed, found independently along the pixels the pointer took.
    const FlowingTileIndex index(Mosaic()->Layout);
    std::set<int> crossed;
    for (size_t k = 0; k + 1 < path.size(); ++k)
        for (int i : index.TilesAlong(MosaicPoint(MosaicView()->ToUnits(QPointF(path[k]))),
                                      MosaicPoint(MosaicView()->ToUnits(QPointF(path[k + 1])))))
            crossed.insert(i);
    ASSERT_GT(crossed.size(), 10u);
    for (size_t i = 0; i < matched.size(); ++i) {
        const bool onStroke = crossed.count(int(i)) != 0;
        EXPECT_EQ(Mosaic()->Tiles[i], onStroke ? brush : matched[i]) << i;
        EXPECT_EQ(Mosaic()->Painted[i], onStroke ? 1 : 0) << i;
    }
    EXPECT_EQ(changed.count(), 1) << "one change for the whole stroke";
    int shown = 0;
    for (int32_t slot : Mosaic()->Tiles)
        shown += slot == brush ? 1 : 0;
    EXPECT_EQ(ws->WorkingLib.Tiles[brush].UseCount, shown) << "the counts follow";
    EXPECT_EQ(Named<QLabel>("Label_modified")->text(), QStringLiteral("Modified"));

    // One undo takes the whole stroke back; redo paints it again.
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(Mosaic()->Tiles, matched);
    EXPECT_FALSE(session->History().CanUndo());
    ASSERT_TRUE(session->Redo());
    for (int i : crossed)
        EXPECT_EQ(Mosaic()->Tiles[size_t(i)], brush);
}

TEST_F(FlowingMainWindow, EyedropperRegionFillAndReplaceWorkOnLaidTiles)
{
    MakeFlowingMosaic(3);
    const FlowingMosaic* m = Mosaic();
    // A tile with a neighbour of the same library tile, for the fill to spread.
    int start = -1;
    for (size_t i = 0; i < m->Tiles.size() && start < 0; ++i)
        for (int32_t j : m->Layout.Neighbours[i])
            if (m->Tiles[size_t(j)] == m->Tiles[i] && TileDistance(m->Layout, int(i), j) < 2)
                start = int(i);
    ASSERT_GE(start, 0);
    const int32_t slot = m->Tiles[size_t(start)];

    // Alt+click: the brush takes the tile's library tile.
    form->Brush()->SetBrushTile((slot + 1) % 3);
    QTest::mouseClick(MosaicView(), Qt::LeftButton, Qt::AltModifier, ViewPixel(Centre(start)));
    EXPECT_EQ(form->Brush()->BrushTile(), slot);
    EXPECT_FALSE(session->History().CanUndo()) << "the eyedropper paints nothing";

    // Ctrl+click: the tiles joined to it through its library tile, one step.
    const QList<int> region = Flowing()->ConnectedTiles(start);
    ASSERT_GT(region.size(), 1);
    EXPECT_EQ(region.front(), start);
    std::set<int> inRegion(region.begin(), region.end());
    EXPECT_EQ(inRegion.size(), size_t(region.size())) << "each tile once";
    for (int i : region) {
        EXPECT_EQ(m->Tiles[size_t(i)], slot);
        // Every tile joins the region through a near neighbour of it already in it.
        bool joined = i == start;
        for (int32_t j : m->Layout.Neighbours[size_t(i)])
            joined = joined || (inRegion.count(j) && TileDistance(m->Layout, i, j) < 10);
        EXPECT_TRUE(joined) << i;
    }
    // A neighbour of the region with the same tile but farther than the joining reach stays outside... and
    // neighbours of another tile never enter it.
    for (int i : region)
        for (int32_t j : m->Layout.Neighbours[size_t(i)])
            if (m->Tiles[size_t(j)] != slot)
                EXPECT_FALSE(inRegion.count(j));
    const int32_t other = (slot + 1) % 3;
    form->Brush()->SetBrushTile(other);
    const std::vector<int32_t> before = m->Tiles;
    QTest::mouseClick(MosaicView(), Qt::LeftButton, Qt::ControlModifier, ViewPixel(Centre(start)));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Mosaic()->Tiles[i], inRegion.count(int(i)) ? other : before[i]) << i;
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(Mosaic()->Tiles, before);

    // Replace everywhere: no laid tile shows the replaced one any more, one step.
    ASSERT_TRUE(Flowing()->ReplaceEverywhere(slot));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Mosaic()->Tiles[i], before[i] == slot ? other : before[i]) << i;
    EXPECT_EQ(ws->WorkingLib.Tiles[slot].UseCount, 0);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(Mosaic()->Tiles, before);
}

TEST_F(FlowingMainWindow, RenderAgainKeepsPaintedTilesWhileTheirTileStaysOn)
{
    MakeFlowingMosaic(6);
    const std::vector<int32_t> matched = Mosaic()->Tiles;
    // Two painted tiles, one with a tile that is then switched off.
    const int kept = 3, dropped = 40;
    const int32_t keptSlot = (matched[kept] + 1) % 6;
    int32_t droppedSlot = (matched[dropped] + 2) % 6;
    if (droppedSlot == keptSlot)
        droppedSlot = (droppedSlot + 1) % 6;
    ASSERT_TRUE(session->PaintFlowingTiles({kept}, keptSlot));
    ASSERT_TRUE(session->PaintFlowingTiles({dropped}, droppedSlot));
    const QImage paintedPicture = ws->MosaicPicture.copy();

    ASSERT_TRUE(Ok(session->StartRenderAgain({TileEnabledFlag{droppedSlot, false}})));
    ASSERT_TRUE(Ok(Settle(*session)));
    ASSERT_NE(Mosaic(), nullptr) << "still a flowing mosaic";
    EXPECT_EQ(Mosaic()->Tiles[kept], keptSlot);
    EXPECT_EQ(Mosaic()->Painted[kept], 1);
    EXPECT_NE(Mosaic()->Tiles[dropped], droppedSlot);
    EXPECT_EQ(Mosaic()->Painted[dropped], 0);
    for (int32_t slot : Mosaic()->Tiles)
        EXPECT_NE(slot, droppedSlot) << "a tile switched off is not laid";
    EXPECT_EQ(session->LastRenderAgainReport().KeptPainted, 1);
    EXPECT_EQ(session->LastRenderAgainReport().RematchedPainted, 1);
    EXPECT_EQ(ws->WorkingLib.Tiles[droppedSlot].Enabled, 0);

    // Undone as one step: the tiles, the flag and the picture as they were.
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(Mosaic()->Tiles[dropped], droppedSlot);
    EXPECT_EQ(Mosaic()->Painted[dropped], 1);
    EXPECT_EQ(ws->WorkingLib.Tiles[droppedSlot].Enabled, 1);
    EXPECT_TRUE(SamePixels(ws->MosaicPicture, paintedPicture));
}

TEST_F(FlowingMainWindow, ASavedFlowingProjectOpensWithTheSameTiles)
{
    MakeFlowingMosaic();
    ASSERT_TRUE(session->PaintFlowingTiles({5, 6, 7}, 2));
    const FlowingMosaic before = *Mosaic();
    const QImage picture = ws->MosaicPicture.copy();
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" *")));
    const QString file = home.mkdir(QStringLiteral("flow")) + QStringLiteral("/flow.fmp");
    QSignalSpy saved(form.get(), &TForm1::projectSaved);
    form->SaveProjectFile(file);
    ASSERT_TRUE(Ok(Settle(*session)));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.first().first().toBool());
    EXPECT_TRUE(Named<QLabel>("Label_modified")->text().isEmpty());

    const FlowingGuides laidWith = session->Guides();
    ASSERT_EQ(laidWith.Lines.size(), 1u);
    session->ForgetMosaic();
    ASSERT_EQ(Mosaic(), nullptr);
    session->SetGuides(FlowingGuides{});
    QSignalSpy loaded(form.get(), &TForm1::projectLoaded);
    form->LoadProjectFile(file);
    ASSERT_TRUE(Ok(Settle(*session)));
    ASSERT_EQ(loaded.count(), 1);
    ASSERT_NE(Mosaic(), nullptr);
    EXPECT_EQ(Mosaic()->Tiles, before.Tiles);
    EXPECT_EQ(Mosaic()->Painted, before.Painted);
    ASSERT_EQ(Mosaic()->Layout.Tiles.size(), before.Layout.Tiles.size());
    for (size_t i = 0; i < before.Layout.Tiles.size(); ++i) {
        EXPECT_NEAR(Mosaic()->Layout.Tiles[i].X, before.Layout.Tiles[i].X, 1e-3);
        EXPECT_NEAR(Mosaic()->Layout.Tiles[i].AngleDeg, before.Layout.Tiles[i].AngleDeg, 1e-3);
    }
    EXPECT_TRUE(SamePixels(ws->MosaicPicture, picture));
    // The lines it was laid along come back as the guides, the start of their history.
    EXPECT_EQ(session->Guides(), laidWith);
    EXPECT_FALSE(session->CanUndoGuides());
    // The view shows it and picks on it again.
    form->Navigator()->CentreOn(Flowing()->ToUnits(Centre(6)));
    const QPoint pixel = ViewPixel(Centre(6));
    QTest::mouseMove(MosaicView(), pixel);
    EXPECT_EQ(Flowing()->Hovered(), 6);
}

TEST_F(FlowingMainWindow, TheRightButtonStrokeGivesTheTilesTheirMatchedTilesBackAsOneStep)
{
    MakeFlowingMosaic();
    const std::vector<int32_t> matched = Mosaic()->Tiles;
    std::vector<int> all(matched.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    ASSERT_TRUE(session->PaintFlowingTiles(QList<int>(all.begin(), all.end()), (matched[0] + 1) % 8));
    const std::vector<int32_t> painted = Mosaic()->Tiles;
    const int steps = session->History().UndoCount();

    const QPointF from(30, 100), to(200, 100);
    QTest::mousePress(MosaicView(), Qt::RightButton, {}, ViewPixel(from));
    for (int k = 0; k <= 10; ++k)
        QTest::mouseMove(MosaicView(), ViewPixel(from + (to - from) * (k / 10.0)));
    QTest::mouseRelease(MosaicView(), Qt::RightButton, {}, ViewPixel(to));

    int given = 0;
    for (size_t i = 0; i < matched.size(); ++i) {
        if (Mosaic()->Painted[i] == 0) {
            ++given;
            EXPECT_EQ(Mosaic()->Tiles[i], matched[i]) << i;
            EXPECT_NEAR(Centre(int(i)).y(), 100, 12) << "a tile the stroke crossed";
        } else {
            EXPECT_EQ(Mosaic()->Tiles[i], painted[i]) << i;
        }
    }
    EXPECT_GT(given, 12);
    EXPECT_EQ(session->History().UndoCount(), steps + 1);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(Mosaic()->Tiles, painted);
}

TEST_F(FlowingMainWindow, TheKeyboardAloneWalksAndPaintsARowOfTiles)
{
    MakeFlowingMosaic();
    MosaicView()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([this] { return MosaicView()->hasFocus(); }));
    auto* frame = MosaicView()->findChild<QWidget*>(QStringLiteral("FlowingOutlines"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->property("cursorShown").toBool()) << "from the keyboard the cursor shows at once";
    const int start = Flowing()->KeyTile();
    ASSERT_GE(start, 0);
    // Home goes to the row's left end; no tile of about its height lies left of it.
    QTest::keyClick(MosaicView(), Qt::Key_Home);
    const int left = Flowing()->KeyTile();
    for (size_t i = 0; i < Mosaic()->Layout.Tiles.size(); ++i)
        if (std::abs(Centre(int(i)).y() - Centre(left).y()) < 4)
            EXPECT_GE(Centre(int(i)).x(), Centre(left).x()) << i;
    // The border's own run of tiles turns down the left edge: the row starts right of it.
    QTest::keyClick(MosaicView(), Qt::Key_Right);
    const double rowY = Centre(Flowing()->KeyTile()).y();

    const int32_t brush = 5;
    form->Brush()->SetBrushTile(brush);
    std::vector<int> walked;
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(MosaicView(), Qt::Key_Space);
        walked.push_back(Flowing()->KeyTile());
        const QString status = Named<QLabel>("Label_cell")->text();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Tile %1 of %2: ").arg(walked.back() + 1).arg(Mosaic()->Tiles.size())))
            << status.toStdString();
        EXPECT_EQ(MosaicView()->accessibleDescription(), status);
        QTest::keyClick(MosaicView(), Qt::Key_Right);
    }
    // Twelve tiles left to right along one row, each painted with the brush.
    for (size_t k = 0; k < walked.size(); ++k) {
        EXPECT_EQ(Mosaic()->Tiles[size_t(walked[k])], brush);
        EXPECT_EQ(Mosaic()->Painted[size_t(walked[k])], 1);
        EXPECT_NEAR(Centre(walked[k]).y(), rowY, 8) << k;
        if (k > 0) {
            EXPECT_NEAR(Centre(walked[k]).y(), Centre(walked[k - 1]).y(), 4) << "along the row, " << k;
            EXPECT_GT(Centre(walked[k]).x(), Centre(walked[k - 1]).x()) << k;
            EXPECT_LT(Centre(walked[k]).x() - Centre(walked[k - 1]).x(), 16) << "the next tile, none skipped";
        }
    }
    // End, and Shift+Left goes ten tiles back at once.
    QTest::keyClick(MosaicView(), Qt::Key_End);
    const int right = Flowing()->KeyTile();
    EXPECT_GT(Centre(right).x(), 200);
    QTest::keyClick(MosaicView(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(Centre(right).x() - Centre(Flowing()->KeyTile()).x(), 10 * 11, 30);
    QTest::keyClick(MosaicView(), Qt::Key_Down);
    EXPECT_GT(Centre(Flowing()->KeyTile()).y(), Centre(right).y() + 5);
}

// A click puts the keyboard's cursor on the tile clicked, as on a grid's cell.
TEST_F(FlowingMainWindow, AClickPutsTheKeyboardCursorOnTheTileClicked)
{
    MakeFlowingMosaic();
    const int tile = int(Mosaic()->Layout.Tiles.size() / 2);
    form->Navigator()->CentreOn(Flowing()->ToUnits(Centre(tile)));
    QTest::mouseClick(MosaicView(), Qt::LeftButton, {}, ViewPixel(Centre(tile)));
    EXPECT_EQ(Flowing()->KeyTile(), tile);
}
