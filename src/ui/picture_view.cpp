#include "ui/picture_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <cstring>

namespace pc {

TPictureView::TPictureView(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode)
{
    setMouseTracking(true);
}

void TPictureView::SetPicture(const QImage& picture)
{
    picture_ = picture.copy();
    pixmap_ = picture_.isNull() ? QPixmap() : QPixmap::fromImage(picture_);
    if (autoSize_ && mode_ == Mode::Unscaled)
        SetUnitSize(picture_.size());
    update();
}

void TPictureView::UpdatePictureRect(const QImage& picture, const QRect& rect)
{
    if (picture.size() != picture_.size() || picture_.isNull() || pixmap_.isNull() || picture_.depth() % 8 != 0) {
        SetPicture(picture);
        return;
    }
    const QRect r = rect.intersected(picture_.rect());
    if (r.isEmpty())
        return;
    // The kept picture takes the pixels exactly; the drawing copy is only shown.
    const QImage part = picture.copy(r).convertToFormat(picture_.format());
    const qsizetype rowBytes = qsizetype(r.width()) * (picture_.depth() / 8);
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(picture_.scanLine(r.top() + y) + qsizetype(r.left()) * (picture_.depth() / 8),
                    part.constScanLine(y), size_t(rowBytes));
    QPainter p(&pixmap_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(r.topLeft(), part);
    p.end();
    if (mode_ == Mode::Fit) {
        update();
        return;
    }
    const QRectF shown(QPointF(r.topLeft()) * scale_, QSizeF(r.size()) * scale_);
    update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void TPictureView::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on && mode_ == Mode::Unscaled && !picture_.isNull())
        SetUnitSize(picture_.size());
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
    if (pixmap_.isNull())
        return;
    QPainter painter(this);
    if (mode_ == Mode::Fit) {
        // Proportional fit, centred.
        const QSizeF fitted = QSizeF(pixmap_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, pixmap_, QRectF(pixmap_.rect()));
        return;
    }
    if (scale_ == 1.0) {
        painter.drawPixmap(event->rect(), pixmap_, event->rect());
        return;
    }
    // Only the exposed part, in picture units.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale_, scale_);
    const QRectF exposed = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    const QRectF src(exposed.topLeft() / scale_, exposed.size() / scale_);
    const QRectF clipped = src.intersected(QRectF(pixmap_.rect()));
    painter.drawPixmap(clipped, pixmap_, clipped);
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
