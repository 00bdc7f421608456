// The main window's tools on a finished mosaic: cells numbered from 1 as the
// plans print them, the grid and sections overlay, the legend with its counts
// and stock marks, and the tile tools (eyedropper, replace everywhere, fill),
// each fill or replace one undo step.

#include "mosaic_windows_fixture.h"
#include "outputs/pdf_workplan.h"
#include "outputs/plan_keys.h"
#include "ui/brush.h"
#include "ui/compare_view.h"
#include "ui/legend_panel.h"
#include "ui/mosaic_navigator.h"
#include "ui/mosaic_overlay.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <QTest>
#include <cmath>

using namespace pc;

namespace {

class MosaicTools : public testsupport::MosaicWindows {
protected:
    QPoint CellPoint(TCellPos cell) const
    {
        const TRectF32 r = CellRect(cell.Col, cell.Row, ws->CurrentProject());
        const double s = MosaicView()->Scale();
        return QPoint(int(std::lround((r.Left + r.Right) / 2 * s)), int(std::lround((r.Top + r.Bottom) / 2 * s)));
    }
    int32_t TileAt(TCellPos cell) const { return ws->RenderState->Cell(cell.Col, cell.Row).Tile; }
    QAction* Action(const char* name) const { return Named<QAction>(name); }
    TLegendPanel* Legend() const { return Named<TLegendPanel>("Dock_legend"); }
    QString LegendText(int row, int column) const { return Legend()->Table()->item(row, column)->text(); }
    // Every cell's tile, row by row.
    std::vector<int32_t> Tiles() const
    {
        std::vector<int32_t> tiles;
        for (int r = 0; r < ws->RenderState->GridRows; ++r)
            for (int c = 0; c < ws->RenderState->GridCols; ++c)
                tiles.push_back(TileAt({c, r}));
        return tiles;
    }
    // A tile the mosaic does not use.
    int32_t UnusedTile() const
    {
        for (int t = 0; t < ws->WorkingLib.TileCount; ++t)
            if (ws->WorkingLib.Tiles[t].UseCount == 0)
                return t;
        ADD_FAILURE() << "every tile is used";
        return 0;
    }
};

} // namespace

// The status bar names the cell under the pointer from 1, as the PDF prints
// it, with the tile's key and name; the rulers number the same cells.
TEST_F(MosaicTools, CellsAreNumberedFromOneWithTheTilesKeyAndName)
{
    MakeSmallMosaic(12, 12, 10);
    const PlanKeys keys = MakePlanKeys(*ws->RenderState, ws->WorkingLib);
    auto* cellLabel = Named<QLabel>("Label_cell");
    for (const TCellPos cell : {TCellPos{0, 0}, TCellPos{1, 0}, TCellPos{3, 2}}) {
        QTest::mouseMove(MosaicView(), CellPoint(cell));
        const int32_t tile = TileAt(cell);
        const QString expected = QStringLiteral("Column %1, row %2: %3 %4")
                                     .arg(cell.Col + 1)
                                     .arg(cell.Row + 1)
                                     .arg(keys.Of(tile), ws->WorkingLib.Tiles[tile].ShortName.ToQString());
        EXPECT_EQ(cellLabel->text(), expected);
    }
    // Codes at the start of the names are not printed twice.
    const int32_t tile = TileAt({1, 0});
    ws->WorkingLib.Tiles[tile].ShortName.Assign(QStringLiteral("DG126 Black"));
    form->MosaicChanged();
    QTest::mouseMove(MosaicView(), CellPoint({0, 0}));
    QTest::mouseMove(MosaicView(), CellPoint({1, 0}));
    EXPECT_TRUE(cellLabel->text().startsWith(QStringLiteral("Column 2, row 1: "))) << cellLabel->text().toStdString();
    EXPECT_TRUE(cellLabel->text().endsWith(QStringLiteral("DG126 Black")));

    // The rulers number cell 1 and every tenth, in the middle of the cell.
    Action("MenuItem_grid")->setChecked(true);
    QApplication::processEvents();
    auto* top = Named<TMosaicRuler>("Ruler_top");
    const QList<QPair<int, int>> numbers = top->Numbers();
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0].first, 1);
    EXPECT_EQ(numbers[1].first, 10);
    const int cellTen = MosaicView()->mapTo(form.get(), CellPoint({9, 0})).x() - top->mapTo(form.get(), QPoint()).x();
    EXPECT_NEAR(numbers[1].second, cellTen, 2);
    Action("MenuItem_grid")->setChecked(false);
    EXPECT_TRUE(top->Numbers().isEmpty());
}

