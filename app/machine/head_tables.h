#pragma once
// The head tables of the head pages: the temperature/voltage grid's kind table (rows of voltages, temperatures
// and pulse widths per head, with their label sets) and the head state grid's type table (channels per board,
// voltages and temperatures shown, their label rows). Both are indexed by the parameter block's head type but
// hold different numbers, so they are kept apart. A type outside a table has no row: callers show nothing for it.
#include <cstdint>

#include "common/print_param.h"

// One row of the temperature/voltage grid's kind table.
struct tag_TVHeadKindRow
{
    int channels; // data channels per head
    int vRows, tRows, pwRows;
    int vSet, tSet, pwSet; // label sets of the three groups
};
// The row of a kind; null for a kind outside the table.
const tag_TVHeadKindRow* TVHeadKind(uint32_t kind);
// The highest drive voltage the page accepts for a kind.
float TVMaxVoltage(uint32_t kind);

// One row of the state grid's head type table.
struct tag_VTHeadTypeRow
{
    int channels;               // C: data channels per head-driver board
    int voltages;               // V
    int temps;                  // T
    int tempLabels, voltLabels; // rows of the label table
};
const tag_VTHeadTypeRow* VTHeadType(uint32_t type);

// The label table both grids name their rows from: 19 rows of eight 8-byte names. Entry i of row r, running on
// into the following rows past 8 (as the grid's groups of more than 8 rows do); "" beyond the table.
const char* HeadLabel(int row, int i);

// The slots the grids hold: per head 16 voltages of each set, 4 temperatures, 12 pulse widths; per board 4
// names, 16 voltages, 4 temperatures; 64 heads or boards.
constexpr int kTVVoltSlots = 16, kTVTempSlots = 4, kTVPulseSlots = 12;
constexpr int kVTNameSlots = 4, kVTVoltSlots = 16, kVTTempSlots = 4;
constexpr int kHeadSlots = 64;
constexpr uint32_t kHeadTableChannels = 256;

// The head table of the parameter block (20,996 bytes from byte 34948): the pages work on a copy of it.
struct tag_TVHeadTable
{
    float fVoltage[256]; // +0 drive voltage, first set
    uint8_t reserved1024[13312];
    float fMaxVoltage; // +14336 maximum voltage accepted by the page
    uint8_t reserved14340[16];
    float fTempSetPoint[256]; // +14356
    float fVoltage2[256];     // +15380 drive voltage, second set
    uint8_t reserved16404[1024];
    uint32_t nPulseWidthNs[256]; // +17428
    uint8_t reserved18452[2544];
};
static_assert(sizeof(tag_TVHeadTable) == 20996);
static_assert(offsetof(tag_TVHeadTable, fMaxVoltage) == 14336);
static_assert(offsetof(tag_TVHeadTable, fTempSetPoint) == 14356);
static_assert(offsetof(tag_TVHeadTable, fVoltage2) == 15380);
static_assert(offsetof(tag_TVHeadTable, nPulseWidthNs) == 17428);
static_assert(offsetof(tag_PRINT_PARAM, fMaxVoltage) - offsetof(tag_PRINT_PARAM, fVoltage) == 14336);
static_assert(offsetof(tag_PRINT_PARAM, nPulseWidthNs) - offsetof(tag_PRINT_PARAM, fVoltage) == 17428);

// The head table of a parameter block, copied out and back in whole.
void ReadHeadTable(const tag_PRINT_PARAM& block, tag_TVHeadTable& table);
void WriteHeadTable(const tag_TVHeadTable& table, tag_PRINT_PARAM& block);
