#pragma once
// The one door from the converter threads to the channel-order conversion: everything one slot's conversion
// needs, and a single function that picks the conversion by head type.
#include <atomic>
#include <cstdint>

// Head types with conversions of their own: angled heads (slots handed out in blocks of 16, destinations in the
// pass buffer) and the head whose destinations also lie in the pass buffer.
constexpr uint32_t kHeadTypeAngled = 17;
constexpr uint32_t kHeadTypePlaced = 25;

// The column range that holds data in a pass, lowered and raised by the conversions of every slot.
struct tag_UsedColumns
{
    std::atomic<int32_t> first{0};
    std::atomic<int32_t> last{0};
};

struct tag_SlotConversion
{
    const uint8_t* source; // the slot's source rows
    uint8_t* destination;  // its destination (inside the pass buffer for the types 17 and 25)
    uint32_t sourceBytes;  // size of the source block
    uint32_t destinationBytes;
    uint32_t destinationStride; // bytes from one output column to the next (types 17 and 25)
    uint32_t reverseRows;       // the slot's direction flag
    uint32_t headRow;
    int slotIndex;
    const uint32_t* params; // the five conversion parameters of the pass
    int imageWidth;         // pixels
    int bitsPerPixel;
    int blockSize; // channels handed out together (16 for angled heads, else 1)
    tag_UsedColumns* usedColumns;
};

// Converts one slot into its destination by the head type of the parameter block.
void ConvertSlotByHeadType(uint32_t headType, const tag_SlotConversion& slot);
