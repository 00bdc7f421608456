/*
 * Turns mouse and key events on the mosaic view into painting of laid tiles while a flowing mosaic
 * is open. An event filter on the view takes the events, converts positions from the view's
 * picture pixels to the mosaic's units and asks a lazily built tile index which tile lies there.
 * Affected tiles are gathered as indices into the layout and handed to the session in one call,
 * whose result decides whether Painted is emitted. Hover, stroke and keyboard cursor are held as
 * such indices too, and a child widget over the view draws their outlines.
 */
#include "ui/flowing_brush.h"

#include "engine/flowing_mosaic.h"
#include "ui/brush.h"
#include "ui/picture_view.h"

#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace pc {

// The outlines of the tile under the pointer and of the tiles a stroke has
// crossed, drawn over the mosaic view.
class TFlowingOutlines : public QWidget {
public:
    explicit TFlowingOutlines(TPictureView* view) : QWidget(view), view_(view)
    {
        setObjectName(QStringLiteral("FlowingOutlines"));
        // Mouse events pass through to the view below, where the brush's event filter waits for
        // them; without this the overlay would take them itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Outlines in the view's picture pixels.
    void Show(std::vector<QPolygonF> hovered, std::vector<QPolygonF> stroke, QPolygonF cursor)
    {
        hovered_ = std::move(hovered);
        stroke_ = std::move(stroke);
        cursor_ = std::move(cursor);
        setProperty("cursorShown", !cursor_.isEmpty());
        // Shown all along, drawing nothing when there is nothing to frame:
        // a child appearing under the pointer would make the view see it leave.
        setGeometry(view_->rect());
        // The overlay has to stay above any sibling widgets of the view, so it is raised at each
        // update.
        raise();
        show();
        // Counts hovered and stroke outlines together, so a hovered tile that is also in the
        // stroke counts twice; the keyboard cursor is reported apart, in cursorShown.
        setProperty("framedTiles", int(hovered_.size() + stroke_.size()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The polygons are in picture pixels, so the painter takes on the view's zoom: at scale 2
        // a corner at (10, 5) is drawn at (20, 10).
        p.scale(view_->Scale(), view_->Scale());
        const auto draw = [&p](const std::vector<QPolygonF>& polygons, const QColor& colour) {
            // Cosmetic pens: as wide on the screen at every zoom.
            QPen under(Qt::black, 3.5);
            under.setCosmetic(true);
            QPen over(colour, 1.5);
            over.setCosmetic(true);
            p.setBrush(Qt::NoBrush);
            for (const QPolygonF& polygon : polygons) {
                p.setPen(under);
                p.drawPolygon(polygon);
                p.setPen(over);
                p.drawPolygon(polygon);
            }
        };
        // Later outlines cover earlier ones: a hovered tile within the stroke shows white, and the
        // keyboard cursor lies on top of both.
        draw(stroke_, QColor(0, 200, 255));
        draw(hovered_, Qt::white);
        if (!cursor_.isEmpty())
            draw({cursor_}, QColor(255, 210, 0)); // the keyboard cursor
    }

private:
    TPictureView* view_;
    std::vector<QPolygonF> hovered_, stroke_;
    QPolygonF cursor_;
};

TFlowingBrush::TFlowingBrush(Session& session, TPictureView* mosaicView, TBrush* brush, QObject* parent)
    : QObject(parent), session_(session), view_(mosaicView), brush_(brush)
{
    // The overlay is a child of the view, so the view deletes it and this class must not.
    outlines_ = new TFlowingOutlines(view_);
    outlines_->hide();
    view_->installEventFilter(this);
    connect(&session_, &Session::mosaicChanged, this, [this] {
        indexStale_ = true;
        const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
        // The keyboard cursor is a plain index: it survives a change of the mosaic as long as the
        // new layout still has a tile of that number, and is dropped otherwise.
        if (!mosaic || keyTile_ >= int(mosaic->Layout.Tiles.size()))
            keyTile_ = -1;
        // While a button is held the hovered tile is left alone, because the next Drag sets it
        // anew.
        if (!stroking_)
            Hover(-1);
    });
}

bool TFlowingBrush::Active() const { return session_.LastFlowingMosaic() != nullptr; }

// Rebuilds the index when a change was signalled, when no mosaic is open, or when the tile count
// differs from the layout's. The returned reference is to a member that a later call may
// overwrite, so use it at once and don't store it.
const FlowingTileIndex& TFlowingBrush::Index() const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    if (indexStale_ || !mosaic || index_.TileCount() != int(mosaic->Layout.Tiles.size())) {
        index_ = mosaic ? FlowingTileIndex(mosaic->Layout) : FlowingTileIndex();
        indexStale_ = false;
    }
    return index_;
}

// Scales each axis by mosaic size over picture size: with a mosaic 200 wide and a picture 1000
// pixels wide, x = 250 becomes 50. Without a usable mosaic or picture the result is (-1, -1), and
// the checks also keep the divisions from a zero divisor.
QPointF TFlowingBrush::ToMosaic(QPointF units) const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    const QImage& picture = session_.workspace().MosaicPicture;
    if (!mosaic || picture.isNull() || mosaic->Layout.Settings.Width <= 0 || mosaic->Layout.Settings.Height <= 0)
        return QPointF(-1, -1);
    return QPointF(units.x() * mosaic->Layout.Settings.Width / picture.width(),
                   units.y() * mosaic->Layout.Settings.Height / picture.height());
}

// The inverse of ToMosaic: in the same example, 50 becomes 250 again.
QPointF TFlowingBrush::ToUnits(QPointF mosaicPoint) const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    const QImage& picture = session_.workspace().MosaicPicture;
    if (!mosaic || mosaic->Layout.Settings.Width <= 0 || mosaic->Layout.Settings.Height <= 0)
        return QPointF();
    return QPointF(mosaicPoint.x() * picture.width() / mosaic->Layout.Settings.Width,
                   mosaicPoint.y() * picture.height() / mosaic->Layout.Settings.Height);
}

