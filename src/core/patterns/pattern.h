#pragma once
// Cell patterns: how the cells of a mosaic are laid out. A ".pat" file is the
// exact 2840-byte image of TPatternRec; a project embeds a copy of it.

#include "common/status.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr int kPatternPeriodMax = 8;

#pragma pack(push, 1)
struct TPatternCell {
    int32_t Reserved[2];
    double ScaleX;
    double ScaleY;
    double OffsetX;
    double OffsetY;
};

struct TPatternRec {
    uint8_t Reserved[252];
    float StepFactorX;
    float StepFactorY;
    int32_t PeriodCols;
    int32_t PeriodRows;
    uint8_t Padding1[4];
    TPatternCell Cells[kPatternPeriodMax][kPatternPeriodMax]; // [row][column]
    float DefaultGap;
    uint8_t GapEditable;
    uint8_t Padding2[3];
};
#pragma pack(pop)

static_assert(sizeof(TPatternCell) == 40);
static_assert(offsetof(TPatternCell, ScaleX) == 8);
static_assert(offsetof(TPatternCell, ScaleY) == 16);
static_assert(offsetof(TPatternCell, OffsetX) == 24);
static_assert(offsetof(TPatternCell, OffsetY) == 32);
static_assert(sizeof(TPatternRec) == 2840);
static_assert(offsetof(TPatternRec, StepFactorX) == 252);
static_assert(offsetof(TPatternRec, StepFactorY) == 256);
static_assert(offsetof(TPatternRec, PeriodCols) == 260);
static_assert(offsetof(TPatternRec, PeriodRows) == 264);
static_assert(offsetof(TPatternRec, Padding1) == 268);
static_assert(offsetof(TPatternRec, Cells) == 272);
static_assert(offsetof(TPatternRec, Cells[1][0]) == 272 + 320);
static_assert(offsetof(TPatternRec, Cells[0][1]) == 272 + 40);
static_assert(offsetof(TPatternRec, DefaultGap) == 2832);
static_assert(offsetof(TPatternRec, GapEditable) == 2836);
static_assert(offsetof(TPatternRec, Padding2) == 2837);

constexpr qint64 kPatternFileSize = sizeof(TPatternRec);

// The plain grid: factors 1, period 1 x 1, every cell {0, 0, 1, 1, 0, 0},
// DefaultGap 0, GapEditable 1; reserved bytes and paddings zero.
TPatternRec DefaultPattern();

// True when the cell arithmetic can use the pattern: periods 1..8, step
// factors finite and positive, and the used cells' scales and offsets finite.
bool PatternIsUsable(const TPatternRec& pattern);

// Reads a pattern file: the default pattern overlaid with the file's first
// 2840 bytes. A file whose values the cell arithmetic cannot use (see
// PatternIsUsable) is refused: the result is then the default pattern, and
// the status says what was wrong. Fails for a missing, unreadable or refused
// file.
Status LoadPattern(const QString& fileName, TPatternRec& pattern);
TPatternRec LoadPattern(const QString& fileName);

// Lists the ordinary, non-hidden "*.pat" files of a folder in enumeration
// order: names (shown) and full paths (parallel).
void ListPatterns(const QString& folder, QStringList& names, QStringList& paths);

// Index of the last entry that is exactly "default.pat", -1 if none.
int FindDefaultPattern(const QStringList& names);

// The thumbnail of a pattern: its path + ".jpg".
QString PatternThumbnailName(const QString& path);

// Used by the pattern cell arithmetic: the entry of cell (c, r).
const TPatternCell& PatternCellFor(const TPatternRec& pattern, int c, int r);

} // namespace pc
