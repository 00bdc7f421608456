#pragma once
// Finding one's way around the mosaic view: a view zoom on top of the
// display scale (the slider), from "the whole mosaic fits" up to 200 %,
// zooming around a point (Ctrl+wheel, the View menu), and the visible part
// of the mosaic for the thumb view, which can move the view in turn.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>

namespace pc {

class TPictureView;
class TScrollBox;

class TMosaicNavigator : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 2.0;
    // The zoom steps of Zoom In and Zoom Out (below the fit they stop at the fit).
    static const std::initializer_list<double>& Steps();

    // displayScale gives the slider's scale; the view shows its picture at
    // displayScale() * Zoom().
    TMosaicNavigator(TScrollBox& box, TPictureView& view, std::function<double()> displayScale,
                     QObject* parent = nullptr);

    double Zoom() const { return zoom_; }
    // The zoom at which the whole picture fits into the scroll box (at most
    // kMaxZoom), and the smallest zoom offered: the fit, or 100 % when the
    // picture is smaller than the box.
    double FitZoom() const;
    double MinZoom() const;

    // Sets the zoom (clamped) keeping the picture point under anchor (a
    // position in the scroll box's viewport) where it is; by default the
    // centre of the viewport.
    void SetZoom(double zoom, QPointF anchor);
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    void Fit();
    void ActualSize();
    // Ctrl+wheel: steps of 120 units (one notch) zoom by 1.25 each.
    void ZoomByWheel(double notches, QPointF anchor);

    // The display scale or the picture changed: the view takes the scale
    // again (the zoom clamped to what the picture allows).
    void ApplyScale();

    // The part of the picture that is visible, in picture pixels.
    QRectF VisibleArea() const;
    // Scrolls so that the picture point is at the centre of the viewport (as
    // near as the scroll bars allow).
    void CentreOn(QPointF picturePoint);

signals:
    void zoomChanged(double zoom);
    void visibleAreaChanged(QRectF area);

private:
    double ViewScale() const;
    void EmitArea();

    TScrollBox& box_;
    TPictureView& view_;
    std::function<double()> displayScale_;
    double zoom_ = 1.0;
};

} // namespace pc
