#pragma once
// The tile shape codes, as a tile library stores its tiles' shape.

#include <cstdint>

namespace pc {

// Tile shape codes.
enum TTileShape : int32_t {
    tsSquare = 0,
    tsRound = 10,
    tsLeaf = 20,
    tsTriangle = 30,
    tsRhombus = 40,
    tsPave = 41,
    tsTrapezium = 42,
    tsHexagon = 60,
    tsOctagon = 80,
};

} // namespace pc
