#include "ui/mosaic_navigator.h"

#include "ui/picture_view.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace pc {

const std::initializer_list<double>& TMosaicNavigator::Steps()
{
    static const std::initializer_list<double> steps = {0.01, 0.02, 0.05, 0.1, 0.25, 1.0 / 3, 0.5,
                                                        2.0 / 3, 1.0, 1.5, 2.0};
    return steps;
}

TMosaicNavigator::TMosaicNavigator(TScrollBox& box, TPictureView& view, std::function<double()> displayScale,
                                   QObject* parent)
    : QObject(parent), box_(box), view_(view), displayScale_(std::move(displayScale))
{
    for (QScrollBar* bar : {box_.horizontalScrollBar(), box_.verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &TMosaicNavigator::EmitArea);
        connect(bar, &QScrollBar::rangeChanged, this, &TMosaicNavigator::EmitArea);
    }
    connect(&box_, &TScrollBox::zoomWheel, this, &TMosaicNavigator::ZoomByWheel);
    // Resizes of the viewport (a window resized, scroll bars shown or
    // hidden) change the visible part. A signal of the box rather than an
    // event filter on its viewport: a filter would still be called while
    // the box is being destroyed.
    connect(&box_, &TScrollBox::viewportResized, this, &TMosaicNavigator::EmitArea);
}

double TMosaicNavigator::ViewScale() const { return displayScale_() * zoom_; }

double TMosaicNavigator::FitZoom() const
{
    const QSize units = view_.UnitSize();
    const QSize room = box_.viewport()->size();
    const double scale = displayScale_();
    if (units.isEmpty() || room.isEmpty() || !(scale > 0))
        return 1.0;
    // Without scroll bars the viewport grows by their width; fit into what
    // is left when none is needed.
    const double w = box_.width() - 2 * box_.frameWidth();
    const double h = box_.height() - 2 * box_.frameWidth();
    const double fit = std::min(w / units.width(), h / units.height()) / scale;
    // Rounded down a little, so that rounding of the view's size never brings the scroll bars back.
    return std::clamp(fit * 0.999, 1e-4, kMaxZoom);
}

double TMosaicNavigator::MinZoom() const { return std::min(FitZoom(), 1.0); }

void TMosaicNavigator::SetZoom(double zoom) { SetZoom(zoom, QPointF(box_.viewport()->rect().center())); }

void TMosaicNavigator::SetZoom(double zoom, QPointF anchor)
{
    zoom = std::clamp(zoom, MinZoom(), kMaxZoom);
    QScrollBar* h = box_.horizontalScrollBar();
    QScrollBar* v = box_.verticalScrollBar();
    // The picture point under the anchor stays under it.
    const double before = ViewScale();
    const QPointF point = (QPointF(h->value(), v->value()) + anchor) / before;
    const bool changed = zoom != zoom_;
    zoom_ = zoom;
    view_.SetScale(ViewScale());
    const QPointF to = point * ViewScale() - anchor;
    h->setValue(int(std::lround(to.x())));
    v->setValue(int(std::lround(to.y())));
    if (changed)
        emit zoomChanged(zoom_);
    EmitArea();
}

void TMosaicNavigator::ZoomIn()
{
    const double now = zoom_ * 1.001;
    for (double step : Steps())
        if (step > now) {
            SetZoom(step);
            return;
        }
    SetZoom(kMaxZoom);
}

void TMosaicNavigator::ZoomOut()
{
    const double now = zoom_ / 1.001;
    double to = MinZoom();
    for (double step : Steps())
        if (step < now)
            to = std::max(to, step);
    SetZoom(to);
}

void TMosaicNavigator::Fit() { SetZoom(FitZoom()); }

void TMosaicNavigator::ActualSize() { SetZoom(1.0); }

void TMosaicNavigator::ZoomByWheel(double notches, QPointF anchor) { SetZoom(zoom_ * std::pow(1.25, notches), anchor); }

void TMosaicNavigator::ApplyScale()
{
    const double clamped = std::clamp(zoom_, MinZoom(), kMaxZoom);
    if (clamped != zoom_) {
        zoom_ = clamped;
        emit zoomChanged(zoom_);
    }
    view_.SetScale(ViewScale());
    EmitArea();
}

QRectF TMosaicNavigator::VisibleArea() const
{
    const double scale = ViewScale();
    const QRectF shown(QPointF(box_.horizontalScrollBar()->value(), box_.verticalScrollBar()->value()),
                       QSizeF(box_.viewport()->size()));
    const QRectF area(shown.topLeft() / scale, shown.size() / scale);
    return area & QRectF(QPointF(0, 0), QSizeF(view_.UnitSize()));
}

void TMosaicNavigator::CentreOn(QPointF picturePoint)
{
    const QPointF to = picturePoint * ViewScale() - QPointF(box_.viewport()->width(), box_.viewport()->height()) / 2;
    box_.horizontalScrollBar()->setValue(int(std::lround(to.x())));
    box_.verticalScrollBar()->setValue(int(std::lround(to.y())));
}

void TMosaicNavigator::EmitArea() { emit visibleAreaChanged(VisibleArea()); }

} // namespace pc
