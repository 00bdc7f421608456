#pragma once
// The pixel record every colour computation goes through, the conversions
// between it, 32-bit picture colours and HSV, and the per-channel steps of
// matching (colour distance) and error diffusion (error shares).

#include <bit>
#include <cstdint>

namespace pc {

static_assert(std::endian::native == std::endian::little,
              "stored records are little-endian byte images");

// 32-bit colour $AARRGGBB: alpha in the top byte. Same layout as QImage::Format_ARGB32 pixels.
using TAlphaColor = uint32_t;

#pragma pack(push, 1)
struct TPixelRec {
    uint8_t R;
    uint8_t G;
    uint8_t B;
    uint8_t A;
    uint8_t Gray;

    bool operator==(const TPixelRec&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TPixelRec) == 5);

struct THSVColor {
    double H; // degrees, 0 <= H < 360
    double S; // percent 0..100
    double V; // percent 0..100
};

// Gray = min(255, RoundHalfEven(0.299 R + 0.587 G + 0.114 B)).
TPixelRec MakePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Channels from the colour; Gray = (299 R + 587 G + 114 B + 500) div 1000.
TPixelRec PixelFromColor(TAlphaColor c);
constexpr TAlphaColor ColorFromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
constexpr TAlphaColor ColorFromPixel(const TPixelRec& p) { return ColorFromRGBA(p.R, p.G, p.B, p.A); }

constexpr uint8_t ClampByte(int32_t v) { return v <= 0 ? 0 : (v >= 255 ? 255 : uint8_t(v)); }
uint8_t RoundClampByte(float x);

THSVColor PixelToHSV(const TPixelRec& p);
// Writes R, G, B and Gray (truncated) of p; leaves A unchanged.
void HSVToPixel(const THSVColor& c, TPixelRec& p);

// Squared RGB distance through the squared-difference table (0 .. 195075).
int32_t ColorDistanceSq(const TPixelRec& p1, const TPixelRec& p2);

// Floyd-Steinberg directions of ApplyErrorShare.
enum : int { kShareRight = 0, kShareLowerLeft = 1, kShareBelow = 2, kShareLowerRight = 3 };

// The neighbour with one share of the error (cell - chosen) added and clamped.
// A direction outside 0..3 returns the neighbour unchanged.
TPixelRec ApplyErrorShare(const TPixelRec& cell, const TPixelRec& chosen, const TPixelRec& neighbour,
                          int direction);

} // namespace pc
