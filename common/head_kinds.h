#pragma once
// Head kinds: the parameter block's head type (tag_PRINT_PARAM::nHeadType) and the traits by which the pass
// processing, the pattern layouts and the simulated sheet treat some kinds apart from the plain ones. A kind
// that no trait names is a plain head: its nozzle rows in order, reversed unless the heads are mounted flipped.
#include <cstdint>

// Head types that something treats on their own.
constexpr uint32_t kHeadTypeGrayTwoLine = 13; // two lines to a channel pair, with grey modes of its own
constexpr uint32_t kHeadTypeFolded = 15;      // rows folded into two halves, the half chosen by channel bit 3
constexpr uint32_t kHeadTypeAngled = 17;      // angled head: 16 x 64 nozzles per block of 32 channels, sheared
constexpr uint32_t kHeadTypeHalfSwapped = 19; // each line's two halves swapped, odd channels mounted the other way
constexpr uint32_t kHeadTypeInterleaved = 22; // even and odd nozzles of a line in two interleaved blocks
constexpr uint32_t kHeadTypeTwoLine = 24;     // two lines to a channel pair
constexpr uint32_t kHeadTypeStaggered = 25;   // nozzles in staggered columns, placed by a table

// The angled head: its rows sheared along X, its channels packed 32 to a block.
constexpr bool IsAngledHead(uint32_t type)
{
    return type == kHeadTypeAngled;
}

// The staggered head: its nozzles placed by a placement table.
constexpr bool IsStaggeredHead(uint32_t type)
{
    return type == kHeadTypeStaggered;
}

// Heads converted to channel order by a form of their own, straight into the pass buffer: angled and staggered.
constexpr bool HasOwnConversion(uint32_t type)
{
    return IsAngledHead(type) || IsStaggeredHead(type);
}

// Heads wired by parity: the row order of a channel follows its parity (of its pair on a two-line head), not
// the mounting alone.
constexpr bool IsParityWiredHead(uint32_t type)
{
    switch (type) {
    case 2:
    case 10:
    case 11:
    case 12:
    case kHeadTypeGrayTwoLine:
    case kHeadTypeTwoLine:
        return true;
    default:
        return false;
    }
}

// Two-line heads: a channel pair shares one parity.
constexpr bool IsTwoLineHead(uint32_t type)
{
    return type == kHeadTypeGrayTwoLine || type == kHeadTypeTwoLine;
}

// Heads whose rows are placed in a fixed order of their own, never reversed for the mounting.
constexpr bool HasFixedRowOrder(uint32_t type)
{
    return type == kHeadTypeFolded || type == kHeadTypeHalfSwapped || type == kHeadTypeInterleaved;
}

// Heads with a nozzle layout of their own (not rows of evenly spaced nozzles).
constexpr bool HasOwnNozzleLayout(uint32_t type)
{
    return HasFixedRowOrder(type) || IsAngledHead(type) || IsStaggeredHead(type);
}

// On a head wired by parity: whether the rows of channel ch run reversed. An even channel (even pair on a
// two-line head) runs reversed unless the heads are mounted flipped, an odd one when they are.
constexpr bool ParityRowsReversed(uint32_t type, uint32_t channel, bool mountedFlipped)
{
    const uint32_t q = IsTwoLineHead(type) ? channel / 2 : channel;
    return (q % 2 == 0) != mountedFlipped;
}

// The data channels of one head of a type (the head-type table, types 0..22); 1 for any other type.
constexpr int kHeadTypeTableSize = 23;
constexpr int HeadTypeDataChannels(uint32_t type)
{
    constexpr int kChannels[kHeadTypeTableSize] = {1, 2, 2, 2,  1, 1,  1, 4, 2, 2, 4, 2,
                                                   2, 4, 8, 16, 4, 32, 4, 4, 6, 4, 4};
    return type < uint32_t(kHeadTypeTableSize) ? kChannels[type] : 1;
}
