// A mask extension module for the binding tests. Built once whole and once without each of its functions
// (PASSPROC_WITHOUT names the one left out).
#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef PASSPROC_WITHOUT
#define PASSPROC_WITHOUT 0
#endif

#if PASSPROC_WITHOUT != 1
EXPORT int QV_InitTaskMask(int, int, int, int, int, int, int, int, unsigned, int* featherNozzles)
{
#ifdef PASSPROC_FEATHER_NOZZLES
    // The variant that takes feathering and masking over with this many feather nozzles.
    if (featherNozzles) *featherNozzles = PASSPROC_FEATHER_NOZZLES;
    return 3;
#else
    if (featherNozzles) *featherNozzles = 0;
    return 0;
#endif
}
#endif
#if PASSPROC_WITHOUT != 2
EXPORT int QV_GetPassImgLineOff(int)
{
    return -1;
}
#endif
#if PASSPROC_WITHOUT != 3
EXPORT int QV_SrcDataLineMask(int, int, int, int, int, int, int, unsigned char*, unsigned)
{
    return 0;
}
#endif
#if PASSPROC_WITHOUT != 4
EXPORT int QV_ReleaseMask()
{
    return 1;
}
#endif
