/*
 * Checks that a mosaic can be edited and read without a mouse. The first group of tests sends keys
 * to the mosaic view and follows the brush's key cell from there to the focus frame, the painted
 * tiles, the undo history and the status text. The second group goes through the program's windows
 * and asks for the name a screen reader would speak for each visible control. A test must make its
 * small mosaic first, because the form, the grid and the tiles are read from it.
 */
#include "engine/drawing.h"
#include "mosaic_windows_fixture.h"
#include "ui/about_box.h"
#include "ui/brush.h"
#include "ui/compare_view.h"
#include "ui/order_list_window.h"
#include "ui/start_screen.h"
#include "ui/tilelib_editor.h"
#include "ui/tilelib_manager.h"
#include "ui/user_guide.h"
#include "ui/wizard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

// Cells are counted from zero, and the helpers read the render state anew at each call, so a value
// taken after a key press shows what that key changed.
class KeyboardAccess : public MosaicWindows {
protected:
    // The mosaic view with the keyboard focus, its cursor on the first cell.
    void FocusMosaic()
    {
        // A widget has the keyboard focus only while its window is active, so activation is
        // awaited before the focus is set.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        MosaicView()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(MosaicView()->hasFocus());
        // Home goes to the first column but stays in its row, so Shift+Up is repeated until the
        // top row is reached.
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
    // Takes a tile index as TileAt returns it, without a range check.
    QString TileName(int32_t tile) const { return ws->WorkingLib.Tiles[tile].ShortName.ToQString(); }
};

TEST_F(KeyboardAccess, ViewTakesFocusAndFramesTheCursorCell)
{
    MakeSmallMosaic();
    EXPECT_EQ(MosaicView()->focusPolicy(), Qt::StrongFocus);
    FocusMosaic();
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    // From the first cell, one step right and one down lead to column 1, row 1.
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
    // In column 0 the Left key cannot move the cursor, so all it changes is that the frames
    // appear.
    Key(Qt::Key_Left);
    EXPECT_EQ(Cursor().Col, 0);
    EXPECT_FALSE(MosaicView()->CursorRect().isEmpty());
    EXPECT_TRUE(MosaicView()->FocusFrameShown());
}

TEST_F(KeyboardAccess, ArrowsAndSpacePaintARowOneUndoStepEach)
{
    MakeSmallMosaic();
    const int row = 2, first = 1, count = 4;
    // The painted columns are 1 to 4, so at least six are needed to leave an unpainted cell on
    // each side.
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
    // The cursor starts at (0, 0); two steps down and one right bring it to column 1, row 2, where
    // painting begins.
    FocusMosaic();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    const int undoBefore = form->Brush()->History().UndoCount();
    for (int i = 0; i < count; ++i) {
        // Return and Space take turns, so both keys are shown to paint. The cursor moves only
        // between cells and ends on the last one painted.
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
    // One undo gives back column 4 alone while column 3 keeps the brush tile, so the strokes were
    // not merged into one step.
    EXPECT_NE(TileAt(first + count - 1, row), brush) << "the last cell is its own step";
    EXPECT_EQ(TileAt(first + count - 2, row), brush);
}

// The keyboard goes on from a cell clicked: a middle click only redraws it,
// Space then paints it.
TEST_F(KeyboardAccess, AClickPutsTheCursorOnTheCellClicked)
{
    MakeSmallMosaic();
    const TCellPos target{3, 2};
    // The brush must differ from the tile already there, or painting would change nothing: tile 0,
    // unless the cell shows it, then tile 1.
    const int32_t brush = TileAt(target.Col, target.Row) == 0 ? 1 : 0;
    form->Brush()->SetBrushTile(brush);
    // The view already has the focus from the keyboard, so the click keeps the frame on show and
    // only moves it.
    FocusMosaic();
    const TRectF32 r = CellRect(target.Col, target.Row, ws->CurrentProject());
    const double s = MosaicView()->Scale();
    // The middle of the cell in mosaic units times the view's scale gives the pixel: edges at 30
    // and 40 with a scale of 2 give 70.
    QTest::mouseClick(MosaicView(), Qt::MiddleButton, {},
                      QPoint(int((r.Left + r.Right) / 2 * s), int((r.Top + r.Bottom) / 2 * s)));
    EXPECT_EQ(Cursor().Col, target.Col);
    EXPECT_EQ(Cursor().Row, target.Row);
    EXPECT_EQ(MosaicView()->CursorRect(), QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)));
    Key(Qt::Key_Space);
    EXPECT_EQ(TileAt(target.Col, target.Row), brush);
}

