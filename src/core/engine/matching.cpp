#include "engine/matching.h"

#include "common/large_memory.h"
#include "common/parallel.h"
#include "engine/colour_matching.h"
#include "engine/drawing.h"
#include "engine/nearest_tile.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"
#include "imaging/lookup_tables.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

int UsedGridCols(const TRenderState& state) { return std::clamp(state.GridCols, 0, kMaxGridCols); }
int UsedGridRows(const TRenderState& state) { return std::clamp(state.GridRows, 0, kMaxGridRows); }

void SampleCells(TRenderState& state, const QImage& workPicture)
{
    const int cols = UsedGridCols(state);
    const int rows = UsedGridRows(state);
    if (cols == 0 || rows == 0)
        return;
    if (workPicture.isNull() || workPicture.width() < cols * kSamplePixelsPerCell ||
        workPicture.height() < rows * kSamplePixelsPerCell)
        return;
    const QImage pic = workPicture.format() == QImage::Format_ARGB32
                           ? workPicture
                           : workPicture.convertToFormat(QImage::Format_ARGB32);
    constexpr int n = kSamplePixelsPerCell;
    // One band of 6 picture rows at a time: the sums of every cell of a grid
    // row are gathered in one pass over those rows. Runs of grid rows are
    // sampled on all cores.
    const int parts = std::min(rows, WorkerThreads() * 4);
    ParallelFor(parts, [&](int part) {
        const Piece range = PieceOf(rows, parts, part);
        std::vector<uint32_t> sums(size_t(cols) * 3);
        for (int r = range.Begin; r < range.End; ++r) {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int y = r * n; y < r * n + n; ++y) {
                const auto* line = reinterpret_cast<const TAlphaColor*>(pic.constScanLine(y));
                for (int c = 0; c < cols; ++c) {
                    uint32_t sr = 0, sg = 0, sb = 0;
                    for (int x = c * n; x < c * n + n; ++x) {
                        const TAlphaColor p = line[x];
                        sr += (p >> 16) & 0xFF;
                        sg += (p >> 8) & 0xFF;
                        sb += p & 0xFF;
                    }
                    sums[size_t(c) * 3] += sr;
                    sums[size_t(c) * 3 + 1] += sg;
                    sums[size_t(c) * 3 + 2] += sb;
                }
            }
            for (int c = 0; c < cols; ++c) {
                const uint8_t ar = uint8_t(sums[size_t(c) * 3] / (n * n));
                const uint8_t ag = uint8_t(sums[size_t(c) * 3 + 1] / (n * n));
                const uint8_t ab = uint8_t(sums[size_t(c) * 3 + 2] / (n * n));
                TCellRec& cell = state.Cell(c, r);
                const TPixelRec p = MakePixel(ar, ag, ab, 255);
                cell.Sample = p;
                cell.Work = p;
                cell.SampleCopy = p;
                cell.SampleColor = ColorFromRGBA(ar, ag, ab, 255);
            }
        }
    });
}

int32_t FindNearestTile(const TTileLib& lib, const TPixelRec& color)
{
    const int count = UsedTileCount(lib);
    int32_t best = 0;
    int32_t bestDist = 16777215;
    int i = 0;
    while (i < count && lib.Tiles[i].Enabled == 0)
        ++i;
    if (i < count) {
        best = i;
        bestDist = ColorDistanceSq(lib.Tiles[i].AvgColor, color);
    }
    for (int j = i; j < count; ++j) {
        if (lib.Tiles[j].Enabled == 0)
            continue;
        const int32_t d = ColorDistanceSq(lib.Tiles[j].AvgColor, color);
        if (d < bestDist) {
            best = j;
            bestDist = d;
        }
    }
    return best;
}

void DiffuseError(TRenderState& state, int c, int r, const TPixelRec& tileColor)
{
    const int cols = UsedGridCols(state);
    const int rows = UsedGridRows(state);
    if (c < 0 || r < 0 || c >= cols || r >= rows)
        return;
    const TPixelRec w = state.Cell(c, r).Work;
    auto share = [&](int nc, int nr, int direction) {
        TPixelRec& n = state.Cell(nc, nr).Work;
        n = ApplyErrorShare(w, tileColor, n, direction);
    };
    if (c + 1 < cols)
        share(c + 1, r, kShareRight);
    if (c >= 1 && r + 1 < rows)
        share(c - 1, r + 1, kShareLowerLeft);
    if (r + 1 < rows)
        share(c, r + 1, kShareBelow);
    if (c + 1 < cols && r + 1 < rows)
        share(c + 1, r + 1, kShareLowerRight);
}

