#pragma once
// A picture that is never held whole: it is drawn band by band, as a writer
// asks for the rows it is about to encode.

#include <QImage>

#include <functional>

namespace pc {

struct PictureBands {
    int Width = 0;
    int Height = 0;
    // Draws rows [top, top + band.height()) of the picture into the band's
    // pixels (32-bit ARGB, Width pixels wide). Called from several threads
    // at once.
    std::function<void(int top, QImage& band)> Draw;
    // Draws the whole picture into a picture of Width x Height (on all
    // cores), for writers that need it whole; when empty, Draw draws it.
    std::function<void(QImage& whole)> DrawWhole;
};

} // namespace pc
