#include "ui/picture_view.h"

#include "imaging/reduce.h"
#include "ui/view_colours.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPaintEvent>
#include <QPainter>
#include <utility>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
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

TPictureView::~TPictureView() { StopReducing(); }

void TPictureView::SetPicture(const QImage& picture)
{
    StopReducing();
    picture_ = picture;
    shown_ = nullptr;
    if (autoSize_ && mode_ == Mode::Unscaled)
        SetUnitSize(UnitsOf(picture_));
    StartReducing();
    update();
}

void TPictureView::ShowPictureOf(const QImage* picture)
{
    // The same picture, unchanged since its copies were made (or began to be
    // made, every change since reported): they still hold.
    const bool reducing = cancelReducing_ != nullptr;
    const bool unchanged = picture && picture == shown_ &&
                           ((reducing && picture->cacheKey() == reducingKey_) ||
                            (!levels_.empty() && picture->cacheKey() == levelsKey_));
    if (!unchanged)
        StopReducing();
    picture_ = QImage();
    shown_ = picture;
    if (autoSize_ && mode_ == Mode::Unscaled)
        SetUnitSize(UnitsOf(Picture()));
    if (!unchanged)
        StartReducing();
    update();
}

void TPictureView::StartReducing()
{
    levels_.clear();
    levelsKey_ = 0;
    changedWhileReducing_.clear();
    const QImage& picture = Picture();
    if (!reduces_ || mode_ != Mode::Unscaled || picture.isNull() || picture.devicePixelRatio() != 1.0 ||
        !CanReduce(picture.format()) || ReducedLevelCount(picture.size()) == 0)
        return;
    // The worker reads the pixels where they are. A picture owned elsewhere
    // is read through a view of its pixels that holds no share of it, so
    // that its owner's changes in place never copy it (the owner keeps the
    // pixels alive, see ShowPictureOf); a picture of our own is shared.
    const QImage source = shown_ ? QImage(shown_->constBits(), shown_->width(), shown_->height(),
                                          shown_->bytesPerLine(), shown_->format())
                                 : picture_;
    reducingKey_ = picture.cacheKey();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancelReducing_ = cancel;
    if (!reducer_) {
        reducer_ = new QFutureWatcher<std::vector<QImage>>(this);
        connect(reducer_, &QFutureWatcher<std::vector<QImage>>::finished, this, &TPictureView::ReducingFinished);
    }
    reducer_->setFuture(QtConcurrent::run([source, cancel] { return MakeReducedLevels(source, cancel.get()); }));
}

void TPictureView::SetReducedCopies(bool on)
{
    if (on == reduces_)
        return;
    reduces_ = on;
    StopReducing();
    StartReducing();
}

void TPictureView::StopReducing()
{
    if (!cancelReducing_)
        return;
    cancelReducing_->store(true);
    cancelReducing_.reset();
    reducer_->waitForFinished();
    changedWhileReducing_.clear();
}

void TPictureView::ReducingFinished()
{
    // A run stopped on purpose is not taken, nor word of an earlier run
    // that comes after a new one started.
    if (!cancelReducing_ || cancelReducing_->load() || !reducer_->isFinished())
        return;
    cancelReducing_.reset();
    std::vector<QImage> levels = reducer_->result();
    const QList<QRect> changed = std::exchange(changedWhileReducing_, {});
    const QImage& picture = Picture();
    if (levels.empty())
        return; // no memory for them: drawn from the picture
    if (picture.cacheKey() != reducingKey_) {
        // Changed meanwhile without a word: the copies may have caught any mix.
        StartReducing();
        return;
    }
    levels_ = std::move(levels);
    levelsKey_ = reducingKey_;
    // Cells painted while the copies were made: the worker may have read them half done.
    for (const QRect& region : changed)
        UpdateReducedLevels(picture, levels_, region);
    update();
    emit ReducedCopiesMade();
}

bool TPictureView::ReducedCopiesReady() const { return !levels_.empty() && Picture().cacheKey() == levelsKey_; }

void TPictureView::PictureChanged(const QRect& region)
{
    const QImage& picture = Picture();
    if (cancelReducing_) {
        changedWhileReducing_.append(region);
        reducingKey_ = picture.cacheKey();
    } else if (!levels_.empty()) {
        UpdateReducedLevels(picture, levels_, region);
        levelsKey_ = picture.cacheKey();
    }
    if (mode_ == Mode::Unscaled) {
        const qreal k = scale_ / picture.devicePixelRatio();
        update(QRectF(region.x() * k, region.y() * k, region.width() * k, region.height() * k)
                   .toAlignedRect()
                   .adjusted(-2, -2, 2, 2));
    } else {
        update();
    }
}

int TPictureView::LevelFor(double devicePixelsPerPixel) const
{
    if (!ReducedCopiesReady())
        return 0;
    // The smallest copy that is still drawn at no more than its own size
    // (level k is drawn at 2^k device pixels a pixel of it).
    int level = 0;
    while (level < int(levels_.size()) && devicePixelsPerPixel * double(2 << level) <= 1.0 + 1e-9)
        ++level;
    return level;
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

void TPictureView::SetCursorRect(const QRectF& rect)
{
    if (rect == cursorRect_)
        return;
    if (!cursorRect_.isEmpty())
        update(QRectF(cursorRect_.topLeft() * scale_, cursorRect_.size() * scale_).toAlignedRect().adjusted(-3, -3, 3, 3));
    cursorRect_ = rect;
    if (!cursorRect_.isEmpty())
        update(QRectF(cursorRect_.topLeft() * scale_, cursorRect_.size() * scale_).toAlignedRect().adjusted(-3, -3, 3, 3));
}

void TPictureView::ShowFocusFrame()
{
    if (focusFrame_)
        return;
    focusFrame_ = true;
    update();
}

void TPictureView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A click that gives the focus draws no frame over the picture clicked on.
    if (event->reason() != Qt::MouseFocusReason)
        ShowFocusFrame();
}

