#include "common/large_memory.h"
#include "engine/colour_matching.h"
#include "engine/drawing.h"
#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "ui/brush.h"
#include "ui/colour_error_label.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class Painting : public MosaicWindows {
protected:
    // The widget position of a cell's centre at the view's display scale.
    QPoint CellPoint(TCellPos cell) const
    {
        const TRectF32 r = CellRect(cell.Col, cell.Row, ws->CurrentProject());
        const double s = MosaicView()->Scale();
        return QPoint(int(std::lround((r.Left + r.Right) / 2 * s)), int(std::lround((r.Top + r.Bottom) / 2 * s)));
    }
    void ReleaseOn(TCellPos cell, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(MosaicView(), button, {}, CellPoint(cell));
    }
    void PickOnPicker(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(Picker(), button, {}, at);
    }
    // The picker cell origin of tile i, plus a little.
    static QPoint PickerPoint(int i) { return QPoint(32 * (i % 5) + 5, 48 * (i / 5) + 5); }

    // The mosaic pixel at a cell's centre.
    QRgb CellPixel(TCellPos cell) const
    {
        const TRectF32 r = CellRect(cell.Col, cell.Row, ws->CurrentProject());
        return ws->MosaicPicture.pixel(int((r.Left + r.Right) / 2), int((r.Top + r.Bottom) / 2));
    }
    QRgb TileColor(int tile) const { return ColorFromPixel(ws->WorkingLib.Tiles[tile].AvgColor); }

    // A cell whose matched tile differs from the given one.
    TCellPos CellNotMatching(int tile) const
    {
        for (int c = 0; c < ws->RenderState->GridCols; ++c)
            for (int r = 0; r < ws->RenderState->GridRows; ++r)
                if (ws->RenderState->Cell(c, r).MatchedTile != tile)
                    return {c, r};
        ADD_FAILURE() << "every cell matched " << tile;
        return {0, 0};
    }
    QList<int32_t> UseCounts() const
    {
        QList<int32_t> counts;
        for (int i = 0; i < ws->WorkingLib.TileCount; ++i)
            counts << ws->WorkingLib.Tiles[i].UseCount;
        return counts;
    }
    QString PosLabel() { return Find<QLabel>(form.get(), "Label_posandid")->text(); }

    void PressKeys(Qt::Key key)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), key, Qt::ControlModifier);
    }
};

} // namespace

TEST_F(Painting, PickerClickChoosesTheBrush)
{
    MakeSmallMosaic();
    PickOnPicker(QPoint(100, 60));
    EXPECT_EQ(form->Brush()->BrushTile(), 8);
    EXPECT_EQ(PosLabel(), QStringLiteral("100.0,60.0, 3,1"));
    EXPECT_EQ(Find<QLabel>(form.get(), "Label_brushidandname")->text(), QStringLiteral("8 tiny-8"));
    QRect slot;
    ASSERT_TRUE(TileSlotRect(ws->WorkingLib, 8, 8, 8, slot));
    const QImage expected = ws->FastMap.copy(slot);
    EXPECT_TRUE(testsupport::SamePixels(Named<TPictureView>("Image_brushthumb")->Picture(), expected));
    EXPECT_TRUE(testsupport::SamePixels(BrushCursor()->Picture(), expected));
    EXPECT_EQ(Named<TPictureView>("Image_brushthumb")->size(), QSize(8, 8));

    // Any button picks.
    PickOnPicker(PickerPoint(2), Qt::RightButton);
    EXPECT_EQ(form->Brush()->BrushTile(), 2);

    // Below the last tile: an index beyond the library; its preview is clear
    // and painting does nothing.
    PickOnPicker(PickerPoint(13));
    EXPECT_EQ(form->Brush()->BrushTile(), 13);
    EXPECT_EQ(Find<QLabel>(form.get(), "Label_brushidandname")->text(), QStringLiteral("13 "));
    EXPECT_EQ(Named<TPictureView>("Image_brushthumb")->Picture().pixel(4, 4), 0u);
    const QImage before = ws->MosaicPicture.copy();
    ReleaseOn({1, 1});
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, before));
    EXPECT_NE(ws->RenderState->Cell(1, 1).Tile, 13);
}

