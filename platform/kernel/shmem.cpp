/*
 * Maps named sections, backed by files in the user's private runtime folder, so that other
 * processes see the same bytes. Path builds a section's file name from the sanitised name and the
 * optional environment suffix. Create and Open open that file without following links and without
 * blocking, and Refusal requires it to be this user's plain file. They then check its size against
 * the request, map it MAP_SHARED, and close the descriptor, since the mapping stays valid without
 * it. Each of them first drops any earlier mapping through Close and records the reason for a
 * failure in m_error, which is also logged; Remove unlinks only the name.
 */
#include "platform/kernel/shmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/internal/portable_name.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

namespace {

std::string OwnerRefusal(const std::string& path, uid_t owner)
{
    // Shared by the check after a failed open and by the fstat check, so both report the same
    // text.
    return "shared section " + path + " refused: it belongs to another user (uid " +
           std::to_string(static_cast<unsigned long>(owner)) + ")";
}

// Why the section's file could not be opened (errno from the open); empty when it simply is not there.
std::string OpenFailure(const std::string& path, int error)
{
    // An ENOENT result returns empty, so callers can treat a section that is simply not there as
    // no error. Otherwise lstat looks at the name itself, so a file or link owned by another user
    // is reported by its owner first.
    if (error == ENOENT) return {};
    struct stat st
    {
    };
    if (lstat(path.c_str(), &st) == 0 && st.st_uid != geteuid()) return OwnerRefusal(path, st.st_uid);
    // With O_NOFOLLOW, a symlink as the final component makes open fail with ELOOP.
    if (error == ELOOP) return "shared section " + path + " refused: it is a symbolic link";
    return "cannot open shared section " + path + ": " + std::strerror(error);
}

// The section must be this user's own plain file: anything else was not made by this user's programs.
std::string Refusal(int fd, struct stat& st, const std::string& path)
{
    // fstat on the open descriptor checks the very file that was opened, not whatever the name
    // points to by now.
    if (fstat(fd, &st) != 0) return "cannot look at shared section " + path + ": " + std::strerror(errno);
    if (st.st_uid != geteuid()) return OwnerRefusal(path, st.st_uid);
    if (!S_ISREG(st.st_mode)) return "shared section " + path + " refused: it is not a plain file";
    return {};
}

} // namespace

CSharedSection::~CSharedSection()
{
    Close();
}

std::string CSharedSection::NameSuffix()
{
    const char* suffix = std::getenv("VELKOR_SECTION_SUFFIX");
    return suffix && *suffix ? PortableName(suffix) : std::string();
}

std::string CSharedSection::Path(const std::string& name)
{
    const std::string folder = GetPrivateRuntimeFolder();
    if (folder.empty() || name.empty()) return {};
    return folder + "/" + PortableName(name) + NameSuffix() + ".section";
}

bool CSharedSection::Create(const std::string& name, size_t size)
{
    Close();
    m_error.clear();
    const std::string path = Path(name);
    if (path.empty() || size == 0) {
        // An empty name or a zero size gives the usage message; otherwise Path came back empty
        // because there is no private folder.
        m_error = name.empty() || size == 0 ? "a shared section needs a name and a size"
                                            : "no private folder for shared section " + name;
        Log(LogLevel::Error, "kernel", m_error);
        return false;
    }
    // O_NOFOLLOW refuses a symlink, and O_NONBLOCK keeps the open from waiting on a FIFO under the
    // name, which Refusal then rejects as not a plain file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        m_error = OpenFailure(path, error);
        // An empty result here means ENOENT, which with O_CREAT points to a missing folder, so the
        // generic create message is used.
        if (m_error.empty()) m_error = "cannot create shared section " + path + ": " + std::strerror(error);
        Log(LogLevel::Error, "kernel", m_error);
        return false;
    }
    struct stat st
    {
    };
    m_error = Refusal(fd, st, path);
    if (m_error.empty() && st.st_size == 0) {
        // New (or its creator has not sized it yet).
        if (ftruncate(fd, static_cast<off_t>(size)) != 0)
            m_error = "cannot size shared section " + path + ": " + std::strerror(errno);
    } else if (m_error.empty() && static_cast<uint64_t>(st.st_size) < size) {
        // A larger existing file is accepted and only its first size bytes are mapped: a 10-byte
        // section gives Create(…, 8) an 8-byte mapping, but makes Create(…, 48) fail.
        m_error = "shared section " + path + " holds " + std::to_string(st.st_size) + " bytes, " +
                  std::to_string(size) + " asked for";
    }
    if (m_error.empty()) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<uint8_t*>(p);
            m_size = size;
        } else {
            m_error = "cannot map shared section " + path + ": " + std::strerror(errno);
        }
    }
    ::close(fd);
    if (!m_error.empty()) Log(LogLevel::Error, "kernel", m_error);
    // Success is judged by m_data, which Close cleared at the start, so a leftover mapping cannot
    // count as success.
    return m_data != nullptr;
}

bool CSharedSection::Open(const std::string& name, size_t size, bool writable)
{
    Close();
    m_error.clear();
    const std::string path = Path(name);
    if (path.empty()) {
        m_error = name.empty() ? "a shared section needs a name" : "no private folder for shared section " + name;
        Log(LogLevel::Error, "kernel", m_error);
        return false;
    }
    // Without O_CREAT, a missing file gives ENOENT, which OpenFailure turns into an empty error.
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        m_error = OpenFailure(path, errno);
        // No file is often just "not there yet" (a RIP that has not made its ring): not worth more than a debug line.
        if (m_error.empty())
            Logf(LogLevel::Debug, "kernel", "no shared section %s", path.c_str());
        else
            Log(LogLevel::Warning, "kernel", m_error);
        return false;
    }
    struct stat st
    {
    };
    m_error = Refusal(fd, st, path);
    const uint64_t have = static_cast<uint64_t>(st.st_size);
    // A size of 0 takes the file's size; an empty file still yields 0 and is refused below rather
    // than mapped.
    if (size == 0) size = static_cast<size_t>(have); // the whole section
    // Checked before mapping: touching a mapping past the file's end would raise SIGBUS.
    if (m_error.empty() && (size == 0 || have < size))
        m_error = "shared section " + path + " holds " + std::to_string(have) + " bytes, " + std::to_string(size) +
                  " asked for";
    if (m_error.empty()) {
        void* p = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<uint8_t*>(p);
            m_size = size;
        } else {
            m_error = "cannot map shared section " + path + ": " + std::strerror(errno);
        }
    }
    ::close(fd);
    // This is logged as a warning, where Create uses an error; a missing section was already
    // logged at debug level above.
    if (!m_error.empty()) Log(LogLevel::Warning, "kernel", m_error);
    return m_data != nullptr;
}

void CSharedSection::Close()
{
    if (m_data) {
        // munmap needs the mapped length, so m_size is reset only after it.
        munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
}

void CSharedSection::Remove(const std::string& name)
{
    // The result of unlink is not checked, so removing a name that is not there does nothing.
    if (const std::string path = Path(name); !path.empty()) ::unlink(path.c_str());
}
