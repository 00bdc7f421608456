#pragma once
// The rounding words used by all arithmetic of the program. Each maps to one
// helper so that the exact rounding of every computation is visible at the
// call site. Conversions saturate: a NaN gives 0 and values beyond the int64
// range give its limits, so no input can provoke undefined behaviour.

#include <cmath>
#include <cstdint>
#include <limits>

namespace pc {

// Clamp a double into the int64 range (NaN -> 0) before converting it.
inline int64_t SaturateToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (x <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

// Round to nearest, ties to the even integer: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
inline int64_t RoundHalfEven(double x)
{
    return SaturateToInt64(std::nearbyint(x));
}

// Drop the fraction toward zero.
inline int64_t Trunc(double x)
{
    return SaturateToInt64(std::trunc(x));
}

// Clamp a 64-bit count into int32 (used where a stored field is int32).
inline int32_t SaturateToInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Narrow a double to float32 as IEEE arithmetic does (values beyond the
// float range become infinities), without the undefined behaviour a plain
// cast has for out-of-range values.
inline float NarrowToFloat(double x)
{
    if (x > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (x < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

// Ceiling division of non-negative values.
inline int64_t CeilDiv(int64_t a, int64_t b)
{
    return b == 0 ? 0 : (a + b - 1) / b;
}

} // namespace pc
