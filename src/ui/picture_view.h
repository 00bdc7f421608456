#pragma once
// A control that shows one picture, either unscaled (one picture pixel per
// device pixel, anchored top-left) or fitted into the control with its
// proportions kept and centred.

#include <QImage>
#include <QWidget>

namespace pc {

class TPictureView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Unscaled, Fit };

    explicit TPictureView(Mode mode, QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    // Shows a copy of the picture.
    void setPicture(const QImage& picture);
    // Picture pixels per view unit in the unscaled mode (the display scale).
    void setPixelScale(double scale);
    double pixelScale() const { return pixelScale_; }
    // Unscaled mode: gives the control the picture's size in view units.
    void fitControlToPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode mode_;
    QImage picture_;
    double pixelScale_ = 1.0;
};

} // namespace pc
