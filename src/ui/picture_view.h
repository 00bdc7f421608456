#pragma once
// Picture views of the windows: a picture drawn either unscaled (one picture
// pixel per view unit, the view's size following the picture) or fitted into
// the view with its proportions kept. An unscaled view has a display scale:
// the on-screen size is the unit size times the scale, and mouse positions
// are reported in picture units. Child picture views of an unscaled view
// follow its scale and keep their position in units.

#include <QImage>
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

    // Shows a copy of the picture (shared with the original until either is
    // changed). With auto-size on (unscaled views), the view's unit size
    // becomes the picture's pixel size.
    void SetPicture(const QImage& picture);
    // Shows a picture owned elsewhere without copying it (a mosaic picture may
    // take gigabytes): the view paints from it until SetPicture or another
    // ShowPictureOf; whoever changes it calls update(). The picture must
    // outlive the view or be replaced first.
    void ShowPictureOf(const QImage* picture);
    const QImage& Picture() const { return shown_ ? *shown_ : picture_; }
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

    // Fitted views: where the picture is drawn in the widget, and a widget
    // position in picture pixels.
    QRectF FittedRect() const;
    QPointF FitToPicture(QPointF widgetPos) const;
    // Fitted views: a frame drawn over the picture (picture pixels; an empty
    // rectangle draws none).
    void SetMarkRect(const QRectF& rect);
    QRectF MarkRect() const { return markRect_; }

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
    const QImage* shown_ = nullptr; // a picture owned elsewhere, else picture_ is shown
    bool autoSize_ = false;
    QSize unitSize_;
    QPointF unitPos_;
    double scale_ = 1.0;
    QRectF markRect_;
};

// A scroll box. With wheelScrolls the mouse wheel scrolls it (Shift+wheel
// sideways) and Ctrl+wheel asks for a zoom (zoomWheel); without, the wheel
// is left to the parent and only the scroll bars move the content.
class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(bool wheelScrolls, QWidget* parent = nullptr);

signals:
    // Ctrl+wheel: notches (positive: away from the user, zoom in) at a
    // position in the viewport.
    void zoomWheel(double notches, QPointF viewportPos);
    // The viewport's size changed (window resized, scroll bars shown or hidden).
    void viewportResized();

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool wheelScrolls_;
};

} // namespace pc