// View > Grid Overlay draws lines between the cells (heavier every 10);
// View > Sections draws the PDF's sections with their labels.
TEST_F(MosaicTools, GridAndSectionsAreDrawnOverTheMosaic)
{
    MakeSmallMosaic(12, 40, 70);
    auto* overlay = Named<TMosaicOverlay>("Overlay_mosaic");
    EXPECT_FALSE(overlay->isVisible());
    Action("MenuItem_grid")->setChecked(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->size(), MosaicView()->size());
    const QImage drawn = overlay->grab().toImage();
    const QPoint tenth = overlay->CornerAt(10, 5).toPoint();
    const QPoint inside = ((overlay->CornerAt(10, 5) + overlay->CornerAt(11, 6)) / 2).toPoint();
    EXPECT_GT(qGray(drawn.pixel(tenth.x(), inside.y())), 200) << "a heavy line at column 10";
    Action("MenuItem_grid")->setChecked(false);

    Action("MenuItem_sections")->setChecked(true);
    EXPECT_TRUE(overlay->isVisible());
    const WorkplanInputs in{*ws->RenderState, ws->CurrentProject(), ws->WorkingLib, ws->PickerMap,
                            ws->MosaicThumbnail};
    PdfWorkplanLayout layout;
    ASSERT_TRUE(Ok(PlanPdfWorkplan(in, PdfWorkplanOptions{}, layout)));
    ASSERT_GT(layout.SectionCount(), 1);
    const QList<TSectionBox>& sections = overlay->Sections();
    ASSERT_EQ(sections.size(), layout.SectionCount());
    QSet<QPoint> covered;
    for (int row = 0; row < layout.SectionRows; ++row)
        for (int col = 0; col < layout.SectionCols; ++col) {
            const TSectionBox& box = sections[row * layout.SectionCols + col];
            const PdfSectionCells cells = SectionCells(layout, col, row);
            EXPECT_EQ(box.Label, SectionLabel(col, row));
            EXPECT_EQ(box.Cells, QRect(cells.FirstCol, cells.FirstRow, cells.Cols, cells.Rows));
            for (int c = box.Cells.left(); c <= box.Cells.right(); ++c)
                for (int r = box.Cells.top(); r <= box.Cells.bottom(); ++r)
                    covered.insert(QPoint(c, r));
        }
    EXPECT_EQ(covered.size(), ws->RenderState->GridCols * ws->RenderState->GridRows) << "every cell in one section";
    EXPECT_EQ(sections.first().Label, QStringLiteral("A1"));
    // The label is drawn in the look's accent colour at the section's corner.
    const QImage labelled = overlay->grab().toImage();
    EXPECT_EQ(QColor(labelled.pixel(6, 6)), QColor(overlay->palette().color(QPalette::Highlight).rgb()));
}

// The legend lists every used tile with its key, name, cells and stock,
// most used first; a tile beyond its stock is red there and in the tile
// selector, and the status bar warns; the tile under the pointer is
// highlighted, and a click on a row makes it the brush.
TEST_F(MosaicTools, TheLegendCountsTheTilesAndMarksThoseBeyondTheirStock)
{
    MakeSmallMosaic(12, 12, 10);
    const PlanKeys keys = MakePlanKeys(*ws->RenderState, ws->WorkingLib);
    const QList<int32_t>& rows = Legend()->RowTiles();
    int cells = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const TTileRec& tile = ws->WorkingLib.Tiles[rows[r]];
        EXPECT_EQ(LegendText(r, TLegendPanel::Code), keys.Of(rows[r]));
        EXPECT_EQ(LegendText(r, TLegendPanel::Name), tile.ShortName.ToQString());
        EXPECT_EQ(LegendText(r, TLegendPanel::Count), QString::number(tile.UseCount));
        EXPECT_EQ(LegendText(r, TLegendPanel::Stock), QStringLiteral("\u2014"));
        if (r > 0)
            EXPECT_GE(ws->WorkingLib.Tiles[rows[r - 1]].UseCount, tile.UseCount);
        cells += tile.UseCount;
    }
    EXPECT_EQ(cells, ws->RenderState->GridCols * ws->RenderState->GridRows);

    // Painting 27 cells of a tile stocked 5.
    const int32_t scarce = UnusedTile();
    session->SetStock({{scarce, 5}});
    form->Brush()->SetBrushTile(scarce);
    ASSERT_TRUE(session->FillCellRect({0, 0}, {8, 2}, scarce));
    const int row = Legend()->RowOf(scarce);
    ASSERT_GE(row, 0);
    EXPECT_EQ(LegendText(row, TLegendPanel::Count), QStringLiteral("27"));
    EXPECT_EQ(LegendText(row, TLegendPanel::Stock), QStringLiteral("5"));
    EXPECT_EQ(Legend()->Table()->item(row, TLegendPanel::Count)->foreground().color(), QColor(200, 0, 0));
    auto* warning = Named<QLabel>("Label_stockwarning");
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().startsWith(QStringLiteral("22 cells beyond the stock"))) << warning->text().toStdString();
    Click(Find<QPushButton>(form.get(), "Button1")); // the tile selector
    int selectorRow = int(selector->TileListOrder.size());
    for (int r = 0; r < selector->TileListOrder.size(); ++r)
        if (selector->TileListOrder[r].ID == scarce)
            selectorRow = r;
    EXPECT_TRUE(selector->RowOverStock(selectorRow));
    EXPECT_FALSE(selector->RowOverStock(selectorRow == 0 ? 1 : 0));
    // Enough stock: no more marks.
    session->SetStock({{scarce, 30}});
    EXPECT_FALSE(warning->isVisible());
    EXPECT_NE(Legend()->Table()->item(Legend()->RowOf(scarce), TLegendPanel::Count)->foreground().color(),
              QColor(200, 0, 0));

    // Hovering highlights, clicking picks.
    QTest::mouseMove(MosaicView(), CellPoint({5, 5}));
    EXPECT_EQ(Legend()->HighlightedTile(), TileAt({5, 5}));
    const int other = Legend()->RowOf(TileAt({5, 5}));
    EXPECT_TRUE(Legend()->Table()->item(other, TLegendPanel::Name)->isSelected());
    const QRect second = Legend()->Table()->visualItemRect(Legend()->Table()->item(1, TLegendPanel::Name));
    QTest::mouseClick(Legend()->Table()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(form->Brush()->BrushTile(), Legend()->RowTiles()[1]);
}

