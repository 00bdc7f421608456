#pragma once
// Procedural photographs of glazed tiles for the built-in libraries: a base
// colour with gentle shading, fine speckle, a soft highlight and a darker rim,
// all from a seeded generator so every build draws the same pictures.

#include "imaging/pixel.h"

#include <QImage>
#include <cstdint>

namespace pctools {

enum class Glaze {
    Glass,   // glossy, strong highlight, slight translucency towards the rim
    Ceramic, // satin, weaker highlight, more speckle
};

// A deterministic pseudo-random sequence (splitmix64).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    double Uniform();                 // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint64_t state_;
};

// A tile photograph of w x h pixels whose average colour stays close to base.
QImage DrawTilePhoto(int w, int h, pc::TAlphaColor base, Glaze glaze, uint64_t seed);

// A photograph of one sample tile lying on a neutral table, for the
// library's information panel.
QImage DrawSingleSample(int w, int h, pc::TAlphaColor base, Glaze glaze, int shape, uint64_t seed);

// The neutral "no sample" picture.
QImage DrawNoSamplePicture(int w, int h);

} // namespace pctools
