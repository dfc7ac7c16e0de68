#pragma once
// Memory handed to the board's image writer must outlive the write. A guarded block's release first calls the
// guard it was made with (the print-job driver's write path, which ends a write still reading from the block and
// waits for its end), then frees the block: every way the block goes (a reset, a new block in its place, its
// owner's end) passes the guard.
#include <cstddef>
#include <cstdint>

#include "passproc/trelba_export.h"

TRELBA_INTERFACE_BEGIN

// The guard is a function with an argument of its owner's (none when the function is null).
struct BufferReleaseGuard
{
    void (*fn)(void* user, const uint8_t* begin, size_t bytes) = nullptr;
    void* user = nullptr;
    void operator()(const uint8_t* begin, size_t bytes) const
    {
        if (fn) fn(user, begin, bytes);
    }
};

TRELBA_INTERFACE_END
