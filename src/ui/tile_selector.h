#pragma once
// The tile selector: every tile of the working library with its picture and
// the number of cells that used it in the last render. The user switches
// tiles on and off for matching and renders the mosaic again with the new
// choice.

#include "engine/session.h"
#include "engine/workspace.h"

#include <QList>
#include <QWidget>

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

    // 0: by ID, 10: by count. Kept between showings; every rebuild uses it.
    int32_t TileListSortMode = kSortByID;
    // Row r of the list stands for tile TileListOrder[r].ID.
    QList<TCountID> TileListOrder;

    QPushButton* Button_sort2 = nullptr;
    QPushButton* Button_sort1 = nullptr;
    QPushButton* Button_enableall = nullptr;
    QPushButton* Button_disableall = nullptr;
    QPushButton* Button1 = nullptr;
    QListWidget* ListView1 = nullptr;

signals:
    // Enable All or Disable All changed the library's Enabled flags.
    void TilesEnabledChanged();
    // Render Again matched and drew the mosaic again.
    void MosaicRendered();

public slots:
    void Button_sort1Click();
    void Button_sort2Click();
    void Button_enableallClick();
    void Button_disableallClick();
    void Button1Click();
    // While any operation of the session runs, the buttons and the check
    // marks are disabled.
    void SetRenderBlocked(bool blocked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetAllEnabled(bool on);
    void ListView1ItemClick(QListWidgetItem* item);

    Session& session_;
    Workspace& ws_;
    QWidget* buttonStrip_ = nullptr;
    // What the rows were filled from: the library's tiles (without counts
    // and flags) and its Enabled flags.
    QByteArray filledTiles_;
    QByteArray filledFlags_;
};

} // namespace pc
