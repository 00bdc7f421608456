#include "engine/drawing.h"
#include "mosaic_windows_fixture.h"
#include "tilelib/maps.h"
#include "ui/picture_view.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstring>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class TileSelector : public MosaicWindows {
protected:
    // "Pick Tile" in the main window fills the list and shows the selector.
    void PickTile() { Click(Find<QPushButton>(form.get(), "Button1")); }

    QList<int32_t> RowIds() const
    {
        QList<int32_t> ids;
        for (const TCountID& row : selector->TileListOrder)
            ids << row.ID;
        return ids;
    }
    void ClickRow(int r)
    {
        QListWidgetItem* item = selector->ListView1->item(r);
        ASSERT_NE(item, nullptr);
        selector->ListView1->scrollToItem(item);
        QTest::mouseClick(selector->ListView1->viewport(), Qt::LeftButton, {},
                          selector->ListView1->visualItemRect(item).center());
    }
    void SetCounts(const QList<int32_t>& counts)
    {
        UseLibrary(std::max<int>(1, int(counts.size())));
        ws->WorkingLib.TileCount = int32_t(counts.size());
        for (int i = 0; i < counts.size(); ++i)
            ws->WorkingLib.Tiles[i].UseCount = counts[i];
    }
};

} // namespace

TEST_F(TileSelector, WindowAndRowText)
{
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
    ASSERT_EQ(selector->ListView1->count(), 10);
    EXPECT_EQ(selector->ListView1->item(7)->text(), QStringLiteral("ID:   7   Count:   120   < Blue >"));
    EXPECT_EQ(selector->ListView1->item(0)->text(), QStringLiteral("ID:   0   Count:     0   < tiny-0 >"));
    EXPECT_FALSE(selector->RowChecked(3));
    EXPECT_TRUE(selector->RowChecked(4));

    struct Case { const char* name; const char* text; };
    const Case buttons[] = {{"Button_sort2", "Sort by Count"}, {"Button_sort1", "Sort by ID"},
                            {"Button_enableall", "Enable All"}, {"Button_disableall", "Disable All"},
                            {"Button1", "Render Again"}};
    for (const Case& c : buttons)
        EXPECT_EQ(Find<QPushButton>(selector, c.name)->text(), QString::fromLatin1(c.text)) << c.name;

    // The row shows the tile's slot of the fast map on white.
    const QImage icon = selector->ListView1->item(7)->icon().pixmap(8, 8).toImage();
    ASSERT_FALSE(icon.isNull());
    QRect slot;
    ASSERT_TRUE(TileSlotRect(ws->WorkingLib, 7, 8, 8, slot));
    EXPECT_EQ(icon.pixel(4, 4), ws->FastMap.pixel(slot.center()));
}

TEST_F(TileSelector, SortByCountUsesTheExchangeOrderAndIsKept)
{
    struct Case { QList<int32_t> counts; QList<int32_t> byCount; };
    const Case cases[] = {{{1, 1, 2}, {2, 1, 0}}, {{5, 3, 5}, {0, 2, 1}}, {{}, {}}};
    for (const Case& c : cases) {
        SetCounts(c.counts);
        PickTile();
        Click(selector->Button_sort2);
        EXPECT_EQ(RowIds(), c.byCount);
        EXPECT_EQ(selector->TileListSortMode, kSortByCount);
        ASSERT_EQ(selector->ListView1->count(), c.counts.size());
        for (int r = 0; r < c.byCount.size(); ++r)
            EXPECT_TRUE(selector->ListView1->item(r)->text().startsWith(
                QStringLiteral("ID:%1").arg(c.byCount[r], 4)));

        // Closing and "Pick Tile" again keeps the order by count.
        selector->close();
        PickTile();
        EXPECT_EQ(RowIds(), c.byCount);

        Click(selector->Button_sort1);
        EXPECT_EQ(selector->TileListSortMode, kSortByID);
        QList<int32_t> byId;
        for (int i = 0; i < c.counts.size(); ++i)
            byId << i;
        EXPECT_EQ(RowIds(), byId);
        selector->close();
    }
}

