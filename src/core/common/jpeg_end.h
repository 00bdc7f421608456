#pragma once
// Whether a JPEG file holds its whole picture.
//
// The JPEG decoder reads a file that was cut short (a download or copy that
// stopped half-way) without an error: it fills the rows it has no data for
// with grey and only prints a remark. The file itself tells: the picture's
// coded data, which follows its first start-of-scan marker, ends with the
// end-of-image marker FF D9; a file cut short lacks it. Bytes after that
// marker (some cameras append data) do not matter.

#include <QString>

namespace pc {

// False when the file is a JPEG whose coded data breaks off before its end
// marker. True for a whole JPEG, for any other kind of file (whose decoders
// refuse a file cut short themselves) and for a file that cannot be read.
bool JpegIsWhole(const QString& fileName);

} // namespace pc
