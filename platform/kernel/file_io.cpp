#include "platform/kernel/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/kernel/log.h"

namespace {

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

// A large content reaches the disk while the rest is written, instead of all of it at the commit's sync: each time
// the written length passes a multiple of the span, the disk is started on the spans before it (a failure shows at
// that sync).
constexpr uint64_t kWritebackSpan = 8u << 20;

void StartWriteback(int fd, uint64_t before, uint64_t after)
{
    const uint64_t from = before / kWritebackSpan * kWritebackSpan, to = after / kWritebackSpan * kWritebackSpan;
    if (to > from) ::sync_file_range(fd, off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE);
}

bool ReadAll(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return false; // the file shrank under us
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

} // namespace

namespace {

// Long target names are cut so that the temporary's name stays within the file system's limit.
constexpr size_t kMaxStem = 200;
constexpr const char kTempInfix[] = ".velkor-";
constexpr size_t kRandomChars = 6;

// (The folder is built from its characters: g++ 12 at -O3 reports a false overlap for assigning a literal here.)
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        name = path;
    } else {
        folder = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Built by appending: g++ 12 at -O3 reports a false overlap for the same concatenation written with '+'.
std::string TempPrefix(const std::string& name)
{
    std::string prefix(1, '.');
    prefix.append(name, 0, kMaxStem);
    prefix += kTempInfix;
    return prefix;
}

bool IsRandomChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool LockExclusive(int fd, bool wait)
{
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Removes temporaries of name in folder that no writer holds: those left by writers that died. A live writer
// holds an flock on its temporary; one that has just made its temporary and not yet locked it loses it here,
// sees it gone once it holds the lock, and makes another.
void RemoveStaleTemps(const std::string& folder, const std::string& name)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir))
        if (CAtomicFile::IsTempNameOf(e->d_name, name)) stale.emplace_back(e->d_name);
    for (const std::string& entry : stale) {
        struct stat before;
        if (::fstatat(dirFd, entry.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
            before.st_uid != ::geteuid())
            continue; // not ours to remove: links, folders and other users' files stay
        const int fd = ::openat(dirFd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat locked, now;
        if (LockExclusive(fd, false) && ::fstat(fd, &locked) == 0 &&
            ::fstatat(dirFd, entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && locked.st_ino == now.st_ino &&
            locked.st_dev == now.st_dev && ::unlinkat(dirFd, entry.c_str(), 0) == 0)
            Logf(LogLevel::Info, "file",
                 "removed %s/%s, a temporary no writer held: left by a write that did not finish, or just made by "
                 "one that had not locked it yet and makes another",
                 folder.c_str(), entry.c_str());
        ::close(fd);
    }
    ::closedir(dir); // closes dirFd
}

} // namespace

bool CAtomicFile::IsTempNameOf(const std::string& name, const std::string& target)
{
    const std::string prefix = TempPrefix(target);
    if (name.size() != prefix.size() + kRandomChars || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!IsRandomChar(name[i])) return false;
    return true;
}

CAtomicFile::~CAtomicFile()
{
    Discard();
}

bool CAtomicFile::Open(const std::string& path, std::optional<mode_t> mode)
{
    Discard();
    std::string folder, name;
    SplitPath(path, folder, name);
    if (name.empty() || name == "." || name == "..") {
        Logf(LogLevel::Error, "file", "cannot write %s: not a file name", path.c_str());
        return false;
    }
    if (mode) {
        m_mode = *mode & 07777;
    } else {
        // The file being replaced keeps its permissions (not set-id bits); a new file is an ordinary user file.
        struct stat old;
        m_mode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 0777) : 0644;
    }
    RemoveStaleTemps(folder, name);

    // mkostemp in the target's folder keeps the rename on one file system and the name unpredictable; it
    // creates with O_EXCL, so nothing planted under any name is followed.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string temp = folder == "/" ? std::string() : folder;
        temp += '/';
        temp += TempPrefix(name);
        temp += "XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            Logf(LogLevel::Error, "file", "cannot create a temporary file for %s: %s", path.c_str(),
                 std::strerror(errno));
            return false;
        }
        // Held until the temporary is renamed or removed. Another writer's clean-up may have removed the file
        // between its creation and the lock: then take a new one.
        struct stat st;
        if (LockExclusive(fd, true) && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            m_path = path;
            m_temp = std::move(temp);
            m_fd = fd;
            m_failed = false;
            m_endsInHole = false;
            m_length = 0;
            m_buffer.clear();
            m_buffer.reserve(64 * 1024);
            return true;
        }
        ::close(fd);
    }
    Logf(LogLevel::Error, "file", "cannot hold a temporary file for %s", path.c_str());
    return false;
}

bool CAtomicFile::Flush()
{
    if (m_failed) return false;
    if (!m_buffer.empty() && !WriteAll(m_fd, m_buffer.data(), m_buffer.size())) {
        Logf(LogLevel::Error, "file", "cannot write %s: %s", m_temp.c_str(), std::strerror(errno));
        m_failed = true;
        return false;
    }
    StartWriteback(m_fd, m_length, m_length + m_buffer.size());
    m_length += m_buffer.size();
    m_buffer.clear();
    return true;
}

