#pragma once
// The tile selector: every tile of the working library with its picture and
// the number of cells that used it in the last render. The user switches
// tiles on and off for matching and renders the mosaic again with the new
// choice. Enter on a row makes its tile the main window's brush.

#include "engine/workspace.h"
#include "session/session.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace pc {

// One row of the list: a tile and its use count when the list was built.
struct TCountID {
    int32_t ID;
    int32_t Count;

    bool operator==(const TCountID&) const = default;
};

// The list orders: by tile index, and by descending use count.
constexpr int32_t kSortByID = 0;
constexpr int32_t kSortByCount = 10;

// The rows for a library: every tile with its use count, in index order, or
// for kSortByCount sorted by descending count with an exchange sort whose
// order of equal counts is part of what the user sees (counts 1, 1, 2 give
// the tiles 2, 1, 0).
QList<TCountID> MakeTileListOrder(const TTileLib& lib, int32_t mode);

// "ID:   7   Count:   120   < Blue >" for tile 7 used 120 times, named Blue.
QString TileRowText(int32_t id, int32_t count, const QString& shortName);

class TFtileSelector : public QWidget {
    Q_OBJECT
public:
    TFtileSelector(Session& session, QWidget* parent = nullptr);

    static QString DesignCaption() { return QStringLiteral("Tile Selector"); }
    static constexpr int kClientWidth = 492;
    static constexpr int kClientHeight = 706;
    static constexpr int kTopStripHeight = 49;
    static constexpr int kBottomStripHeight = 82;
    static constexpr int kRowPictureSize = 32;

    // Rebuilds the list from the working library in the given order.
    void FillTileList(int32_t mode);
    // After the mosaic changed: rows that stand for another library (a new
    // mosaic, a loaded project) or for Enabled flags the library no longer
    // has (an undone Render Again) are rebuilt; otherwise only the counts
    // change and the check marks the user set stay.
    void MosaicChanged();

    // Check mark of row r.
    bool RowChecked(int r) const;
    // Whether row r shows its count in red: the tile is used beyond its stock.
    bool RowOverStock(int r) const;
    // The stock row r shows: the number available, or -1 for unlimited.
    int RowStock(int r) const;
    // Opens the stock editor of row r (what a click on its stock does).
    void EditRowStock(int r);
    // Replaces the stock of every tile by a stock list (lines of a tile's
    // code, name or number and its count, ReadStockCsv with the working
    // library; tiles not listed are unlimited). A
    // file that cannot be read or has a bad line is reported and changes
    // nothing. True when the stock was replaced.
    bool ImportStockFile(const QString& fileName);

    // 0: by ID, 10: by count. Kept between showings; every rebuild uses it.
    int32_t TileListSortMode = kSortByID;
    // Row r of the list stands for tile TileListOrder[r].ID.
    QList<TCountID> TileListOrder;

signals:
    // Enable All, Disable All or a row's check mark changed the library's Enabled flags.
    void TilesEnabledChanged();
    // Render Again matched and drew the mosaic again.
    void MosaicRendered();
    // Enter on a row: its tile is chosen as the brush.
    void TilePicked(int32_t tile);

public slots:
    // While any operation of the session runs, the buttons and the check
    // marks are disabled.
    void SetRenderBlocked(bool blocked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SortById();
    void SortByCount();
    void SetAllEnabled(bool on);
    // Matches the mosaic again with the tiles whose rows are checked.
    void RenderAgain();
    // "Import stock…": asks for a stock list, then ImportStockFile.
    void ImportStock();
    void TileListItemClick(QListWidgetItem* item);
    // A row's check mark changed: its tile is switched on or off in the
    // library at once (one undoable edit, a change of the project), and the
    // main window's palette shows it.
    void RowToggled(int row);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The rows' stock column from the workspace's stock list.
    void ShowStock();
    // A row's stock was edited: the session's stock list follows (which
    // counts as a change of the project).
    void StockEdited(int row, int count);
    // The session's stock list replaced by stock; the rows show what it holds then.
    bool UseStock(const QMap<int, int>& stock);

    Session& session_;
    const Workspace& ws_;
    QWidget* buttonStrip_ = nullptr;
    QWidget* bottomStrip_ = nullptr;
    // The controls (member name = objectName, but for Button_sortbycount:
    // Button_sort2, Button_sortbyid: Button_sort1, Button_renderagain:
    // Button1, ListView_tiles: ListView1).
    QPushButton* Button_sortbycount = nullptr;
    QPushButton* Button_sortbyid = nullptr;
    QPushButton* Button_enableall = nullptr;
    QPushButton* Button_disableall = nullptr;
    QPushButton* Button_renderagain = nullptr;
    QListWidget* ListView_tiles = nullptr;
    QPushButton* Button_importstock = nullptr;
    QLabel* Label_stockhint = nullptr;
    QPushButton* Button_close = nullptr;
    // Where the last mouse press on the list was (a press on a stock opens its editor).
    QPoint pressPos_;
    // What the rows were filled from: the library's tiles (without counts
    // and flags) and its Enabled flags.
    QByteArray filledTiles_;
    QByteArray filledFlags_;
};

} // namespace pc
