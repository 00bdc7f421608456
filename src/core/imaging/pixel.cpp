#include "imaging/pixel.h"

#include "common/rounding.h"
#include "imaging/lookup_tables.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {
// min(255, RoundHalfEven(0.299 r + 0.587 g + 0.114 b)), the sum taken in
// double precision. The exact value is (299 r + 587 g + 114 b) / 1000; the
// double sum lies within 1e-12 of it, so unless the exact value ends in .5
// it rounds to the same integer and the integer quotient decides. At an exact
// half the double sum is rounded itself, as it falls.
uint8_t GrayHalfEven(int r, int g, int b)
{
    const int sum = 299 * r + 587 * g + 114 * b;
    const int whole = sum / 1000, rest = sum % 1000;
    if (rest != 500)
        return uint8_t(std::min(255, rest > 500 ? whole + 1 : whole));
    const int64_t v = RoundHalfEven(0.299 * r + 0.587 * g + 0.114 * b);
    return uint8_t(std::min<int64_t>(255, v));
}
} // namespace

TPixelRec MakePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return TPixelRec{r, g, b, a, GrayHalfEven(r, g, b)};
}

TPixelRec PixelFromColor(TAlphaColor c)
{
    TPixelRec p;
    p.R = uint8_t(c >> 16);
    p.G = uint8_t(c >> 8);
    p.B = uint8_t(c);
    p.A = uint8_t(c >> 24);
    p.Gray = uint8_t((299u * p.R + 587u * p.G + 114u * p.B + 500u) / 1000u);
    return p;
}

uint8_t RoundClampByte(float x)
{
    int64_t v = RoundHalfEven(double(x));
    if (v <= 0)
        return 0;
    if (v >= 255)
        return 255;
    return uint8_t(v);
}

THSVColor PixelToHSV(const TPixelRec& p)
{
    const int r = p.R, g = p.G, b = p.B;
    const int maxI = std::max({r, g, b});
    const int minI = std::min({r, g, b});
    const double mx = maxI;
    const double delta = double(maxI - minI);
    const double s = (maxI != 0) ? delta * 255.0 / mx : 0.0;
    double h = 0.0;
    if (s != 0.0) {
        if (r == maxI)
            h = double((g - b) * 60) / delta + 360.0;
        else if (g == maxI)
            h = double((b - r) * 60) / delta + 120.0;
        else
            h = double((r - g) * 60) / delta + 240.0;
    }
    while (h >= 360.0)
        h -= 360.0;
    while (h < 0.0)
        h += 360.0;
    return THSVColor{h, s * 100.0 / 255.0, mx * 100.0 / 255.0};
}

void HSVToPixel(const THSVColor& c, TPixelRec& p)
{
    const double h = c.H / 360.0;
    const double s = c.S / 100.0;
    const double v = c.V / 100.0;
    // Trunc(x * 255) held in a range that cannot overflow int; out-of-range
    // HSV input is clamped to a byte below anyway.
    auto t255 = [](double x) { return int(std::clamp<int64_t>(Trunc(x * 255.0), -1, 256)); };
    int r = t255(v), g = r, b = r;
    if (s != 0.0 && std::isfinite(h)) {
        const double h6 = (h - std::floor(h)) * 6.0;
        const double f = h6 - std::floor(h6);
        const double pp = v * (1.0 - s);
        const double q = v * (1.0 - s * f);
        const double t = v * (1.0 - s * (1.0 - f));
        switch (Trunc(h6)) {
        case 0: r = t255(v); g = t255(t); b = t255(pp); break;
        case 1: r = t255(q); g = t255(v); b = t255(pp); break;
        case 2: r = t255(pp); g = t255(v); b = t255(t); break;
        case 3: r = t255(pp); g = t255(q); b = t255(v); break;
        case 4: r = t255(t); g = t255(pp); b = t255(v); break;
        case 5: r = t255(v); g = t255(pp); b = t255(q); break;
        default: break;
        }
    }
    // Out-of-range HSV input cannot push a channel outside a byte.
    auto byte = [](int x) { return uint8_t(std::clamp(x, 0, 255)); };
    p.R = byte(r);
    p.G = byte(g);
    p.B = byte(b);
    p.Gray = byte(int(Trunc(0.299 * p.R + 0.587 * p.G + 0.114 * p.B)));
}

int32_t ColorDistanceSq(const TPixelRec& p1, const TPixelRec& p2)
{
    return SquaredDiffTable[p1.R][p2.R] + SquaredDiffTable[p1.G][p2.G] + SquaredDiffTable[p1.B][p2.B];
}

TPixelRec ApplyErrorShare(const TPixelRec& cell, const TPixelRec& chosen, const TPixelRec& neighbour,
                          int direction)
{
    if (direction < 0 || direction > 3)
        return neighbour;
    TPixelRec out;
    out.R = ClampTable[neighbour.R][ErrorDiffusionTable[cell.R][chosen.R][direction] + 255];
    out.G = ClampTable[neighbour.G][ErrorDiffusionTable[cell.G][chosen.G][direction] + 255];
    out.B = ClampTable[neighbour.B][ErrorDiffusionTable[cell.B][chosen.B][direction] + 255];
    out.A = neighbour.A;
    out.Gray = GrayHalfEven(out.R, out.G, out.B);
    return out;
}

} // namespace pc
