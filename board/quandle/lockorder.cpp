#include "board/quandle/internal/lockorder.h"

#include "platform/kernel/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace quandle {

namespace {

struct Held
{
    CCriticalSection* cs;
    int rank;
};

// The locks a thread holds, in the order taken. Plain data without a destructor: a board call made while the
// process exits (a static object's destructor closing the board) comes after the thread's thread-local objects
// were destroyed, and must still find this list as it was. Scope locks end in the reverse order of their taking,
// so the ones taken beyond the list's room are only counted, and end first.
constexpr int kHeldRoom = 16;
struct HeldLocks
{
    Held entries[kHeldRoom];
    int count;
    int beyond;
};
thread_local HeldLocks t_held{};
std::atomic<uint64_t> g_violations{0};

} // namespace

CBoardLock::CBoardLock(CCriticalSection& cs, LockRank rank) : m_cs(cs)
{
    const int r = int(rank);
    bool reentry = false;
    bool outOfOrder = false;
    for (int i = 0; i < t_held.count; ++i) {
        const Held& h = t_held.entries[i];
        if (h.cs == &cs)
            reentry = true;
        else if (h.rank >= r)
            outOfOrder = true;
    }
    if (outOfOrder && !reentry && g_violations.fetch_add(1) == 0)
        Logf(LogLevel::Error, "board", "lock of rank %d taken out of order", r);
    m_cs.Lock();
    if (t_held.count < kHeldRoom)
        t_held.entries[t_held.count++] = {&cs, r};
    else
        ++t_held.beyond;
}

CBoardLock::~CBoardLock()
{
    if (t_held.beyond > 0) {
        --t_held.beyond;
    } else {
        for (int i = t_held.count; i > 0; --i)
            if (t_held.entries[i - 1].cs == &m_cs) {
                std::copy(t_held.entries + i, t_held.entries + t_held.count, t_held.entries + i - 1);
                --t_held.count;
                break;
            }
    }
    m_cs.Unlock();
}

uint64_t LockOrderViolations()
{
    return g_violations.load();
}

} // namespace quandle
