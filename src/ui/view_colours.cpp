/*
 * Works out colours that can be read on a given background, using luminance and contrast as WCAG
 * defines them. ReadableOn is the core: it keeps a colour that has enough contrast and otherwise
 * searches for a lighter or darker shade. ColoursOf runs the text colours of a palette through it
 * for the custom-drawn views, and ShowInColour attaches an object to a widget that does the same
 * again at each palette change.
 */
#include "ui/view_colours.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

namespace pc {

namespace {

// Undoes the sRGB curve for a channel from 0 to 1, since luminance adds up only in linear light:
// 0.5 becomes about 0.21.
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(const QColor& colour)
{
    // The colour may be held in another model such as HSL, so it is converted before its channels
    // are read. The weights add up to 1, which gives white exactly 1.
    const QColor c = colour.toRgb();
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// The order of the two colours doesn't matter, as the lighter one always goes on top. White and
// black give 1.05 / 0.05 = 21.
double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double minContrast)
{
    // rgb() drops the alpha, so the result is opaque even for a half transparent wanted colour.
    const QColor opaque(wanted.rgb());
    if (ContrastRatio(opaque, background) >= minContrast)
        return opaque;
    // Towards white on a dark background, towards black on a light one; the
    // lightness is searched by halving so the hue changes as little as it can.
    const bool lighter = RelativeLuminance(background) < 0.18;
    const QColor end = lighter ? QColor(Qt::white) : QColor(Qt::black);
    // At luminance 0.18 white and black contrast about equally, roughly 4.6 each, so the default
    // 4.5 is within reach on every background. Only a higher minContrast can get here.
    if (ContrastRatio(end, background) < minContrast)
        return ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background) ? QColor(Qt::white)
                                                                                           : QColor(Qt::black);
    const QColor hsl = opaque.toHsl();
    // Throughout the search "to" has enough contrast and "from" has not, so "to" ends just on the
    // readable side. Twenty halvings bring the two within a millionth of each other.
    double from = hsl.lightnessF(), to = lighter ? 1.0 : 0.0;
    for (int i = 0; i < 20; ++i) {
        const double middle = (from + to) / 2;
        if (ContrastRatio(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), middle), background) >= minContrast)
            to = middle;
        else
            from = middle;
    }
    // Drawn with 8 bits a channel: rounded so, and a little further where
    // the rounding fell just short.
    for (; to >= 0.0 && to <= 1.0; to += lighter ? 0.002 : -0.002) {
        const QColor found(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), to).rgb());
        if (ContrastRatio(found, background) >= minContrast)
            return found;
    }
    // Reached when the steps run past the lightness range; this end passed the contrast check
    // above.
    return end;
}

ViewColours ColoursOf(const QPalette& palette)
{
    ViewColours c;
    c.Background = palette.color(QPalette::Window);
    // Each text is checked against the colour it is drawn on: Window here, Base for the list
    // texts, Highlight for AccentText.
    c.Text = ReadableOn(palette.color(QPalette::WindowText), c.Background);
    const QColor base = palette.color(QPalette::Base);
    c.ListText = ReadableOn(palette.color(QPalette::Text), base);
    c.Warning = ReadableOn(QColor(200, 0, 0), base);
    c.QuietText = ReadableOn(palette.color(QPalette::PlaceholderText), base);
    c.Frame = palette.color(QPalette::Mid);
    c.Accent = palette.color(QPalette::Highlight);
    c.AccentText = ReadableOn(palette.color(QPalette::HighlightedText), c.Accent);
    c.Light = palette.color(QPalette::Base);
    return c;
}

namespace {

// Keeps a widget's text colour readable on its window colour.
class TColourKeeper : public QObject {
public:
    // The label is the parent, so the keeper is deleted with it and label_ stays valid. wanted_
    // keeps the colour as given, so every shading starts from it and not from an earlier result.
    TColourKeeper(QWidget* label, const QColor& wanted) : QObject(label), label_(label), wanted_(wanted)
    {
        label->installEventFilter(this);
        Apply();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::PaletteChange)
            Apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void Apply()
    {
        const QColor shown = ReadableOn(wanted_, label_->palette().color(QPalette::Window));
        // setPalette below sends another PaletteChange, which leads back here; stopping when the
        // colour is already right ends that circle.
        if (label_->palette().color(QPalette::WindowText) == shown)
            return;
        QPalette p = label_->palette();
        p.setColor(QPalette::WindowText, shown);
        label_->setPalette(p);
    }

    QWidget* label_;
    QColor wanted_;
};

} // namespace

void ShowInColour(QWidget* label, const QColor& wanted)
{
    if (label)
        new TColourKeeper(label, wanted);
}

} // namespace pc
