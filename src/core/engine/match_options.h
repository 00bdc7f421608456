#pragma once
// The matching choices as files: the options file saved beside a project
// ("Garden.fmp" -> "Garden.options.json") and a stock list read from CSV.

#include "common/status.h"
#include "engine/colour_matching.h"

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

// A stock list: lines "id,count" (a first line "id,count" is a header,
// blank lines are skipped). A bad line is refused naming the file and its
// line number.
Status ReadStockCsv(const QString& fileName, QMap<int, int>& out);

} // namespace pc
