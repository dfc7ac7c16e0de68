#pragma once
// The head waveform records of the print-job library: a waveform set as the parameter block carries three of them,
// and the per-channel voltage look-up table that the main program owns and the library fills by measurement.
//
// Little-endian, fixed-width fields, natural alignment; every named offset is checked below.
#include <cstddef>
#include <cstdint>

#include "common/print_param.h"

// One segment (phase) of a drive waveform: 8 points, each a width (microseconds) and a voltage factor (of the
// channel voltage). 25 words.
struct tag_GHWAVESEG
{
    // +0 bit pattern of the segment (bits 0 to 7); the board takes its complement as the segment's M/N value
    uint32_t dwBits;
    uint32_t reserved4[8];
    float fWidth[8];  // +36 point widths (us); 0 or less: the point is skipped
    float fFactor[8]; // +68 point voltage factors
};
static_assert(offsetof(tag_GHWAVESEG, fWidth) == 36);
static_assert(offsetof(tag_GHWAVESEG, fFactor) == 68);
static_assert(sizeof(tag_GHWAVESEG) == 100);

// One drive table: its base voltage and 8 segments. 201 words.
struct tag_GHWAVETABLE
{
    float fBaseVoltage; // +0 channel voltage when the head table gives none (volts)
    tag_GHWAVESEG Seg[8];
};
static_assert(offsetof(tag_GHWAVETABLE, Seg) == 4);
static_assert(sizeof(tag_GHWAVETABLE) == 804);

// A waveform set (12,876 bytes): the gray parameter words, then 16 drive tables. Tables 0 to 5 serve heads 0 to
// 5, table 6 white heads, table 7 varnish heads.
struct tag_GHWAVETIMESEG
{
    uint32_t dwGrayMode;   // +0 first gray parameter word (mode)
    uint32_t dwGrayTiming; // +4 second gray parameter word (timing fields of 3 bits)
    uint32_t reserved8;
    tag_GHWAVETABLE Table[16]; // +12
};
static_assert(offsetof(tag_GHWAVETIMESEG, Table) == 12);
static_assert(sizeof(tag_GHWAVETIMESEG) == 12876);
// The parameter block carries three sets back to back.
static_assert(sizeof(tag_PRINT_PARAM::WaveSets[0]) == sizeof(tag_GHWAVETIMESEG));
static_assert(offsetof(tag_PRINT_PARAM, WaveSets) == 76488);

// The parameter block's waveform set s (0 to 2). The block's bytes are naturally aligned for the record.
inline tag_GHWAVETIMESEG* WaveSet(tag_PRINT_PARAM& block, unsigned s)
{
    static_assert(offsetof(tag_PRINT_PARAM, WaveSets) % alignof(tag_GHWAVETIMESEG) == 0);
    return reinterpret_cast<tag_GHWAVETIMESEG*>(block.WaveSets[s < 3 ? s : 2]);
}

// The voltage look-up table (1,049,628 bytes): per channel, the driver setting that gives the voltage
// fLowest + i x fStep, for i from 0 while that voltage is below fHighest.
constexpr int kVolLktChannels = 256;
constexpr int kVolLktEntries = 1024;
struct tag_WaveVolAdjLKT
{
    uint32_t reserved0;
    uint32_t dwState;                    // +4 1 complete, 2 complete but a channel could not be measured; 0 none
    uint32_t bComputed;                  // +8 1 once computed
    float fLowest;                       // +12 volts of entry 0
    float fHighest;                      // +16 volts where the entries end
    float fStep;                         // +20 volts between entries
    uint32_t bMeasured[kVolLktChannels]; // +24 the channel has entries
    int32_t nSetting[kVolLktChannels][kVolLktEntries]; // +1048
    uint32_t reserved1049624;
};
static_assert(offsetof(tag_WaveVolAdjLKT, dwState) == 4);
static_assert(offsetof(tag_WaveVolAdjLKT, bComputed) == 8);
static_assert(offsetof(tag_WaveVolAdjLKT, fLowest) == 12);
static_assert(offsetof(tag_WaveVolAdjLKT, fHighest) == 16);
static_assert(offsetof(tag_WaveVolAdjLKT, fStep) == 20);
static_assert(offsetof(tag_WaveVolAdjLKT, bMeasured) == 24);
static_assert(offsetof(tag_WaveVolAdjLKT, nSetting) == 1048);
static_assert(sizeof(tag_WaveVolAdjLKT) == 1049628);
