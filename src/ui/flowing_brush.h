#pragma once
// The brush over a flowing mosaic: the laid tile under the pointer is found
// by its true outline (a turned rectangle or a circle; engine/flowing_pick.h),
// framed on the mosaic view and named in the status bar. A left click paints
// it with the brush tile, a drag paints every tile the pointer crosses as one
// undoable step; Alt+click takes its tile as the brush (eyedropper), and
// Ctrl+click fills it and the tiles joined to it through tiles of the same
// library tile (neighbours in the layout), one step. The right button (a
// click or a stroke, one step) gives the tiles back the tiles the matching
// chose for them. From the keyboard a cursor moves over the laid tiles
// (arrows: the nearest tile that way, with Shift ten of them; Home/End: the
// ends of its row) and Space or Enter paints its tile. While a flowing mosaic
// is open the grid brush is kept off the view: the mouse and the cell keys
// are taken here.

#include "engine/flowing_pick.h"
#include "session/session.h"

#include <QList>
#include <QObject>
#include <QPointF>

namespace pc {

class TBrush;
class TFlowingOutlines;
class TPictureView;

class TFlowingBrush : public QObject {
    Q_OBJECT
public:
    TFlowingBrush(Session& session, TPictureView* mosaicView, TBrush* brush, QObject* parent);

    // Whether a flowing mosaic is open (the view then belongs to this brush).
    bool Active() const;
    // The laid tile under a point of the mosaic view (its picture pixels); -1 for none.
    int TileAt(QPointF units) const;
    // The laid tile and the tiles joined to it through laid tiles of its
    // library tile (neighbours whose outlines come within a gap and a half),
    // start first.
    QList<int> ConnectedTiles(int start) const;
    // Every laid tile of library tile from gets the brush tile, one undo step.
    bool ReplaceEverywhere(int32_t from);
    // The library tile of a laid tile; -1 for none.
    int32_t SlotOf(int laid) const;
    // The pointer is at this point of the view (its picture pixels), as
    // after the view moved under a pointer that stayed.
    void HoverAt(QPointF units) { Hover(TileAt(units)); }
    // The laid tile last found under the pointer (-1 when none).
    int Hovered() const { return hovered_; }
    // Where a point of the mosaic (its units) lies in the view's picture pixels.
    QPointF ToUnits(QPointF mosaicPoint) const;
    // The laid tile of the keyboard cursor (-1 before there is one).
    int KeyTile() const { return keyTile_; }
    // The laid tile an arrow key leads to from laid tile `from`: the nearest
    // whose centre lies within 45 degrees of the key's direction (nearer the
    // line counts more); Home and End lead to the leftmost and rightmost tile
    // of its row (centres within half a tile's height). `from` itself when
    // there is none that way.
    int TileToward(int from, int key) const;

signals:
    // The pointer is over this laid tile (-1: over none, or it left the view).
    void TileHovered(int laid);
    // A click, a stroke or a fill painted tiles.
    void Painted();
    // The keyboard cursor moved to this laid tile (or painted it).
    void KeyTileMoved(int laid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const FlowingTileIndex& Index() const;
    QPointF ToMosaic(QPointF units) const;
    void Hover(int laid);
    void Press(QPointF units, Qt::KeyboardModifiers keys, Qt::MouseButton button);
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void MoveKeyTile(int laid);
    void Drag(QPointF units);
    void Release();
    void ShowOutlines();

    Session& session_;
    TPictureView* view_;
    TBrush* brush_;
    TFlowingOutlines* outlines_ = nullptr;
    // Built again on the first use after the mosaic changed.
    mutable FlowingTileIndex index_;
    mutable bool indexStale_ = true;
    int hovered_ = -1;
    bool stroking_ = false;
    Qt::MouseButton strokeButton_ = Qt::LeftButton;
    int keyTile_ = -1;
    bool keyFramed_ = false; // the cursor is shown (the view has the keyboard)
    QPointF strokeLast_; // the mosaic's units
    QList<int> stroke_;
};

} // namespace pc
