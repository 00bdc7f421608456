#pragma once
// A PNG writer for large pictures, built on zlib. The picture is written band
// by band (a band is a run of rows of about a megabyte): every row gets a
// fixed filter, every band is compressed on its own into a piece of the one
// zlib stream that PNG keeps its pixels in, the pieces are joined with sync
// flushes (byte boundaries), and the checksum of the whole stream is combined
// from the pieces' checksums. The bands are compressed on all cores, a few at
// a time, so no second copy of the picture is ever held; the bytes written
// do not depend on the number of threads.
//
// A picture whose pixels are all opaque is written as 8-bit RGB, any other as
// 8-bit RGBA (straight alpha): read back, either gives the picture's pixels.

#include "common/status.h"

#include <QIODevice>
#include <QImage>
#include <QString>

namespace pc {

struct PngWriteOptions {
    // zlib level, 1 (fastest) to 9.
    int Level = 3;
};

// Writes the picture into the device. Fails when the picture is empty or the
// device refuses the bytes; the message is the reason alone, for the caller
// to put after the name of the file.
Status WritePng(const QImage& image, QIODevice& out, const PngWriteOptions& options = {});

} // namespace pc
