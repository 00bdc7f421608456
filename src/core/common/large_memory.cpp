/*
 * Hands out big uninitialised blocks: on Linux those of 2 MiB and up are aligned and advised for
 * huge pages, the rest come from malloc. Both kinds are released with free(), so one function
 * serves them all, including pixels owned by a QImage.
 */
#include "common/large_memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pc {

namespace {
constexpr size_t kLargePage = size_t(1) << 21;
std::atomic<size_t> g_blockLimit{0};
} // namespace

void SetLargeBlockLimit(size_t bytes) noexcept { g_blockLimit.store(bytes); }

void* TryAllocateLarge(size_t bytes) noexcept
{
    if (bytes == 0)
        bytes = 1;
    if (const size_t limit = g_blockLimit.load(); limit != 0 && bytes > limit)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kLargePage) {
        // Rounding up would wrap around near SIZE_MAX and yield a tiny block.
        if (bytes > SIZE_MAX - kLargePage)
            return nullptr;
        // aligned_alloc wants a multiple of the alignment: 3 MiB becomes 4 MiB.
        const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* block = std::aligned_alloc(kLargePage, rounded);
        if (block)
            madvise(block, rounded, MADV_HUGEPAGE); // only advice: ignored where not offered
        return block;
    }
#endif
    return std::malloc(bytes);
}

void* AllocateLarge(size_t bytes)
{
    void* block = TryAllocateLarge(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void FreeLarge(void* block) noexcept { std::free(block); }

void PopulateLarge(void* block, size_t bytes) noexcept
{
#if defined(__linux__)
#if !defined(MADV_POPULATE_WRITE)
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older systems refuse it
#endif
    // The call wants whole pages: the pages that lie wholly inside the block.
    const uintptr_t page = 4096, from = (uintptr_t(block) + page - 1) / page * page;
    // The start rounds up and the end down: 0x2000 bytes at 0x1100 give 0x2000 to 0x3000, one
    // page.
    const uintptr_t to = (uintptr_t(block) + bytes) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

QImage NewLargePicture(int w, int h)
{
    if (w <= 0 || h <= 0)
        return QImage();
    const size_t line = size_t(w) * 4;
    // Keeps the line length within int32 and the product with h from wrapping.
    if (line > size_t(INT32_MAX) || size_t(h) > SIZE_MAX / line)
        return QImage();
    uchar* pixels = static_cast<uchar*>(TryAllocateLarge(line * size_t(h)));
    if (!pixels)
        return QImage();
    QImage img(pixels, w, h, qsizetype(line), QImage::Format_ARGB32, FreeLarge, pixels);
    // A null image has not taken over the pixels, so they are freed here.
    if (img.isNull())
        FreeLarge(pixels);
    return img;
}

} // namespace pc