int TFlowingBrush::TileAt(QPointF units) const { return Active() ? Index().TileAt(ToMosaic(units)) : -1; }

int32_t TFlowingBrush::SlotOf(int laid) const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    if (!mosaic || laid < 0 || size_t(laid) >= mosaic->Tiles.size())
        return -1;
    return mosaic->Tiles[size_t(laid)];
}

// A breadth-first walk over the layout's neighbour lists, which must match the tiles one to one or
// the result is empty. A neighbour joins when it has the start's library tile and its outline is
// near enough.
QList<int> TFlowingBrush::ConnectedTiles(int start) const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    QList<int> region;
    if (!mosaic || start < 0 || size_t(start) >= mosaic->Tiles.size() ||
        mosaic->Layout.Neighbours.size() != mosaic->Tiles.size())
        return region;
    // Joined: neighbours whose outlines come close, as tiles side by side in a row or between rows.
    const double reach = 1.5 * std::max(mosaic->Layout.Settings.Gap, 0.0) + 1e-6 +
                         0.25 * std::min(mosaic->Layout.Settings.TileWidth, mosaic->Layout.Settings.TileHeight);
    const int32_t slot = mosaic->Tiles[size_t(start)];
    std::vector<uint8_t> seen(mosaic->Tiles.size(), 0);
    std::deque<int> next{start};
    seen[size_t(start)] = 1;
    while (!next.empty()) {
        const int i = next.front();
        next.pop_front();
        region.append(i);
        for (int32_t j : mosaic->Layout.Neighbours[size_t(i)]) {
            if (j < 0 || size_t(j) >= seen.size() || seen[size_t(j)] || mosaic->Tiles[size_t(j)] != slot)
                continue;
            if (TileDistance(mosaic->Layout, i, j) > reach)
                continue;
            // Marked when queued, not when taken out, so a tile reached from two neighbours enters
            // the region once.
            seen[size_t(j)] = 1;
            next.push_back(j);
        }
    }
    return region;
}

bool TFlowingBrush::ReplaceEverywhere(int32_t from)
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    if (!mosaic)
        return false;
    // The matches are collected before painting, so that the whole replacement goes to the session
    // as one call.
    QList<int> laid;
    for (size_t i = 0; i < mosaic->Tiles.size(); ++i)
        if (mosaic->Tiles[i] == from)
            laid.append(int(i));
    if (laid.isEmpty() || !session_.PaintFlowingTiles(laid, brush_->BrushTile()))
        return false;
    emit Painted();
    return true;
}

// Does nothing when the tile is unchanged, so moving within one tile neither redraws nor emits
// TileHovered again.
void TFlowingBrush::Hover(int laid)
{
    if (laid == hovered_)
        return;
    hovered_ = laid;
    ShowOutlines();
    emit TileHovered(laid);
}