// Alt+click picks the cell's tile as the brush; Ctrl+click fills the cells
// joined through one tile; Shift+drag fills a rectangle; Replace Tile
// Everywhere gives every cell of a tile the brush. Each edit is one undo
// step, and the counts follow.
TEST_F(MosaicTools, EyedropperReplaceAndFillAreEachOneUndoStep)
{
    MakeSmallMosaic(12, 12, 10);
    const int32_t picked = TileAt({4, 3});
    form->Brush()->SetBrushTile(UnusedTile());
    QTest::mouseClick(MosaicView(), Qt::LeftButton, Qt::AltModifier, CellPoint({4, 3}));
    EXPECT_EQ(form->Brush()->BrushTile(), picked);
    EXPECT_EQ(TileAt({4, 3}), picked) << "picking paints nothing";
    EXPECT_FALSE(session->History().CanUndo());

    const int32_t brush = UnusedTile();
    form->Brush()->SetBrushTile(brush);
    struct Tool {
        const char* name;
        std::function<void()> use;
        std::function<bool(TCellPos)> changes;
    };
    std::vector<int32_t> before = Tiles();
    const int cols = ws->RenderState->GridCols;
    auto was = [&](TCellPos p) { return before[size_t(p.Row) * cols + p.Col]; };
    const QList<TCellPos> joined = session->ConnectedCells({0, 0});
    const Tool tools[] = {
        {"Ctrl+click", [&] { QTest::mouseClick(MosaicView(), Qt::LeftButton, Qt::ControlModifier, CellPoint({0, 0})); },
         [&](TCellPos p) { return joined.contains(p); }},
        {"Shift+drag",
         [&] {
             QTest::mousePress(MosaicView(), Qt::LeftButton, Qt::ShiftModifier, CellPoint({5, 6}));
             QTest::mouseMove(MosaicView(), CellPoint({3, 4}));
             EXPECT_FALSE(MosaicView()->MarkRect().isEmpty()) << "the rectangle shows while dragged";
             QTest::mouseRelease(MosaicView(), Qt::LeftButton, Qt::ShiftModifier, CellPoint({2, 4}));
             EXPECT_TRUE(MosaicView()->MarkRect().isEmpty());
         },
         [&](TCellPos p) { return p.Col >= 2 && p.Col <= 5 && p.Row >= 4 && p.Row <= 6; }},
        {"replace everywhere", [&] { EXPECT_TRUE(form->Brush()->ReplaceEverywhere(picked)); },
         [&](TCellPos p) { return was(p) == picked; }},
    };
    for (const Tool& t : tools) {
        before = Tiles();
        const int steps = session->History().UndoCount();
        t.use();
        EXPECT_EQ(session->History().UndoCount(), steps + 1) << t.name;
        int brushCells = 0;
        for (int r = 0; r < ws->RenderState->GridRows; ++r)
            for (int c = 0; c < cols; ++c) {
                const TCellPos p{c, r};
                EXPECT_EQ(TileAt(p), t.changes(p) ? brush : was(p)) << t.name << " at " << c << "," << r;
                brushCells += TileAt(p) == brush ? 1 : 0;
            }
        EXPECT_EQ(ws->WorkingLib.Tiles[brush].UseCount, brushCells) << t.name;
        EXPECT_EQ(Legend()->Table()->item(Legend()->RowOf(brush), TLegendPanel::Count)->text(),
                  QString::number(brushCells))
            << t.name;
        ASSERT_TRUE(session->Undo()) << t.name;
        EXPECT_EQ(Tiles(), before) << t.name << " undone in one step";
    }
}

