// Fuzzes the pattern file reader and the arithmetic that uses a pattern:
// the project sizes and the cell rectangles over a small grid. The input is
// a ".pat" file; the reader takes its first 2840 bytes. Bytes beyond those
// (which the reader ignores) supply the nominal size, the gap, the tile size
// and the cell pixel size of the project, so that those are fuzzed as well.

#include "fuzz_support.h"

#include "engine/drawing.h"
#include "engine/project.h"
#include "patterns/pattern.h"
#include "tilelib/tilelib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

QString g_file;

#pragma pack(push, 1)
struct ProjectInputs {
    float Width = 2000.0f;
    float Height = 1600.0f;
    float Gap = 1.0f;
    float TileWidth = 10.0f;
    float TileHeight = 10.0f;
    int32_t CellWidthPx = 32;
    int32_t CellHeightPx = 32;
};
#pragma pack(pop)

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pcfuzz::StartApplication();
    g_file = pcfuzz::WorkFolder() + QStringLiteral("/fuzz.pat");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!pcfuzz::WriteWholeFile(g_file, reinterpret_cast<const char*>(data), qint64(size)))
        std::abort();
    pc::TPatternRec pattern;
    const pc::Status loaded = pc::LoadPattern(g_file, pattern);
    if (!loaded && (loaded.message().isEmpty() || !loaded.message().contains(g_file)))
        std::abort(); // a refusal always names the file
    if (!pc::PatternIsUsable(pattern))
        std::abort(); // loaded or not, the result can be used

    ProjectInputs in;
    if (size > size_t(pc::kPatternFileSize))
        std::memcpy(&in, data + pc::kPatternFileSize, std::min(sizeof in, size - size_t(pc::kPatternFileSize)));
    pc::TTileLibHeader header;
    std::memset(&header, 0, sizeof header);
    header.TileWidth = in.TileWidth;
    header.TileHeight = in.TileHeight;
    header.CellWidthPx = in.CellWidthPx;
    header.CellHeightPx = in.CellHeightPx;
    pc::TMosaicProject project;
    std::memset(&project, 0, sizeof project);
    project.Pattern = pattern;
    pc::UpdateSizeInfo(project, header, in.Width, in.Height, in.Gap, 0xFFFFFFFF);
    if (project.Cols < 0 || project.Rows < 0)
        std::abort();

    QString reason;
    const bool renderable = pc::ProjectIsRenderable(project, &reason);
    if (!renderable && reason.isEmpty())
        std::abort();
    const int cols = std::min(project.Cols, 12), rows = std::min(project.Rows, 12);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const pc::TRectF32 rect = pc::CellRect(c, r, project);
            // A cell is always one cell pixel size in extent.
            if (renderable && std::isfinite(rect.Left) && std::fabs(rect.Left) < 1.0e6f &&
                std::fabs(double(rect.Right) - rect.Left - project.CellWidthPx) > 0.5)
                std::abort();
        }
    return 0;
}
