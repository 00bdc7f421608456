#include "engine/drawing.h"
#include "mosaic_windows_fixture.h"
#include "ui/brush.h"

#include <QLabel>
#include <QTest>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class KeyboardAccess : public MosaicWindows {
protected:
    // The mosaic view with the keyboard focus, its cursor on the first cell.
    void FocusMosaic()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        MosaicView()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(MosaicView()->hasFocus());
        Key(Qt::Key_Home);
        while (Cursor().Row > 0)
            Key(Qt::Key_Up, Qt::ShiftModifier);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(MosaicView(), key, modifiers); }
    TCellPos Cursor() const { return form->Brush()->KeyCell(); }
    int Cols() const { return ws->RenderState->GridCols; }
    int Rows() const { return ws->RenderState->GridRows; }
    int32_t TileAt(int col, int row) const { return ws->RenderState->Cell(col, row).Tile; }
    QString CellText() const { return Named<QLabel>("Label_cell")->text(); }
    QString TileName(int32_t tile) const { return ws->WorkingLib.Tiles[tile].ShortName.ToQString(); }
};

TEST_F(KeyboardAccess, ViewTakesFocusAndFramesTheCursorCell)
{
    MakeSmallMosaic();
    EXPECT_EQ(MosaicView()->focusPolicy(), Qt::StrongFocus);
    FocusMosaic();
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    const TRectF32 cell = CellRect(1, 1, ws->CurrentProject());
    const QRectF framed(QPointF(cell.Left, cell.Top), QPointF(cell.Right, cell.Bottom));
    EXPECT_EQ(MosaicView()->CursorRect(), framed);
    EXPECT_TRUE(MosaicView()->FocusFrameShown());
    MosaicView()->clearFocus();
    EXPECT_TRUE(MosaicView()->CursorRect().isEmpty()) << "the frame shows only with the focus";
    EXPECT_FALSE(MosaicView()->FocusFrameShown());

    // A click gives the focus without frames over the mosaic; the first key shows them.
    QTest::mouseClick(MosaicView(), Qt::MiddleButton, {}, QPoint(2, 2));
    ASSERT_TRUE(MosaicView()->hasFocus());
    EXPECT_TRUE(MosaicView()->CursorRect().isEmpty());
    EXPECT_FALSE(MosaicView()->FocusFrameShown());
    Key(Qt::Key_Left);
    EXPECT_EQ(Cursor().Col, 0);
    EXPECT_FALSE(MosaicView()->CursorRect().isEmpty());
    EXPECT_TRUE(MosaicView()->FocusFrameShown());
}

TEST_F(KeyboardAccess, ArrowsAndSpacePaintARowOneUndoStepEach)
{
    MakeSmallMosaic();
    const int row = 2, first = 1, count = 4;
    ASSERT_GT(Cols(), first + count);
    // A brush tile none of the row's cells shows yet.
    int32_t brush = 0;
    for (; brush < ws->WorkingLib.TileCount; ++brush) {
        bool used = false;
        for (int c = first; c < first + count; ++c)
            used = used || TileAt(c, row) == brush;
        if (!used)
            break;
    }
    form->Brush()->SetBrushTile(brush);
    FocusMosaic();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    const int undoBefore = form->Brush()->History().UndoCount();
    for (int i = 0; i < count; ++i) {
        Key(i % 2 ? Qt::Key_Space : Qt::Key_Return);
        if (i + 1 < count)
            Key(Qt::Key_Right);
    }
    for (int c = 0; c < Cols(); ++c)
        if (c >= first && c < first + count)
            EXPECT_EQ(TileAt(c, row), brush) << "column " << c;
        else
            EXPECT_NE(TileAt(c, row), brush) << "column " << c << " was not painted";
    EXPECT_EQ(form->Brush()->History().UndoCount(), undoBefore + count);
    form->Brush()->Undo();
    EXPECT_NE(TileAt(first + count - 1, row), brush) << "the last cell is its own step";
    EXPECT_EQ(TileAt(first + count - 2, row), brush);
}

TEST_F(KeyboardAccess, KeysMoveTheCursorAndStopAtTheEdges)
{
    MakeSmallMosaic(12, 15, 14);
    ASSERT_GT(Cols(), 11);
    ASSERT_GT(Rows(), 11);
    ASSERT_LT(Cols(), 20);
    ASSERT_LT(Rows(), 20);
    FocusMosaic();
    struct Step {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        TCellPos Expected; // Col -1: the last column; Row -1: the last row
    };
    const Step steps[] = {
        {Qt::Key_Left, {}, {0, 0}},
        {Qt::Key_Up, {}, {0, 0}},
        {Qt::Key_Right, {}, {1, 0}},
        {Qt::Key_Right, Qt::ShiftModifier, {11, 0}},
        {Qt::Key_Right, Qt::ShiftModifier, {-1, 0}},
        {Qt::Key_Down, Qt::ShiftModifier, {-1, 10}},
        {Qt::Key_Down, Qt::ShiftModifier, {-1, -1}},
        {Qt::Key_Home, {}, {0, -1}},
        {Qt::Key_Left, Qt::ShiftModifier, {0, -1}},
        {Qt::Key_End, {}, {-1, -1}},
        {Qt::Key_Up, {}, {-1, -2}},
        {Qt::Key_Left, Qt::ShiftModifier, {-11, -2}},
        {Qt::Key_Up, Qt::ShiftModifier, {-11, -12}},
        {Qt::Key_Up, Qt::ShiftModifier, {-11, 0}},
    };
    auto resolve = [&](int v, int n) { return v < 0 ? n + v : v; };
    for (const Step& step : steps) {
        Key(step.Key, step.Modifiers);
        const TCellPos expected{resolve(step.Expected.Col, Cols()), resolve(step.Expected.Row, Rows())};
        EXPECT_EQ(Cursor().Col, expected.Col) << "after key " << step.Key;
        EXPECT_EQ(Cursor().Row, expected.Row) << "after key " << step.Key;
    }
}

TEST_F(KeyboardAccess, StatusAndAccessibleTextFollowTheCursor)
{
    MakeSmallMosaic();
    FocusMosaic();
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    EXPECT_TRUE(CellText().startsWith(QStringLiteral("Column 2, row 2: "))) << CellText().toStdString();
    EXPECT_TRUE(CellText().endsWith(TileName(TileAt(1, 1)))) << CellText().toStdString();
    EXPECT_EQ(MosaicView()->accessibleDescription(), CellText());

    // Painting names the cell's new tile.
    const int32_t brush = TileAt(1, 1) == 0 ? 1 : 0;
    form->Brush()->SetBrushTile(brush);
    Key(Qt::Key_Space);
    EXPECT_TRUE(CellText().startsWith(QStringLiteral("Column 2, row 2: "))) << CellText().toStdString();
    EXPECT_TRUE(CellText().endsWith(TileName(brush))) << CellText().toStdString();
    EXPECT_EQ(MosaicView()->accessibleDescription(), CellText());
}

} // namespace
