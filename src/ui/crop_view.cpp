/*
 * Turns mouse drags and arrow keys into a new crop frame that keeps its proportions and stays in
 * the parent. A press stores the frame and the pointer; each move computes a fresh frame from that
 * stored state through movedRect or resizedRect, and userRect applies it and emits changed() if it
 * differs. Keys fill the same stored state and take the same path. A frame set by the program goes
 * through setCropRect, which records the ratio and emits nothing.
 */
#include "ui/crop_view.h"

#include "ui/view_colours.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pc {

namespace {
// rect_ holds values rounded this way, so a new frame must be rounded too before it is compared
// with rect_; otherwise tiny differences would count as a change.
QRectF ToSinglePrecision(const QRectF& r)
{
    const float l = float(r.left()), t = float(r.top()), w = float(r.width()), h = float(r.height());
    return QRectF(l, t, w, h);
}

// Corner 0..3 of a rectangle: top-left, top-right, bottom-right, bottom-left.
QPointF CornerOf(const QRectF& r, int index)
{
    switch (index) {
    case 0:
        return r.topLeft();
    case 1:
        return r.topRight();
    case 2:
        return r.bottomRight();
    default:
        return r.bottomLeft();
    }
}
} // namespace

QRectF KeptCropRect(const QRectF& placed, double areaW, double areaH, double realW, double realH)
{
    if (placed.isEmpty() || areaW <= 0 || areaH <= 0 || realW <= 0 || realH <= 0)
        return placed;
    const double ratio = realW / realH;
    // Solves w * h = area with w / h = ratio. A frame of 100 x 100 at ratio 4 gives w = sqrt(10000
    // * 4) = 200 and h = 50; in a view 150 wide both shrink by 0.75, to 150 x 37.5.
    double w = std::sqrt(placed.width() * placed.height() * ratio);
    double h = w / ratio;
    const double shrink = std::min({1.0, areaW / w, areaH / h});
    w *= shrink;
    h *= shrink;
    const double left = std::max(0.0, std::min(placed.center().x() - w / 2, areaW - w));
    const double top = std::max(0.0, std::min(placed.center().y() - h / 2, areaH - h));
    return QRectF(left, top, w, h);
}

TCropSelection::TCropSelection(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Crop frame"));
    setAccessibleDescription(
        QStringLiteral("Arrow keys move the frame, Shift+arrows by ten; Ctrl+arrows make it larger or smaller"));
}

void TCropSelection::setCropRect(const QRectF& r)
{
    applyRect(r);
    // The ratio comes from the rounded frame. A frame without width or height leaves the earlier
    // ratio in force, which also avoids a division by zero.
    if (rect_.height() > 0 && rect_.width() > 0)
        ratio_ = rect_.width() / rect_.height();
}

void TCropSelection::applyRect(const QRectF& r)
{
    rect_ = ToSinglePrecision(r);
    const double half = kGripSize / 2.0;
    // The widget reaches half a grip (4 units) beyond the frame on each side, so the grips can be
    // drawn and hit whole. Rounding goes outwards: a frame starting at 10.5 gives a widget
    // starting at 6.
    const int left = int(std::floor(rect_.left() - half)), top = int(std::floor(rect_.top() - half));
    const int right = int(std::ceil(rect_.right() + half)), bottom = int(std::ceil(rect_.bottom() + half));
    setGeometry(left, top, right - left, bottom - top);
    update();
}

QPointF TCropSelection::corner(int index) const { return CornerOf(rect_, index); }

int TCropSelection::gripAt(const QPointF& p) const
{
    const double half = kGripSize / 2.0;
    for (int i = 0; i < 4; ++i) {
        const QPointF c = corner(i);
        // The hit area is a square around the corner. Where two overlap on a tiny frame, the lower
        // index wins.
        if (std::abs(p.x() - c.x()) <= half && std::abs(p.y() - c.y()) <= half)
            return i;
    }
    return -1;
}

QRectF TCropSelection::movedRect(const QPointF& delta) const
{
    // Starts from the frame at the press, not the current one, so a pointer that went past the
    // edge and comes back finds the frame under it again.
    QRectF r = pressRect_.translated(delta);
    const QWidget* view = parentWidget();
    if (!view || view->width() <= 0 || view->height() <= 0)
        return r;
    // Not below 0, since std::clamp needs a low bound that is no greater than the high one; a
    // frame larger than the view then sits at 0.
    const double maxLeft = std::max(0.0, view->width() - r.width());
    const double maxTop = std::max(0.0, view->height() - r.height());
    r.moveTo(std::clamp(r.left(), 0.0, maxLeft), std::clamp(r.top(), 0.0, maxTop));
    return r;
}

