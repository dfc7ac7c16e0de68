#include "platform/kernel/shmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/portable_name.h"

namespace {

// The section must belong to this user: another user could otherwise plant a section under our name.
bool OwnedByUs(int fd, struct stat& st)
{
    return fstat(fd, &st) == 0 && st.st_uid == geteuid();
}

} // namespace

CSharedSection::~CSharedSection() { Close(); }

std::string CSharedSection::PosixName(const std::string& name)
{
    return "/velkor-" + std::to_string(static_cast<unsigned long>(geteuid())) + "-" + PortableName(name);
}

bool CSharedSection::Create(const std::string& name, size_t size)
{
    Close();
    if (name.empty() || size == 0)
        return false;
    const std::string posix = PosixName(name);
    const int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = OwnedByUs(fd, st);
    if (ok && st.st_size == 0)
        ok = ftruncate(fd, static_cast<off_t>(size)) == 0; // new (or its creator has not sized it yet)
    else if (ok)
        ok = static_cast<uint64_t>(st.st_size) >= size;
    if (ok) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<uint8_t*>(p);
            m_size = size;
        }
    }
    ::close(fd);
    return m_data != nullptr;
}

bool CSharedSection::Open(const std::string& name, size_t size, bool writable)
{
    Close();
    if (name.empty())
        return false;
    const std::string posix = PosixName(name);
    const int fd = shm_open(posix.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st{};
    const uint64_t have = OwnedByUs(fd, st) ? static_cast<uint64_t>(st.st_size) : 0;
    if (size == 0)
        size = static_cast<size_t>(have); // the whole section
    if (size > 0 && have >= size) {
        void* p = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<uint8_t*>(p);
            m_size = size;
        }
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

void CSharedSection::Remove(const std::string& name) { shm_unlink(PosixName(name).c_str()); }