TEST_F(Painting, ReleaseButtonsPaintRestoreOrOnlyRedraw)
{
    MakeSmallMosaic();
    const QList<int32_t> counts = UseCounts();
    PickOnPicker(PickerPoint(8));
    // The picker as it shows the counts with the brush tile marked.
    const QImage pickerView = Picker()->Picture().copy();
    const TCellPos cell = CellNotMatching(8);
    const int32_t matched = ws->RenderState->Cell(cell.Col, cell.Row).MatchedTile;
    const QString cellText = QStringLiteral("X%1_Y%2").arg(cell.Col).arg(cell.Row);

    struct Case { Qt::MouseButton button; int32_t tile; };
    const Case cases[] = {{Qt::LeftButton, 8}, {Qt::MiddleButton, 8}, {Qt::RightButton, matched},
                          {Qt::MiddleButton, matched}};
    for (const Case& c : cases) {
        SetKeyText(Find<QLabel>(form.get(), "Label_posandid"), QStringLiteral("X0Y0"));
        ws->MosaicThumbnail = QImage();
        ReleaseOn(cell, c.button);
        EXPECT_EQ(ws->RenderState->Cell(cell.Col, cell.Row).Tile, c.tile) << c.button;
        EXPECT_EQ(ws->RenderState->Cell(cell.Col, cell.Row).MatchedTile, matched);
        EXPECT_EQ(CellPixel(cell), TileColor(c.tile)) << c.button;
        EXPECT_EQ(PosLabel(), cellText) << c.button;
        EXPECT_TRUE(testsupport::SamePixels(MosaicView()->Picture(), ws->MosaicPicture)) << c.button;
        EXPECT_EQ(ws->MosaicThumbnail.size(), QSize(800, 800)) << c.button;
        EXPECT_FALSE(thumb->isVisible()) << "painting does not open the thumb view over the mosaic";
        // The counts follow the cells, and the picker view shows them.
        QList<int32_t> expected = counts;
        --expected[matched];
        ++expected[c.tile];
        EXPECT_EQ(UseCounts(), expected) << c.button;
        EXPECT_EQ(testsupport::SamePixels(Picker()->Picture(), pickerView), c.tile == matched)
            << c.button;
    }
}

TEST_F(Painting, NothingHappensBeforeAMosaicExists)
{
    MakeSmallMosaic();
    ws->RenderState->MosaicReady = 0;
    const QImage before = ws->MosaicPicture.copy();
    PickOnPicker(PickerPoint(3));
    const TCellPos cell = CellNotMatching(3);
    ReleaseOn(cell);
    EXPECT_NE(ws->RenderState->Cell(cell.Col, cell.Row).Tile, 3);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, before));
    EXPECT_EQ(PosLabel(), QStringLiteral("101.0,5.0, 3,0")) << "only the pick wrote the label";
}

