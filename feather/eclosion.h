#pragma once
// The feathering plug-in as its host sees it: the parameter record, the module interface and the factory.
//
// A host loads the module by name, calls CreateModuleObject and drives the object through the five operations of
// CEclosionProcVirtual, in this slot order. The object is a CEclosionProc whose interface sits at its start, so the
// pointer handed out is the interface pointer. A host compiled on its own relies on the record's layout and the
// slot order below, both kept by the checks in this header.
#include <cstddef>
#include <cstdint>

struct tag_ECLOSION_PARAM
{
    uint32_t enable; // 0: processing does nothing
    uint32_t unused4;
    uint8_t maskType; // 0 fog at half level, 1 wave, 2 fog, 3 two-dimensional, 4 thread
    uint8_t unused9;
    uint16_t level;         // 0..100; above 100 counts as 100 where the builders clamp
    uint16_t overlapRows;   // rows two neighbouring passes share
    uint16_t bitsPerPixel;  // 1, 2 or 4
    uint16_t rowMultiplier; // scales the three row offsets below
    uint16_t unused18;
    int32_t step;          // pass phases across the mask width; feather heights are multiples of it
    uint32_t resolution;   // dpi; 720 selects the widest two-dimensional tile
    uint8_t headWidthCode; // two-dimensional tile: 3 gives 96 pixels, 4 gives 128, anything else 64
    uint8_t unused29;
    uint16_t leadingOffset;  // rows, times the row multiplier
    uint16_t trailingOffset; // rows, times the row multiplier
    uint16_t trailingShift;  // rows, times the row multiplier, modulo the step
};
static_assert(sizeof(tag_ECLOSION_PARAM) == 36);
static_assert(offsetof(tag_ECLOSION_PARAM, enable) == 0);
static_assert(offsetof(tag_ECLOSION_PARAM, unused4) == 4);
static_assert(offsetof(tag_ECLOSION_PARAM, maskType) == 8);
static_assert(offsetof(tag_ECLOSION_PARAM, unused9) == 9);
static_assert(offsetof(tag_ECLOSION_PARAM, level) == 10);
static_assert(offsetof(tag_ECLOSION_PARAM, overlapRows) == 12);
static_assert(offsetof(tag_ECLOSION_PARAM, bitsPerPixel) == 14);
static_assert(offsetof(tag_ECLOSION_PARAM, rowMultiplier) == 16);
static_assert(offsetof(tag_ECLOSION_PARAM, unused18) == 18);
static_assert(offsetof(tag_ECLOSION_PARAM, step) == 20);
static_assert(offsetof(tag_ECLOSION_PARAM, resolution) == 24);
static_assert(offsetof(tag_ECLOSION_PARAM, headWidthCode) == 28);
static_assert(offsetof(tag_ECLOSION_PARAM, unused29) == 29);
static_assert(offsetof(tag_ECLOSION_PARAM, leadingOffset) == 30);
static_assert(offsetof(tag_ECLOSION_PARAM, trailingOffset) == 32);
static_assert(offsetof(tag_ECLOSION_PARAM, trailingShift) == 34);

class CEclosionProcVirtual
{
  public:
    // Slot 0. Copies the record and builds masks A and B. 0 for a null record (nothing changes) and whenever a
    // mask was not fully built; 1 when both masks are ready.
    virtual int Init(const tag_ECLOSION_PARAM* param) = 0;
    // Slot 1. ANDs the masks into the seam rows of blockCount blocks of rowsPerBlock x bytesPerRow bytes. Always 1;
    // data the module cannot process safely is left as it is.
    virtual int Process(unsigned passIndex, int cycleFlag, int cycleDivisor, int passTotal, int blockCount,
                        unsigned char* data, int rowsPerBlock, int bytesPerRow, int rowInterleave, int reserved) = 0;
    // Slot 2. The enable word of the record.
    virtual int IsEnabled() = 0;
    // Slot 3. The feather line count.
    virtual uint16_t GetFeatherLines() = 0;
    // Slot 4. Frees both masks; 1.
    virtual int Release() = 0;
    // After the five, so that they keep their slots: a host may delete the object through the interface.
    virtual ~CEclosionProcVirtual() = default;
};

// Stores a new module object (both masks null) in *object and returns 1; stores null and returns 0 when it cannot
// be created.
extern "C" int CreateModuleObject(CEclosionProcVirtual** object);
