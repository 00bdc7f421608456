#pragma once
// The nearest enabled tile for many colours, fast and with exactly the result
// of FindNearestTile: the smallest squared RGB distance, ties to the lower
// tile index, tile 0 when no tile is enabled.
//
// Only the first enabled tile of each colour can ever be chosen (a later tile
// of the same colour is never strictly nearer), so the search runs over the
// distinct colours. For larger libraries the colour cube is cut into blocks,
// and every block keeps the short list of tiles that can be chosen for some
// colour inside it, in index order: a tile is left out when its smallest
// possible distance to the block exceeds the largest possible distance of
// another tile, or when another tile beats it at every colour of the block.
// Scanning such a list with a strict comparison gives the same tile as
// scanning the whole library. The lists are made the first time a block is
// asked for, from the list of the larger block around it.

#include "imaging/pixel.h"
#include "tilelib/tilelib.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace pc {

// The enabled tiles of the library with a colour of their own: of tiles with
// the same average colour only the first (lowest index) can be the nearest.
std::vector<int> DistinctEnabledTiles(const TTileLib& lib);

class NearestTileIndex {
public:
    explicit NearestTileIndex(const TTileLib& lib);

    // A distinct colour: the first enabled tile of that colour.
    struct Entry {
        uint8_t R, G, B, Pad;
        int32_t Index;
    };

    // The nearest tile with its colour (tile 0 and its colour when no tile is enabled).
    const Entry& FindEntry(uint8_t r, uint8_t g, uint8_t b)
    {
        if (!useBlocks_)
            return *Scan(tiles_.data(), tiles_.size(), r, g, b);
        const uint32_t block = (uint32_t(r >> kFineShift) << (2 * kFineBits)) |
                               (uint32_t(g >> kFineShift) << kFineBits) | uint32_t(b >> kFineShift);
        const List& list = levels_[kFine].Lists[block];
        if (list.Start < 0)
            MakeList(kFine, block);
        return *Scan(levels_[kFine].Pool.data() + list.Start, size_t(list.Count), r, g, b);
    }
    int32_t Find(uint8_t r, uint8_t g, uint8_t b) { return FindEntry(r, g, b).Index; }
    int32_t Find(const TPixelRec& c) { return Find(c.R, c.G, c.B); }

    // Number of distinct colours searched (for tests and measurements).
    size_t DistinctColours() const { return noneEnabled_ ? 0 : tiles_.size(); }

private:
    static_assert(sizeof(Entry) == 8);

    // The first entry at the smallest distance, of n >= 1 entries.
    static const Entry* Scan(const Entry* e, size_t n, int r, int g, int b)
    {
        // Without branches: which entry wins is hard to foresee, and a
        // mispredicted branch costs more than the two selects.
        size_t best = 0;
        int32_t bestDist = INT32_MAX;
        for (size_t i = 0; i < n; ++i) {
            const int32_t dr = int32_t(e[i].R) - r, dg = int32_t(e[i].G) - g, db = int32_t(e[i].B) - b;
            const int32_t d = dr * dr + dg * dg + db * db;
            const bool nearer = d < bestDist;
            best = nearer ? i : best;
            bestDist = nearer ? d : bestDist;
        }
        return e + best;
    }

    // Blocks of three sizes: 32 levels wide per channel (8^3 blocks), 16
    // (16^3) and 8 (32^3). A block's list is made from the list of the
    // larger block around it (the largest from all tiles): a tile that can
    // be chosen somewhere in a block can be chosen somewhere in any block
    // around it, and the shorter the list a list is made from, the faster.
    static constexpr int kLevels = 5, kFine = kLevels - 1;
    static constexpr int kShift[kLevels] = {7, 6, 5, 4, 3};
    static constexpr int kFineShift = kShift[kFine], kFineBits = 8 - kFineShift;

    // The entries of from[0, n) that can be chosen for some colour of the
    // block [lo, lo + side - 1] in each channel, in their order.
    static void Candidates(const Entry* from, size_t n, int loR, int loG, int loB, int side,
                           std::vector<Entry>& out);
    void MakeList(int level, uint32_t block);

    std::vector<Entry> tiles_; // first enabled tile of every colour, in index order
    bool noneEnabled_ = false; // then tiles_ holds tile 0 alone
    bool useBlocks_ = false;

    // A block's list: Count entries of its level's pool from Start; Start -1 until made.
    struct List {
        int32_t Start = -1;
        int32_t Count = 0;
    };
    struct Level {
        std::vector<List> Lists;
        std::vector<Entry> Pool;
    };
    Level levels_[kLevels];
    std::vector<Entry> scratch_;
};

} // namespace pc