// View > Compare shows the picture left of the split and the mosaic right of it.
TEST_F(MosaicTools, CompareShowsPictureAndMosaicSplitBySlider)
{
    MakeSmallMosaic(12, 12, 10);
    Action("MenuItem_compare")->trigger();
    auto* window = form->findChild<TFCompare*>(QStringLiteral("FCompare"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* slider = testsupport::Child<QSlider>(window, "Slider_split");
    for (int split : {100, 0}) {
        slider->setValue(split);
        const QImage shown = window->View()->grab().toImage();
        const QRect r = window->View()->PictureRect();
        const QImage& expected = split == 100 ? ws->ReadyPicture : ws->MosaicPicture;
        const QPoint at = r.center();
        const QPoint source(at.x() - r.left(), at.y() - r.top());
        const QRgb want = expected.pixel(source.x() * expected.width() / r.width(), source.y() * expected.height() / r.height());
        const QRgb got = shown.pixel(at);
        EXPECT_NEAR(qRed(got), qRed(want), 40) << split;
        EXPECT_NEAR(qGreen(got), qGreen(want), 40) << split;
    }
}

// A control waiting for a mosaic says so; once there is one, a picture
// exported at a chosen number of pixels per cell has that size, and its
// writing is confirmed in the status bar with a way to its folder.
TEST_F(MosaicTools, DisabledControlsSayWhyAndAnExportAtAChosenSizeIsConfirmed)
{
    auto* save = Named<QToolButton>("BT_Save");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Make a mosaic (New) or open a project first"));
    EXPECT_EQ(Named<QPushButton>("Button_robotcode")->toolTip(), QStringLiteral("Not available in this version"));
    MakeSmallMosaic(12, 12, 10);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(save->toolTip().startsWith(QStringLiteral("Save the project")));

    const int own = ws->CurrentProject().CellWidthPx;
    const QSize picture = ws->MosaicPicture.size();
    const QString file = home.file(QStringLiteral("big.png"));
    form->SaveMosaicPictureFile(file, own * 2);
    ASSERT_TRUE(Ok(testsupport::Settle(*session)));
    EXPECT_EQ(QImage(file).size(), picture * 2);
    EXPECT_TRUE(form->statusBar()->currentMessage().contains(QDir::toNativeSeparators(file)))
        << form->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(Named<QPushButton>("Button_showinfolder")->isVisible());

    // Too many pixels: refused before anything is written.
    const Status refused = session->StartExportPicture(home.file(QStringLiteral("huge.png")), 100000.0);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message().contains(QStringLiteral("huge.png")));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("huge.png"))));
}

// Zooming under a pointer that stays still: the status bar names the cell
// now under it, not the one it was over before.
TEST_F(MosaicTools, TheCellUnderAStillPointerFollowsTheZoom)
{
    MakeSmallMosaic(12, 60, 50);
    const QPoint at = CellPoint({20, 15});
    QTest::mouseMove(MosaicView(), at);
    QCursor::setPos(MosaicView()->mapToGlobal(at));
    QApplication::processEvents();
    ASSERT_TRUE(Named<QLabel>("Label_cell")->text().startsWith(QStringLiteral("Column 21, row 16: ")));
    form->Navigator()->SetZoom(2.0);
    QApplication::processEvents();
    const QPointF units = MosaicView()->ToUnits(MosaicView()->mapFromGlobal(QCursor::pos()));
    const TCellPos now = CellAtPoint(*ws->RenderState, float(units.x()), float(units.y()));
    ASSERT_FALSE(now == (TCellPos{20, 15})) << "the zoom moved the mosaic under the pointer";
    EXPECT_TRUE(Named<QLabel>("Label_cell")->text().startsWith(
        QStringLiteral("Column %1, row %2: ").arg(now.Col + 1).arg(now.Row + 1)))
        << Named<QLabel>("Label_cell")->text().toStdString();
}