void TFlowingBrush::ShowOutlines()
{
    if (!Active()) {
        outlines_->hide();
        return;
    }
    const FlowingTileIndex& index = Index();
    // The index gives outlines in mosaic units, while the overlay expects picture pixels.
    const auto inUnits = [this, &index](int i) {
        QPolygonF p;
        for (QPointF q : index.Outline(i))
            p << ToUnits(q);
        return p;
    };
    std::vector<QPolygonF> hovered, stroke;
    if (hovered_ >= 0 && hovered_ < index.TileCount())
        hovered.push_back(inUnits(hovered_));
    // Stored indices may date from an earlier layout, so each is checked against the present tile
    // count before its outline is fetched.
    for (int i : stroke_)
        if (i >= 0 && i < index.TileCount())
            stroke.push_back(inUnits(i));
    QPolygonF cursor;
    // The cursor needs both the keyboard focus and keyFramed_, which stays off after a mouse click
    // until a cell key is pressed.
    if (keyFramed_ && view_->hasFocus() && keyTile_ >= 0 && keyTile_ < index.TileCount())
        cursor = inUnits(keyTile_);
    outlines_->Show(std::move(hovered), std::move(stroke), std::move(cursor));
}

void TFlowingBrush::Press(QPointF units, Qt::KeyboardModifiers keys, Qt::MouseButton button)
{
    const int laid = TileAt(units);
    // The keyboard's cursor goes on from the tile clicked.
    if (laid >= 0)
        keyTile_ = laid;
    // Alt is tested before Ctrl, so Alt+Ctrl+click picks up the tile. Both branches return without
    // setting stroking_, so the moves and the release that follow paint nothing. The right button
    // ignores these modifiers and starts a stroke.
    if (button == Qt::LeftButton && (keys & Qt::AltModifier)) {
        if (laid >= 0)
            brush_->SetBrushTile(SlotOf(laid));
        return;
    }
    if (button == Qt::LeftButton && (keys & Qt::ControlModifier)) {
        if (laid >= 0 && session_.PaintFlowingTiles(ConnectedTiles(laid), brush_->BrushTile()))
            emit Painted();
        return;
    }
    // Nothing is painted yet: the stroke gathers tiles until Release. It may also start between
    // tiles, with an empty list.
    stroking_ = true;
    strokeButton_ = button;
    strokeLast_ = ToMosaic(units);
    stroke_.clear();
    if (laid >= 0)
        stroke_.append(laid);
    ShowOutlines();
}

void TFlowingBrush::Drag(QPointF units)
{
    const QPointF to = ToMosaic(units);
    // Mouse moves arrive as separate points, so the tiles along the line from the last point are
    // taken; otherwise a fast stroke would skip some. A tile crossed twice is kept once.
    for (int i : Index().TilesAlong(strokeLast_, to))
        if (!stroke_.contains(i))
            stroke_.append(i);
    strokeLast_ = to;
    Hover(TileAt(units));
    // Needed besides Hover, which returns early when the tile under the pointer is the same
    // although the stroke may have grown.
    ShowOutlines();
}

void TFlowingBrush::Release()
{
    stroking_ = false;
    // The list is emptied before the session is called, so the stroke's frames vanish and a redraw
    // set off by the painting does not show them again.
    const QList<int> painted = std::exchange(stroke_, {});
    ShowOutlines();
    // The whole stroke is one step of the history.
    const bool changed = strokeButton_ == Qt::RightButton ? session_.RestoreFlowingTiles(painted)
                                                          : session_.PaintFlowingTiles(painted, brush_->BrushTile());
    if (!painted.isEmpty() && changed)
        emit Painted();
}

int TFlowingBrush::TileToward(int from, int key) const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    if (!mosaic || from < 0 || size_t(from) >= mosaic->Layout.Tiles.size())
        return from;
    const std::vector<LaidTile>& tiles = mosaic->Layout.Tiles;
    const LaidTile& at = tiles[size_t(from)];
    int best = from;
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        const FlowingLayoutSettings& s = mosaic->Layout.Settings;
        // Half of the shorter side plus gap decides what counts as the same row: for tiles of 20
        // by 30 and a gap of 2, centres up to 11 apart in height.
        const double half = 0.5 * (std::min(s.TileWidth, s.TileHeight) + std::max(s.Gap, 0.0));
        for (size_t i = 0; i < tiles.size(); ++i)
            if (std::abs(tiles[i].Y - at.Y) <= half &&
                (key == Qt::Key_Home ? tiles[i].X < tiles[size_t(best)].X : tiles[i].X > tiles[size_t(best)].X))
                best = int(i);
        return best;
    }
    QPointF way;
    switch (key) {
    case Qt::Key_Left: way = QPointF(-1, 0); break;
    case Qt::Key_Right: way = QPointF(1, 0); break;
    case Qt::Key_Up: way = QPointF(0, -1); break;
    case Qt::Key_Down: way = QPointF(0, 1); break;
    default: return from;
    }
    double bestScore = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < tiles.size(); ++i) {
        const double dx = tiles[i].X - at.X, dy = tiles[i].Y - at.Y;
        // Along is the distance in the key's direction, across the distance to the side of it. For
        // Right, an offset of (20, 10) gives 20 and 10.
        const double along = dx * way.x() + dy * way.y();
        const double across = std::abs(dx * way.y() - dy * way.x());
        // Drops the starting tile itself, tiles level with or behind it, and those more than 45
        // degrees off, such as (10, 12) for Right.
        if (along <= 1e-9 || across > along)
            continue;
        // Sideways distance counts double: for Right, a tile at (30, 0) scores 30 and beats one at
        // (20, 10), which scores 40. On a tie the lower index stays.
        if (const double score = along + 2 * across; score < bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

// An index outside the layout, such as -1, asks for the starting tile. KeyTileMoved is emitted
// even when the cursor stays put, which the painting keys rely on.
void TFlowingBrush::MoveKeyTile(int laid)
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    if (!mosaic || mosaic->Layout.Tiles.empty())
        return;
    if (laid < 0 || size_t(laid) >= mosaic->Layout.Tiles.size()) {
        // The cursor starts at the tile nearest the mosaic's top left corner.
        laid = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < mosaic->Layout.Tiles.size(); ++i) {
            const LaidTile& t = mosaic->Layout.Tiles[i];
            if (const double d = t.X * t.X + t.Y * t.Y; d < nearest) {
                nearest = d;
                laid = int(i);
            }
        }
    }
    keyTile_ = laid;
    ShowOutlines();
    emit KeyTileMoved(laid);
}

