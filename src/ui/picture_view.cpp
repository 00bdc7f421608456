#include "ui/picture_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace pc {

namespace {

// A picture's size in view units: a picture drawn at a device pixel ratio of
// 2 has two pixels per unit each way.
QSize UnitsOf(const QImage& picture) { return picture.deviceIndependentSize().toSize(); }

} // namespace

TPictureView::TPictureView(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode)
{
    setMouseTracking(true);
}

void TPictureView::SetPicture(const QImage& picture)
{
    picture_ = picture;
    shown_ = nullptr;
    if (autoSize_ && mode_ == Mode::Unscaled)
        SetUnitSize(UnitsOf(picture_));
    update();
}

void TPictureView::ShowPictureOf(const QImage* picture)
{
    picture_ = QImage();
    shown_ = picture;
    if (autoSize_ && mode_ == Mode::Unscaled)
        SetUnitSize(UnitsOf(Picture()));
    update();
}

void TPictureView::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on && mode_ == Mode::Unscaled && !Picture().isNull())
        SetUnitSize(UnitsOf(Picture()));
}

void TPictureView::SetUnitSize(QSize size)
{
    unitSize_ = size.expandedTo(QSize(0, 0));
    ApplyGeometry();
}

void TPictureView::SetScale(double scale)
{
    if (!(scale > 0))
        return;
    scale_ = scale;
    ApplyGeometry();
    for (QObject* child : children())
        if (auto* view = qobject_cast<TPictureView*>(child))
            view->SetScale(scale);
    update();
}

void TPictureView::SetUnitPos(QPointF pos)
{
    unitPos_ = pos;
    ApplyGeometry();
}

void TPictureView::ApplyGeometry()
{
    const int w = int(std::ceil(unitSize_.width() * scale_ - 1e-9));
    const int h = int(std::ceil(unitSize_.height() * scale_ - 1e-9));
    // Inside another picture view the position is in its units; elsewhere
    // (a scroll box) the parent places the view and only its size is ours.
    if (qobject_cast<TPictureView*>(parentWidget()))
        setGeometry(int(std::lround(unitPos_.x() * scale_)), int(std::lround(unitPos_.y() * scale_)), w, h);
    else
        resize(w, h);
}

QPointF TPictureView::ToUnits(QPointF widgetPos) const
{
    if (mode_ == Mode::Fit)
        return widgetPos;
    return widgetPos / scale_;
}

QRectF TPictureView::FittedRect() const
{
    const QImage& picture = Picture();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return QRectF();
    // Proportional fit, centred.
    const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

QPointF TPictureView::FitToPicture(QPointF widgetPos) const
{
    const QRectF target = FittedRect();
    if (target.isEmpty())
        return QPointF();
    const QSize picture = UnitsOf(Picture());
    return QPointF((widgetPos.x() - target.left()) * picture.width() / target.width(),
                   (widgetPos.y() - target.top()) * picture.height() / target.height());
}

void TPictureView::SetMarkRect(const QRectF& rect)
{
    if (rect == markRect_)
        return;
    markRect_ = rect;
    update();
}

void TPictureView::paintEvent(QPaintEvent* event)
{
    const QImage& picture = Picture();
    if (picture.isNull())
        return;
    QPainter painter(this);
    if (mode_ == Mode::Fit) {
        const QRectF target = FittedRect();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture, QRectF(picture.rect()));
        if (!markRect_.isEmpty()) {
            const double k = target.width() / UnitsOf(picture).width();
            const QRectF mark(target.left() + markRect_.left() * k, target.top() + markRect_.top() * k,
                              markRect_.width() * k, markRect_.height() * k);
            // A light and a dark line, so the frame shows on any mosaic.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(255, 255, 255, 220), 3));
            painter.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setPen(QPen(QColor(215, 40, 40), 1.5));
            painter.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        return;
    }
    // Only the exposed part is drawn: a picture of tens of thousands of
    // pixels a side is never converted or copied as a whole.
    // A picture of several pixels a unit goes into the same units, its
    // pixels onto the device pixels.
    const qreal ratio = picture.devicePixelRatio();
    const QRect units(QPoint(0, 0), UnitsOf(picture));
    if (scale_ == 1.0 && ratio == 1.0) {
        const QRect exposed = event->rect() & picture.rect();
        if (!exposed.isEmpty())
            painter.drawImage(exposed.topLeft(), picture, exposed);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale_, scale_);
    const QRectF exposed = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    const QRectF src(exposed.topLeft() / scale_, exposed.size() / scale_);
    // A margin of two pixels keeps the smoothing at the edges of the exposed
    // part the same as over the whole picture.
    const QRect part = src.toAlignedRect().adjusted(-2, -2, 2, 2) & units;
    if (!part.isEmpty())
        painter.drawImage(QRectF(part), picture,
                          QRectF(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio));
}

void TPictureView::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button(), ToUnits(event->position()));
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(event->button(), ToUnits(event->position()));
}

void TPictureView::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMove(event->buttons(), ToUnits(event->position()));
}

void TPictureView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit MouseEnter();
}

void TPictureView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit MouseLeave();
}

TScrollBox::TScrollBox(bool wheelScrolls, QWidget* parent) : QScrollArea(parent), wheelScrolls_(wheelScrolls)
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool TScrollBox::viewportEvent(QEvent* event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        emit viewportResized();
    return handled;
}

void TScrollBox::wheelEvent(QWheelEvent* event)
{
    if (!wheelScrolls_) {
        event->ignore();
        return;
    }
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        const int notches = delta.y() != 0 ? delta.y() : delta.x();
        emit zoomWheel(notches / 120.0, viewport()->mapFrom(this, event->position().toPoint()));
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // Sideways: a vertical wheel moves the horizontal bar (some systems
        // turn Shift+wheel into a horizontal delta themselves).
        if (delta.x() == 0)
            delta = QPoint(delta.y(), 0);
        delta.setY(0);
    }
    // Three lines of the scroll bar's single step a notch, as the system's
    // scroll bars do.
    const int lines = QApplication::wheelScrollLines();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setValue(h->value() - int(std::lround(delta.x() / 120.0 * lines * std::max(h->singleStep(), 20))));
    v->setValue(v->value() - int(std::lround(delta.y() / 120.0 * lines * std::max(v->singleStep(), 20))));
    event->accept();
}

} // namespace pc
