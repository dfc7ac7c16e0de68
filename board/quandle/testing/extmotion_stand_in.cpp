// A stand-in outside motion module for the binding's test: it serves axis 1 and records what it is asked.
#include <cstdint>

namespace {

// Last arguments and call counts, read back through ExtMOVTest_Value; -1 and 0 mean the call has
// not happened.
int g_lastInitAxis = -1;
uint32_t g_lastInitDivider = 0;
int g_runs = 0;
int g_lastRunDirection = -1;
int g_lastRunPulses = 0;
uint32_t g_lastStopMask = 0;
int g_closes = 0;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ExtMOV_Init()
{
    return 2;
}

// Whatever axis is asked, reports it running in direction 1 with 4321 left, filling only the
// outputs it is given.
__attribute__((visibility("default"))) int ExtMOV_AxisIsRuning(int, int* direction, uint32_t* remaining)
{
    if (direction) *direction = 1;
    if (remaining) *remaining = 4321;
    return 1;
}

__attribute__((visibility("default"))) int ExtMOV_InitAxis(int axis, uint32_t divider2000)
{
    g_lastInitAxis = axis;
    g_lastInitDivider = divider2000;
    return 1;
}

// Counts runs and keeps the last direction and pulse count; the other arguments are ignored and
// the result is always 7.
__attribute__((visibility("default"))) int ExtMOV_Run(int, int direction, uint32_t, int pulses, uint32_t)
{
    ++g_runs;
    g_lastRunDirection = direction;
    g_lastRunPulses = pulses;
    return 7;
}

__attribute__((visibility("default"))) int ExtMOV_StopAxisRun(int, uint32_t mask)
{
    g_lastStopMask = mask;
    return 1;
}

__attribute__((visibility("default"))) int ExtMOV_QueryDYSyncError()
{
    return 5;
}

// The result is the sum of the four arguments, e.g. 1, 2, 3, 4 give 10.
__attribute__((visibility("default"))) int ExtMOV_ResetOrigin(int a, int b, int c, int d)
{
    return a + b + c + d;
}

__attribute__((visibility("default"))) int ExtMOV_GetEncPosition(int)
{
    return 100;
}

__attribute__((visibility("default"))) void ExtMOV_Close()
{
    ++g_closes;
}

// What the test reads back.
__attribute__((visibility("default"))) int ExtMOVTest_Value(int which)
{
    // Indices 0 to 6 select the recorded values in declaration order; any other index gives -1.
    // The divider and stop mask come back cast to int.
    switch (which) {
    case 0:
        return g_lastInitAxis;
    case 1:
        return int(g_lastInitDivider);
    case 2:
        return g_runs;
    case 3:
        return g_lastRunDirection;
    case 4:
        return g_lastRunPulses;
    case 5:
        return int(g_lastStopMask);
    case 6:
        return g_closes;
    default:
        return -1;
    }
}

} // extern "C"
