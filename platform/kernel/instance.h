#pragma once
// A single-instance lock: an flock'ed file in $XDG_RUNTIME_DIR (or the private temporary area of the user when
// unset), named after the system's mutex name. The kernel frees it when the holder dies, even after a crash.
#include <string>

class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when this process now holds the lock; false when another process holds it.
    bool TryAcquire(const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    static std::string LockPath(const std::string& name);

private:
    int m_fd = -1;
};
