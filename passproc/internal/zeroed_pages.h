#pragma once
// Large buffers that start zero-filled without being written: calloc takes blocks of this size as fresh anonymous
// pages, which the kernel maps zeroed when they are first touched, so a buffer costs nothing until its pages are
// used. The job start sets up gigabytes of rings and pass buffers this way without clearing them.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "passproc/buffer_guard.h"

struct FreeBytes
{
    void operator()(uint8_t* p) const noexcept { std::free(p); }
};
using ZeroedPages = std::unique_ptr<uint8_t[], FreeBytes>;

// Null when the memory cannot be had. A block of many megabytes asks for huge pages over its aligned inside: its
// first touch then costs one fault per 2 MiB instead of one per 4 KiB (a hint only; without it the block is the
// same).
inline ZeroedPages AllocZeroedPages(size_t bytes)
{
    ZeroedPages block(static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1)));
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (block && bytes >= 4 * kHuge) {
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(block.get()) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block.get()) + bytes) & ~(kHuge - 1);
        if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    return block;
}

// Maps the pages of [block, block + bytes) writable now, in one call that leaves what they hold: false where the
// kernel cannot (before Linux 5.14). One call costs a small part of a stop per page.
inline bool MapPagesNow(uint8_t* block, size_t bytes)
{
    if (bytes == 0) return true;
    const uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~uintptr_t(4095);
    const size_t span = reinterpret_cast<uintptr_t>(block) + bytes - first;
    return madvise(reinterpret_cast<void*>(first), span, MADV_POPULATE_WRITE) == 0;
}

// bytes of value in a vector whose fresh pages are mapped in one call before they are filled.
inline std::vector<uint8_t> MappedBytes(size_t bytes, uint8_t value)
{
    std::vector<uint8_t> v;
    v.reserve(bytes);
    (void)MapPagesNow(v.data(), bytes);
    v.assign(bytes, value);
    return v;
}

// Maps every page of a zeroed block now, so that later reads and writes of it do not stop for the kernel: in one
// call where the kernel can, else page by page, each written with the zero it holds.
inline void TouchZeroedPages(uint8_t* block, size_t bytes)
{
    if (MapPagesNow(block, bytes)) return;
    volatile uint8_t* p = block;
    for (size_t at = 0; at < bytes; at += 4096)
        p[at] = 0;
}

// Memory handed to the board's image writer must outlive the write: a guarded block's release first calls the guard
// it was made with (passproc/buffer_guard.h), then frees the block.
struct GuardedFree
{
    BufferReleaseGuard guard;
    size_t bytes = 0;
    void operator()(uint8_t* p) const noexcept
    {
        guard(p, bytes);
        std::free(p);
    }
};
using GuardedPages = std::unique_ptr<uint8_t[], GuardedFree>;

inline GuardedPages AllocGuardedPages(size_t bytes, BufferReleaseGuard guard)
{
    ZeroedPages block = AllocZeroedPages(bytes);
    return GuardedPages(block.release(), GuardedFree{guard, bytes});
}
