#include "ui/flowing_brush.h"

#include "engine/flowing_mosaic.h"
#include "ui/brush.h"
#include "ui/picture_view.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <deque>

namespace pc {

// The outlines of the tile under the pointer and of the tiles a stroke has
// crossed, drawn over the mosaic view.
class TFlowingOutlines : public QWidget {
public:
    explicit TFlowingOutlines(TPictureView* view) : QWidget(view), view_(view)
    {
        setObjectName(QStringLiteral("FlowingOutlines"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Outlines in the view's picture pixels.
    void Show(std::vector<QPolygonF> hovered, std::vector<QPolygonF> stroke)
    {
        hovered_ = std::move(hovered);
        stroke_ = std::move(stroke);
        // Shown all along, drawing nothing when there is nothing to frame:
        // a child appearing under the pointer would make the view see it leave.
        setGeometry(view_->rect());
        raise();
        show();
        setProperty("framedTiles", int(hovered_.size() + stroke_.size()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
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
        draw(stroke_, QColor(0, 200, 255));
        draw(hovered_, Qt::white);
    }

private:
    TPictureView* view_;
    std::vector<QPolygonF> hovered_, stroke_;
};

TFlowingBrush::TFlowingBrush(Session& session, TPictureView* mosaicView, TBrush* brush, QObject* parent)
    : QObject(parent), session_(session), view_(mosaicView), brush_(brush)
{
    outlines_ = new TFlowingOutlines(view_);
    outlines_->hide();
    view_->installEventFilter(this);
    connect(&session_, &Session::mosaicChanged, this, [this] {
        indexStale_ = true;
        if (!stroking_)
            Hover(-1);
    });
}

bool TFlowingBrush::Active() const { return session_.LastFlowingMosaic() != nullptr; }

const FlowingTileIndex& TFlowingBrush::Index() const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    if (indexStale_ || !mosaic || index_.TileCount() != int(mosaic->Layout.Tiles.size())) {
        index_ = mosaic ? FlowingTileIndex(mosaic->Layout) : FlowingTileIndex();
        indexStale_ = false;
    }
    return index_;
}

QPointF TFlowingBrush::ToMosaic(QPointF units) const
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    const QImage& picture = session_.workspace().MosaicPicture;
    if (!mosaic || picture.isNull() || mosaic->Layout.Settings.Width <= 0 || mosaic->Layout.Settings.Height <= 0)
        return QPointF(-1, -1);
    return QPointF(units.x() * mosaic->Layout.Settings.Width / picture.width(),
                   units.y() * mosaic->Layout.Settings.Height / picture.height());
}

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
    QList<int> laid;
    for (size_t i = 0; i < mosaic->Tiles.size(); ++i)
        if (mosaic->Tiles[i] == from)
            laid.append(int(i));
    if (laid.isEmpty() || !session_.PaintFlowingTiles(laid, brush_->BrushTile()))
        return false;
    emit Painted();
    return true;
}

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
    const auto inUnits = [this, &index](int i) {
        QPolygonF p;
        for (QPointF q : index.Outline(i))
            p << ToUnits(q);
        return p;
    };
    std::vector<QPolygonF> hovered, stroke;
    if (hovered_ >= 0 && hovered_ < index.TileCount())
        hovered.push_back(inUnits(hovered_));
    for (int i : stroke_)
        if (i >= 0 && i < index.TileCount())
            stroke.push_back(inUnits(i));
    outlines_->Show(std::move(hovered), std::move(stroke));
}

void TFlowingBrush::Press(QPointF units, Qt::KeyboardModifiers keys)
{
    const int laid = TileAt(units);
    if (keys & Qt::AltModifier) {
        if (laid >= 0)
            brush_->SetBrushTile(SlotOf(laid));
        return;
    }
    if (keys & Qt::ControlModifier) {
        if (laid >= 0 && session_.PaintFlowingTiles(ConnectedTiles(laid), brush_->BrushTile()))
            emit Painted();
        return;
    }
    stroking_ = true;
    strokeLast_ = ToMosaic(units);
    stroke_.clear();
    if (laid >= 0)
        stroke_.append(laid);
    ShowOutlines();
}

void TFlowingBrush::Drag(QPointF units)
{
    const QPointF to = ToMosaic(units);
    for (int i : Index().TilesAlong(strokeLast_, to))
        if (!stroke_.contains(i))
            stroke_.append(i);
    strokeLast_ = to;
    Hover(TileAt(units));
    ShowOutlines();
}

void TFlowingBrush::Release()
{
    stroking_ = false;
    const QList<int> painted = std::exchange(stroke_, {});
    ShowOutlines();
    // The whole stroke is one step of the history.
    if (!painted.isEmpty() && session_.PaintFlowingTiles(painted, brush_->BrushTile()))
        emit Painted();
}

bool TFlowingBrush::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_ || !Active()) {
        if (watched == view_ && event->type() == QEvent::Leave)
            Hover(-1);
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && !stroking_ && !session_.IsBusy())
            Press(view_->ToUnits(e->position()), e->modifiers());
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
        if (stroking_ && e->button() == Qt::LeftButton) {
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
        // The grid's cell cursor and its painting keys have no place on laid
        // tiles; every other key (Tab, shortcuts) goes on as usual.
        const int key = static_cast<QKeyEvent*>(event)->key();
        static const int cellKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,    Qt::Key_Down,  Qt::Key_Home,
                                       Qt::Key_End,  Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
        return std::find(std::begin(cellKeys), std::end(cellKeys), key) != std::end(cellKeys);
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace pc
