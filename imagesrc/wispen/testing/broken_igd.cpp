// A RIP image driver that lacks one of the four functions (the one named by WISPEN_OMIT). Its IGD_Start leaves a
// mark beside the file it was given, so a test can see whether a host called into an incomplete driver.
#include <cstdio>
#include <string>

#include "imagesrc/pellow/igd.h"

#define OMIT_START 1
#define OMIT_INFO 2
#define OMIT_LINE 3
#define OMIT_CLOSE 4

#if WISPEN_OMIT != OMIT_START
VELKOR_IGD_EXPORT int IGD_Start(tag_IGD_START_PARAM* block)
{
    if (std::FILE* f = std::fopen((std::string(block->szPath) + ".started").c_str(), "wb")) std::fclose(f);
    return 1;
}
#endif

#if WISPEN_OMIT != OMIT_INFO
VELKOR_IGD_EXPORT int IGD_GetImageInfo(tag_PRT_IMAGE_INFO* info)
{
    *info = tag_PRT_IMAGE_INFO{};
    info->nXDpi = 720;
    info->nYDpi = 720;
    info->nWidth = 8;
    info->nHeight = 1;
    info->nBytesPerLine = 1;
    info->nPlanes = 1;
    return 1;
}
#endif

#if WISPEN_OMIT != OMIT_LINE
VELKOR_IGD_EXPORT int IGD_GetLineData(unsigned char* dst, int, int)
{
    *dst = 0xFF;
    return 1;
}
#endif

#if WISPEN_OMIT != OMIT_CLOSE
VELKOR_IGD_EXPORT void IGD_Close() {}
#endif
