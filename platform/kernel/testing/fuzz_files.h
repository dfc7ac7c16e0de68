#pragma once
// Files for fuzz targets whose readers take a path: a scratch folder in memory (/dev/shm where the machine has it,
// else the private temporary folder) and a plain write of each input, without the atomic writer's sync, so that a
// target spends its time in the reader and not on the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/system.h"

namespace fuzz_files {

// A private folder (0700) for this process's inputs, removed at exit; the same folder on every call. Its name is
// never destroyed, so that the exit handler that removes the folder can still read it.
inline const std::string& ScratchFolder()
{
    static const std::string& folder = *new std::string([] {
        std::string made;
        for (const std::string& base : {std::string("/dev/shm"), GetPrivateTempFolder()}) {
            std::string pattern = base + "/velkor-fuzz-XXXXXX";
            if (!base.empty() && ::mkdtemp(pattern.data())) {
                made = pattern;
                break;
            }
        }
        if (made.empty()) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return made;
    }());
    return folder;
}

// The input as the whole content of path (made or truncated); aborts when it cannot be written.
inline void Write(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    ::close(fd);
}

} // namespace fuzz_files
