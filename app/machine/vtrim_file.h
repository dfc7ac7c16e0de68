#pragma once
// The voltage-trim compensation file (".vtc", 105,492 bytes, little-endian, written whole): per head number the
// list of its trim points (temperature and signed trim), which heads were tabs of the page, the page flag, the
// enable mask, each head's integer, and the byte sum plus 1 at the end. One reader and one writer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One trim point, also the file's entry form.
struct tag_VTrimItem
{
    int32_t nTrim;  // +0 -127..127, shown as a signed 8-bit value
    uint32_t nTemp; // +4 degrees C, 0..60
};
static_assert(sizeof(tag_VTrimItem) == 8);
static_assert(offsetof(tag_VTrimItem, nTrim) == 0);
static_assert(offsetof(tag_VTrimItem, nTemp) == 4);

constexpr int kVTrimHeads = 256;
constexpr int kVTrimPointsPerHead = 50;

struct tag_VTrimFile
{
    uint32_t dwVersion;                                     // +0 4097
    tag_VTrimItem Points[kVTrimHeads][kVTrimPointsPerHead]; // +4 head h at 4 + 400 h
    uint32_t dwCount[kVTrimHeads];                          // +102404
    uint32_t dwIsTab[kVTrimHeads];                          // +103428
    uint32_t dwPageFlag;                                    // +104452
    uint32_t dwZero;                                        // +104456
    uint32_t dwEnableMask;                                  // +104460 bit (h mod 32) of every enabled tab head
    uint32_t dwHeadValue[kVTrimHeads];                      // +104464
    uint32_t dwCheck;                                       // +105488 byte sum of the bytes before it, plus 1
};
static_assert(sizeof(tag_VTrimFile) == 105492);
static_assert(offsetof(tag_VTrimFile, Points) == 4);
static_assert(offsetof(tag_VTrimFile, dwCount) == 102404);
static_assert(offsetof(tag_VTrimFile, dwIsTab) == 103428);
static_assert(offsetof(tag_VTrimFile, dwPageFlag) == 104452);
static_assert(offsetof(tag_VTrimFile, dwZero) == 104456);
static_assert(offsetof(tag_VTrimFile, dwEnableMask) == 104460);
static_assert(offsetof(tag_VTrimFile, dwHeadValue) == 104464);
static_assert(offsetof(tag_VTrimFile, dwCheck) == 105488);

constexpr uint32_t kVTrimFileVersion = 4097;

// What the page keeps per head number.
struct VTrimHead
{
    std::vector<tag_VTrimItem> points; // ascending temperature, one point a temperature
    int colour = -1;                   // curve colour index, -1: no curve
    bool enabled = false;
    int32_t value = 0;
};

// The file image of the heads: the tab heads' points, counts, tab marks, enable bits and integers, the page flag
// and the check word. A tab head with more than 50 points gives an empty image (nothing to write).
std::vector<uint8_t> BuildVTrimFile(const std::array<VTrimHead, kVTrimHeads>& heads, const std::vector<int>& tabs,
                                    uint32_t pageFlag);
// Reads a file image into the point lists of the tab heads (the other heads' lists emptied). False, heads
// unchanged, for a wrong length, a wrong check word or a head count above 50.
bool ReadVTrimFile(const uint8_t* data, size_t size, const std::vector<int>& tabs,
                   std::array<VTrimHead, kVTrimHeads>& heads);
