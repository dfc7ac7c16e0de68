#pragma once
// The RIP image-driver interface: what a driver module in the RIP folder exports, the start block the host hands
// it, and the host stream callbacks through which a driver may read the host's mapped file or spool stream.
//
// A driver exports the four IGD_* functions unmangled. The host loads the module from the RIP folder at each
// driver-backed open, calls IGD_Start and IGD_GetImageInfo, asks IGD_GetLineData for lines (already flipped for
// bottom-up images; planes in the system's order, no plane table applied) and calls IGD_Close before unloading.
#include <cstddef>
#include <cstdint>

#include "common/image_records.h"

extern "C" {

// Host stream callbacks. One callback stream per process: a driver may have one stream open at a time.
// ExStreamOpen: a file stream when (mode & 3) == 1, else the spool ring; returns 1 when opened, else 0.
typedef int (*PFN_ExStreamOpen)(const char* path, unsigned mode);
// Bytes delivered (0 when no stream is open).
typedef int (*PFN_ExStreamRead)(char* buffer, unsigned length);
// Position after the call (0 when no stream is open). Origins: 0 start, 1 current, 2 stream-specific.
typedef int64_t (*PFN_ExStreamSeek)(int64_t offset, int origin);
typedef void (*PFN_ExStreamClose)();

constexpr int32_t kIgdVersion = 1001;
constexpr size_t kIgdPathChars = 260; // 259 characters and the terminator

// The block passed to IGD_Start; natural alignment.
struct tag_IGD_START_PARAM
{
    int32_t nVersion;           // 1001
    uint32_t dwMode;            // the open mode: bits 0-1 == 1 a file, other values the spool; bit 2 bottom-up
    char szPath[kIgdPathChars]; // the print file, zero-terminated
    PFN_ExStreamOpen pfnOpen;
    PFN_ExStreamRead pfnRead;
    PFN_ExStreamSeek pfnSeek;
    PFN_ExStreamClose pfnClose;
};

static_assert(offsetof(tag_IGD_START_PARAM, nVersion) == 0);
static_assert(offsetof(tag_IGD_START_PARAM, dwMode) == 4);
static_assert(offsetof(tag_IGD_START_PARAM, szPath) == 8);
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(offsetof(tag_IGD_START_PARAM, pfnOpen) == 272);
static_assert(offsetof(tag_IGD_START_PARAM, pfnRead) == 280);
static_assert(offsetof(tag_IGD_START_PARAM, pfnSeek) == 288);
static_assert(offsetof(tag_IGD_START_PARAM, pfnClose) == 296);
static_assert(sizeof(tag_IGD_START_PARAM) == 304);
#else
static_assert(offsetof(tag_IGD_START_PARAM, pfnOpen) == 268);
static_assert(offsetof(tag_IGD_START_PARAM, pfnRead) == 272);
static_assert(offsetof(tag_IGD_START_PARAM, pfnSeek) == 276);
static_assert(offsetof(tag_IGD_START_PARAM, pfnClose) == 280);
static_assert(sizeof(tag_IGD_START_PARAM) == 284);
#endif

// The four driver functions and their symbol names.
typedef int (*PFN_IGD_Start)(tag_IGD_START_PARAM* block);
typedef int (*PFN_IGD_GetImageInfo)(tag_PRT_IMAGE_INFO* info);
typedef int (*PFN_IGD_GetLineData)(unsigned char* dst, int line, int plane);
typedef void (*PFN_IGD_Close)();

} // extern "C"

constexpr const char* kIgdStartName = "IGD_Start";
constexpr const char* kIgdGetImageInfoName = "IGD_GetImageInfo";
constexpr const char* kIgdGetLineDataName = "IGD_GetLineData";
constexpr const char* kIgdCloseName = "IGD_Close";

// A driver module declares its exports with this, so that they stay unmangled and visible.
#define VELKOR_IGD_EXPORT extern "C" __attribute__((visibility("default")))
