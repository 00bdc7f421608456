#pragma once
// Small value controls of the tool windows: a number box for real values that
// can also be changed by dragging the mouse sideways, a slider whose value is a
// real number, and a colour chooser button.

#include "imaging/pixel.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>

namespace pc {

// A real-valued number box. Its value changes when editing ends (Enter, focus
// leaving, arrow keys, wheel) and in steps of DragStep while the mouse is
// dragged sideways over it, one step per few pixels.
class TNumberBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TNumberBox(QWidget* parent = nullptr);
    void setDragStep(double step) { dragStep_ = step; }
    double dragStep() const { return dragStep_; }

    // Pixels of sideways mouse movement per step.
    static constexpr int kPixelsPerStep = 4;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double dragStep_ = 1.0;
    bool pressed_ = false;
    bool dragging_ = false;
    int pressX_ = 0;
    double pressValue_ = 0;
};

// A horizontal slider with a real-valued position. The underlying integer
// slider runs in hundredths, so values keep two decimals.
class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);
    void setRealRange(double minimum, double maximum);
    double realValue() const;
    void setRealValue(double value);

    static constexpr int kSubdivisions = 100;

signals:
    void realValueChanged(double value);
};

// A button showing a colour; a click opens the colour dialog (with alpha).
class TColorBox : public QPushButton {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);
    TAlphaColor color() const { return color_; }
    void setColor(TAlphaColor color);

signals:
    void colorChanged(pc::TAlphaColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void chooseColor();
    TAlphaColor color_ = 0xFFFFFFFF;
};

} // namespace pc
