#pragma once
// The crop frame drawn over the crop view: a rectangle with a grip at each
// corner that the user moves by dragging its inside and resizes by dragging a
// grip. Resizing keeps the width-to-height ratio recorded when the frame was
// last placed by the program. The frame stays inside its parent (the crop
// view) while the user moves or resizes it. Coordinates are the parent's
// units, held as single-precision values.
//
// The frame takes the keyboard focus too: the arrow keys move it by one
// view unit (ten with Shift), Ctrl with the arrow keys resizes it by as much,
// Right and Down growing it, Left and Up shrinking it, its top-left corner
// staying. Keys go the way of a drag: the same limits, the same changed().

#include <QRectF>
#include <QWidget>

namespace pc {

// The frame the user placed, kept over a change of the mosaic's proportions:
// the same centre and area with the proportions realW : realH, made smaller
// where it would not fit into the view of areaW x areaH and moved inside it.
// The frame unchanged when a size is not positive.
QRectF KeptCropRect(const QRectF& placed, double areaW, double areaH, double realW, double realH);

class TCropSelection : public QWidget {
    Q_OBJECT
public:
    explicit TCropSelection(QWidget* parent);

    static constexpr int kGripSize = 8;
    // Smallest side the user can make by resizing, in view units.
    static constexpr double kMinSide = 8.0;

    // The frame in the parent's units.
    QRectF cropRect() const { return rect_; }
    // Places the frame and records its width-to-height ratio as the one to keep.
    void setCropRect(const QRectF& r);
    double keptRatio() const { return ratio_; }

signals:
    // The user moved or resized the frame.
    void changed();
    // The mouse moved over the frame (pressed or not).
    void mouseMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class Drag { None, Move, Resize };
    // Index 0..3 of the grip under a point (parent units): top-left, top-right,
    // bottom-right, bottom-left; -1 when none.
    int gripAt(const QPointF& p) const;
    QPointF corner(int index) const;
    void applyRect(const QRectF& r);
    QRectF movedRect(const QPointF& delta) const;
    QRectF resizedRect(const QPointF& p) const;
    void updateCursor(const QPointF& p);
    // Takes a frame the user asked for; changed() when it differs.
    void userRect(const QRectF& next);

    QRectF rect_;
    double ratio_ = 1.0;
    Drag drag_ = Drag::None;
    int grip_ = -1;
    QPointF pressPos_;
    QRectF pressRect_;
};

} // namespace pc
