#pragma once
// Whole-file reads and the one atomic file writer of the tree.
//
// A write goes to a temporary file beside the target, is synced to disk and renamed over the target, and the
// folder is synced after the rename: a reader sees the old file or the new one, never a part, and a power cut
// keeps one of them. The temporary is named ".NAME.velkor-XXXXXX" (NAME the target's file name, XXXXXX random),
// made with O_EXCL (a link planted at any name is never followed), and removed on every failure. A writer killed
// mid-write leaves its temporary behind; the next write of the same target removes every temporary of that
// exact pattern that belongs to this user, is a regular file and is not held by a live writer (each writer holds
// an flock on its temporary while it lives, and the kernel drops it when the writer dies).
#include <sys/types.h>

#include "platform/kernel/velkor_kernel_export.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

VELKOR_KERNEL_INTERFACE_BEGIN

// Writes one file atomically, in pieces (large files written as they are made).
class CAtomicFile
{
  public:
    CAtomicFile() = default;
    // Discards the temporary unless Commit succeeded.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Starts a new content for path. mode: the new file's permission bits; without one, those of the file being
    // replaced (when it is a regular file), else 0644. Removes stale temporaries of path first.
    [[nodiscard]] bool Open(const std::string& path, std::optional<mode_t> mode = std::nullopt);
    [[nodiscard]] bool Write(const void* data, size_t size);
    // Adds size zero bytes to the content without writing them: the file system keeps them as a hole where it can,
    // so a long run of zeros costs neither the write nor the sync. The content reads back as if they were written.
    [[nodiscard]] bool WriteZeros(size_t size);
    // Puts the content in place of the target. False (the target untouched, the temporary gone) on any failure.
    [[nodiscard]] bool Commit();
    // Drops the content; the target stays as it was.
    void Discard();
    bool IsOpen() const { return m_fd >= 0; }
    // The temporary's path while open (tests).
    const std::string& TempPath() const { return m_temp; }

    // True when name is a temporary of this writer for a target named target (".target.velkor-XXXXXX").
    static bool IsTempNameOf(const std::string& name, const std::string& target);

  private:
    bool Flush();

    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    mode_t m_mode = 0644;
    bool m_failed = false;
    // The content ends in zeros not written: the file's length is set before the commit.
    bool m_endsInHole = false;
    // The content's length so far, written or left as zeros.
    uint64_t m_length = 0;
    std::vector<uint8_t> m_buffer;
};

// Writes size bytes as the whole content of path (see CAtomicFile for mode). True when the new file is in place;
// on failure (logged, module "file") the old file, if any, is untouched and no temporary file is left behind.
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                                   std::optional<mode_t> mode = std::nullopt);

// Writes text as the whole content of path as WriteFileAtomic does, making its folder when missing, unless the file
// already holds exactly that text: a settings file written at every start is then left as it is. written, when
// given, says whether the file was written. False when it could not be (logged).
[[nodiscard]] bool WriteTextIfChanged(const std::string& path, const std::string& text, bool* written = nullptr);

enum class ReadResult {
    Ok,
    TooLarge,   // larger than the caller's limit
    Unreadable, // missing, not a regular file (a named pipe is refused, not waited on), or a read error
};
const char* ReadResultText(ReadResult result);

// Whether a missing file is worth a warning: Quiet for files that may be absent as an ordinary case (a side file,
// a settings file not yet written), which are then logged at debug level only.
enum class MissingFile { Warn, Quiet };

// Reads the whole of path into out when it is a regular file of at most maxSize bytes; out is changed only on
// success. A named pipe or a device is refused without a byte read (never waited on, never read without end). A
// failure is logged (module "file") with its reason.
[[nodiscard]] ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out,
                                       MissingFile missing = MissingFile::Warn);
// The same into a string, for text files.
[[nodiscard]] ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::string& out,
                                       MissingFile missing = MissingFile::Warn);

// Opens path for reading ("rb") when it is a regular file, for readers that take a part of a file or stream it.
// Null for anything else: a named pipe is refused, not waited on for a writer, a device is not read (logged,
// module "file"; a missing file only at debug level, its callers say what it means to them).
[[nodiscard]] std::FILE* OpenRegularFile(const std::string& path);

// Size of the regular file path in bytes; nothing when it is missing or not a regular file.
[[nodiscard]] std::optional<uint64_t> FileSizeOf(const std::string& path);

VELKOR_KERNEL_INTERFACE_END
