/*
 * Whole-file reads and writes over POSIX descriptors. Two local loops move every byte, retrying
 * calls cut short by a signal. A write goes to a temporary file beside the target and is renamed
 * over it only after its mode, flush and close all succeed. A read checks the opened descriptor
 * for a regular file within the size limit, reads exactly that many bytes, and fills the caller's
 * buffer only on success.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/log.h"

namespace {

// write may take fewer bytes than asked; the loop advances past what was taken.
bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Zero means end of file before the size fstat gave.
        if (r == 0) return false;  // the file shrank under us
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const void* data, size_t size)
{
    // mkstemp in the target's folder keeps the rename on one file system and the name unpredictable.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        Logf(LogLevel::Error, "file", "cannot create a temporary file for %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size);
    // mkstemp creates 0600: keep the mode of the file being replaced, else make an ordinary user file.
    struct stat old;
    // & 07777 keeps permission and set-id bits and drops the file-type bits.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is always released; its failure also
    // fails the write.
    ok = (::close(fd) == 0) && ok;
    // rename replaces the target in one step on the same file system.
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        Logf(LogLevel::Error, "file", "cannot write %s", path.c_str());
        ::unlink(tmp.c_str());
    }
    return ok;
}

const char* ReadResultText(ReadResult result)
{
    switch (result) {
    case ReadResult::Ok: return "read";
    case ReadResult::TooLarge: return "larger than allowed";
    case ReadResult::Unreadable: return "cannot be read";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out)
{
    // O_NONBLOCK: a named pipe under the file's name must be refused below, not waited on for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Logf(LogLevel::Warning, "file", "cannot open %s: %s", path.c_str(), std::strerror(errno));
        return ReadResult::Unreadable;
    }
    struct stat st;
    // fstat on the open descriptor checks the very file that will be read, not a name that could
    // change meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Logf(LogLevel::Warning, "file", "refused %s: not a regular file", path.c_str());
        ::close(fd);
        return ReadResult::Unreadable;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        Logf(LogLevel::Warning, "file", "refused %s: %llu bytes, at most %zu expected", path.c_str(),
             static_cast<unsigned long long>(st.st_size), maxSize);
        ::close(fd);
        return ReadResult::TooLarge;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(st.st_size));
    const bool ok = ReadAll(fd, buf.data(), buf.size());
    ::close(fd);
    if (!ok) {
        Logf(LogLevel::Warning, "file", "cannot read %s whole (a read error, or it shrank)", path.c_str());
        return ReadResult::Unreadable;
    }
    // swap hands over the buffer without copying; out is changed only here.
    out.swap(buf);
    return ReadResult::Ok;
}

std::optional<uint64_t> FileSizeOf(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts as one.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}
