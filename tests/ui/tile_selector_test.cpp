/*
 * Drives the tile selector as a user would and compares its list with the library, the stock
 * settings and the rendered mosaic. A test builds a library or a small mosaic, opens the list with
 * "Pick Tile", then sorts, checks or edits rows and often renders again. Rows are tied to tiles
 * through the selector's TileListOrder, since a row number equals a tile ID only while the list is
 * sorted by ID. Rendering runs on after its click returns, so results are read only once the
 * session has settled. Message boxes and file dialogs need their answer arranged before the action
 * that opens them.
 */
#include "session_fixtures.h"
#include "engine/colour_matching.h"
#include "engine/drawing.h"
#include "engine/match_options.h"
#include "main_window_outcomes.h"
#include "mosaic_windows_fixture.h"
#include "tilelib/maps.h"
#include "ui/colour_error_label.h"
#include "ui/picture_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class TileSelector : public MosaicWindows {
protected:
    // "Pick Tile" in the main window fills the list and shows the selector.
    void PickTile() { Click(Find<QPushButton>(form.get(), "Button1")); }
    QListWidget* TileList() { return Find<QListWidget>(selector, "ListView1"); }
    QPushButton* SelectorButton(const char* name) { return Find<QPushButton>(selector, name); }
    // "Render Again", and what follows once the mosaic is matched again.
    void RenderAgain()
    {
        // The click returns while the matching still runs; without the wait a caller would read
        // the old counts and picture.
        Click(SelectorButton("Button1"));
        testsupport::Settle(*session);
    }

    QList<int32_t> RowIds() const
    {
        // Taken from the selector's order table and not from the row texts, so a test can check
        // order and wording separately.
        QList<int32_t> ids;
        for (const TCountID& row : selector->TileListOrder)
            ids << row.ID;
        return ids;
    }
    void ClickRow(int r)
    {
        // A failed assertion here leaves only this helper, not the calling test. The row is
        // scrolled into view first because the click goes to the centre of its rectangle in
        // viewport coordinates, which must lie inside the visible part.
        QListWidget* list = TileList();
        QListWidgetItem* item = list->item(r);
        ASSERT_NE(item, nullptr);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    void SetCounts(const QList<int32_t>& counts)
    {
        // The library is built with at least one tile and its TileCount is then set to the real
        // number. For an empty list that means UseLibrary(1) followed by a count of 0, which gives
        // the selector a library without tiles.
        UseLibrary(std::max<int>(1, int(counts.size())));
        ws->WorkingLib.TileCount = int32_t(counts.size());
        for (int i = 0; i < counts.size(); ++i)
            ws->WorkingLib.Tiles[i].UseCount = counts[i];
    }
};

} // namespace

TEST_F(TileSelector, WindowAndRowText)
{
    // The name, count and flag are changed before "Pick Tile", because that click is what fills
    // the rows.
    UseLibrary(10);
    ws->WorkingLib.Tiles[7].ShortName.Assign(QStringLiteral("Blue"));
    ws->WorkingLib.Tiles[7].UseCount = 120;
    ws->WorkingLib.Tiles[3].Enabled = 0;
    PickTile();
    ASSERT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->windowTitle(), QStringLiteral("Tile Selector"));
    EXPECT_EQ(selector->size(), QSize(492, 706));
    EXPECT_EQ(selector->parentWidget(), form.get());
    EXPECT_TRUE(selector->windowFlags() & Qt::Tool);
    ASSERT_EQ(TileList()->count(), 10);
    // The ID is padded to four places and the count to six, so 7 takes three leading spaces and
    // 120 takes three as well. Tile 0 below keeps the name that the fixture gave it.
    EXPECT_EQ(TileList()->item(7)->text(), QStringLiteral("ID:   7   Count:   120   < Blue >"));
    EXPECT_EQ(TileList()->item(0)->text(), QStringLiteral("ID:   0   Count:     0   < tiny-0 >"));
    EXPECT_FALSE(selector->RowChecked(3));
    EXPECT_TRUE(selector->RowChecked(4));

    struct Case { const char* name; const char* text; };
    const Case buttons[] = {{"Button_sort2", "Sort by Count"}, {"Button_sort1", "Sort by ID"},
                            {"Button_enableall", "Enable All"}, {"Button_disableall", "Disable All"},
                            {"Button1", "Render Again"}};
    for (const Case& c : buttons)
        EXPECT_EQ(Find<QPushButton>(selector, c.name)->text(), QString::fromLatin1(c.text)) << c.name;

    // The row shows the tile's slot of the fast map on white.
    const QImage icon = TileList()->item(7)->icon().pixmap(8, 8).toImage();
    ASSERT_FALSE(icon.isNull());
    QRect slot;
    ASSERT_TRUE(TileSlotRect(ws->WorkingLib, 7, 8, 8, slot));
    // Only the centre pixel is compared: (4, 4) of the 8 by 8 icon against the centre of the
    // tile's slot in the fast map.
    EXPECT_EQ(icon.pixel(4, 4), ws->FastMap.pixel(slot.center()));
}

