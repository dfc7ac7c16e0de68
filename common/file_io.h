#pragma once
// Whole-file reads and writes for the record files. A write goes to a temporary file beside the target, is
// flushed to disk and then renamed over it, so a reader sees either the old file or the new one, never a part.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes size bytes as the whole content of path. Returns true when the new file is in place; on failure the
// old file (if any) is untouched and no temporary file is left behind.
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const void* data, size_t size);

enum class ReadResult {
    Ok,
    TooLarge,   // larger than the caller's limit
    Unreadable, // missing, not a regular file (a named pipe is refused, not waited on), or a read error
};
const char* ReadResultText(ReadResult result);

// Reads the whole of path into out when it holds at most maxSize bytes; out is changed only on success. A
// failure is logged (module "file") with its reason.
[[nodiscard]] ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out);

// Size of the regular file path in bytes; nothing when it is missing or not a regular file.
[[nodiscard]] std::optional<uint64_t> FileSizeOf(const std::string& path);
