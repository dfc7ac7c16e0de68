#include "board/quandle/internal/lockorder.h"

#include "platform/kernel/log.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace quandle {

namespace {

struct Held
{
    CCriticalSection* cs;
    int rank;
};

thread_local std::vector<Held> t_held;
std::atomic<uint64_t> g_violations{0};

} // namespace

CBoardLock::CBoardLock(CCriticalSection& cs, LockRank rank) : m_cs(cs)
{
    const int r = int(rank);
    bool reentry = false;
    bool outOfOrder = false;
    for (const Held& h : t_held) {
        if (h.cs == &cs)
            reentry = true;
        else if (h.rank >= r)
            outOfOrder = true;
    }
    if (outOfOrder && !reentry && g_violations.fetch_add(1) == 0)
        Logf(LogLevel::Error, "board", "lock of rank %d taken out of order", r);
    m_cs.Lock();
    t_held.push_back({&cs, r});
}

CBoardLock::~CBoardLock()
{
    for (size_t i = t_held.size(); i > 0; --i)
        if (t_held[i - 1].cs == &m_cs) {
            t_held.erase(t_held.begin() + long(i - 1));
            break;
        }
    m_cs.Unlock();
}

uint64_t LockOrderViolations()
{
    return g_violations.load();
}

} // namespace quandle
