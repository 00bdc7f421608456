/*
 * Converts 8-bit sRGB colours to linear light and from there to Oklab or CIELAB, and measures
 * colour difference in CIELAB. The byte-based conversions share one 256-entry table, so the gamma
 * curve is not recomputed per colour. The Lab conversion also takes unrounded linear values and
 * can be undone, the way back to bytes then being the clamping sRGB encoder.
 */
#include "imaging/colour_space.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pc {

namespace {

// Filled on the first call and read-only afterwards; the language makes that first initialisation
// of a local static thread-safe.
const std::array<double, 256>& LinearTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            t[size_t(v)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

constexpr double kPi = std::numbers::pi;
double Radians(double degrees) { return degrees * kPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kPi; }

} // namespace

double SrgbToLinear(uint8_t v) { return LinearTable()[v]; }

uint8_t LinearToSrgb(double v)
{
    // The sRGB encoding, rounded to the nearest level.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return uint8_t(std::clamp(std::lround(c * 255.0), 0l, 255l));
}

OklabColour OklabFromRgb(uint8_t r, uint8_t g, uint8_t b)
{
    const auto& lin = LinearTable();
    const double R = lin[r], G = lin[g], B = lin[b];
    // Each row's weights sum to 1, so a gray gives l = m = s and its a and b come out at
    // practically 0.
    const double l = std::cbrt(0.4122214708 * R + 0.5363325363 * G + 0.0514459929 * B);
    const double m = std::cbrt(0.2119034982 * R + 0.6806995451 * G + 0.1073969566 * B);
    const double s = std::cbrt(0.0883024619 * R + 0.2817188376 * G + 0.6299787005 * B);
    return {float(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            float(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            float(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

LabColour LabFromRgb(uint8_t r, uint8_t g, uint8_t b)
{
    const auto& lin = LinearTable();
    return LabFromLinear(lin[r], lin[g], lin[b]);
}

namespace {
// The two branches of the Lab curve meet here: kLabK * kLabE is 8, and (8 + 16) / 116 = 6/29, the
// cube root of kLabE.
constexpr double kLabE = 216.0 / 24389.0, kLabK = 24389.0 / 27.0;
} // namespace

LabColour LabFromLinear(double R, double G, double B)
{
    // sRGB primaries, D65 white (0.95047, 1, 1.08883).
    const double X = (0.4124564 * R + 0.3575761 * G + 0.1804375 * B) / 0.95047;
    const double Y = 0.2126729 * R + 0.7151522 * G + 0.0721750 * B;
    const double Z = (0.0193339 * R + 0.1191920 * G + 0.9503041 * B) / 1.08883;
    constexpr double e = kLabE, k = kLabK;
    auto f = [](double t) { return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0; };
    const double fx = f(X), fy = f(Y), fz = f(Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

void LinearFromLab(const LabColour& lab, double rgb[3])
{
    const double fy = (lab.L + 16.0) / 116.0, fx = fy + lab.a / 500.0, fz = fy - lab.b / 200.0;
    // A negative f has a negative cube and so takes the straight branch, as negative input did on
    // the way in.
    auto inv = [](double f) { return f * f * f > kLabE ? f * f * f : (116.0 * f - 16.0) / kLabK; };
    const double X = inv(fx) * 0.95047, Y = inv(fy), Z = inv(fz) * 1.08883;
    // Inverts the matrix in LabFromLinear, so the two must change together. Results can fall
    // outside 0..1 for Lab colours that sRGB cannot show.
    rgb[0] = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    rgb[1] = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
    rgb[2] = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
}

double DeltaE2000(const LabColour& x, const LabColour& y)
{
    const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
    const double cMean = (c1 + c2) / 2;
    const double cMean7 = std::pow(cMean, 7);
    // Stretches a by up to 1.5 near gray and hardly at all for vivid colours; at a mean chroma of
    // 25, g is about 0.146.
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + 6103515625.0))); // 25^7
    const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
    const double c1p = std::hypot(a1, x.b), c2p = std::hypot(a2, y.b);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0)
            return 0.0;
        const double h = Degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);

    const double dL = y.L - x.L;
    const double dC = c2p - c1p;
    double dh = 0;
    // Takes the short way round the circle: hues 350 and 10 give -340, then 20. With a gray on
    // either side dh stays 0.
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dh / 2));

    const double lMean = (x.L + y.L) / 2;
    const double cMeanP = (c1p + c2p) / 2;
    // If one colour is gray its hue is 0, so the plain sum is already the other's hue. Otherwise
    // the mean lies on the shorter arc: 340 and 10 give (350 + 360) / 2 = 355, not 175.
    double hMean = h1 + h2;
    if (c1p * c2p != 0) {
        if (std::fabs(h1 - h2) <= 180)
            hMean /= 2;
        else
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(Radians(hMean - 30)) + 0.24 * std::cos(Radians(2 * hMean)) +
                     0.32 * std::cos(Radians(3 * hMean + 6)) - 0.20 * std::cos(Radians(4 * hMean - 63));
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cMeanP7 = std::pow(cMeanP, 7);
    const double rc = 2 * std::sqrt(cMeanP7 / (cMeanP7 + 6103515625.0));
    const double l50 = (lMean - 50) * (lMean - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sc = 1 + 0.045 * cMeanP;
    const double sh = 1 + 0.015 * cMeanP * t;
    // Couples chroma and hue differences around hue 275. Since 2 * dTheta is at most 60 degrees,
    // rt stays above -2 and the sum under the root below cannot turn negative.
    const double rt = -std::sin(Radians(2 * dTheta)) * rc;
    const double tl = dL / sl, tc = dC / sc, th = dH / sh;
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

double DeltaE2000Rgb(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2)
{
    return DeltaE2000(LabFromRgb(r1, g1, b1), LabFromRgb(r2, g2, b2));
}

} // namespace pc