void MatchCells(TRenderState& state, TTileLib& lib)
{
    const int cols = UsedGridCols(state);
    const int rows = UsedGridRows(state);
    if (cols == 0 || rows == 0)
        return;
    NearestTileIndex nearest(lib);

    // The shares of an error depend only on the difference of the two
    // levels: they are read once from the error-diffusion table into a small one.
    int16_t shares[511][4];
    for (int d = -255; d <= 255; ++d)
        for (int k = 0; k < 4; ++k)
            shares[d + 255][k] = int16_t(ErrorDiffusionTable[d > 0 ? d : 0][d < 0 ? -d : 0][k]);
    [[maybe_unused]] auto add = [](uint8_t& n, int share) { n = ClampByte(int32_t(n) + share); };
#if defined(__SSE2__)
    // The shares of channel k to the row below as one vector: to the
    // lower-left cell in byte k, the cell below in byte 3 + k, the
    // lower-right one in byte 6 + k. A share is at most 112 in size, so
    // adding it to a level with signed saturation after moving the levels
    // to -128..127 clamps exactly as ClampByte does.
    alignas(16) int8_t belowShares[3][511][16] = {};
    for (int d = 0; d < 511; ++d)
        for (int k = 0; k < 3; ++k) {
            belowShares[k][d][k] = int8_t(shares[d][kShareLowerLeft]);
            belowShares[k][d][3 + k] = int8_t(shares[d][kShareBelow]);
            belowShares[k][d][6 + k] = int8_t(shares[d][kShareLowerRight]);
        }
    const __m128i bias = _mm_set1_epi8(char(0x80));
#endif

    // The grid is stored column by column, while matching goes row by row and
    // pushes errors one row down. The rows are taken in blocks: the working
    // colours of a block are gathered three bytes a cell into a small ring
    // of buffer rows, reading the grid in storage order, and the block's
    // results are written back in storage order too. On a large grid a
    // helper thread does both, gathering ahead of the matching and writing
    // back behind it, so this thread follows only the chain from cell to
    // cell, which cannot be shared.
    // With a helper the ring holds four blocks (it gathers up to three
    // ahead); alone, two are enough (the block and the one below it), which
    // keeps a small grid's buffers in the nearest cache with the tables.
    constexpr int kBlockRows = 8;
    const bool wantHelper = int64_t(cols) * rows >= kMatchHelperFromCells && WorkerThreads() > 1;
    const int ringBlocks = wantHelper ? 4 : 2, ringRows = kBlockRows * ringBlocks;
    const int blocks = (rows + kBlockRows - 1) / kBlockRows;
    auto blockEnd = [&](int b) { return std::min(rows, (b + 1) * kBlockRows); };
    // Every buffer row has a spare cell at either end and room after them for
    // the widest store: they take the shares that would leave the grid, so
    // every cell gives all four shares, without tests. The row below the
    // last one is a spare row of the ring.
    const size_t line = size_t(cols + 2) * 3 + 16;
    std::vector<uint8_t> ring(line * ringRows);
    std::vector<int16_t> chosen(size_t(cols) * ringRows);
    auto ringRow = [&](int r) { return &ring[size_t(r % ringRows) * line]; };
    // Tiles are counted as they are written back, by each thread on its own.
    std::vector<int32_t> uses(size_t(kMaxTiles), 0), helperUses(wantHelper ? size_t(kMaxTiles) : 0, 0);

    // Each block is gathered once and written back once, by whichever thread
    // claims it first; the other waits for a claimed step to be done. A
    // block's place in the ring is free again once the block ringBlocks before
    // it has been written back.
    enum : uint8_t { kFree, kBusy, kDone };
    std::vector<std::atomic<uint8_t>> gathered(static_cast<size_t>(blocks)), written(static_cast<size_t>(blocks));
    auto claim = [](std::atomic<uint8_t>& step) {
        uint8_t expected = kFree;
        return step.compare_exchange_strong(expected, kBusy);
    };
    auto finish = [](std::atomic<uint8_t>& step) {
        step.store(kDone);
        step.notify_all();
    };
    auto awaitDone = [](std::atomic<uint8_t>& step) {
        for (uint8_t s = step.load(); s != kDone; s = step.load())
            step.wait(s);
    };
    // A block's rows lie one after the other in the ring (blocks start at
    // multiples of kBlockRows), and so do their chosen tiles.
    auto writeBack = [&](int b, std::vector<int32_t>& counts) {
        const int from = b * kBlockRows, n = blockEnd(b) - from;
        const uint8_t* const colours = ringRow(from) + 3;
        const int16_t* const tiles = &chosen[size_t(from % ringRows) * cols];
        // Every cell but the first has received at least one share, which
        // recomputes its gray and keeps its alpha; the first keeps its Work
        // as it was.
        const TPixelRec first = from == 0 ? state.Cell(0, 0).Work : TPixelRec{};
        for (int c = 0; c < cols; ++c) {
            TCellRec* cell = &state.Cell(c, from);
            const uint8_t* w = colours + size_t(c) * 3;
            const int16_t* t = tiles + c;
            for (int i = 0; i < n; ++i, ++cell, w += line, t += cols) {
                cell->Tile = *t;
                cell->MatchedTile = *t;
                ++counts[size_t(*t)];
                // The gray is MakePixel's, worked out here where the
                // thousandths decide it and left to MakePixel at an exact half.
                const int sum = 299 * w[0] + 587 * w[1] + 114 * w[2];
                const int whole = sum / 1000, rest = sum % 1000;
                if (rest != 500)
                    cell->Work = TPixelRec{w[0], w[1], w[2], cell->Work.A,
                                           uint8_t(std::min(255, rest > 500 ? whole + 1 : whole))};
                else
                    cell->Work = MakePixel(w[0], w[1], w[2], cell->Work.A);
            }
        }
        if (from == 0)
            state.Cell(0, 0).Work = first;
    };
    // The block's results are written back unless another thread has taken
    // them; the caller knows the block is matched.
    auto ensureWritten = [&](int b, std::vector<int32_t>& counts) {
        if (b < 0)
            return;
        if (claim(written[size_t(b)])) {
            writeBack(b, counts);
            finish(written[size_t(b)]);
        } else {
            awaitDone(written[size_t(b)]);
        }
    };
    auto gather = [&](int b) {
        const int from = b * kBlockRows, n = blockEnd(b) - from;
        uint8_t* const colours = ringRow(from) + 3;
        for (int c = 0; c < cols; ++c) {
            const TCellRec* cell = &state.Cell(c, from);
            uint8_t* p = colours + size_t(c) * 3;
            for (int i = 0; i < n; ++i, ++cell, p += line) {
                p[0] = cell->Work.R;
                p[1] = cell->Work.G;
                p[2] = cell->Work.B;
            }
        }
    };
    // Block b (blocks: the spare row below the grid) in its place in the
    // ring; the block ringBlocks before it must be matched.
    auto ensureGathered = [&](int b) {
        if (b >= blocks) {
            ensureWritten(b - ringBlocks, uses);
            return;
        }
        if (gathered[size_t(b)].load() == kDone)
            return;
        ensureWritten(b - ringBlocks, uses);
        if (claim(gathered[size_t(b)])) {
            gather(b);
            finish(gathered[size_t(b)]);
        } else {
            awaitDone(gathered[size_t(b)]);
        }
    };

    // Rows whose matching is finished; their working colours are final.
    // Set below zero when the matching stops early (it may run out of
    // memory for the block lists): the helper then leaves.
    std::atomic<int> matchedRows{0};
    auto awaitMatched = [&](int b) {
        int seen = matchedRows.load();
        for (; seen >= 0 && seen < blockEnd(b); seen = matchedRows.load())
            matchedRows.wait(seen);
        return seen >= 0;
    };
    std::jthread helper;
    if (wantHelper) {
        try {
            helper = std::jthread([&] {
                // Gathers block b once the block ringBlocks before it is matched
                // and written back; at the end writes back the rest. It never
                // waits while it holds a step another thread may wait for.
                for (int b = 0; b < blocks + ringBlocks; ++b) {
                    if (const int back = b - ringBlocks; back >= 0) {
                        if (!awaitMatched(back))
                            return;
                        ensureWritten(back, helperUses);
                    }
                    if (b < blocks && claim(gathered[size_t(b)])) {
                        gather(b);
                        finish(gathered[size_t(b)]);
                    }
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: this one does everything.
        }
    }
    const bool helped = helper.joinable();
    // Wakes the helper and sends it away if this thread leaves by an
    // exception; declared after it, so it runs before the helper is joined.
    struct StopHelperOnExit {
        std::atomic<int>& Rows;
        bool Finished = false;
        ~StopHelperOnExit()
        {
            if (!Finished) {
                Rows.store(-1);
                Rows.notify_all();
            }
        }
    } stopHelper{matchedRows};

    for (int b = 0; b < blocks; ++b) {
        // The block and the row below it, which receives errors.
        ensureGathered(b);
        ensureGathered(b + 1);
        const int r0 = b * kBlockRows, r1 = blockEnd(b);
        // The same steps as FindNearestTile and DiffuseError, in the same
        // order: a neighbour is clamped after every share it receives.
        for (int r = r0; r < r1; ++r) {
            uint8_t* w = ringRow(r) + 3;
            // The row below, as a step from this one (the ring wraps around).
            const ptrdiff_t down = ringRow(r + 1) - ringRow(r);
            int16_t* out = &chosen[size_t(r % ringRows) * cols];
            // The working colour of the cell, carried from one cell to the
            // next in registers: it is the chain every cell waits for.
            int cur[3] = {w[0], w[1], w[2]};
            for (int c = 0; c < cols; ++c, w += 3) {
                const auto& e = nearest.FindEntry(uint8_t(cur[0]), uint8_t(cur[1]), uint8_t(cur[2]));
                const int32_t t = e.Index;
                out[c] = int16_t(t);
                const int d[3] = {cur[0] - int(e.R) + 255, cur[1] - int(e.G) + 255, cur[2] - int(e.B) + 255};
#if defined(__SSE2__)
                {
                    // The nine levels from the lower-left cell to the
                    // lower-right one; the other bytes get nothing added.
                    const __m128i share = _mm_add_epi8(
                        _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(belowShares[0][d[0]])),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(belowShares[1][d[1]]))),
                        _mm_load_si128(reinterpret_cast<const __m128i*>(belowShares[2][d[2]])));
                    __m128i* at = reinterpret_cast<__m128i*>(w + down - 3);
                    const __m128i levels = _mm_xor_si128(_mm_loadu_si128(at), bias);
                    _mm_storeu_si128(at, _mm_xor_si128(_mm_adds_epi8(levels, share), bias));
                }
                for (int k = 0; k < 3; ++k) {
                    cur[k] = ClampByte(int32_t(w[3 + k]) + shares[d[k]][kShareRight]);
                    w[3 + k] = uint8_t(cur[k]);
                }
#else
                for (int k = 0; k < 3; ++k) {
                    const int16_t* share = shares[d[k]];
                    cur[k] = ClampByte(int32_t(w[3 + k]) + share[kShareRight]);
                    w[3 + k] = uint8_t(cur[k]);
                    add(w[down - 3 + k], share[kShareLowerLeft]);
                    add(w[down + k], share[kShareBelow]);
                    add(w[down + 3 + k], share[kShareLowerRight]);
                }
#endif
            }
        }
        if (helped) {
            matchedRows.store(r1);
            matchedRows.notify_one();
        } else {
            ensureWritten(b, uses); // while the block is still in the cache
        }
    }
    // The last blocks are written back by the helper, or here when it has
    // not taken them yet.
    for (int b = std::max(0, blocks - ringBlocks); b < blocks; ++b)
        ensureWritten(b, uses);
    stopHelper.Finished = true;
    if (helped)
        helper.join();
    for (size_t t = 0; t < uses.size(); ++t)
        lib.Tiles[t].UseCount += uses[t] + (helped ? helperUses[t] : 0);
}

