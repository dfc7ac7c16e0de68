#pragma once
// Channel-order conversion: turns a slot's block of source rows (one image line per nozzle, pixels packed most
// significant bit first) into head columns (for each printed column the pixels of all nozzles of the channel,
// packed least significant bit first). The pass processor fills a ConvertPass once per pass and a ConvertSlot
// per slot, then calls ConvertChannelSlot from its converter threads.
//
// Two forms give the same bytes: the reference form, a plain bit-by-bit walk kept as the definition, and the fast
// form (64-bit bit-matrix transposes over strips of columns), which the threads use.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/head_kinds.h"
#include "common/image_records.h"
#include "common/print_param.h"

namespace convert {

// Head types with a conversion of their own.
using ::kHeadTypeAngled;
using ::kHeadTypeStaggered;

// The columns of a pass that hold data, shared by every slot of the pass. Both converter threads merge into it
// at once, so first and last are atomic minimum and maximum: no update is lost whichever thread comes second.
class UsedColumnRange
{
  public:
    // Before the conversions of a pass: (columns per line - 1, 0), so any merge narrows nothing.
    void Reset(int columnsPerLine);
    void Merge(int first, int last);
    int First() const { return m_first.load(std::memory_order_acquire); }
    int Last() const { return m_last.load(std::memory_order_acquire); }

  private:
    std::atomic<int> m_first{0};
    std::atomic<int> m_last{0};
};

// One placement entry of the staggered head: the source row at its index prints nozzle `nozzle` (1-based; below
// 1: the row is not printed) `offset` columns (600 dpi) further on.
struct PlacementEntry
{
    int32_t nozzle;
    int32_t offset;
};

// The staggered head's placement table. It is data that comes with that head's geometry, not code: a file of
// little-endian pairs (nozzle, offset), one per source row, or a table the caller builds.
constexpr size_t kPlacementRows = 2754;
constexpr int kPlacementNozzles = 2656;

// Reads a placement table file: exactly kPlacementRows pairs of little-endian int32 (8 bytes each). Refused (with
// the reason logged) when the size differs or the entries break the head's rules (see CheckPlacementTable).
[[nodiscard]] bool LoadPlacementTable(const std::string& path, std::vector<PlacementEntry>& out);
// True when the table keeps the head's rules: kPlacementRows entries, nozzles 1..kPlacementNozzles once each,
// the other rows -1 in both fields, offsets from the 16 of the nozzle's range. The reason for a refusal is logged.
[[nodiscard]] bool CheckPlacementTable(const std::vector<PlacementEntry>& table);
// The 16 column offsets (600 dpi) that a nozzle of the staggered head may use.
const int* PlacementOffsetsFor(int nozzle);

// The angled head's nozzle map: 16 rows t of 64 entries k, each the bit index of nozzle k in a column of the
// 32-channel block; all 1,024 entries are a permutation of 0..1023.
const int32_t (&AngleNozzleMap())[16][64];

// Everything a conversion needs that is the same for every slot of a pass.
struct ConvertPass
{
    int headType = 0;                          // parameter block nHeadType
    int bitsPerPixel = 1;                      // b: 1, 2 or 4
    long sourceStride = 0;                     // bytes per source row (image bytes per line per plane, a multiple of 4)
    long rows = 0;                             // R, nozzle data rows per channel (parameter block nDataLines)
    bool forward = true;                       // columns left to right; false: mirrored
    bool byteWise = false;                     // (R x b) mod 32 != 0: the general heads take the byte-wise form
    bool offsetFlip = false;                   // staggered head: offsets counted from the other end (print direction)
    int width = 0;                             // W, image pixels per line after the horizontal scale
    int divider = 1;                           // D: a pass takes every D-th image column
    int phase = 0;                             // 0 <= phase < D, the first image column of this pass
    bool scaled = false;                       // nearest-neighbour stretch of the stored line to W
    double ratio = 1.0;                        // stored line width / W when scaled
    bool trim = false;                         // narrow the used-column range to the columns that hold data
    float angleShift = 0.0f;                   // angled head: X resolution x 62 / 1200
    float offsetScale = 1.0f;                  // staggered head: X resolution / D / 600
    int largestOffset = 0;                     // staggered head: (int)(offsetScale x 396) + 1
    int channelBlockSize = 0;                  // angled head: bytes of one channel in one column of the pass buffer
    const PlacementEntry* placement = nullptr; // staggered head: kPlacementRows entries
    size_t placementCount = 0;
    UsedColumnRange* range = nullptr;    // merged into by the general and angled heads
    int dropWeights[4] = {7, 7, 14, 21}; // ink estimate weights

