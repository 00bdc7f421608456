/*
 * Shows two pictures at the same place, the first left of a movable split and the second right of
 * it. The window hands its workspace's pictures to the view when Refresh is called; the view keeps
 * them, shrunk where they are large, and repaints. The slider's value goes straight to the view's
 * SetSplit, so the view holds the split that paintEvent draws.
 */
#include "ui/compare_view.h"

#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace pc {

namespace {
// The pictures are kept at most this size: the window shows no more.
constexpr int kShownSide = 1600;

QImage Shown(const QImage& picture)
{
    // A smaller picture is not enlarged; one of 3200 x 2400 becomes 1600 x 1200.
    if (picture.isNull() || (picture.width() <= kShownSide && picture.height() <= kShownSide))
        return picture;
    return picture.scaled(kShownSide, kShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

TCompareView::TCompareView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("View_compare"));
    setMinimumSize(240, 180);
}

void TCompareView::SetPictures(const QImage& before, const QImage& after)
{
    before_ = Shown(before);
    after_ = Shown(after);
    update();
}

void TCompareView::SetSplit(int percent)
{
    split_ = std::clamp(percent, 0, 100);
    update();
}

QRect TCompareView::PictureRect() const
{
    if (after_.isNull())
        return QRect();
    // The second picture alone sets the rectangle. The first is stretched into it, so the two
    // cover each other even when their proportions differ.
    QSize size = after_.size();
    size.scale(this->size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(rect().center());
    return r;
}

void TCompareView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().dark());
    const QRect target = PictureRect();
    // Without a second picture the rectangle is empty and just the background shows, even when a
    // first one is set.
    if (target.isEmpty())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied first: split_ / 100 alone would be 0 for each value below 100.
    const int splitX = target.left() + target.width() * split_ / 100;
    p.drawImage(target, after_);
    if (!before_.isNull()) {
        p.save();
        // The clip cuts the first picture at the split without changing its scale.
        p.setClipRect(QRect(target.left(), target.top(), splitX - target.left(), target.height()));
        p.drawImage(target, before_);
        p.restore();
    }
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(splitX, target.top(), splitX, target.bottom());
}

TFCompare::TFCompare(const Workspace& ws, QWidget* owner) : QWidget(owner, Qt::Tool), ws_(ws)
{
    setObjectName(QStringLiteral("FCompare"));
    setWindowTitle(QStringLiteral("Compare: picture and mosaic"));
    auto* column = new QVBoxLayout(this);
    view_ = new TCompareView(this);
    column->addWidget(view_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Picture"), this));
    split_ = new QSlider(Qt::Horizontal, this);
    split_->setObjectName(QStringLiteral("Slider_split"));
    split_->setRange(0, 100);
    split_->setValue(view_->Split());
    split_->setToolTip(QStringLiteral("Drag to move the split between the picture (left) and the mosaic (right)"));
    row->addWidget(split_, 1);
    row->addWidget(new QLabel(QStringLiteral("Mosaic"), this));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Button_close"));
    row->addWidget(close);
    column->addLayout(row);
    connect(split_, &QSlider::valueChanged, view_, &TCompareView::SetSplit);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(820, 640);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);
}

// ws_ is a reference, so the workspace must outlive the window.
void TFCompare::Refresh() { view_->SetPictures(ws_.ReadyPicture, ws_.MosaicPicture); }

} // namespace pc