TEST_F(KeyboardAccess, KeysMoveTheCursorAndStopAtTheEdges)
{
    MakeSmallMosaic(12, 15, 14);
    // With 12 to 19 columns and rows, one jump of ten from cell 1 lands inside at 11, and a second
    // one has to stop at the edge.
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
    // The steps run in order, each starting where the one before ended. With 15 columns,
    // Shift+Left from the last column, 14, reaches 4, which is written as -11.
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
    // Negative values count back from the end: with 15 rows, -1 is row 14 and -12 is row 3.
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
    // The text counts from one, so the cursor at (1, 1) reads as column 2, row 2.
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

namespace {

// Every window of the program, shown: every visible control has a name for
// screen readers.
using AccessibleNames = MosaicWindows;

// The kinds of widget a user works with, each needing a name.
bool IsControl(const QWidget* w)
{
    // Matched by class name through Qt's meta-objects, so derived classes count too. A class in a
    // namespace needs its full name, as the last entry has.
    static const char* const kinds[] = {"QAbstractButton", "QLineEdit",         "QComboBox",
                                        "QAbstractSpinBox", "QAbstractSlider",  "QAbstractItemView",
                                        "QTextEdit",       "QPlainTextEdit",    "pc::TPictureView"};
    return std::any_of(std::begin(kinds), std::end(kinds), [w](const char* kind) { return w->inherits(kind); });
}

// A name set on the widget comes first; otherwise Qt's accessibility interface is asked, which for
// a button can give its own text. Without an interface the result is empty, which the test reports
// as a missing name.
QString SpokenName(QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

TEST_F(AccessibleNames, EveryVisibleControlOfEveryWindowHasOne)
{
    MakeSmallMosaic();
    for (QDockWidget* dock : form->findChildren<QDockWidget*>())
        dock->show(); // the legend
    for (const auto& [title, window] : AllWindows()) {
        window->show();
        int controls = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Controls hidden within the window, such as those on a tab page not in front, are
            // passed over.
            if (!IsControl(w) || !w->isVisibleTo(window))
                continue;
            ++controls;
            EXPECT_FALSE(SpokenName(w).trimmed().isEmpty())
                << title << ": " << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        // A window in which no control was found would otherwise pass without anything being
        // checked.
        EXPECT_GT(controls, 0) << title;
        // The main form stays open, while the other windows are hidden again before the next one
        // is shown.
        if (window != form.get())
            window->hide();
    }
}

TEST_F(AccessibleNames, MosaicViewNamesTheCursorCell)
{
    MakeSmallMosaic();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    MosaicView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(MosaicView(), Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(MosaicView(), Qt::Key_Right);
    QTest::keyClick(MosaicView(), Qt::Key_Down);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(MosaicView());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Mosaic"));
    const QString description = face->text(QAccessible::Description);
    // Home leaves the row as it was, so the expected text is built from the actual cursor instead
    // of a fixed cell.
    const TCellPos cursor = form->Brush()->KeyCell();
    EXPECT_TRUE(description.startsWith(QStringLiteral("Column %1, row %2: ").arg(cursor.Col + 1).arg(cursor.Row + 1)))
        << description.toStdString();
    EXPECT_TRUE(description.endsWith(
        ws->WorkingLib.Tiles[ws->RenderState->Cell(cursor.Col, cursor.Row).Tile].ShortName.ToQString()));
}

} // namespace