// A row's check mark reaches the library only through Render Again; then
// the tile is left out, its count is 0, and the project stays as it was.
TEST_F(TileSelector, UncheckedTileIsLeftOutByRenderAgain)
{
    MakeSmallMosaic();
    const QByteArray project = testsupport::RecordBytes(ws->CurrentProject());
    PickTile();
    Click(selector->Button_sort2);
    const int32_t most = selector->TileListOrder[0].ID;
    ASSERT_GT(ws->WorkingLib.Tiles[most].UseCount, 0);

    ClickRow(0);
    EXPECT_FALSE(selector->RowChecked(0));
    EXPECT_EQ(ws->WorkingLib.Tiles[most].Enabled, 1) << "toggling alone changes nothing";
    ClickRow(0);
    EXPECT_TRUE(selector->RowChecked(0));
    ClickRow(0);

    const QImage before = ws->MosaicPicture.copy();
    Click(selector->Button1);
    EXPECT_EQ(ws->WorkingLib.Tiles[most].Enabled, 0);
    EXPECT_EQ(ws->WorkingLib.Tiles[most].UseCount, 0);
    for (int c = 0; c < ws->RenderState->GridCols; ++c)
        for (int r = 0; r < ws->RenderState->GridRows; ++r)
            ASSERT_NE(ws->RenderState->Cell(c, r).Tile, most) << c << "," << r;
    EXPECT_EQ(testsupport::RecordBytes(ws->CurrentProject()), project);

    // The list follows the new render in the kept order; the main window
    // shows the new mosaic and the picker view its counts.
    EXPECT_EQ(selector->TileListSortMode, kSortByCount);
    const int row = int(RowIds().indexOf(most));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(selector->RowChecked(row));
    EXPECT_TRUE(selector->ListView1->item(row)->text().contains(QStringLiteral("Count:     0")));
    EXPECT_FALSE(testsupport::SamePixels(ws->MosaicPicture, before));
    EXPECT_TRUE(testsupport::SamePixels(form->Image1->Picture(), ws->MosaicPicture));
    EXPECT_EQ(Find<QLabel>(form.get(), "Label_enablevstotal")->text(), QStringLiteral("Enable : 11 / Total : 12"));
    EXPECT_TRUE(thumb->isVisible());
}

TEST_F(TileSelector, EnableAndDisableAllSetFlagsAndRedrawThePicker)
{
    MakeSmallMosaic();
    PickTile();
    auto* label = Find<QLabel>(form.get(), "Label_enablevstotal");
    const QImage enabledView = form->F1_Image_picker->Picture().copy();

    struct Case { QPushButton* button; bool on; const char* label; };
    const Case cases[] = {{selector->Button_disableall, false, "Enable : 0 / Total : 12"},
                          {selector->Button_enableall, true, "Enable : 12 / Total : 12"}};
    for (const Case& c : cases) {
        Click(c.button);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(ws->WorkingLib.Tiles[i].Enabled, c.on ? 1 : 0) << i;
            EXPECT_EQ(selector->RowChecked(i), c.on) << i;
        }
        EXPECT_EQ(label->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(testsupport::SamePixels(form->F1_Image_picker->Picture(), enabledView), c.on);
    }

    // Disable All, then Render Again: refused with a message, the mosaic and
    // the library's flags as they were.
    Click(selector->Button_enableall);
    const QByteArray cells(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState));
    const QImage mosaic = ws->MosaicPicture.copy();
    Click(selector->Button_disableall);
    QString shown;
    testsupport::OnNextModal("QMessageBox", [&](QWidget* w) {
        shown = qobject_cast<QMessageBox*>(w)->text();
        qobject_cast<QMessageBox*>(w)->accept();
    });
    Click(selector->Button1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Every tile is switched off"))) << shown.toStdString();
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState)) == cells);
    EXPECT_TRUE(testsupport::SamePixels(ws->MosaicPicture, mosaic));
}

TEST_F(TileSelector, RenderAgainWithoutAMosaicChangesNothing)
{
    UseLibrary(4);
    PickTile();
    Click(selector->Button_disableall);
    Click(selector->Button_enableall);
    ClickRow(1);
    QString shown;
    testsupport::OnNextModal("QMessageBox", [&](QWidget* w) {
        shown = qobject_cast<QMessageBox*>(w)->text();
        qobject_cast<QMessageBox*>(w)->accept();
    });
    Click(selector->Button1);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(ws->WorkingLib.Tiles[1].Enabled, 1);
    EXPECT_TRUE(ws->MosaicPicture.isNull());
}
