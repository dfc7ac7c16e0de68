#pragma once
// Whole-file reads and writes for the record files. A write goes to a temporary file beside the target, is
// flushed to disk and then renamed over it, so a reader sees either the old file or the new one, never a part.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes size bytes as the whole content of path. Returns true when the new file is in place; on failure the
// old file (if any) is untouched and no temporary file is left behind.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);

// Reads the whole of path into out when it holds at most maxSize bytes. Returns 1 on success, 0 when the file is
// larger than maxSize, -1 when it is not a regular file (a named pipe is refused, not waited on) or cannot be
// opened or read. out is changed only on success.
int ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out);

// Size of path in bytes, or -1 when it cannot be opened.
int64_t FileSizeOf(const std::string& path);
