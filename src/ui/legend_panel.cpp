/*
 * Fills a dock with one table row per tile used in the mosaic and lets the user pick one as the
 * brush. Refresh() reads the workspace and rebuilds the rows along with rowTiles_, the list that
 * turns a row back into a tile number. Clicks and Enter go through that list to tilePicked, and
 * HighlightTile() goes the other way, from tile to row. The panel does not watch the workspace, so
 * its owner has to call Refresh() after a change.
 */
#include "ui/legend_panel.h"

#include "engine/drawing.h"
#include "outputs/plan_keys.h"
#include "ui/view_colours.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>

#include <algorithm>

namespace pc {

// Tiles without a stock entry have no limit and are left out, as are entries whose number is
// outside the library. A stock of 10 and 13 uses give the pair (tile, 3). The map is walked in key
// order, so the result is sorted by tile number.
QList<QPair<int32_t, int>> TilesOverStock(const Workspace& ws)
{
    QList<QPair<int32_t, int>> over;
    if (ws.RenderState->MosaicReady == 0)
        return over;
    const QMap<int, int>& stock = ws.Matching.Stock;
    for (auto it = stock.cbegin(); it != stock.cend(); ++it)
        if (it.key() >= 0 && it.key() < UsedTileCount(ws.WorkingLib) && ws.WorkingLib.Tiles[it.key()].UseCount > *it)
            over.append({it.key(), ws.WorkingLib.Tiles[it.key()].UseCount - *it});
    return over;
}

TLegendPanel::TLegendPanel(const Workspace& ws, QWidget* parent) : QDockWidget(parent), ws_(ws)
{
    setObjectName(QStringLiteral("Dock_legend"));
    setWindowTitle(QStringLiteral("Legend"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(QStringLiteral("Table_legend"));
    table_->setHorizontalHeaderLabels({QString(), QStringLiteral("Code"), QStringLiteral("Name"),
                                       QStringLiteral("Cells"), QStringLiteral("Stock")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setIconSize(QSize(20, 20));
    // The name takes the room left; the other columns are as wide as their texts.
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Name, QHeaderView::Stretch);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWordWrap(false);
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->setMinimumWidth(300);
    table_->setToolTip(QStringLiteral("Click a tile to paint with it"));
    setWidget(table_);
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0 && row < rowTiles_.size())
            emit tilePicked(rowTiles_[row]);
    });
    // The table takes the key presses itself while it has the focus, so Enter is caught by a
    // filter before it gets them.
    table_->installEventFilter(this);
}

bool TLegendPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The red of counts beyond the stock is worked out from the table's palette.
    if (watched == table_ && event->type() == QEvent::PaletteChange && table_->rowCount() > 0)
        Refresh();
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = table_->currentRow();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && row >= 0 && row < rowTiles_.size()) {
            emit tilePicked(rowTiles_[row]);
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}


// Without a mosaic the row list stays empty and the table is cleared.
void TLegendPanel::Refresh()
{
    rowTiles_.clear();
    const TTileLib& lib = ws_.WorkingLib;
    const bool mosaic = ws_.RenderState->MosaicReady != 0;
    if (mosaic)
        for (int t = 0; t < UsedTileCount(lib); ++t)
            if (lib.Tiles[t].UseCount > 0)
                rowTiles_.append(t);
    // The list starts in tile order and the sort is stable, so tiles with equal counts keep that
    // order and do not change places between refreshes.
    std::stable_sort(rowTiles_.begin(), rowTiles_.end(),
                     [&](int32_t a, int32_t b) { return lib.Tiles[a].UseCount > lib.Tiles[b].UseCount; });
    const PlanKeys keys = mosaic ? MakePlanKeys(*ws_.RenderState, lib) : PlanKeys{};
    const QMap<int, int>& stock = ws_.Matching.Stock;
    const int cw = ws_.CurrentProject().CellWidthPx, ch = ws_.CurrentProject().CellHeightPx;
    const QColor warning = ColoursOf(table_->palette()).Warning;
    table_->setRowCount(int(rowTiles_.size()));
    for (int r = 0; r < rowTiles_.size(); ++r) {
        const int32_t t = rowTiles_[r];
        const TTileRec& tile = lib.Tiles[t];
        auto* swatch = new QTableWidgetItem;
        QRect slot;
        QPixmap picture(20, 20);
        picture.fill(QColor(tile.AvgColor.R, tile.AvgColor.G, tile.AvgColor.B));
        // The swatch is cut from the tile map when the tile's slot lies wholly inside it;
        // otherwise the plain average colour filled in above remains.
        if (cw > 0 && ch > 0 && TileSlotRect(lib, t, cw, ch, slot) && ws_.FastMap.rect().contains(slot))
            picture = QPixmap::fromImage(ws_.FastMap.copy(slot).scaled(20, 20, Qt::IgnoreAspectRatio,
                                                                        Qt::SmoothTransformation));
        swatch->setIcon(QIcon(picture));
        table_->setItem(r, Swatch, swatch);
        table_->setItem(r, Code, new QTableWidgetItem(keys.Of(t)));
        // A name that starts with the code shows the rest: the code has its column.
        QString name = tile.ShortName.ToQString().trimmed();
        // With the key "A12", the name "A12 Blue" is shown as "Blue". The space is part of the
        // test, so "A125 Red" stays whole.
        if (const QString key = keys.Of(t); name.startsWith(key + QLatin1Char(' ')))
            name = name.mid(key.size() + 1);
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setToolTip(tile.ShortName.ToQString());
        table_->setItem(r, Name, nameItem);
        auto* count = new QTableWidgetItem(QString::number(tile.UseCount));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, Count, count);
        const auto limit = stock.constFind(t);
        // A dash marks a tile without a stock entry, which is not the same as a stock of 0.
        auto* stockItem = new QTableWidgetItem(limit == stock.cend() ? QStringLiteral("\u2014") : QString::number(*limit));
        stockItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, Stock, stockItem);
        if (limit != stock.cend() && tile.UseCount > *limit) {
            const QString beyond =
                QStringLiteral("%1 cells beyond the stock of %2").arg(tile.UseCount - *limit).arg(*limit);
            for (QTableWidgetItem* item : {count, stockItem}) {
                item->setForeground(warning);
                item->setToolTip(beyond);
            }
        }
    }
    // The rows have been rebuilt and sorted anew, so the highlighted tile may now be in another
    // row.
    HighlightTile(highlighted_);
}

void TLegendPanel::HighlightTile(int32_t tile)
{
    // The tile is remembered even when it has no row, so a later Refresh() can select it once the
    // mosaic uses it.
    highlighted_ = tile;
    const int row = RowOf(tile);
    if (row < 0) {
        table_->clearSelection();
        return;
    }
    table_->selectRow(row);
    table_->scrollToItem(table_->item(row, Code));
}

} // namespace pc
