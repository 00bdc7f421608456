#include "ui/picture_view.h"

#include <QPainter>
#include <cmath>

namespace pc {

TPictureView::TPictureView(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {}

void TPictureView::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void TPictureView::setPixelScale(double scale)
{
    pixelScale_ = scale > 0 ? scale : 1.0;
    update();
}

void TPictureView::fitControlToPicture()
{
    resize(int(std::ceil(picture_.width() / pixelScale_)), int(std::ceil(picture_.height() / pixelScale_)));
}

void TPictureView::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (mode_ == Mode::Unscaled) {
        p.drawImage(QRectF(0, 0, picture_.width() / pixelScale_, picture_.height() / pixelScale_), picture_);
        return;
    }
    const double k = std::min(double(width()) / picture_.width(), double(height()) / picture_.height());
    const double w = picture_.width() * k, h = picture_.height() * k;
    p.drawImage(QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h), picture_);
}

} // namespace pc
