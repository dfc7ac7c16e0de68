#pragma once
// Read-only mapped views of files (print files, several GB). Views start at multiples of 64 KB.
//
// A file that is truncated while mapped must not raise SIGBUS into the caller: Read never copies past the
// file's current size and copies through SafeCopyFromMapping, so a truncation racing with the copy gives a short
// read instead. (A guard rather than pread, so that Read and callers holding a view share one set of pages.)
// Code that touches a view's bytes directly must stay within the current size or copy with
// SafeCopyFromMapping itself.
#include "platform/kernel/velkor_kernel_export.h"
#include <cstddef>
#include <cstdint>
#include <string>

VELKOR_KERNEL_INTERFACE_BEGIN

constexpr uint64_t kViewGranularity = 64 * 1024;

class CFileMapping
{
  public:
    CFileMapping() = default;
    ~CFileMapping();
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    [[nodiscard]] bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Size when opened.
    uint64_t Size() const { return m_size; }
    // Current size on disk (the file may grow while a RIP writes it).
    uint64_t CurrentSize() const;

    // Maps [offset, offset + length) rounded out to the view granularity; the returned pointer is at offset.
    // A length of 0 maps to the end of the file. Null when any part of the range lies beyond the current end of
    // the file (as a view larger than its mapping is refused) or mapping fails. One view at a time: mapping a
    // new view unmaps the previous one.
    const uint8_t* MapView(uint64_t offset, size_t length);
    void UnmapView();

    // Copies up to length bytes at offset into out, through the current view when it covers the range, else
    // through a temporary one. Returns the number of bytes copied: less than length at the end of the file or
    // when the file was truncated under the mapping (never a signal).
    size_t Read(uint64_t offset, void* out, size_t length);

  private:
    int m_fd = -1;
    uint64_t m_size = 0;
    void* m_view = nullptr;
    size_t m_viewLength = 0;
    uint64_t m_viewOffset = 0;
};

// Copies n bytes from a mapped src to dst; false (and a partial copy, whole pages of src) when the pages behind
// src are gone. On first use it installs a SIGBUS handler that jumps back only for a fault inside the range this
// thread is copying; any other SIGBUS goes on to the handler installed before it, or the default action.
[[nodiscard]] bool SafeCopyFromMapping(void* dst, const void* src, size_t n);

// One piece of a gathered copy out of a mapping.
struct MappedPiece
{
    void* dst;
    const void* src;
    size_t n;
};
// Copies every piece under one guard (one line of several planes, say); false when the pages behind any source
// are gone, and then what the pieces' destinations hold is unspecified. Every source must lie within
// [lo, hi), the mapped range the caller reads from.
[[nodiscard]] bool SafeCopyPiecesFromMapping(const MappedPiece* pieces, size_t count, const void* lo, const void* hi);

VELKOR_KERNEL_INTERFACE_END
