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

namespace {

// The section must belong to this user: another user could otherwise plant a section under our name.
bool OwnedByUs(int fd, struct stat& st, const std::string& posix)
{
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) return true;
    Logf(LogLevel::Error, "kernel", "shared section %s refused: it belongs to another user", posix.c_str());
    return false;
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

std::string CSharedSection::PosixName(const std::string& name)
{
    return "/velkor-" + std::to_string(static_cast<unsigned long>(geteuid())) + "-" + PortableName(name) + NameSuffix();
}

bool CSharedSection::Create(const std::string& name, size_t size)
{
    Close();
    if (name.empty() || size == 0) {
        Log(LogLevel::Error, "kernel", "shared section needs a name and a size");
        return false;
    }
    const std::string posix = PosixName(name);
    const int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Logf(LogLevel::Error, "kernel", "cannot create shared section %s: %s", posix.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st
    {
    };
    bool ok = OwnedByUs(fd, st, posix);
    if (ok && st.st_size == 0) {
        ok = ftruncate(fd, static_cast<off_t>(size)) == 0; // new (or its creator has not sized it yet)
        if (!ok)
            Logf(LogLevel::Error, "kernel", "cannot size shared section %s: %s", posix.c_str(), std::strerror(errno));
    } else if (ok && static_cast<uint64_t>(st.st_size) < size) {
        Logf(LogLevel::Error, "kernel", "shared section %s holds %llu bytes, %zu asked for", posix.c_str(),
             static_cast<unsigned long long>(st.st_size), size);
        ok = false;
    }
    if (ok) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<uint8_t*>(p);
            m_size = size;
        } else {
            Logf(LogLevel::Error, "kernel", "cannot map shared section %s: %s", posix.c_str(), std::strerror(errno));
        }
    }
    ::close(fd);
    return m_data != nullptr;
}

bool CSharedSection::Open(const std::string& name, size_t size, bool writable)
{
    Close();
    if (name.empty()) {
        Log(LogLevel::Error, "kernel", "shared section needs a name");
        return false;
    }
    const std::string posix = PosixName(name);
    const int fd = shm_open(posix.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0) {
        // Often just "not there yet" (a RIP that has not made its ring): not worth more than a debug line.
        Logf(errno == ENOENT ? LogLevel::Debug : LogLevel::Warning, "kernel", "cannot open shared section %s: %s",
             posix.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st
    {
    };
    if (!OwnedByUs(fd, st, posix)) {
        ::close(fd);
        return false;
    }
    const uint64_t have = static_cast<uint64_t>(st.st_size);
    if (size == 0) size = static_cast<size_t>(have); // the whole section
    if (size > 0 && have >= size) {
        void* p = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<uint8_t*>(p);
            m_size = size;
        } else {
            Logf(LogLevel::Warning, "kernel", "cannot map shared section %s: %s", posix.c_str(), std::strerror(errno));
        }
    } else {
        Logf(LogLevel::Warning, "kernel", "shared section %s holds %llu bytes, %zu asked for", posix.c_str(),
             static_cast<unsigned long long>(have), size);
    }
    ::close(fd);
    return m_data != nullptr;
}

void CSharedSection::Close()
{
    if (m_data) {
        munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
}

void CSharedSection::Remove(const std::string& name)
{
    shm_unlink(PosixName(name).c_str());
}