TEST_F(TileSelector, SortByCountUsesTheExchangeOrderAndIsKept)
{
    struct Case { QList<int32_t> counts; QList<int32_t> byCount; };
    // Ties show which sort is used. For 1, 1, 2 the first place is exchanged with the larger
    // third, giving 2, 1, 0, where a stable sort would give 2, 0, 1. For 5, 3, 5 the first stays,
    // since an equal count is no reason to exchange, and the last two swap to give 0, 2, 1.
    const Case cases[] = {{{1, 1, 2}, {2, 1, 0}}, {{5, 3, 5}, {0, 2, 1}}, {{}, {}}};
    for (const Case& c : cases) {
        SetCounts(c.counts);
        PickTile();
        Click(SelectorButton("Button_sort2"));
        EXPECT_EQ(RowIds(), c.byCount);
        EXPECT_EQ(selector->TileListSortMode, kSortByCount);
        // Must hold before the loop below, which uses item(r) without a check; the list returns
        // null for a row it does not have. In the empty case the loop does not run.
        ASSERT_EQ(TileList()->count(), c.counts.size());
        for (int r = 0; r < c.byCount.size(); ++r)
            EXPECT_TRUE(TileList()->item(r)->text().startsWith(
                QStringLiteral("ID:%1").arg(c.byCount[r], 4)));

        // Closing and "Pick Tile" again keeps the order by count.
        selector->close();
        PickTile();
        EXPECT_EQ(RowIds(), c.byCount);

        Click(SelectorButton("Button_sort1"));
        EXPECT_EQ(selector->TileListSortMode, kSortByID);
        QList<int32_t> byId;
        for (int i = 0; i < c.counts.size(); ++i)
            byId << i;
        EXPECT_EQ(RowIds(), byId);
        selector->close();
    }
}