// At a display scale of 0.3 hovering and painting still address the cell
// under the mouse, and the brush cursor sits on that cell.
TEST_F(Painting, BrushCursorFollowsCellsAtReducedScale)
{
    MakeSmallMosaic();
    auto* slider = Find<QSlider>(form.get(), "track_mainscale");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    ASSERT_DOUBLE_EQ(MosaicView()->Scale(), 0.3);

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(MosaicView(), &enter);
    EXPECT_TRUE(BrushCursor()->isVisibleTo(MosaicView()));

    PickOnPicker(PickerPoint(5));
    const TCellPos cell{5, 4};
    QTest::mouseMove(MosaicView(), CellPoint(cell));
    EXPECT_EQ(BrushCursor()->UnitPos(), QPointF(40, 32));
    EXPECT_EQ(PosLabel(), QStringLiteral("X5_Y4  "));
    ReleaseOn(cell);
    EXPECT_EQ(ws->RenderState->Cell(5, 4).Tile, 5);
    EXPECT_EQ(PosLabel(), QStringLiteral("X5_Y4"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(MosaicView(), &leave);
    EXPECT_FALSE(BrushCursor()->isVisibleTo(MosaicView()));
}

TEST_F(Painting, UndoAndRedoOneCellAtATime)
{
    MakeSmallMosaic();
    const QImage start = ws->MosaicPicture.copy();
    PickOnPicker(PickerPoint(8));
    const TCellPos a = CellNotMatching(8);
    ReleaseOn(a);
    const QImage afterA = ws->MosaicPicture.copy();
    PickOnPicker(PickerPoint(2));
    TCellPos b{a.Col + 1, a.Row};
    if (ws->RenderState->Cell(b.Col, b.Row).Tile == 2)
        b = {a.Col, a.Row + 1};
    const int32_t tileB = ws->RenderState->Cell(b.Col, b.Row).Tile;
    ReleaseOn(b);
    const QImage afterB = ws->MosaicPicture.copy();
    // Painting a cell with the tile it already has is no step.
    ReleaseOn(b);
    EXPECT_EQ(form->Brush()->History().UndoCount(), 2);

    PressKeys(Qt::Key_Z);
    EXPECT_EQ(ws->RenderState->Cell(b.Col, b.Row).Tile, tileB);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, afterA));
    EXPECT_TRUE(testsupport::SamePixels(MosaicView()->Picture(), afterA));
    EXPECT_EQ(PosLabel(), QStringLiteral("X%1_Y%2").arg(b.Col).arg(b.Row));
    PressKeys(Qt::Key_Z);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, start));
    PressKeys(Qt::Key_Z); // nothing left to undo
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, start));

    PressKeys(Qt::Key_Y);
    EXPECT_EQ(ws->RenderState->Cell(a.Col, a.Row).Tile, 8);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, afterA));
    PressKeys(Qt::Key_Y);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, afterB));
    PressKeys(Qt::Key_Y); // nothing left to redo
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, afterB));

    // A new paint drops what could have been redone.
    PressKeys(Qt::Key_Z);
    const TCellPos painted = CellNotMatching(2);
    const int32_t beforePaint = ws->RenderState->Cell(painted.Col, painted.Row).Tile;
    ReleaseOn(painted);
    EXPECT_FALSE(form->Brush()->History().CanRedo());

    // Render Again keeps the painted cell and is one more step; undoing it
    // and the paint gives the cell back what it had before.
    const int undoCount = form->Brush()->History().UndoCount();
    Click(Find<QPushButton>(form.get(), "Button1"));
    // A used tile other than the brush tile switched off, so that cells change.
    const int32_t off = ws->RenderState->Cell(painted.Col, painted.Row).MatchedTile;
    for (int r = 0; r < selector->TileListOrder.size(); ++r)
        if (selector->TileListOrder[r].ID == off)
            Find<QListWidget>(selector, "ListView1")->item(r)->setCheckState(Qt::Unchecked);
    Click(Find<QPushButton>(selector, "Button1")); // Render Again
    testsupport::Settle(*session);
    EXPECT_EQ(ws->RenderState->Cell(painted.Col, painted.Row).Tile, 2);
    EXPECT_EQ(form->Brush()->History().UndoCount(), undoCount + 1);
    PressKeys(Qt::Key_Z);
    PressKeys(Qt::Key_Z);
    EXPECT_EQ(ws->RenderState->Cell(painted.Col, painted.Row).Tile, beforePaint);
}

// Zoomed out on a large mosaic, the view draws from reduced copies: painted
// cells and their undo show there at once (the copies follow the cells
// instead of being made anew), as a view made afresh of the same picture
// shows them.
TEST_F(Painting, ZoomedOutPaintedCellsShowInTheReducedDrawingAtOnce)
{
    MakeSmallMosaic(12, 100, 80);
    ASSERT_GT(ws->MosaicPicture.width(), 512);
    auto* slider = Find<QSlider>(form.get(), "track_mainscale");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    ASSERT_DOUBLE_EQ(MosaicView()->Scale(), 0.3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return MosaicView()->ReducedCopiesReady(); }, 10000));

    auto drawn = [](TPictureView& view) {
        QImage out(view.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(0);
        view.render(&out);
        return out;
    };
    auto expectAsAFreshView = [&](const char* what) {
        EXPECT_TRUE(MosaicView()->ReducedCopiesReady()) << what;
        const QImage copy = ws->MosaicPicture.copy();
        TPictureView fresh(TPictureView::Mode::Unscaled);
        fresh.SetAutoSize(true);
        fresh.SetReducedCopies(true);
        fresh.ShowPictureOf(&copy);
        fresh.SetScale(0.3);
        ASSERT_TRUE(QTest::qWaitFor([&fresh] { return fresh.ReducedCopiesReady(); }, 10000));
        EXPECT_TRUE(drawn(*MosaicView()) == drawn(fresh)) << what;
    };
    expectAsAFreshView("made");
    const QImage made = drawn(*MosaicView());
    PickOnPicker(PickerPoint(5));
    for (const TCellPos cell : {TCellPos{3, 3}, TCellPos{40, 41}, TCellPos{97, 77}})
        ReleaseOn(cell);
    expectAsAFreshView("painted");
    EXPECT_FALSE(drawn(*MosaicView()) == made);
    PressKeys(Qt::Key_Z);
    expectAsAFreshView("undone");
}