QRectF TCropSelection::resizedRect(const QPointF& p) const
{
    // The corner opposite the grip stays where it is.
    const QPointF anchor = CornerOf(pressRect_, (grip_ + 2) % 4);
    // The signs point from the anchor to the grip: right and down are positive.
    const double sx = (grip_ == 1 || grip_ == 2) ? 1.0 : -1.0;
    const double sy = (grip_ == 2 || grip_ == 3) ? 1.0 : -1.0;
    const double r = ratio_ > 0 ? ratio_ : 1.0;
    double w = std::max(0.0, (p.x() - anchor.x()) * sx);
    double h = std::max(0.0, (p.y() - anchor.y()) * sy);
    // The larger demand wins, and the minimum holds for both sides. At ratio 2 a pointer 30 across
    // and 20 down gives max(30, 40, 8, 16) = 40, so the frame is 40 x 20.
    w = std::max({w, h * r, kMinSide, kMinSide * r});
    h = w / r;
    if (const QWidget* view = parentWidget(); view && view->width() > 0 && view->height() > 0) {
        const double availW = sx > 0 ? view->width() - anchor.x() : anchor.x();
        const double availH = sy > 0 ? view->height() - anchor.y() : anchor.y();
        // The view's limits come after the minimum side and override it. Each cut only shrinks
        // both sides, so the second cannot undo the first.
        if (w > availW) {
            w = std::max(0.0, availW);
            h = w / r;
        }
        if (h > availH) {
            h = std::max(0.0, availH);
            w = h * r;
        }
    }
    const double left = sx > 0 ? anchor.x() : anchor.x() - w;
    const double top = sy > 0 ? anchor.y() : anchor.y() - h;
    return QRectF(left, top, w, h);
}

void TCropSelection::updateCursor(const QPointF& p)
{
    const int g = gripAt(p);
    if (g == 0 || g == 2)
        setCursor(Qt::SizeFDiagCursor);
    else if (g == 1 || g == 3)
        setCursor(Qt::SizeBDiagCursor);
    else if (rect_.contains(p))
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void TCropSelection::mousePressEvent(QMouseEvent* event)
{
    // Parent units are used because the widget itself moves during the drag, which would shift its
    // own coordinates.
    const QPointF p = mapToParent(event->position());
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    grip_ = gripAt(p);
    if (grip_ >= 0)
        drag_ = Drag::Resize;
    else if (rect_.contains(p))
        drag_ = Drag::Move;
    else {
        drag_ = Drag::None;
        event->ignore();
        return;
    }
    pressPos_ = p;
    pressRect_ = rect_;
    event->accept();
}

void TCropSelection::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = mapToParent(event->position());
    if (drag_ == Drag::None) {
        updateCursor(p);
    } else {
        userRect(drag_ == Drag::Move ? movedRect(p - pressPos_) : resizedRect(p));
    }
    emit mouseMoved();
}

void TCropSelection::userRect(const QRectF& next)
{
    // A drag or key pressed against a limit yields the same frame and emits nothing.
    if (ToSinglePrecision(next) != rect_) {
        applyRect(next);
        emit changed();
    }
}

void TCropSelection::keyPressEvent(QKeyEvent* event)
{
    // Some platforms set the keypad modifier for plain arrow keys, so it must not count as a
    // foreign one.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool resize = mods & Qt::ControlModifier;
    // Keys wait while the mouse drags, as both use pressRect_ and grip_.
    if ((mods & ~(Qt::ShiftModifier | Qt::ControlModifier)) || drag_ != Drag::None) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double step = (mods & Qt::ShiftModifier) ? 10.0 : 1.0;
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = QPointF(-step, 0); break;
    case Qt::Key_Right: delta = QPointF(step, 0); break;
    case Qt::Key_Up: delta = QPointF(0, -step); break;
    case Qt::Key_Down: delta = QPointF(0, step); break;
    default: QWidget::keyPressEvent(event); return;
    }
    pressRect_ = rect_;
    if (!resize) {
        userRect(movedRect(delta));
    } else {
        // As a drag of the bottom-right grip along the frame's diagonal: the
        // width changes by the step, the height with it.
        const double grow = delta.x() + delta.y();
        // At ratio 2 one step right makes the frame 1 wider and 0.5 higher.
        const double r = ratio_ > 0 ? ratio_ : 1.0;
        // Grip 2 makes the top-left corner the anchor in resizedRect.
        grip_ = 2;
        userRect(resizedRect(rect_.bottomRight() + QPointF(grow, grow / r)));
        grip_ = -1;
    }
    event->accept();
}

void TCropSelection::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void TCropSelection::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TCropSelection::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        drag_ = Drag::None;
}

void TCropSelection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // From the parent's units into the widget's own, which paint events use.
    const QRectF r = rect_.translated(-QPointF(geometry().topLeft()));
    const ViewColours colours = ColoursOf(palette());
    // A light and an accent dashed line, so the frame shows on any picture;
    // with the focus the accent line is drawn solid and wider.
    p.setPen(QPen(colours.Light, 1));
    p.drawRect(r);
    if (hasFocus())
        p.setPen(QPen(colours.Accent, 3));
    else
        p.setPen(QPen(colours.Accent, 1, Qt::DashLine));
    p.drawRect(r);
    p.setPen(QPen(colours.Accent, 1));
    p.setBrush(colours.Light);
    const double half = kGripSize / 2.0;
    for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})
        p.drawEllipse(QRectF(c.x() - half, c.y() - half, kGripSize - 1, kGripSize - 1));
}

} // namespace pc
