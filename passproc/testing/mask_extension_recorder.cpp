// A mask extension module that counts its calls and otherwise changes nothing: no lines of its own, no feather
// nozzles, lines left as they are. The test reads the counts through QV_TestCounts.
#include <atomic>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_init{0}, g_lineOff{0}, g_lineMask{0}, g_release{0}, g_lastPass{-1};
} // namespace

EXPORT int QV_InitTaskMask(int, int, int, int, int, int, int, int, unsigned, int* featherNozzles)
{
    ++g_init;
    if (featherNozzles) *featherNozzles = 0;
    return 0;
}

EXPORT int QV_GetPassImgLineOff(int pass)
{
    ++g_lineOff;
    g_lastPass = pass;
    return -1;
}

EXPORT int QV_SrcDataLineMask(int, int, int, int, int, int, int, unsigned char*, unsigned)
{
    ++g_lineMask;
    return 0;
}

EXPORT int QV_ReleaseMask()
{
    ++g_release;
    return 1;
}

// init, line offset, line mask, release, last pass asked.
EXPORT void QV_TestCounts(int* out)
{
    out[0] = g_init;
    out[1] = g_lineOff;
    out[2] = g_lineMask;
    out[3] = g_release;
    out[4] = g_lastPass;
}