// A row's check mark switches its tile in the library at once; Render Again
// then leaves the tile out, its count is 0, and the project stays as it was.
TEST_F(TileSelector, UncheckedTileIsLeftOutByRenderAgain)
{
    MakeSmallMosaic();
    // The project's bytes before any check mark is touched, to be compared after the render.
    const QByteArray project = testsupport::RecordBytes(ws->CurrentProject());
    PickTile();
    Click(SelectorButton("Button_sort2"));
    // Sorting by count puts the most used tile in row 0. Its count has to be above 0, or leaving
    // it out would not alter the mosaic.
    const int32_t most = selector->TileListOrder[0].ID;
    ASSERT_GT(ws->WorkingLib.Tiles[most].UseCount, 0);

    ClickRow(0);
    EXPECT_FALSE(selector->RowChecked(0));
    EXPECT_EQ(ws->WorkingLib.Tiles[most].Enabled, 0) << "the library follows the check mark";
    ClickRow(0);
    EXPECT_TRUE(selector->RowChecked(0));
    // The third click: off, on, and now off again, so the tile is unchecked when the render
    // starts.
    ClickRow(0);

    // The click returns while the matching runs, with the list and its
    // buttons disabled; the rest follows once it is done.
    const QImage before = ws->MosaicPicture.copy();
    // Clicked directly and not through RenderAgain(), which would wait for the end and hide the
    // busy state checked next.
    Click(SelectorButton("Button1"));
    EXPECT_TRUE(session->IsBusy());
    EXPECT_FALSE(TileList()->isEnabled());
    EXPECT_FALSE(SelectorButton("Button1")->isEnabled());
    testsupport::Settle(*session);
    EXPECT_TRUE(TileList()->isEnabled());
    EXPECT_EQ(ws->WorkingLib.Tiles[most].Enabled, 0);
    EXPECT_EQ(ws->WorkingLib.Tiles[most].UseCount, 0);
    // A count of 0 alone could disagree with the grid, so each cell is checked for the tile as
    // well.
    for (int c = 0; c < ws->RenderState->GridCols; ++c)
        for (int r = 0; r < ws->RenderState->GridRows; ++r)
            ASSERT_NE(ws->RenderState->Cell(c, r).Tile, most) << c << "," << r;
    EXPECT_EQ(testsupport::RecordBytes(ws->CurrentProject()), project);

    // The list follows the new render in the kept order; the main window
    // shows the new mosaic and the picker view its counts.
    EXPECT_EQ(selector->TileListSortMode, kSortByCount);
    // With its count at 0 the tile no longer has to be in row 0, so its row is looked up again by
    // ID.
    const int row = int(RowIds().indexOf(most));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(selector->RowChecked(row));
    EXPECT_TRUE(TileList()->item(row)->text().contains(QStringLiteral("Count:     0")));
    EXPECT_FALSE(testsupport::SamePixels(ws->MosaicPicture, before));
    EXPECT_TRUE(testsupport::SamePixels(MosaicView()->Picture(), ws->MosaicPicture));
    // The small mosaic's library has 12 tiles; one is switched off, which leaves 11.
    EXPECT_EQ(Find<QLabel>(form.get(), "Label_enablevstotal")->text(), QStringLiteral("Enable : 11 / Total : 12"));
    EXPECT_FALSE(thumb->isVisible()) << "Render Again does not open the thumb view over the mosaic";
}

TEST_F(TileSelector, EnableAndDisableAllSetFlagsAndRedrawThePicker)
{
    MakeSmallMosaic();
    PickTile();
    auto* label = Find<QLabel>(form.get(), "Label_enablevstotal");
    // Copied while every tile is still enabled, as the reference for the picker's look.
    const QImage enabledView = Picker()->Picture().copy();

    struct Case { QPushButton* button; bool on; const char* label; };
    // The order matters: disabling comes first so that the picker must change, and enabling
    // afterwards must bring back the very picture copied above.
    const Case cases[] = {{SelectorButton("Button_disableall"), false, "Enable : 0 / Total : 12"},
                          {SelectorButton("Button_enableall"), true, "Enable : 12 / Total : 12"}};
    for (const Case& c : cases) {
        Click(c.button);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(ws->WorkingLib.Tiles[i].Enabled, c.on ? 1 : 0) << i;
            EXPECT_EQ(selector->RowChecked(i), c.on) << i;
        }
        EXPECT_EQ(label->text(), QString::fromLatin1(c.label));
        // Compares sameness with the flag itself: the picture has to differ after Disable All and
        // match after Enable All.
        EXPECT_EQ(testsupport::SamePixels(Picker()->Picture(), enabledView), c.on);
    }

    // Disable All, then Render Again: refused with a message, the mosaic and
    // the library's flags as they were.
    Click(SelectorButton("Button_enableall"));
    // A copy of the whole render state's bytes, so any changed cell or grid value shows up in the
    // comparison after the refusal.
    const QByteArray cells(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState));
    const QImage mosaic = ws->MosaicPicture.copy();
    Click(SelectorButton("Button_disableall"));
    QString shown;
    // Set up before the click because a modal box holds up the code that opened it until it is
    // answered. The handler writes to a local by reference, so it has to run before this test
    // returns.
    testsupport::OnNextModal("QMessageBox", [&](QWidget* w) {
        shown = qobject_cast<QMessageBox*>(w)->text();
        qobject_cast<QMessageBox*>(w)->accept();
    });
    RenderAgain();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Every tile is switched off"))) << shown.toStdString();
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState)) == cells);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, mosaic));
}

