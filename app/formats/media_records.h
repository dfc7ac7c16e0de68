#pragma once
// Records of the media folder that only the main program reads: a medium (".mat", the record itself) and a layer
// layout (".lay": the layout data and their byte sum; the name is the file's). Print modes (".pmc") are
// tag_PRTMODE_PARAM of common/task_records.h. Little-endian, fixed-width fields, every offset checked below.
#include "common/task_records.h"

#include <cstddef>
#include <cstdint>

// One medium (400 bytes); the ".mat" file is the record itself.
struct tag_Medium_Property
{
    uint32_t dwId;        // +0 given by the media manager when the medium is added
    uint32_t dwCalib[24]; // +4 the calibration page's per-media block
    float fYFeedScale;    // +100 copy of the parameter block's media step factor (parameter +104)
    float fYStepScale;    // +104 copy of the parameter block's Y step scale factor (parameter +88)
    char szName[32];      // +108 at most 31 characters and a zero
    uint8_t reserved140[256];
    uint32_t dwSum; // +396 CalcByteSum of bytes 0..395
};

static_assert(sizeof(tag_Medium_Property) == 400);
static_assert(offsetof(tag_Medium_Property, dwId) == 0);
static_assert(offsetof(tag_Medium_Property, dwCalib) == 4);
static_assert(offsetof(tag_Medium_Property, fYFeedScale) == 100);
static_assert(offsetof(tag_Medium_Property, fYStepScale) == 104);
static_assert(offsetof(tag_Medium_Property, szName) == 108);
static_assert(offsetof(tag_Medium_Property, dwSum) == 396);

// The bytes of a medium that the media list's save over an existing name copies: the calibration block and the
// two step factors (+4..+107).
constexpr size_t kMediumCalibBegin = offsetof(tag_Medium_Property, dwCalib);
constexpr size_t kMediumCalibEnd = offsetof(tag_Medium_Property, szName);

// A layer layout in memory (68 bytes): the layout data and its name.
struct tag_PrtLayoutItem
{
    tag_LAYER_DATA Data; // +0 layer count and the eight layer words
    char szName[32];     // +36 1..31 characters and a zero
};

static_assert(sizeof(tag_PrtLayoutItem) == 68);
static_assert(offsetof(tag_PrtLayoutItem, Data) == 0);
static_assert(offsetof(tag_PrtLayoutItem, szName) == 36);

// A ".lay" file (40 bytes): the layout data and their byte sum.
struct tag_PrtLayoutFile
{
    tag_LAYER_DATA Data; // +0
    uint32_t dwSum;      // +36 CalcByteSum of bytes 0..35
};

static_assert(sizeof(tag_PrtLayoutFile) == 40);
static_assert(offsetof(tag_PrtLayoutFile, Data) == 0);
static_assert(offsetof(tag_PrtLayoutFile, dwSum) == 36);

// The layer counts a layout may have.
constexpr uint32_t kMinLayers = 1;
constexpr uint32_t kMaxLayers = 8;
