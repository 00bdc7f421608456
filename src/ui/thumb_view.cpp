/*
 * Shows the whole mosaic as a small square picture with a frame around the part the main view
 * shows, and turns clicks and drags on it into mosaic positions. The picture comes from the
 * workspace's thumbnail; RefreshThumbView scales it and then recomputes the frame, as
 * SetVisibleArea does for a new area. The frame and the way back from a widget position both rest
 * on one rectangle, the mosaic's place inside the square, so the two directions agree. Setting the
 * size alone redraws nothing: the buttons set it, resize the window and then refresh.
 */
#include "ui/thumb_view.h"

#include "engine/pipeline.h"
#include "imaging/fitting.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace pc {

namespace {

// The sizes "+" and "-" step through.
constexpr int32_t kThumbSizes[] = {240, 320, 400, 480, 640, 800};
constexpr int kSizeCount = int(std::size(kThumbSizes));

// Gives -1 for a size that is not in the table, which SetThumbnailSize allows; both step functions
// handle that case themselves.
int SizeIndex(int32_t size)
{
    for (int i = 0; i < kSizeCount; ++i)
        if (kThumbSizes[i] == size)
            return i;
    return -1;
}

} // namespace

// 320 gives 400, and 800 stays 800. A size outside the table restarts at the smallest, 240.
int32_t TFThumbView::NextThumbnailSize(int32_t current)
{
    const int i = SizeIndex(current);
    if (i < 0)
        return kThumbSizes[0];
    return kThumbSizes[std::min(i + 1, kSizeCount - 1)];
}

// 320 gives 240, and 240 stays 240. A size outside the table restarts at the largest, 800.
int32_t TFThumbView::PreviousThumbnailSize(int32_t current)
{
    const int i = SizeIndex(current);
    if (i < 0)
        return kThumbSizes[kSizeCount - 1];
    return kThumbSizes[std::max(i - 1, 0)];
}

// Keeps a reference to the session's workspace, so the session must outlive this window.
TFThumbView::TFThumbView(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ws_(session.workspace())
{
    setObjectName(QStringLiteral("FThumbView"));
    setWindowTitle(DesignCaption());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Layout_thumbbuttons"));
    strip->setFixedHeight(kStripHeight);
    column->addWidget(strip);
    Button_inc = new QPushButton(strip);
    Button_inc->setObjectName(QStringLiteral("Button_inc"));
    Button_inc->setGeometry(0, 0, 80, kStripHeight);
    Button_dec = new QPushButton(strip);
    Button_dec->setObjectName(QStringLiteral("Button_dec"));
    Button_dec->setGeometry(88, 0, 80, kStripHeight);
    SetKeyText(Button_inc, QStringLiteral("+"));
    SetKeyText(Button_dec, QStringLiteral("-"));

    Image_thumbview = new TPictureView(TPictureView::Mode::Fit, this);
    Image_thumbview->setObjectName(QStringLiteral("Image_thumbview"));
    column->addWidget(Image_thumbview, 1);

    Image_thumbview->setToolTip(QStringLiteral("Click or drag to move the mosaic view"));
    Image_thumbview->setCursor(Qt::PointingHandCursor);
    auto navigate = [this](QPointF widgetPos) {
        // Without a mosaic ToMosaic returns (0, 0), which a receiver could not tell from a click
        // on the top left corner, so nothing is sent.
        if (!MosaicRectInThumb().isEmpty())
            emit NavigateTo(ToMosaic(widgetPos));
    };
    // A fitted view reports widget positions.
    connect(Image_thumbview, &TPictureView::MouseDown, this, [navigate](Qt::MouseButton button, QPointF at) {
        if (button == Qt::LeftButton)
            navigate(at);
    });
    connect(Image_thumbview, &TPictureView::MouseMove, this, [navigate](Qt::MouseButtons buttons, QPointF at) {
        // A move carries the set of all buttons held, so the left one is tested as a bit, not by
        // equality.
        if (buttons & Qt::LeftButton)
            navigate(at);
    });
    connect(Button_inc, &QPushButton::clicked, this, &TFThumbView::Button_incClick);
    connect(Button_dec, &QPushButton::clicked, this, &TFThumbView::Button_decClick);
    resize(kClientSize, kClientSize);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);
}

const QImage& TFThumbView::ThumbPicture() const { return Image_thumbview->Picture(); }

void TFThumbView::RefreshThumbView()
{
    if (ws_.MosaicPicture.isNull())
        return;
    const int s = thumbnailSize_;
    if (s <= 0)
        return;
    QImage thumb;
    // Scaling is skipped when the thumbnail already has the wanted size.
    if (s == kMosaicThumbnailSize && ws_.MosaicThumbnail.size() == QSize(s, s))
        thumb = ws_.MosaicThumbnail.copy();
    else
        StretchToSize(ws_.MosaicThumbnail, thumb, s, s);
    Image_thumbview->SetPicture(thumb);
    // The frame is in pixels of the picture just set, so it has to be worked out again after
    // SetPicture.
    UpdateMark();
}

