#pragma once
// Large buffers that start zero-filled without being written: calloc takes blocks of this size as fresh anonymous
// pages, which the kernel maps zeroed when they are first touched, so a buffer costs nothing until its pages are
// used. The job start sets up gigabytes of rings and pass buffers this way without clearing them.
#include <sys/mman.h>

#include "passproc/trelba_export.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

TRELBA_INTERFACE_BEGIN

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

TRELBA_INTERFACE_END