Status RenderMosaic(Workspace& ws, const TMosaicProject& project, const QImage& picture)
{
    QString reason;
    if (!ProjectIsRenderable(project, &reason))
        return Status::Error(reason);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return Status::Error(QStringLiteral("There is no picture to make the mosaic from"));
    if (Status s = CheckStock(ws.WorkingLib, ws.Matching, int64_t(project.Cols) * project.Rows); !s)
        return s;
    // The mosaic picture is made first, and is backed with memory while the
    // cells are sampled, matched and drawn. Drawing then keeps this picture.
    PictureMemoryAhead touched;
    if (Status s = ws.PictureOnDemand ? CheckMosaicPictureSize(project)
                                      : PrepareMosaicPicture(ws.MosaicPicture, project, &touched);
        !s)
        return s;
    TRenderState& state = *ws.RenderState;
    ResetUseCounts(ws.WorkingLib);
    if (&project != &state.CurrentProject)
        std::memcpy(static_cast<void*>(&state.CurrentProject), &project, sizeof(TMosaicProject));
    state.GridCols = state.CurrentProject.Cols;
    state.GridRows = state.CurrentProject.Rows;
    {
        QImage workPicture;
        StretchToSize(picture, workPicture, state.GridCols * kSamplePixelsPerCell,
                      state.GridRows * kSamplePixelsPerCell);
        if (workPicture.isNull()) { // the cells would keep the colours they had
            touched.Wait();
            return Status::Error(QStringLiteral("There is not enough memory for the picture of %1 x %2 pixels the "
                                                "cells are measured in")
                                     .arg(state.GridCols * kSamplePixelsPerCell)
                                     .arg(state.GridRows * kSamplePixelsPerCell));
        }
        SampleCells(state, workPicture);
    }
    if (Status s = MatchWithSettings(state, ws.WorkingLib, ws.Matching, &ws.LastMatch); !s) {
        touched.Wait();
        return s;
    }
    Status drawn = DrawMosaicAsPhoto(ws, state.CurrentProject);
    touched.Wait();
    return drawn;
}

} // namespace pc
