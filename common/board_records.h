#pragma once
// Small records that cross to the board side: the motion configuration, the EEPROM record, the media
// measurement.
//
// Little-endian, fixed-width fields, natural alignment (every named offset is checked below, so nothing needs
// packing). Padding arrays (reservedN, at byte N) hold bytes that no one interprets; they are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

// The motion configuration record (88 bytes): built by the machine control from the parameter block's motion
// part (+44..+131, same layout) with the dividers recomputed, and handed whole to MOV_UpdateConfig.
struct tag_MOV_CONFIG
{
    uint32_t dwXSpeed[5];   // +0 speeds of X speed indices 0 to 4
    uint32_t dwYSpeed[5];   // +20 speeds of Y speed indices 0 to 4
    float fXScale;          // +40 pulses per X distance unit (also applied to X speeds)
    float fYScale;          // +44 pulses per Y distance unit (also applied to Y speeds)
    uint32_t dwXDivider;    // +48 bits 0 to 15 used
    uint32_t dwYDivider;    // +52 bits 0 to 15 used
    uint32_t dwFlags;       // +56 motion flag bits
    uint32_t dwReserved60;  // +60 carried, not read by the device layer
    float fYSpeedScale;     // +64 multiplies fYScale for Y speed indices other than 0
    float fRollYScale;      // +68 Y scale in roll work mode
    uint8_t bCarried72[16]; // +72 carried, not read by the device layer
};

static_assert(sizeof(tag_MOV_CONFIG) == 88);
static_assert(offsetof(tag_MOV_CONFIG, dwXSpeed) == 0);
static_assert(offsetof(tag_MOV_CONFIG, dwYSpeed) == 20);
static_assert(offsetof(tag_MOV_CONFIG, fXScale) == 40);
static_assert(offsetof(tag_MOV_CONFIG, fYScale) == 44);
static_assert(offsetof(tag_MOV_CONFIG, dwXDivider) == 48);
static_assert(offsetof(tag_MOV_CONFIG, dwYDivider) == 52);
static_assert(offsetof(tag_MOV_CONFIG, dwFlags) == 56);
static_assert(offsetof(tag_MOV_CONFIG, dwReserved60) == 60);
static_assert(offsetof(tag_MOV_CONFIG, fYSpeedScale) == 64);
static_assert(offsetof(tag_MOV_CONFIG, fRollYScale) == 68);
static_assert(offsetof(tag_MOV_CONFIG, bCarried72) == 72);

// The record kept at address 0 of the control board's EEPROM (1,180 bytes).
struct tag_EPROM_DATA
{
    uint32_t dwMarker;  // +0 fixed marker word put in before the read-back
    uint8_t Body[1172]; // +4 written and read unchanged
    uint32_t dwCrc;     // +1176 Crc32NoFinalXor of bytes 0..1175
};

static_assert(sizeof(tag_EPROM_DATA) == 1180);
static_assert(offsetof(tag_EPROM_DATA, dwMarker) == 0);
static_assert(offsetof(tag_EPROM_DATA, Body) == 4);
static_assert(offsetof(tag_EPROM_DATA, dwCrc) == 1176);

// The media measurement record (16 bytes); the parameter block keeps one at +176.
struct tag_MATERIAL_INFO
{
    int32_t nFarEdge;   // +0 X count of the edge farther from home, minus the edge offset
    int32_t nStartEdge; // +4 X count of the edge nearer home, minus the edge offset
    int32_t nWidth;     // +8 width in X counts: start edge - far edge
    int32_t nThickness; // +12 medium thickness in 0.0001 mm; not written by the measurement
};

static_assert(sizeof(tag_MATERIAL_INFO) == 16);
static_assert(offsetof(tag_MATERIAL_INFO, nFarEdge) == 0);
static_assert(offsetof(tag_MATERIAL_INFO, nStartEdge) == 4);
static_assert(offsetof(tag_MATERIAL_INFO, nWidth) == 8);
static_assert(offsetof(tag_MATERIAL_INFO, nThickness) == 12);
