#pragma once
// The limit of the CPU feature gate (platform/kernel/cpu_level.h), for tests alone: the library that defines it,
// VelkorCpuLimit, is test-only, and the gate finds it through a hook no product binary defines.
//
// A test lowers the limit to run every kernel built for several instruction sets in the build at or below a level,
// and compares each build with the kernel's plain form on a machine that offers more. A level above the offered
// one leaves the gate at the offered level.
#include "platform/kernel/cpu_level.h"

// Sets the limit for the whole process until the next call; kTopCpuLevel lifts it.
void LimitCpuLevel(CpuLevel limit);

// The limit set for the scope's life, the one before put back at its end.
class CCpuLevelLimit
{
  public:
    explicit CCpuLevelLimit(CpuLevel limit);
    ~CCpuLevelLimit();
    CCpuLevelLimit(const CCpuLevelLimit&) = delete;
    CCpuLevelLimit& operator=(const CCpuLevelLimit&) = delete;

  private:
    unsigned m_before;
};

// Every level, lowest first, for a table of levels.
inline constexpr CpuLevel kEveryCpuLevel[] = {CpuLevel::Plain, CpuLevel::Baseline, CpuLevel::Sse42,
                                              CpuLevel::Avx2,  CpuLevel::Avx512,   CpuLevel::Avx512Bits};

// The level's name as a test's name takes it: letters and digits alone ("AVX512bits").
std::string CpuLevelTestName(CpuLevel level);

// The reason a test skips a level this machine does not offer ("the processor lacks avx512vbmi gfni"), empty when
// it offers the level.
std::string CpuLevelSkipReason(CpuLevel level);
