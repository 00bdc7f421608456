#pragma once
// The three lookup tables of matching and error diffusion. They are filled
// once, before main runs (and again, identically, by the Build functions if
// called), and only read afterwards.

#include <cstdint>

namespace pc {

// [i][j][k] = RoundHalfEven((i - j) * w_k), w = 7/16, 3/16, 5/16, 1/16.
extern int32_t ErrorDiffusionTable[256][256][4];
// [v][d + 255] = ClampByte(v + d), d = -255..255.
extern uint8_t ClampTable[256][511];
// [i][j] = (i - j)^2.
extern int32_t SquaredDiffTable[256][256];

void BuildErrorDiffusionTable();
void BuildClampTable();
void BuildSquaredDiffTable();

} // namespace pc