    // Slots of a pass line: W / D with W rounded up to whole phases, so an odd width with D = 2 keeps its last
    // column.
    int ColumnsPerLine() const { return divider > 0 ? (width + divider - 1) / divider : 0; }
};

// The ink estimate's drop weights from the parameter block's word of four byte weights (the low byte first); a word
// of 0 gives 7, 7, 14, 21. The pass and the processor's job start both read the weights through it.
void DropWeightsFromWord(uint32_t word, int weights[4]);

// Fills a pass from the parameter block, the first reader's image information and the pass's own values. The
// caller then sets placement, range and channelBlockSize.
ConvertPass MakeConvertPass(const tag_PRINT_PARAM& param, const tag_PRT_IMAGE_INFO& image, int bitsPerPixel,
                            int divider, int phase, bool forward, bool offsetFlip);

// One slot: its source block (rows x sourceStride bytes) and destination. The general heads write
// rows x sourceStride bytes at dest (cleared first); the angled and staggered heads OR into the pass buffer at
// dest, one column every destLineStride bytes.
struct ConvertSlot
{
    const uint8_t* source = nullptr;
    uint8_t* dest = nullptr;
    bool reverseRows = false; // take the rows in reverse order
    int destLineStride = 0;
    int channelInGroup = 0; // angled head: slot index modulo 32
};

enum class ConvertForm { Reference, Fast };

// Converts one slot by the pass's head type. For the general heads *ink (when given) receives the ink estimate of
// the converted block; for the others it is left alone.
void ConvertChannelSlot(const ConvertPass& pass, const ConvertSlot& slot, float* ink,
                        ConvertForm form = ConvertForm::Fast);

// The reference form, operation by operation.
void RCConvertNormal(const ConvertPass& pass, const ConvertSlot& slot);
void RCConvert(const ConvertPass& pass, const ConvertSlot& slot);
void KJXARCConvert(const ConvertPass& pass, const ConvertSlot& slot);
// The angled head ORs the 16 channels of a half-group into the same bytes of the pass buffer without a lock. That
// is safe only because the processor hands that head's slots out in blocks of 16, so one thread converts a whole
// half-group; keep it so.
void AngleRCConvert(const ConvertPass& pass, const ConvertSlot& slot);

// The fast form of the staggered and angled ones (the general head's fast form counts its dots as it converts:
// detail::FastGeneral, which the processor's converter threads call).
void FastConvertStaggered(const ConvertPass& pass, const ConvertSlot& slot);
void FastConvertAngled(const ConvertPass& pass, const ConvertSlot& slot);

// The ink a block of converted data uses, in millions of weighted drops: the one definition of the estimate. The
// converter threads store it in a general-head slot and the processor's CalInkUlFormData calls it. Counts
// length / 4 whole 32-bit words (a shorter tail is not counted); 1-bit data counts dots with weights[0]; 2-bit and
// wider data counts its 2-bit fields of value 2, 1 and 3 with weights[1], [2] and [3]; a negative weight counts
// as 0. Null data gives 0.
float EstimateInk(const uint8_t* data, size_t length, int bitsPerPixel, const int weights[4]);

} // namespace convert
