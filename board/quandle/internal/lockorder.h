#pragma once
// Scope locks on the board library's critical sections that check, in the taking thread, the order of taking:
// mcu, then forward, then mailbox, then register modify, then usb; image write before usb. Taking a lock that ranks at
// or before one already held (other than entering the same lock again) is counted and reported, so a test running many
// callers at once can show that the order holds.
#include "platform/kernel/sync.h"

#include <cstdint>

namespace quandle {

enum class LockRank : int { Mcu = 1, Forward = 2, Mailbox = 3, ImageWrite = 3, Modify = 4, Usb = 5 };

class CBoardLock
{
  public:
    CBoardLock(CCriticalSection& cs, LockRank rank);
    ~CBoardLock();
    CBoardLock(const CBoardLock&) = delete;
    CBoardLock& operator=(const CBoardLock&) = delete;

  private:
    CCriticalSection& m_cs;
};

// Lock-order violations seen since the library was loaded.
uint64_t LockOrderViolations();

} // namespace quandle
