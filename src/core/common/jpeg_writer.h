#pragma once
// JPEG files of large pictures on all cores. Qt's JPEG writer encodes a
// picture in one call on one thread; here a large picture is cut into
// horizontal bands whose heights are whole rows of the coder's blocks (MCUs),
// every band is encoded by Qt's writer with the same settings, and the bands'
// coded data are joined into one baseline JPEG with restart markers between
// them (a DRI segment gives the band's length in MCUs as the restart
// interval). A restart resets exactly what starting a new band resets (the DC
// predictions, the bit buffer padded with ones), so the file is the one the
// JPEG library writes for the whole picture with that restart interval, and
// it decodes to the same pixels as Qt's single-call file. The bands depend
// only on the picture's size, so the bytes do not depend on the number of
// threads; a few bands are encoded at a time, so no copy of the picture is
// made and only those bands' coded bytes are held.
//
// A picture of fewer than two bands (or one the joined form cannot carry) is
// written by Qt's writer in one call, byte for byte as before.

#include "common/picture_bands.h"
#include "common/status.h"

#include <QIODevice>
#include <QImage>
#include <QString>

namespace pc {

struct JpegWriteOptions {
    int Quality = 92;
    // Pixels per band, about; pictures of fewer than two bands are written in one call.
    qint64 BandPixels = qint64(8) << 20;
};

// Writes the picture (32-bit ARGB or RGB, or anything Qt's writer takes)
// into the device. The message names `fileName` and the reason.
Status WriteJpeg(const QImage& image, QIODevice& out, const QString& fileName, const JpegWriteOptions& options = {});
// The same for a picture drawn band by band: the bytes are those of the
// picture the bands make up, and only the bands being encoded are held.
Status WriteJpeg(const PictureBands& picture, QIODevice& out, const QString& fileName,
                 const JpegWriteOptions& options = {});

} // namespace pc
