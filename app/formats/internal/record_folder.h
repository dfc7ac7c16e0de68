#pragma once
// What the managers of the media folder share: the folder's record files in a fixed order, the rule for a name
// that becomes a file name, whole-record reads and writes, and the rename that never loses a record.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace record_folder {

// The regular files of folder whose names end in ext (".pmc"), the extension compared without regard to case,
// sorted by name without regard to case (then byte by byte): a directory has no order of its own, and the ids
// given at a scan depend on it. Directories and anything else that is not a regular file are left out, each logged
// as skipped.
std::vector<std::string> ScanFiles(const std::string& folder, const char* ext);

// A name that may become a file name in the folder: one path component, not empty, without '/' or '\\', not "."
// or "..", without control characters.
bool IsFileName(const std::string& name);

// folder/name + ext.
std::string PathOf(const std::string& folder, const std::string& name, const char* ext);

// The file's bytes when it is a regular file of at most size bytes (a longer one is refused by its size).
bool ReadRecordBytes(const std::string& path, size_t size, std::vector<uint8_t>& bytes);
// The same on the file's bytes as read: copies them into out when they are exactly size bytes; path names the file
// in the log.
bool RecordFromBytes(const std::string& path, std::span<const uint8_t> bytes, void* out, size_t size);
// Logs that the file at path is left out of its list, and why (a warning of the application's module).
void LogSkipped(const std::string& path, const char* why);

// Writes the record whole (never a part of it over the old file), making its folder when it is missing.
bool WriteRecord(const std::string& path, const void* data, size_t size);

// Writes the record under newPath, then removes oldPath. Either both happen or neither: a failed write leaves
// the old file, and an old file that cannot be removed takes the new one back. The same path twice is a write.
bool MoveRecord(const std::string& oldPath, const std::string& newPath, const void* data, size_t size);

// Removes path; true when it is gone (also when it was gone already).
bool RemoveRecord(const std::string& path);

// Case-insensitive (ASCII) equality of two names.
bool SameNameNoCase(const std::string& a, const std::string& b);

// The zero-terminated text of a fixed character field, never read past the field.
template <size_t N> std::string FieldText(const char (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

// Stores text (already cut to fit) into a fixed field, zero-filling the rest.
template <size_t N> void SetFieldText(char (&field)[N], const std::string& text)
{
    const size_t n = text.size() < N ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i)
        field[i] = i < n ? text[i] : '\0';
}

} // namespace record_folder