// A single check mark marks the project changed at once, shows in the main
// window's palette (the enabled count) and is one undoable step.
TEST_F(TileSelector, ASingleToggleMarksTheProjectChangedAndShowsInThePalette)
{
    MakeSmallMosaic();
    // Clears the modified state left by making the mosaic, so that the change seen below can only
    // come from the click.
    testsupport::MarkSaved(*session);
    PickTile();
    Click(SelectorButton("Button_sort1"));
    auto* counts = Named<QLabel>("Label_enablevstotal");
    const QString allOn = counts->text();
    const int total = ws->WorkingLib.TileCount;
    ClickRow(2);
    EXPECT_EQ(ws->WorkingLib.Tiles[selector->TileListOrder[2].ID].Enabled, 0);
    EXPECT_TRUE(session->IsModified());
    EXPECT_TRUE(Named<QLabel>("Label_modified")->text().contains(QLatin1String("Modified")));
    // With 12 tiles the text must now contain 11. The comparison after it makes sure that the
    // label really differs from its earlier text.
    EXPECT_TRUE(counts->text().contains(QString::number(total - 1))) << counts->text().toStdString();
    EXPECT_NE(counts->text(), allOn);
    EXPECT_FALSE(selector->RowChecked(2));

    // One undo has to bring back the label, the check mark and the unmodified state together,
    // which shows that the click was recorded as a single step.
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(counts->text(), allOn);
    EXPECT_TRUE(selector->RowChecked(2));
    EXPECT_FALSE(session->IsModified());
}

TEST_F(TileSelector, RenderAgainWithoutAMosaicChangesNothing)
{
    UseLibrary(4);
    PickTile();
    // Both buttons are used without a mosaic first. They leave every tile enabled, so tile 1,
    // unchecked by the next click, is the only one off when the render is asked for.
    Click(SelectorButton("Button_disableall"));
    Click(SelectorButton("Button_enableall"));
    ClickRow(1);
    QString shown;
    testsupport::OnNextModal("QMessageBox", [&](QWidget* w) {
        shown = qobject_cast<QMessageBox*>(w)->text();
        qobject_cast<QMessageBox*>(w)->accept();
    });
    RenderAgain();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(ws->WorkingLib.Tiles[1].Enabled, 0) << "as the check mark left it";
    EXPECT_TRUE(ws->MosaicPicture.isNull());
}

// ------------------------------------------------------------------ stock