// Undoing or redoing a Render Again draws the whole picture again; without
// the memory for it nothing changes, and a message box names what failed.
// With the memory back, the same step goes through.
TEST_F(Painting, AnEditThatFindsNoMemoryForThePictureSaysSoAndChangesNothing)
{
    MakeSmallMosaic();
    Click(Find<QPushButton>(form.get(), "Button1"));
    // A used tile switched off, so that Render Again changes cells.
    const int32_t off = ws->RenderState->Cell(0, 0).Tile;
    for (int r = 0; r < selector->TileListOrder.size(); ++r)
        if (selector->TileListOrder[r].ID == off)
            Find<QListWidget>(selector, "ListView1")->item(r)->setCheckState(Qt::Unchecked);
    Click(Find<QPushButton>(selector, "Button1")); // Render Again
    testsupport::Settle(*session);
    ASSERT_NE(ws->RenderState->Cell(0, 0).Tile, off);
    ASSERT_EQ(form->Brush()->History().UndoCount(), 1);

    struct Case {
        Qt::Key key;
        const char* title;
        const char* names;
    };
    for (const Case c : {Case{Qt::Key_Z, "Undo", "Undo of Render Again"},
                         Case{Qt::Key_Y, "Redo", "Redo of Render Again"}}) {
        const QImage before = ws->MosaicPicture.copy();
        const int32_t tile = ws->RenderState->Cell(0, 0).Tile;
        const QList<int32_t> counts = UseCounts();
        // The status bar's colour error measures on a copy of the cells: done before memory runs short.
        auto* colourError = Find<TColourErrorLabel>(form.get(), "Label_colourerror");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !colourError->Measuring(); }, 10000));
        // Held elsewhere as well, the picture has to be made anew, and there is no memory for it.
        const QImage held = ws->MosaicPicture;
        SetLargeBlockLimit(1024);
        QString title, said;
        testsupport::OnNextModal("QMessageBox", [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            title = box->windowTitle();
            said = box->text();
            box->accept();
        });
        PressKeys(c.key);
        SetLargeBlockLimit(0);
        EXPECT_EQ(title, QString::fromLatin1(c.title));
        EXPECT_TRUE(said.contains(QLatin1String(c.names)) && said.contains(QLatin1String("not enough memory")))
            << said.toStdString();
        EXPECT_EQ(ws->RenderState->Cell(0, 0).Tile, tile) << c.title;
        EXPECT_EQ(UseCounts(), counts) << c.title;
        EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, before)) << c.title;
        EXPECT_TRUE(testsupport::SamePixels(MosaicView()->Picture(), before)) << c.title;

        PressKeys(c.key);
        EXPECT_NE(ws->RenderState->Cell(0, 0).Tile, tile) << c.title << " with memory";
    }
}

// While the mosaic shows tile numbers, a painted cell shows its new number
// too, and the thumb view follows what the mosaic view shows.
TEST_F(Painting, PaintingInTheNumberViewDrawsTheNumber)
{
    MakeSmallMosaic();
    Click(Named<QToolButton>("Button_showthumbview"));
    const QImage photos = ws->MosaicPicture.copy();
    Click(Named<QToolButton>("Button_DrawAsID"));
    ASSERT_TRUE(Ok(testsupport::Settle(*session)));
    EXPECT_EQ(ws->Drawing, MosaicDrawing::Ids);
    // The numbers are drawn over the cells of the picture, which keeps its size.
    ASSERT_EQ(ws->MosaicPicture.size(), photos.size());
    EXPECT_FALSE(testsupport::SamePixels(ws->MosaicPicture, photos));
    EXPECT_TRUE(testsupport::SamePixels(MosaicView()->Picture(), ws->MosaicPicture));
    const QImage thumbIds = thumb->ThumbPicture().copy();
    const QImage before = ws->MosaicPicture.copy();
    PickOnPicker(PickerPoint(8));
    const TCellPos cell = CellNotMatching(8);
    ReleaseOn(cell);
    // The cell's photo tile, then the badge of tile 8 over it.
    QImage photoOnly = before.copy();
    RepaintCell(*ws->RenderState, ws->WorkingLib, ws->FastMap, photoOnly, cell.Col, cell.Row, ws->CurrentProject());
    QImage expected = photoOnly.copy();
    DrawCellID(*ws->RenderState, ws->WorkingLib, expected, cell.Col, cell.Row, ws->CurrentProject());
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, expected));
    EXPECT_FALSE(testsupport::SamePixels(ws->MosaicPicture, photoOnly)) << "a badge, not only the photo tile";
    Click(Named<QToolButton>("Button_DrawAsPhoto"));
    ASSERT_TRUE(Ok(testsupport::Settle(*session)));
    EXPECT_EQ(CellPixel(cell), TileColor(8));
    EXPECT_FALSE(testsupport::SamePixels(thumb->ThumbPicture(), thumbIds)) << "the thumb view shows photos again";
}

