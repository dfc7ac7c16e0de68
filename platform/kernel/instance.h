#pragma once
// A single-instance lock: an flock'ed file "<name>.lock" in $XDG_RUNTIME_DIR/velkor (when that is unset, in
// velkor/ of the user's cache folder, $XDG_CACHE_HOME or ~/.cache), named after the system's mutex name with every
// character outside [A-Za-z0-9_.-] replaced by '_'. The folder is made 0700 and must belong to the user (not a symbolic
// link); when it cannot be had, LockPath is empty and TryAcquire fails. The kernel frees the lock when the holder dies,
// even after a crash; the file stays.
#include "platform/kernel/velkor_kernel_export.h"
#include <string>

VELKOR_KERNEL_INTERFACE_BEGIN

class CInstanceLock
{
  public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when this process now holds the lock; false when another process holds it.
    [[nodiscard]] bool TryAcquire(const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    static std::string LockPath(const std::string& name);

  private:
    int m_fd = -1;
};

VELKOR_KERNEL_INTERFACE_END
