#pragma once
// Memory for blocks of many megabytes (the render state, mosaic pictures of
// up to gigabytes, work buffers of matching). Where the system offers it,
// such a block is asked for in 2 MiB pages: touching it for the first time
// then costs one page fault per 2 MiB instead of one per 4 KiB, which on some
// machines takes longer than the work done in the memory.

#include <QImage>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace pc {

// Like operator new (throws std::bad_alloc); the memory is not initialised.
void* AllocateLarge(size_t bytes);
// Same, but returns null when the memory cannot be had.
void* TryAllocateLarge(size_t bytes) noexcept;
void FreeLarge(void* block) noexcept;
// Backs the block with memory now, as writing every page of it would, but
// without changing what it holds, so that it may run beside threads that
// write into the block. Where the system offers no such call, nothing happens.
void PopulateLarge(void* block, size_t bytes) noexcept;

// A ceiling on a single large block, for running with less memory than the
// machine has (and for trying how the program copes when memory runs out).
// 0, the default, means no ceiling.
void SetLargeBlockLimit(size_t bytes) noexcept;

struct LargeFree {
    void operator()(void* block) const noexcept { FreeLarge(block); }
};
template <typename T>
using LargeArray = std::unique_ptr<T[], LargeFree>;

// n uninitialised elements of a trivial type.
template <typename T>
LargeArray<T> MakeLargeArray(size_t n)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    return LargeArray<T>(static_cast<T*>(AllocateLarge(n * sizeof(T))));
}

// A w x h 32-bit ARGB picture in such memory, its pixels not initialised;
// null when w or h is not positive or the memory cannot be had. Copies share
// it until one of them is changed, as with any picture.
QImage NewLargePicture(int w, int h);

} // namespace pc
