#pragma once
// 32-bit BMP files that keep the alpha channel. Library pictures hold
// transparent pixels (the gap round a tile), and a library read back from
// its folder must draw exactly as it did when it was built.

#include <QByteArray>
#include <QImage>

namespace pc {

// The picture as a bottom-up 32-bit BMP with a version 4 header and
// red, green, blue and alpha bit masks. A null picture gives an empty array.
QByteArray EncodeBmp32(const QImage& image);

} // namespace pc
