#pragma once
// Picture views of the windows: a picture drawn either unscaled (one picture
// pixel per view unit, the view's size following the picture) or fitted into
// the view with its proportions kept. An unscaled view has a display scale:
// the on-screen size is the unit size times the scale, and mouse positions
// are reported in picture units. Child picture views of an unscaled view
// follow its scale and keep their position in units.

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QScrollArea>
#include <QSize>
#include <QWidget>

namespace pc {

class TPictureView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Unscaled, Fit };

    explicit TPictureView(Mode mode, QWidget* parent = nullptr);

    // Shows a copy of the picture. With auto-size on (unscaled views), the
    // view's unit size becomes the picture's pixel size.
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    // Takes over one rectangle of a picture of the shown picture's size and
    // redraws only that part (a picture of another size is taken whole).
    // Hand painting changes one cell of a large mosaic at a time.
    void UpdatePictureRect(const QImage& picture, const QRect& rect);
    void SetAutoSize(bool on);

    // Size in view units (unscaled views); the widget is this times the scale.
    void SetUnitSize(QSize size);
    QSize UnitSize() const { return unitSize_; }

    // Display scale of the view and its picture-view children.
    void SetScale(double scale);
    double Scale() const { return scale_; }

    // Position in the parent's units (for a child of another unscaled view).
    void SetUnitPos(QPointF pos);
    QPointF UnitPos() const { return unitPos_; }

    // A widget position in picture units.
    QPointF ToUnits(QPointF widgetPos) const;

signals:
    void MouseDown(Qt::MouseButton button, QPointF units);
    void MouseUp(Qt::MouseButton button, QPointF units);
    void MouseMove(Qt::MouseButtons buttons, QPointF units);
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ApplyGeometry();

    Mode mode_;
    QImage picture_;
    QPixmap pixmap_; // the picture prepared for drawing
    bool autoSize_ = false;
    QSize unitSize_;
    QPointF unitPos_;
    double scale_ = 1.0;
};

// A scroll box whose content is moved by its scroll bars only (the mouse
// wheel is left to the parent).
class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(bool wheelScrolls, QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    bool wheelScrolls_;
};

} // namespace pc
