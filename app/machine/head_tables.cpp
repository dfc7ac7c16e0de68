/*
 * Holds the fixed lookup tables for the head grids: a kind table, a type table and a label table.
 * Each has a bounds-checked accessor that returns null or "" outside it. The file also gives each
 * kind its voltage ceiling and copies the parameter block's head table out and back as one block
 * of bytes, at offsets the header's static_asserts fix.
 */
#include "app/machine/head_tables.h"

#include <cstring>

namespace {

// Both row tables have kKinds rows, so one bound serves both accessors.
constexpr int kKinds = 23;
constexpr tag_TVHeadKindRow kKindTable[kKinds] = {
    {1, 0, 0, 0, 0, 0, 0},    {2, 1, 0, 0, 0, 0, 0},    {2, 2, 0, 0, 0, 0, 0},   {2, 2, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0},    {1, 1, 0, 0, 0, 0, 0},    {1, 1, 0, 0, 0, 0, 0},   {4, 2, 2, 0, 0, 0, 0},
    {2, 16, 0, 0, 0, 0, 0},   {2, 0, 0, 0, 0, 0, 0},    {4, 4, 1, 0, 1, 5, 0},   {2, 2, 1, 0, 3, 5, 0},
    {2, 1, 0, 0, 4, 0, 0},    {4, 6, 1, 0, 0, 5, 0},    {8, 2, 1, 0, 2, 14, 10}, {16, 2, 1, 0, 8, 5, 0},
    {4, 1, 0, 0, 4, 6, 0},    {32, 1, 0, 0, 4, 15, 0},  {4, 1, 0, 0, 4, 6, 0},   {4, 32, 0, 0, 0, 0, 0},
    {6, 3, 0, 5, 16, 17, 18}, {4, 3, 0, 5, 16, 17, 18}, {4, 1, 0, 0, 4, 6, 0},
};

constexpr tag_VTHeadTypeRow kTypeTable[kKinds] = {
    {1, 0, 0, 0, 0}, {2, 2, 1, 0, 0},  {2, 4, 1, 0, 11},  {2, 4, 1, 0, 0},   {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0},
    {1, 1, 1, 0, 0}, {4, 2, 2, 0, 0},  {2, 16, 0, 0, 0},  {2, 0, 0, 0, 0},   {4, 4, 1, 5, 1}, {2, 2, 1, 5, 3},
    {2, 1, 0, 0, 3}, {4, 6, 1, 5, 0},  {8, 1, 3, 14, 4},  {16, 2, 1, 5, 8},  {4, 1, 2, 6, 4}, {32, 2, 3, 15, 13},
    {4, 1, 2, 6, 4}, {4, 32, 2, 0, 0}, {6, 3, 4, 17, 16}, {4, 3, 4, 17, 16}, {4, 1, 2, 6, 4},
};

constexpr int kLabelRows = 19;
constexpr char kLabels[kLabelRows][8][8] = {
    {"VH2-L", "VH2-R", "LA", "LB", "RA", "RB"},
    {"A", "B", "C", "D"},
    {"VR1-4", "VR5-8"},
    {"VR", "VL"},
    {"VH"},
    {"Temp"},
    {"T1", "T2"},
    {"PW(ns)"},
    {"CHA", "CHB"},
    {"WF A", "WF B"},
    {"PW1", "PW2"},
    {"LVH", "LVL", "RVH", "RVL"},
    {"T1", "T2", "T3"},
    {"VH", "VI"},
    {"PHT", "HBT", "AIB"},
    {"DT", "PHA", "PHB"},
    {"VH1", "VH2", "VH3"},
    {"PT1", "PT2", "PT3", "CT"},
    {"PW1", "GAP1", "PW2", "GAP2", "PW3", "CNT", "PW4", "CNT"},
};

} // namespace

const tag_TVHeadKindRow* TVHeadKind(uint32_t kind)
{
    // The unsigned compare also rejects negative kinds cast in. For example, uint32_t(-1) gives
    // null.
    return kind < uint32_t(kKinds) ? &kKindTable[kind] : nullptr;
}

float TVMaxVoltage(uint32_t kind)
{
    switch (kind) {
    case 7:
    case 12:
    case 14:
        return 105.0f;
    case 10:
        return 23.0f;
    case 15:
        return 28.5f;
    case 16:
    case 17:
    case 18:
        return 32.0f;
    default:
        // Kinds not listed, including kinds outside the table, get 20.
        return 20.0f;
    }
}

const tag_VTHeadTypeRow* VTHeadType(uint32_t type)
{
    return type < uint32_t(kKinds) ? &kTypeTable[type] : nullptr;
}

const char* HeadLabel(int row, int i)
{
    if (row < 0 || i < 0) return "";
    // The index is flattened over the 19x8 array, so entries past 8 run into the next row. For
    // example, row 1, i 9 gives flat 17, which is row 2, entry 1. Unfilled entries are
    // zero-filled.
    const int flat = row * 8 + i;
    // Anything past 152 flattened entries gives "".
    if (flat >= kLabelRows * 8) return "";
    return kLabels[flat / 8][flat % 8];
}

void ReadHeadTable(const tag_PRINT_PARAM& block, tag_TVHeadTable& table)
{
    // The whole table is copied, reserved bytes included, so a read-modify-write round trip keeps
    // them.
    std::memcpy(&table, reinterpret_cast<const uint8_t*>(&block) + offsetof(tag_PRINT_PARAM, fVoltage), sizeof table);
}

void WriteHeadTable(const tag_TVHeadTable& table, tag_PRINT_PARAM& block)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&block) + offsetof(tag_PRINT_PARAM, fVoltage), &table, sizeof table);
}