bool TFlowingBrush::KeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    keyFramed_ = true;
    if (keyTile_ < 0) {
        MoveKeyTile(-1);
        // Space and Enter go on and paint the tile just chosen; an arrow, Home or End merely
        // places the cursor.
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
            return true; // the first key shows where the cursor is
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With Ctrl, Alt or Meta the key is not taken and goes on to the view; Shift makes no
        // difference here.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        if (!session_.IsBusy() && session_.PaintFlowingTiles({keyTile_}, brush_->BrushTile()))
            emit Painted();
        MoveKeyTile(keyTile_); // the status bar names the tile's new tile
        return true;
    default: break;
    }
    int to = keyTile_;
    // Ten single steps, each from the tile reached before. At the edge TileToward returns its
    // starting tile, so the remaining steps change nothing, and the cursor is redrawn and
    // announced once at the end.
    const int steps = (modifiers & Qt::ShiftModifier) && key != Qt::Key_Home && key != Qt::Key_End ? 10 : 1;
    for (int i = 0; i < steps; ++i)
        to = TileToward(to, key);
    MoveKeyTile(to);
    return true;
}

// Returning true keeps an event from the view, false lets the view handle it as well. With no
// flowing mosaic open everything is passed on, and leaving the view still clears the hover.
bool TFlowingBrush::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_ || !Active()) {
        if (watched == view_ && event->type() == QEvent::Leave)
            Hover(-1);
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click, so it is treated as a press;
    // otherwise every second fast click would be lost.
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A second button pressed during a stroke is ignored, and no stroke starts while the
        // session is busy.
        if ((e->button() == Qt::LeftButton || e->button() == Qt::RightButton) && !stroking_ && !session_.IsBusy())
            Press(view_->ToUnits(e->position()), e->modifiers(), e->button());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (stroking_)
            Drag(view_->ToUnits(e->position()));
        else
            Hover(TileAt(view_->ToUnits(e->position())));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The button that began the stroke must end it. The last Drag adds the tiles between the
        // last move and the point of release.
        if (stroking_ && e->button() == strokeButton_) {
            Drag(view_->ToUnits(e->position()));
            Release();
        }
        return true;
    }
    case QEvent::Leave:
        // Only when the pointer really left the view (not for a child over it).
        if (!view_->rect().contains(view_->mapFromGlobal(QCursor::pos())))
            Hover(-1);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The cursor keys move over the laid tiles instead of the grid's
        // cells; every other key (Tab, shortcuts) goes on as usual.
        auto* e = static_cast<QKeyEvent*>(event);
        static const int cellKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,    Qt::Key_Down,  Qt::Key_Home,
                                       Qt::Key_End,  Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
        if (std::find(std::begin(cellKeys), std::end(cellKeys), e->key()) == std::end(cellKeys))
            return false;
        // Releases of these keys are swallowed without action; a press is swallowed when
        // KeyPressed took it.
        return event->type() != QEvent::KeyPress || KeyPressed(e->key(), e->modifiers());
    }
    case QEvent::FocusIn:
        // From the keyboard the cursor shows at once; after a click, with the first key.
        keyFramed_ = static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason;
        if (keyFramed_)
            MoveKeyTile(keyTile_);
        return false;
    case QEvent::FocusOut:
        // The frame goes, but keyTile_ is kept, so the cursor resumes at the same tile when the
        // focus returns.
        keyFramed_ = false;
        ShowOutlines();
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace pc
