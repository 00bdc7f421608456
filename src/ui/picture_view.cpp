#include "ui/picture_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace pc {

TPictureView::TPictureView(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode)
{
    setMouseTracking(true);
}

void TPictureView::SetPicture(const QImage& picture)
{
    picture_ = picture;
    shown_ = nullptr;
    if (autoSize_ && mode_ == Mode::Unscaled)
        SetUnitSize(picture_.size());
    update();
}

void TPictureView::ShowPictureOf(const QImage* picture)
{
    picture_ = QImage();
    shown_ = picture;
    if (autoSize_ && mode_ == Mode::Unscaled)
        SetUnitSize(Picture().size());
    update();
}

void TPictureView::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on && mode_ == Mode::Unscaled && !Picture().isNull())
        SetUnitSize(Picture().size());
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

void TPictureView::paintEvent(QPaintEvent* event)
{
    const QImage& picture = Picture();
    if (picture.isNull())
        return;
    QPainter painter(this);
    if (mode_ == Mode::Fit) {
        // Proportional fit, centred.
        const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture, QRectF(picture.rect()));
        return;
    }
    // Only the exposed part is drawn: a picture of tens of thousands of
    // pixels a side is never converted or copied as a whole.
    if (scale_ == 1.0) {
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
    const QRect part = src.toAlignedRect().adjusted(-2, -2, 2, 2) & picture.rect();
    if (!part.isEmpty())
        painter.drawImage(QRectF(part), picture, QRectF(part));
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

void TScrollBox::wheelEvent(QWheelEvent* event)
{
    if (wheelScrolls_)
        QScrollArea::wheelEvent(event);
    else
        event->ignore();
}

} // namespace pc
