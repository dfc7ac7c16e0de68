#pragma once
// The built-in head types and the quick layout that computes a record's whole channel map and nozzle positions
// from a few numbers; the head move that gives one physical head's entries to another head number.
#include <cstdint>

#include "common/pcs_records.h"

struct HeadTypeInfo
{
    const char* name;
    int channels;     // data channels of one head
    int order[16];    // physical channel of each nozzle row
    float rowXMm[16]; // X offset of each nozzle row
};
// Indexed by the header's head type.
extern const HeadTypeInfo kHeadTypes[kPcsHeadTypeCount];
constexpr int kHeadTypeSG1024 = 14, kHeadTypeKyJ = 15, kHeadTypeSamba = 17, kHeadTypeRicohG5 = 10;
// Channels of one head of a type (the 32-channel type included); 0 for a type outside the list.
int HeadTypeChannels(int type);

struct QuickLayoutInput
{
    int coloursPerHead = 1;
    float groupDistanceMm = 0;
    float headSpacingMm = 0;
    int overlapNozzles = 0;
    bool reversedY = false;
    bool crossedGroups = false;
    int colourOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    int groupOrder = 0; // 0 by group number, 1 reversed
    bool homeRight = false;
};

enum class QuickLayoutResult {
    Ok,
    UnknownHeadType, // the head type is not one of the list
    TooManySplits,   // the head's channels over the colours per head give more splits than a record holds
};

// The colours per head a quick layout starts with: channels per head over the record's split count (2 for
// "Ricoh-G5" and "SG1024", else 1, while the split count is below 1).
int DefaultColoursPerHead(int headType, const tag_PrintHeadOpt& rec);

// Lays the record out for the head type. Refused layouts change nothing.
QuickLayoutResult QuickLayout(tag_PrintHeadOpt& rec, int headType, const QuickLayoutInput& in);

// Every entry of the record's colours, groups and splits whose channel belongs to physical head fromHead (channel
// over channelsPerHead) moves to head toHead, and its X position (the home side's word) moves by offsetMm.
void HeadMove(tag_PrintHeadOpt& rec, int channelsPerHead, int fromHead, int toHead, float offsetMm, bool homeRight);
