#pragma once
// The legend beside the mosaic: every tile the mosaic uses with its swatch,
// the code or key the plans print for it, its name (without the code at
// its start, which has its column), how many cells show it
// and the stock; a tile used beyond its stock is marked in red. The tile
// under the mouse pointer is highlighted; a click makes a tile the brush,
// and so does Enter on the row the arrow keys went to. The red follows the
// desktop's look: made light enough to read on a dark one.

#include "engine/workspace.h"

#include <QDockWidget>

class QTableWidget;

namespace pc {

class TLegendPanel : public QDockWidget {
    Q_OBJECT
public:
    enum Column { Swatch, Code, Name, Count, Stock, ColumnCount };

    TLegendPanel(const Workspace& ws, QWidget* parent);

    // Fills the rows from the mosaic: used tiles, most used first.
    void Refresh();
    // The tile of each row.
    const QList<int32_t>& RowTiles() const { return rowTiles_; }
    int RowOf(int32_t tile) const { return int(rowTiles_.indexOf(tile)); }
    QTableWidget* Table() const { return table_; }
    // Highlights the row of the tile under the pointer (-1: none).
    void HighlightTile(int32_t tile);
    int32_t HighlightedTile() const { return highlighted_; }

signals:
    // A row was clicked or chosen with Enter: its tile becomes the brush.
    void tilePicked(int32_t tile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Workspace& ws_;
    QTableWidget* table_ = nullptr;
    QList<int32_t> rowTiles_;
    int32_t highlighted_ = -1;
};

// Each tile the mosaic uses more often than its stock allows, with the
// number of cells beyond the stock, by tile number.
QList<QPair<int32_t, int>> TilesOverStock(const Workspace& ws);

} // namespace pc
