#include "platform/kernel/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/internal/portable_name.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

CInstanceLock::~CInstanceLock()
{
    Release();
}

std::string CInstanceLock::LockPath(const std::string& name)
{
    // Never a predictable name in /tmp that another user could make first and so make the lock look taken.
    const std::string dir = GetPrivateRuntimeFolder();
    if (dir.empty() || name.empty()) return {};
    return dir + "/" + PortableName(name) + ".lock";
}

bool CInstanceLock::TryAcquire(const std::string& name)
{
    Release();
    const std::string path = LockPath(name);
    if (path.empty()) {
        Logf(LogLevel::Error, "kernel", "no private folder for the instance lock \"%s\"", name.c_str());
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Logf(LogLevel::Error, "kernel", "cannot open the lock file %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // flock, not fcntl locks: a second open of the file in this same process must be refused too.
    int rc;
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno == EWOULDBLOCK)
            Logf(LogLevel::Info, "kernel", "%s is held by another process", path.c_str());
        else
            Logf(LogLevel::Error, "kernel", "cannot lock %s: %s", path.c_str(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The holder's pid, for people looking at the file; nothing reads it.
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = pwrite(fd, pid.data(), pid.size(), 0);
    }
    m_fd = fd;
    return true;
}

void CInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // the file stays: removing it would race with the next holder
        m_fd = -1;
    }
}
