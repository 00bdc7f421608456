#pragma once
// Perceptual colour coordinates of 8-bit sRGB colours and the distances
// measured in them: Oklab (Euclidean) and CIELAB under D65 with the CIE
// Delta E 2000 colour difference.

#include <cstdint>

namespace pc {

// A colour in Oklab, single precision (the matching loops compare many of them).
struct OklabColour {
    float L, a, b;
};

// A colour in CIELAB (D65 white), double precision.
struct LabColour {
    double L, a, b;
};

// The linear-light value (0..1) of an 8-bit sRGB channel value.
double SrgbToLinear(uint8_t v);

// The nearest 8-bit sRGB channel value of a linear-light value (clamped to 0..1).
uint8_t LinearToSrgb(double v);

OklabColour OklabFromRgb(uint8_t r, uint8_t g, uint8_t b);
LabColour LabFromRgb(uint8_t r, uint8_t g, uint8_t b);

// CIELAB of a linear-light sRGB colour (channels 0..1, not clamped) and back.
LabColour LabFromLinear(double r, double g, double b);
void LinearFromLab(const LabColour& lab, double rgb[3]);

// Squared Euclidean distance in Oklab.
inline float OklabDistanceSq(const OklabColour& x, const OklabColour& y)
{
    const float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return dL * dL + da * da + db * db;
}

// The CIE Delta E 2000 difference (kL = kC = kH = 1), following Sharma, Wu
// and Dalal's notes on the formula (mean hue and hue difference taken by
// their rules when a chroma is zero).
double DeltaE2000(const LabColour& x, const LabColour& y);

// Delta E 2000 between two 8-bit sRGB colours.
double DeltaE2000Rgb(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);

} // namespace pc