// The status bar's colour error follows the cells as they are shown: the
// matching's figure after Make Mosaic, measured again after a paint and its undo.
TEST_F(Painting, StatusBarColourErrorFollowsEveryChangeOfTheCells)
{
    auto* label = Find<TColourErrorLabel>(form.get(), "Label_colourerror");
    auto measured = [label] { return QTest::qWaitFor([label] { return !label->Measuring(); }, 20000); };
    EXPECT_TRUE(label->text().isEmpty()) << "no mosaic, no figure";
    MakeSmallMosaic();
    EXPECT_FALSE(label->Measuring()) << "Make Mosaic's own figure, nothing measured again";
    const QString made = label->text();
    EXPECT_EQ(made, ColourErrorText(ws->LastMatch.Error));
    EXPECT_TRUE(made.startsWith(QStringLiteral("colour error: mean "))) << made.toStdString();
    EXPECT_TRUE(made.endsWith(QStringLiteral(" (CIEDE2000)"))) << made.toStdString();

    // The tile farthest from a cell's colour, painted over it.
    const TCellPos cell{2, 3};
    const TPixelRec sample = ws->RenderState->Cell(cell.Col, cell.Row).Sample;
    int far = 0, farthest = -1;
    for (int t = 0; t < ws->WorkingLib.TileCount; ++t) {
        const TPixelRec& c = ws->WorkingLib.Tiles[t].AvgColor;
        const int d = std::abs(c.R - sample.R) + std::abs(c.G - sample.G) + std::abs(c.B - sample.B);
        if (d > farthest)
            far = t, farthest = d;
    }
    PickOnPicker(PickerPoint(far));
    ReleaseOn(cell);
    ASSERT_EQ(ws->RenderState->Cell(cell.Col, cell.Row).Tile, far);
    ASSERT_TRUE(measured());
    const ColourError painted = MeasureColourError(*ws->RenderState, ws->WorkingLib);
    EXPECT_GT(painted.Mean, ws->LastMatch.Error.Mean);
    EXPECT_EQ(label->text(), ColourErrorText(painted));
    EXPECT_NE(label->text(), made);

    PressKeys(Qt::Key_Z);
    ASSERT_TRUE(measured());
    EXPECT_EQ(label->text(), made);
}

// The colour error measures on a copy of the cells; without the memory for
// it the figure is left out (not a stale one), and the painting goes on.
TEST_F(Painting, WithoutMemoryForMeasuringTheColourErrorIsLeftOut)
{
    MakeSmallMosaic();
    auto* label = Find<TColourErrorLabel>(form.get(), "Label_colourerror");
    auto settled = [label] { return QTest::qWaitFor([label] { return !label->Measuring(); }, 10000); };
    ASSERT_TRUE(settled());
    ASSERT_FALSE(label->text().isEmpty());
    PickOnPicker(PickerPoint(8));
    const TCellPos cell = CellNotMatching(8);
    SetLargeBlockLimit(1024);
    ReleaseOn(cell);
    const bool done = settled();
    SetLargeBlockLimit(0);
    ASSERT_TRUE(done);
    EXPECT_EQ(ws->RenderState->Cell(cell.Col, cell.Row).Tile, 8);
    EXPECT_TRUE(label->text().isEmpty()) << label->text().toStdString();

    PressKeys(Qt::Key_Z);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(label->text().isEmpty());
}