bool CAtomicFile::Write(const void* data, size_t size)
{
    if (m_fd < 0 || m_failed) return false;
    if (size == 0) return true;
    m_endsInHole = false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (m_buffer.size() + size <= m_buffer.capacity()) {
        m_buffer.insert(m_buffer.end(), p, p + size);
        return true;
    }
    if (!Flush()) return false;
    if (size < m_buffer.capacity()) {
        m_buffer.insert(m_buffer.end(), p, p + size);
        return true;
    }
    if (!WriteAll(m_fd, p, size)) {
        Logf(LogLevel::Error, "file", "cannot write %s: %s", m_temp.c_str(), std::strerror(errno));
        m_failed = true;
        return false;
    }
    StartWriteback(m_fd, m_length, m_length + size);
    m_length += size;
    return true;
}

bool CAtomicFile::WriteZeros(size_t size)
{
    if (m_fd < 0 || m_failed) return false;
    if (size == 0) return true;
    if (!Flush()) return false;
    if (size > size_t(INT64_MAX) || ::lseek(m_fd, off_t(size), SEEK_CUR) < 0) {
        Logf(LogLevel::Error, "file", "cannot write %s: %s", m_temp.c_str(), std::strerror(errno));
        m_failed = true;
        return false;
    }
    m_endsInHole = true;
    m_length += size;
    return true;
}

bool CAtomicFile::Commit()
{
    if (m_fd < 0) return false;
    bool ok = Flush();
    if (ok && m_endsInHole) {
        if (::ftruncate(m_fd, off_t(m_length)) != 0) {
            Logf(LogLevel::Error, "file", "cannot set the length of %s: %s", m_temp.c_str(), std::strerror(errno));
            ok = false;
        }
    }
    if (ok && ::fchmod(m_fd, m_mode) != 0) {
        Logf(LogLevel::Error, "file", "cannot set the mode of %s: %s", m_temp.c_str(), std::strerror(errno));
        ok = false;
    }
    if (ok && ::fsync(m_fd) != 0) {
        Logf(LogLevel::Error, "file", "cannot sync %s: %s", m_temp.c_str(), std::strerror(errno));
        ok = false;
    }
    // Renamed while the lock is still held, so that no other writer's clean-up can take it away first.
    if (ok && ::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        Logf(LogLevel::Error, "file", "cannot put %s in place: %s", m_path.c_str(), std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        Discard();
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    m_temp.clear();
    m_buffer = {};
    // The rename reaches the disk only with its folder.
    std::string folder, name;
    SplitPath(m_path, folder, name);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || ::fsync(dirFd) != 0)
        Logf(LogLevel::Warning, "file", "cannot sync the folder of %s: %s", m_path.c_str(), std::strerror(errno));
    if (dirFd >= 0) ::close(dirFd);
    return true;
}

void CAtomicFile::Discard()
{
    if (m_fd >= 0) {
        ::unlink(m_temp.c_str()); // before the lock goes with the descriptor
        ::close(m_fd);
        m_fd = -1;
    }
    m_temp.clear();
    m_buffer = {};
    m_failed = false;
    m_endsInHole = false;
    m_length = 0;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::optional<mode_t> mode)
{
    CAtomicFile file;
    return file.Open(path, mode) && file.Write(data, size) && file.Commit();
}

bool WriteTextIfChanged(const std::string& path, const std::string& text, bool* written)
{
    if (written) *written = false;
    std::string old;
    if (ReadWholeFile(path, text.size(), old, MissingFile::Quiet) == ReadResult::Ok && old == text) return true;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!WriteFileAtomic(path, text.data(), text.size())) return false;
    if (written) *written = true;
    return true;
}

const char* ReadResultText(ReadResult result)
{
    switch (result) {
    case ReadResult::Ok:
        return "read";
    case ReadResult::TooLarge:
        return "larger than allowed";
    case ReadResult::Unreadable:
        return "cannot be read";
    }
    return "?";
}

namespace {

template <class Buffer>
ReadResult ReadWholeInto(const std::string& path, size_t maxSize, Buffer& out, MissingFile missing)
{
    // O_NONBLOCK: a named pipe under the file's name must be refused below, not waited on for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        Logf(err == ENOENT && missing == MissingFile::Quiet ? LogLevel::Debug : LogLevel::Warning, "file",
             "cannot open %s: %s", path.c_str(), std::strerror(err));
        return ReadResult::Unreadable;
    }
    struct stat st;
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
    Buffer buf(static_cast<size_t>(st.st_size), 0);
    const bool ok = ReadAll(fd, reinterpret_cast<uint8_t*>(buf.data()), buf.size());
    ::close(fd);
    if (!ok) {
        Logf(LogLevel::Warning, "file", "cannot read %s whole (a read error, or it shrank)", path.c_str());
        return ReadResult::Unreadable;
    }
    out.swap(buf);
    return ReadResult::Ok;
}

} // namespace

ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out, MissingFile missing)
{
    return ReadWholeInto(path, maxSize, out, missing);
}

ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::string& out, MissingFile missing)
{
    return ReadWholeInto(path, maxSize, out, missing);
}

std::FILE* OpenRegularFile(const std::string& path)
{
    // O_NONBLOCK: a named pipe under the file's name must be refused below, not waited on for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        Logf(err == ENOENT ? LogLevel::Debug : LogLevel::Warning, "file", "cannot open %s: %s", path.c_str(),
             std::strerror(err));
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Logf(LogLevel::Warning, "file", "refused %s: not a regular file", path.c_str());
        ::close(fd);
        return nullptr;
    }
    // Reads of a regular file never wait: the flag changes nothing for them, but is dropped all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

std::optional<uint64_t> FileSizeOf(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}