void TPictureView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (std::exchange(focusFrame_, false))
        update();
}

namespace {

// The keyboard's cell cursor: a dark and a yellow dashed line.
void DrawCursorFrame(QPainter& painter, const QRectF& cell)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 230), 3));
    painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(QColor(255, 220, 0), 1.5, Qt::DashLine));
    painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
}

// The focus frame along the visible part of a view, in the look's accent colour.
void DrawFocusFrame(QPainter& painter, const QRect& visible, const ViewColours& colours)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colours.Accent, 2));
    painter.drawRect(QRectF(visible).adjusted(1, 1, -1, -1));
}

// A wide line in the look's base colour under a line in its accent colour,
// so the frame shows on any mosaic.
void DrawMarkFrame(QPainter& painter, const QRectF& mark, const ViewColours& colours)
{
    painter.setBrush(Qt::NoBrush);
    QColor under = colours.Light;
    under.setAlpha(220);
    painter.setPen(QPen(under, 3));
    painter.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(colours.Accent, 1.5));
    painter.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace

void TPictureView::paintEvent(QPaintEvent* event)
{
    const QImage& picture = Picture();
    if (picture.isNull())
        return;
    // Unscaled views draw the mark frame (a rectangle being dragged) over
    // the picture once it is drawn, with a painter of their own.
    struct MarkAfterPicture {
        TPictureView* View;
        ~MarkAfterPicture()
        {
            if (View->mode_ == Mode::Fit)
                return;
            const bool focusFrame = View->FocusFrameShown();
            if (View->markRect_.isEmpty() && View->cursorRect_.isEmpty() && !focusFrame)
                return;
            QPainter p(View);
            const double s = View->scale_;
            const ViewColours colours = ColoursOf(View->palette());
            if (!View->markRect_.isEmpty())
                DrawMarkFrame(p, QRectF(View->markRect_.topLeft() * s, View->markRect_.size() * s), colours);
            if (!View->cursorRect_.isEmpty())
                DrawCursorFrame(p, QRectF(View->cursorRect_.topLeft() * s, View->cursorRect_.size() * s));
            if (focusFrame)
                DrawFocusFrame(p, View->visibleRegion().boundingRect(), colours);
        }
    } markAfter{this};
    QPainter painter(this);
    if (mode_ == Mode::Fit) {
        const QRectF target = FittedRect();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture, QRectF(picture.rect()));
        if (!markRect_.isEmpty()) {
            const double k = target.width() / UnitsOf(picture).width();
            const QRectF mark(target.left() + markRect_.left() * k, target.top() + markRect_.top() * k,
                              markRect_.width() * k, markRect_.height() * k);
            DrawMarkFrame(painter, mark, ColoursOf(palette()));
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
    auto drawFromPicture = [&](const QRect& area) {
        const QRect part = src.toAlignedRect().adjusted(-2, -2, 2, 2) & area;
        if (!part.isEmpty())
            painter.drawImage(QRectF(part), picture,
                              QRectF(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio));
    };
    // Drawn small, from the reduced copy that is drawn at between half and
    // its full size, so that no pixel is skipped (pictures of one pixel a unit).
    const int level = ratio == 1.0 ? LevelFor(scale_ * painter.device()->devicePixelRatioF()) : 0;
    if (level == 0) {
        drawFromPicture(units);
        return;
    }
    const QImage& reduced = levels_[size_t(level - 1)];
    const int step = 1 << level;
    const QRect part = QRect(QPoint(int(std::floor(src.left() / step)) - 2, int(std::floor(src.top() / step)) - 2),
                             QPoint(int(std::ceil(src.right() / step)) + 2, int(std::ceil(src.bottom() / step)) + 2)) &
                       reduced.rect();
    if (!part.isEmpty())
        painter.drawImage(QRectF(part.x() * step, part.y() * step, part.width() * step, part.height() * step),
                          reduced, QRectF(part));
    // An odd last row or column left out of the copy: from the picture.
    const int coveredW = reduced.width() * step, coveredH = reduced.height() * step;
    drawFromPicture(QRect(coveredW, 0, units.width() - coveredW, units.height()));
    drawFromPicture(QRect(0, coveredH, coveredW, units.height() - coveredH));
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

void FocusOnPicture(QScrollArea* box)
{
    if (!box || !box->widget())
        return;
    box->setFocusPolicy(Qt::NoFocus);
    box->widget()->setFocusPolicy(Qt::StrongFocus);
}

TScrollBox::TScrollBox(bool wheelScrolls, QWidget* parent) : QScrollArea(parent), wheelScrolls_(wheelScrolls)
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TScrollBox::focusInEvent(QFocusEvent* event)
{
    QWidget* picture = widget();
    if (!picture || !(picture->focusPolicy() & Qt::TabFocus)) {
        QScrollArea::focusInEvent(event);
        return;
    }
    setFocusPolicy(Qt::NoFocus);
    if (event->reason() == Qt::BacktabFocusReason)
        focusPreviousChild();
    else
        picture->setFocus(event->reason());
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
