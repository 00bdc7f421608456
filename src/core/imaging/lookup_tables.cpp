/*
 * Precomputes the per-channel arithmetic of error diffusion and colour distance for every pair of
 * byte values. ApplyErrorShare chains the first two tables, using an error share as the column of
 * the clamp table, while ColorDistanceSq adds three entries of the last.
 */
#include "imaging/lookup_tables.h"

#include "common/rounding.h"
#include "imaging/pixel.h"

namespace pc {

int32_t ErrorDiffusionTable[256][256][4];
uint8_t ClampTable[256][511];
int32_t SquaredDiffTable[256][256];

static_assert(sizeof(ErrorDiffusionTable) == 1'048'576);
static_assert(sizeof(ClampTable) == 130'816);
static_assert(sizeof(SquaredDiffTable) == 262'144);

void BuildErrorDiffusionTable()
{
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            const double d = double(i - j);
            // Each share is rounded separately, so the four need not add up to d: d = 8 gives 4,
            // 2, 2 and 0, but d = 1 gives four zeros.
            ErrorDiffusionTable[i][j][0] = int32_t(RoundHalfEven(d * 0.4375));
            ErrorDiffusionTable[i][j][1] = int32_t(RoundHalfEven(d * 0.1875));
            ErrorDiffusionTable[i][j][2] = int32_t(RoundHalfEven(d * 0.3125));
            ErrorDiffusionTable[i][j][3] = int32_t(RoundHalfEven(d * 0.0625));
        }
}

void BuildClampTable()
{
    for (int v = 0; v < 256; ++v)
        for (int d = -255; d <= 255; ++d)
            ClampTable[v][d + 255] = ClampByte(v + d);
}

void BuildSquaredDiffTable()
{
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            SquaredDiffTable[i][j] = (i - j) * (i - j);
}

namespace {
// Fill the tables during static initialisation so every user of the core,
// including tests and tools that never create a workspace, sees them built.
struct BuildAtStart {
    // Static initialisers in other source files may run earlier and would still read zeros.
    BuildAtStart()
    {
        BuildErrorDiffusionTable();
        BuildClampTable();
        BuildSquaredDiffTable();
    }
} buildAtStart;
} // namespace

} // namespace pc