QRectF TFThumbView::MosaicRectInThumb() const
{
    const QSize mosaic = ws_.MosaicPicture.size();
    const QSize thumb = ThumbPicture().size();
    if (mosaic.isEmpty() || thumb.isEmpty())
        return QRectF();
    // As the thumbnail is made: the mosaic fitted into a kMosaicThumbnailSize
    // square (sizes truncated), centred, then the square stretched.
    const int box = kMosaicThumbnailSize;
    // If box were 320, a mosaic of 1280 x 640 would give k = 0.25, tw = 320 and th = 160. In a 640
    // pixel thumb sx and sy are 2, so the result is left 0, top 160, width 640, height 320.
    const double k = std::min(double(box) / mosaic.width(), double(box) / mosaic.height());
    const int tw = int(k * mosaic.width()), th = int(k * mosaic.height());
    const double sx = double(thumb.width()) / box, sy = double(thumb.height()) / box;
    // The halving is an integer division done before the scaling, so an odd margin loses its half
    // pixel first.
    return QRectF((box - tw) / 2 * sx, (box - th) / 2 * sy, tw * sx, th * sy);
}

void TFThumbView::SetVisibleArea(const QRectF& area)
{
    visibleArea_ = area;
    UpdateMark();
}

void TFThumbView::UpdateMark()
{
    const QRectF in = MosaicRectInThumb();
    const QSize mosaic = ws_.MosaicPicture.size();
    // The mosaic is shrunk by one pixel on each side for this test, so a rounding difference at
    // the edges does not leave a frame around everything.
    if (in.isEmpty() || visibleArea_.isEmpty() ||
        visibleArea_.contains(QRectF(QPointF(0, 0), QSizeF(mosaic)).adjusted(1, 1, -1, -1))) {
        // Nothing to frame when the whole mosaic is in view.
        Image_thumbview->SetMarkRect(QRectF());
        return;
    }
    // A non-empty rectangle implies a non-empty mosaic, so neither divisor is zero.
    const double kx = in.width() / mosaic.width(), ky = in.height() / mosaic.height();
    Image_thumbview->SetMarkRect(QRectF(in.left() + visibleArea_.left() * kx, in.top() + visibleArea_.top() * ky,
                                        visibleArea_.width() * kx, visibleArea_.height() * ky));
}

QPointF TFThumbView::ToMosaic(QPointF widgetPos) const
{
    const QRectF in = MosaicRectInThumb();
    if (in.isEmpty())
        return QPointF();
    const QPointF p = Image_thumbview->FitToPicture(widgetPos);
    const QSize mosaic = ws_.MosaicPicture.size();
    // The position becomes a fraction of the mosaic's rectangle. The clamp sends a click in the
    // margin, or a drag outside the picture, to the nearest mosaic edge.
    return QPointF(std::clamp((p.x() - in.left()) / in.width(), 0.0, 1.0) * mosaic.width(),
                   std::clamp((p.y() - in.top()) / in.height(), 0.0, 1.0) * mosaic.height());
}

void TFThumbView::ResizeToThumbnail()
{
    // Height first, then width, as the size table is applied.
    resize(width(), thumbnailSize_);
    resize(thumbnailSize_, height());
}

void TFThumbView::Button_incClick()
{
    // Set first, because the resize and the redraw both read it.
    thumbnailSize_ = NextThumbnailSize(thumbnailSize_);
    ResizeToThumbnail();
    RefreshThumbView();
}

void TFThumbView::Button_decClick()
{
    thumbnailSize_ = PreviousThumbnailSize(thumbnailSize_);
    ResizeToThumbnail();
    RefreshThumbView();
}

void TFThumbView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a return from the minimised
    // state, and must not place the window.
    if (!event->spontaneous())
        FormShow();
}

// The first showing puts the window near the owner's lower right corner;
// later showings leave it where the user put it.
void TFThumbView::FormShow()
{
    if (!firstShow_)
        return;
    // With an owner at left 100 and 1000 wide, a window 340 wide goes to 100 + 1000 - 340 - 50 =
    // 710. Without an owner the position is left alone, but the first showing still counts as
    // done.
    if (QWidget* owner = parentWidget()) {
        const QRect main = owner->frameGeometry();
        const QRect own = frameGeometry();
        move(main.left() + main.width() - own.width() - kFirstShowInset,
             main.top() + main.height() - own.height() - kFirstShowInset);
    }
    firstShow_ = false;
}

} // namespace pc
