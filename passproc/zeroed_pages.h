#pragma once
// Large buffers that start zero-filled without being written: calloc takes blocks of this size as fresh anonymous
// pages, which the kernel maps zeroed when they are first touched, so a buffer costs nothing until its pages are
// used. The job start sets up gigabytes of rings and pass buffers this way without clearing them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeBytes
{
    void operator()(uint8_t* p) const noexcept { std::free(p); }
};
using ZeroedPages = std::unique_ptr<uint8_t[], FreeBytes>;

// Null when the memory cannot be had.
inline ZeroedPages AllocZeroedPages(size_t bytes)
{
    return ZeroedPages(static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1)));
}
