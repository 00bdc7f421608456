#pragma once
// Picture views of the windows: a picture drawn either unscaled (one picture
// pixel per view unit, the view's size following the picture) or fitted into
// the view with its proportions kept. An unscaled view has a display scale:
// the on-screen size is the unit size times the scale, and mouse positions
// are reported in picture units. Child picture views of an unscaled view
// follow its scale and keep their position in units.
//
// An unscaled view may draw a large picture small (a view scale well below
// 1) from reduced copies made on a worker thread (imaging/reduce.h), so that
// fine detail averages out instead of turning into moiré; until they are
// ready, and at scales above 1/2, it draws from the picture itself.

#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

namespace pc {

class TPictureView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Unscaled, Fit };

    explicit TPictureView(Mode mode, QWidget* parent = nullptr);
    ~TPictureView() override;

    // Shows a copy of the picture (shared with the original until either is
    // changed). With auto-size on (unscaled views), the view's unit size
    // becomes the picture's pixel size.
    void SetPicture(const QImage& picture);
    // Shows a picture owned elsewhere without copying it (a mosaic picture may
    // take gigabytes): the view paints from it until SetPicture or another
    // ShowPictureOf; whoever changes it in place calls PictureChanged. The
    // picture must outlive the view or be replaced first, and its pixels must
    // stay where they are while its reduced copies are made: before anything
    // may free or move them, call StopReducing (ShowPictureOf again then
    // makes the copies anew). Showing the same picture again with no change
    // since keeps the copies.
    void ShowPictureOf(const QImage* picture);
    // The pixels of the shown picture inside region (picture pixels) were
    // changed in place: its reduced copies follow there, and the view is
    // redrawn there. A change not reported here leaves the copies unused
    // (the view draws from the picture) until ShowPictureOf makes them anew.
    void PictureChanged(const QRect& region);
    // Whether the view makes reduced copies of large pictures (off by
    // default: they take a third of the picture's memory again).
    void SetReducedCopies(bool on);
    // Stops making reduced copies and waits until the worker has let go of
    // the picture.
    void StopReducing();
    // Whether reduced copies of the shown picture are ready (a picture small
    // enough to need none never has them).
    bool ReducedCopiesReady() const;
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
    // A frame drawn over the picture (picture pixels, units of an unscaled
    // view; an empty rectangle draws none).
    void SetMarkRect(const QRectF& rect);
    QRectF MarkRect() const { return markRect_; }
    // The keyboard's cell cursor, a frame of its own over the picture
    // (units of an unscaled view; an empty rectangle draws none). While the
    // view has the focus from the keyboard (or a key was pressed on it since
    // a click gave it the focus), a focus frame runs along its visible edges.
    void SetCursorRect(const QRectF& rect);
    QRectF CursorRect() const { return cursorRect_; }
    void ShowFocusFrame();
    bool FocusFrameShown() const { return focusFrame_ && hasFocus(); }

signals:
    void MouseDown(Qt::MouseButton button, QPointF units);
    void MouseUp(Qt::MouseButton button, QPointF units);
    void MouseMove(Qt::MouseButtons buttons, QPointF units);
    void MouseEnter();
    void MouseLeave();
    // Reduced copies of the shown picture became ready.
    void ReducedCopiesMade();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ApplyGeometry();
    // Drops the reduced copies and, for a large unscaled picture, starts
    // making them anew on a worker thread.
    void StartReducing();
    void ReducingFinished();
    // The reduced copy to draw from at this many device pixels a picture
    // pixel: 0 for the picture itself, else the level (1 = halved once).
    int LevelFor(double devicePixelsPerPixel) const;

    Mode mode_;
    QImage picture_;
    const QImage* shown_ = nullptr; // a picture owned elsewhere, else picture_ is shown
    bool autoSize_ = false;
    QSize unitSize_;
    QPointF unitPos_;
    double scale_ = 1.0;
    QRectF markRect_;
    QRectF cursorRect_;
    bool focusFrame_ = false;

    // Reduced copies: levels 1..n of the shown picture (imaging/reduce.h),
    // valid while the picture's cache key is levelsKey_.
    bool reduces_ = false;
    std::vector<QImage> levels_;
    qint64 levelsKey_ = 0;
    // The copies being made: the worker's cancel flag, the picture's cache
    // key with every change reported since the start, and those changes.
    QFutureWatcher<std::vector<QImage>>* reducer_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelReducing_;
    qint64 reducingKey_ = 0;
    QList<QRect> changedWhileReducing_;
};

// A picture in a scroll area that takes the keyboard focus in the area's
// place, so that the picture's focus frame shows where the focus is; the
// arrow and page keys it leaves still scroll the area.
void FocusOnPicture(QScrollArea* box);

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
    // A box whose picture takes the keyboard itself is no stop of its own:
    // the focus goes on to the picture, which shows it.
    void focusInEvent(QFocusEvent* event) override;

private:
    bool wheelScrolls_;
};

} // namespace pc
