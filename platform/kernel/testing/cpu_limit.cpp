/*
 * Keeps the CPU level limit in one process-wide atomic that the exported hook reads. LimitCpuLevel
 * writes it, and CCpuLevelLimit saves the raw value and restores it around a scope.
 */
#include "platform/kernel/testing/cpu_limit.h"

#include <atomic>
#include <cctype>

namespace {

// One past the top level stands for no limit, so the hook's value lies above every level.
constexpr unsigned kNoLimit = unsigned(kTopCpuLevel) + 1;
std::atomic<unsigned> g_limit{kNoLimit};

} // namespace

// The hook the gate reads (a weak reference there).
extern "C" __attribute__((visibility("default"))) unsigned VelkorCpuLevelLimit()
{
    return g_limit.load(std::memory_order_relaxed);
}

void LimitCpuLevel(CpuLevel limit)
{
    g_limit.store(limit >= kTopCpuLevel ? kNoLimit : unsigned(limit), std::memory_order_relaxed);
}

// Saves the raw stored value, kNoLimit included, so the destructor puts back exactly what was
// there, even when that was no limit.
CCpuLevelLimit::CCpuLevelLimit(CpuLevel limit) : m_before(g_limit.load(std::memory_order_relaxed))
{
    LimitCpuLevel(limit);
}

CCpuLevelLimit::~CCpuLevelLimit()
{
    g_limit.store(m_before, std::memory_order_relaxed);
}

std::string CpuLevelTestName(CpuLevel level)
{
    std::string name = CpuLevelName(level);
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
}

std::string CpuLevelSkipReason(CpuLevel level)
{
    if (level <= OfferedCpuLevel()) return {};
    const std::string lacks = CpuLevelLacks(level);
    return std::string("this processor lacks ") + lacks + ", which the " + CpuLevelName(level) + " level needs";
}