namespace {

class TileStock : public TileSelector {
protected:
    // A click on the stock at the right end of row r, the text typed over
    // the stock shown, and Enter.
    void TypeStock(int r, const QString& text)
    {
        QListWidget* list = TileList();
        QListWidgetItem* item = list->item(r);
        ASSERT_NE(item, nullptr);
        list->scrollToItem(item);
        const QRect row = list->visualItemRect(item);
        // Twenty pixels in from the right edge falls on the stock; a click at the row's centre, as
        // in ClickRow, switches the check mark instead.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
        auto* edit = list->findChild<QLineEdit*>(QStringLiteral("Edit_stock"));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        // The whole text must be selected, since the typing below relies on replacing it and not
        // adding to it.
        ASSERT_EQ(edit->selectedText(), edit->text());
        // Typing an empty text sends no keys, so Backspace is needed to delete the selected stock.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        // The view takes the text and closes the editor from its event queue.
        QCoreApplication::processEvents();
        // processEvents() does not carry out deferred deletions when called outside an event loop.
        // Sending them here removes the closed editor, so the next call's search by name cannot
        // find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The stock every row shows, by tile ID (unlimited ones left out).
    QMap<int, int> ShownStock()
    {
        // A negative row stock means unlimited and is skipped, while 0 is a real stock and is
        // kept. Keying by tile ID makes the result independent of the sort order.
        QMap<int, int> shown;
        for (int r = 0; r < Find<QListWidget>(selector, "ListView1")->count(); ++r)
            if (selector->RowStock(r) >= 0)
                shown.insert(selector->TileListOrder[r].ID, selector->RowStock(r));
        return shown;
    }
    // Runs the action and returns the text of the message box it shows.
    QString MessageOf(const std::function<void()>& action)
    {
        // Stays empty if no box appears. The action runs inside this call, so the handler's
        // reference to the text is still valid when the box opens.
        QString shown;
        testsupport::OnNextModal("QMessageBox", [&](QWidget* w) {
            shown = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        action();
        return shown;
    }
};

} // namespace

TEST_F(TileStock, StockIsEditedInItsColumnAndMarksTheProjectModified)
{
    MakeSmallMosaic();
    testsupport::MarkSaved(*session);
    PickTile();
    EXPECT_TRUE(ShownStock().isEmpty()) << "every tile unlimited at first";

    TypeStock(2, QStringLiteral("25"));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(ws->Matching.Stock, (QMap<int, int>{{2, 25}}));
    EXPECT_EQ(selector->RowStock(2), 25);
    EXPECT_TRUE(selector->RowChecked(2)) << "a click on the stock leaves the check mark";
    EXPECT_TRUE(session->IsModified());

    // Letters are not taken; an emptied stock is unlimited again.
    TypeStock(2, QStringLiteral("x"));
    EXPECT_EQ(ws->Matching.Stock, (QMap<int, int>{{2, 25}}));
    TypeStock(2, QString());
    EXPECT_TRUE(ws->Matching.Stock.isEmpty());
    EXPECT_EQ(selector->RowStock(2), -1);

    // Sorted by count, a row's stock belongs to the row's tile, and stays
    // with it when the list is sorted again.
    Click(SelectorButton("Button_sort2"));
    // Looks for the first row whose tile ID is not its row number, so that a stock stored under
    // the row by mistake would be noticed. For the order 0, 2, 1 that is row 1, holding tile 2.
    int row = 0;
    while (row < selector->TileListOrder.size() && selector->TileListOrder[row].ID == row)
        ++row;
    ASSERT_LT(row, selector->TileListOrder.size()) << "the count order differs from the ID order";
    const int tile = selector->TileListOrder[row].ID;
    TypeStock(row, QStringLiteral("7"));
    EXPECT_EQ(ws->Matching.Stock, (QMap<int, int>{{tile, 7}}));
    Click(SelectorButton("Button_sort1"));
    EXPECT_EQ(ShownStock(), (QMap<int, int>{{tile, 7}}));
    // Sorted by ID again, the tile's ID is also its row number.
    EXPECT_EQ(selector->RowStock(tile), 7);

    // Saved with the project, in its options file.
    const QString project = home.mkdir(QStringLiteral("saved")) + QStringLiteral("/garden.fmp");
    ASSERT_TRUE(testsupport::SaveProject(*form, project));
    EXPECT_FALSE(session->IsModified());
    // Read into fresh settings, so the stock found there must come from the file and not from the
    // workspace.
    MatchSettings saved;
    ASSERT_TRUE(Ok(ReadMatchOptions(project, saved)));
    EXPECT_EQ(saved.Stock, (QMap<int, int>{{tile, 7}}));
}

TEST_F(TileStock, ImportReplacesTheStockOrRefusesABadFileChangingNothing)
{
    UseLibrary(6);
    PickTile();
    // Gives the refused imports something to lose. It is set before MarkSaved, so the session
    // counts as unmodified when the first file is tried.
    ws->Matching.Stock = {{5, 1}};
    Click(SelectorButton("Button_sort1"));
    testsupport::MarkSaved(*session);

    struct Refused { const char* name; const char* text; const char* reason; };
    // Line numbers count from 1 and include the heading and blank lines: in three.csv the empty
    // line is 1, "2,9" is 2 and the row with three fields is 3. A repeated tile is reported at its
    // second row. The null text means that the file is not written at all.
    const Refused refused[] = {{"letters.csv", "id,count\n1,40\n3,many\n", "line 3"},
                               {"negative.csv", "1,-2\n", "line 1"},
                               {"three.csv", "\n2,9\n4,1,1\n", "line 3"},
                               {"twice.csv", "2,9\n2,8\n", "line 2"},
                               {"missing.csv", nullptr, "Cannot open"}};
    for (const Refused& c : refused) {
        const QString file = home.file(QLatin1String(c.name));
        if (c.text)
            testsupport::writeAll(file, c.text);
        // Starts as true, so the check for false also proves that the import ran and returned its
        // refusal.
        bool imported = true;
        const QString shown = MessageOf([&] { imported = selector->ImportStockFile(file); });
        EXPECT_FALSE(imported) << c.name;
        EXPECT_TRUE(shown.contains(file) && shown.contains(QLatin1String(c.reason))) << shown.toStdString();
        EXPECT_EQ(ws->Matching.Stock, (QMap<int, int>{{5, 1}})) << c.name;
        EXPECT_EQ(ShownStock(), (QMap<int, int>{{5, 1}})) << c.name;
        EXPECT_FALSE(session->IsModified()) << c.name;
    }

    // A good list replaces the whole stock: tile 5, not listed, is unlimited again.
    const QString file = home.file(QStringLiteral("box.csv"));
    testsupport::writeAll(file, "id,count\n1,40\n\n3,0\n");
    // The answer is arranged before the button is clicked, because the click itself opens the file
    // dialog.
    testsupport::ChooseFileInNextDialog(file);
    Click(SelectorButton("Button_importstock"));
    // The heading and the blank line add nothing, and the 0 for tile 3 is kept as a stock of none,
    // which is not the same as unlimited.
    const QMap<int, int> box{{1, 40}, {3, 0}};
    EXPECT_EQ(ws->Matching.Stock, box);
    EXPECT_EQ(ShownStock(), box);
    EXPECT_TRUE(session->IsModified());
}

TEST_F(TileStock, RenderAgainKeepsToTheStockAndRefusesAShortfall)
{
    MakeSmallMosaic();
    PickTile();
    Click(SelectorButton("Button_sort2"));
    const int32_t most = selector->TileListOrder[0].ID;
    const int32_t used = ws->WorkingLib.Tiles[most].UseCount;
    // With at least 4 uses, half is 2 or more and still below the old count, so the limit must
    // bite while leaving some tiles to place. A count of 5 gives a stock of 2 by integer division.
    ASSERT_GE(used, 4);
    TypeStock(0, QString::number(used / 2));
    RenderAgain();
    // Counted from the grid itself, to check both the limit and the use count that the library
    // reports.
    int cellsWithMost = 0;
    const int cols = ws->RenderState->GridCols, rows = ws->RenderState->GridRows;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            cellsWithMost += ws->RenderState->Cell(c, r).Tile == most ? 1 : 0;
    EXPECT_GT(cellsWithMost, 0);
    EXPECT_LE(cellsWithMost, used / 2);
    EXPECT_EQ(ws->WorkingLib.Tiles[most].UseCount, cellsWithMost);
    // The status bar shows the figure of the new matching.
    auto* colourError = Named<TColourErrorLabel>("Label_colourerror");
    EXPECT_FALSE(colourError->Measuring());
    EXPECT_EQ(colourError->text(), ColourErrorText(ws->LastMatch.Error));
    // The error figure covers the whole grid, one entry for each cell.
    EXPECT_EQ(ws->LastMatch.Error.Cells, cols * rows);

    // One of each tile cannot cover the cells: refused with the shortfall,
    // nothing changed.
    QByteArray ones;
    // Builds one line for each tile, "0,1", "1,1" and so on. Importing it replaces the stock typed
    // above, so the number of tiles available equals the number of different tiles.
    for (int t = 0; t < ws->WorkingLib.TileCount; ++t)
        ones += QByteArray::number(t) + ",1\n";
    const QString file = home.file(QStringLiteral("ones.csv"));
    testsupport::writeAll(file, ones);
    ASSERT_TRUE(selector->ImportStockFile(file));
    // Taken after the successful render and the import, so the comparison covers only what the
    // refused render might change.
    const QByteArray cells(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState));
    const QImage mosaic = ws->MosaicPicture.copy();
    const QString shown = MessageOf([&] { RenderAgain(); });
    // Cells to fill less tiles in stock: a grid of 10 by 8 with 12 tiles would be 80 - 12 = 68
    // short.
    const int shortfall = cols * rows - ws->WorkingLib.TileCount;
    EXPECT_TRUE(shown.contains(QStringLiteral("%1 tiles short").arg(shortfall))) << shown.toStdString();
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState)) == cells);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, mosaic));
}
