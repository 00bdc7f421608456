/*
 * Implements the value controls on top of stock Qt widgets, each turning user input into one value
 * and a change signal. The number box watches its inner line edit and turns sideways drags into
 * setValue calls; the slider converts between real numbers and the integer position it really
 * holds; the colour button passes the dialog's choice through setColor. Since changes by hand and
 * by program meet in the same setters, listeners hear of both.
 */
#include "ui/value_controls.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace pc {

// ------------------------------------------------------------------ TNumberBox
TNumberBox::TNumberBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    // Without keyboard tracking, half-typed numbers are not reported; valueChanged comes once the
    // entry is finished.
    setKeyboardTracking(false);
    setDecimals(2);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAccelerated(true);
    // The line edit covers the box and receives the mouse events itself, so the drag has to be
    // caught there.
    lineEdit()->installEventFilter(this);
    lineEdit()->setCursor(Qt::SizeHorCursor);
}

bool TNumberBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != lineEdit() || !isEnabled())
        return QDoubleSpinBox::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            pressed_ = true;
            dragging_ = false;
            pressX_ = int(me->position().x());
            pressValue_ = value();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(me->buttons() & Qt::LeftButton))
            break;
        // Measured from the press point and not from the last move, so rounding never builds up
        // and returning to the start restores the old value. Truncation works alike both ways:
        // with a step of 1, 11 pixels give +2 and -7 pixels give -1. Below 4 pixels nothing
        // starts, which leaves a slightly shaky click a click.
        const int dx = int(me->position().x()) - pressX_;
        if (!dragging_ && std::abs(dx) < kPixelsPerStep)
            break;
        dragging_ = true;
        const double steps = std::trunc(double(dx) / kPixelsPerStep);
        const double wanted = pressValue_ + steps * dragStep_;
        if (wanted != value())
            setValue(wanted);
        return true; // no text selection while dragging
    }
    case QEvent::MouseButtonRelease: {
        const bool wasDragging = dragging_;
        pressed_ = false;
        dragging_ = false;
        // The release that ends a drag is swallowed; after a plain click it goes on to the line
        // edit as usual.
        if (wasDragging)
            return true;
        break;
    }
    default:
        break;
    }
    return QDoubleSpinBox::eventFilter(watched, event);
}

// ------------------------------------------------------------------ TTrackBar
TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // Steps are counted in the slider's hundredths, so an arrow key moves the real value by 1.0
    // and a page step by 10.0.
    setSingleStep(kSubdivisions);
    setPageStep(10 * kSubdivisions);
    connect(this, &QSlider::valueChanged, this, [this](int) { emit realValueChanged(realValue()); });
}

void TTrackBar::setRealRange(double minimum, double maximum)
{
    setRange(int(std::lround(minimum * kSubdivisions)), int(std::lround(maximum * kSubdivisions)));
}

double TTrackBar::realValue() const { return double(value()) / kSubdivisions; }

// Rounding matters here: 0.29 * 100 comes out just below 29 in binary, and a plain cast would
// store 0.28. Values outside the range are clamped by the slider.
void TTrackBar::setRealValue(double v) { setValue(int(std::lround(v * kSubdivisions))); }

// ------------------------------------------------------------------ TColorBox
TColorBox::TColorBox(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &TColorBox::chooseColor);
}

void TColorBox::setColor(TAlphaColor c)
{
    // Stopping on an equal colour keeps two controls that set each other from signalling forever.
    // The new colour is stored before the signal, so a listener calling color() already sees it.
    if (c == color_)
        return;
    color_ = c;
    update();
    emit colorChanged(c);
}

void TColorBox::chooseColor()
{
    const QColor chosen = QColorDialog::getColor(QColor::fromRgba(color_), this, QString(),
                                                 QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, which leaves the current one untouched.
    if (chosen.isValid())
        setColor(chosen.rgba());
}

void TColorBox::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    const QRect swatch = rect().adjusted(6, 6, -6, -6);
    // A checkerboard behind shows how transparent the colour is.
    p.fillRect(swatch, QBrush(Qt::lightGray, Qt::Dense4Pattern));
    p.fillRect(swatch, QColor::fromRgba(color_));
    p.setPen(Qt::black);
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
    // height, so it is shrunk to stay on the swatch.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

} // namespace pc
