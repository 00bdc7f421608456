#pragma once
// The colours the custom-drawn views paint with, taken from the widget's
// palette so that they follow the desktop's light, dark or high-contrast
// look. Texts and marks that must stand out in a colour of their own (a
// count beyond the stock in red) keep their hue but are made light or dark
// enough to be read on the palette's background.

#include <QColor>
#include <QPalette>

class QWidget;

namespace pc {

// The smallest contrast a text needs against its background (WCAG AA for
// normal text).
constexpr double kReadableContrast = 4.5;

// Relative luminance of an sRGB colour (alpha ignored), 0 for black, 1 for white.
double RelativeLuminance(const QColor& colour);
// Contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The colour wanted, or the nearest colour of its hue made lighter or darker
// until it has at least minContrast against background. Black or white when
// no shade of the hue reaches it.
QColor ReadableOn(const QColor& wanted, const QColor& background, double minContrast = kReadableContrast);

// The colours of one look, worked out from a palette.
struct ViewColours {
    QColor Background;     // around pictures (rulers, empty view space)
    QColor Text;           // texts on Background
    QColor Warning;        // warnings on Base (a count beyond the stock)
    QColor ListText;       // texts on Base
    QColor QuietText;      // secondary texts on Base (an unlimited stock)
    QColor Frame;          // thin frames on Base (cell borders of lists)
    QColor Accent;         // the focus frame, the crop frame's line, the brush mark
    QColor AccentText;     // labels on Accent (sections over the mosaic)
    QColor Light;          // the light line under the crop frame's dashes, grip fill
};
ViewColours ColoursOf(const QPalette& palette);

// Shows a label's text in a colour of its own (a warning in red), shaded as
// ReadableOn does against the window colour behind it, and shaded anew
// whenever the palette changes.
void ShowInColour(QWidget* label, const QColor& wanted);

} // namespace pc
