#pragma once
// The matching choices as files: the options file saved beside a project
// ("Garden.fmp" -> "Garden.options.json") and a stock list read from CSV.

#include "common/status.h"
#include "engine/colour_matching.h"

#include "tilelib/tilelib.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace pc {

// The options file of a project file: same folder, the project's name plus ".options.json".
QString MatchOptionsFileName(const QString& projectFileName);

// {"distance": "oklab", "dither": "sierra", "serpentine": true, "max_colors": 12,
//  "stock": [{"id": 7, "count": 120}, ...]}
// and, only when they are not the defaults, "diffuse_in": "linear",
// "diffusion_strength": 80 and "matching": "recommended" (when the
// settings are that named choice). On reading, "matching" sets its choices
// first and the keys beside it override them.
QByteArray MatchSettingsToJson(const MatchSettings& settings);
// Reads the text of an options file; a malformed one (not JSON, unknown
// names, values of the wrong kind or out of range) is refused naming the
// file and what is wrong, and `out` is left as it was.
Status MatchSettingsFromJson(const QByteArray& json, const QString& fileName, MatchSettings& out);

// Reads the options file of a project. A missing file gives the defaults
// and Ok; a malformed one gives the defaults and the refusal, for the
// caller to report.
Status ReadMatchOptions(const QString& projectFileName, MatchSettings& out);

// A stock list: lines "id,count" with the tile's slot number, "," or ";"
// between the two; blank lines are skipped, and a first line whose count is
// not a number is a header ("id,count", "code;count"). A bad line is refused
// naming the file, its line number and what is wrong; out is left as it was.
Status ReadStockCsv(const QString& fileName, QMap<int, int>& out);
// The same with the tiles of lib: a line names its tile also by the code
// printed on it (the first word of its name, "DG021" of "DG021 Dark Grey")
// or by its whole name, case ignored; a whole name goes before a code, a
// code before a slot number, unless a header names the column "id" (then
// only slot numbers). A name or code that fits no tile, or several, is
// refused naming the line.
Status ReadStockCsv(const QString& fileName, const TTileLib& lib, QMap<int, int>& out);

} // namespace pc
