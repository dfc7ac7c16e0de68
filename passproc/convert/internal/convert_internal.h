#pragma once
// Pieces both forms of the conversion share: the column sequence of a pass, the source pixel of a column, the
// used-column range step.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "passproc/convert/channel_convert.h"

#include "platform/kernel/cpu_level.h"

namespace convert::detail {

// A hot loop built for the baseline and for AVX2, the CPU feature gate picking one at each call: kLoop is the loop
// (always inlined), each build a copy of it compiled for its instruction set.
template <auto kLoop> struct BaselineAndAvx2
{
    template <class... A> static auto Baseline(const A&... a) { return kLoop(a...); }
#if defined(__GNUC__) && defined(__x86_64__)
    template <class... A> __attribute__((target("avx2"))) static auto Avx2(const A&... a)
    {
        return kLoop(a...);
    }
#endif
    template <class... A> static auto Run(const A&... a)
    {
#if defined(__GNUC__) && defined(__x86_64__)
        if (CpuLevelAllowed(CpuLevel::Avx2)) return Avx2(a...);
#endif
        return Baseline(a...);
    }
};

// The image columns a pass takes, in output order, and where each one is read in the stored line.
//
// A pass line holds columns per line = W / D slots, W rounded up to whole phases (a line of an odd width with
// D = 2 ends in one slot of the second phase that no image column fills). A pass taken left to right fills slot i
// with column P + i x D; one taken mirrored fills it from the line's end, with column top - i x D, top being the
// last column of phase P in the rounded line. So both directions and both phases put every column on the same
// slot, whatever the width: with an odd width and D = 2 the mirrored pass of the second phase starts on the slot
// past the image (`lead` = 1 blank slot), and no pass reads a column of the other phase.
struct Sequence
{
    long width = 0;
    long divider = 1;
    long phase = 0;
    bool forward = true;
    bool scaled = false;
    double ratio = 1.0;
    long bitsPerPixel = 1;
    long stride = 0; // bytes of a source row: a pixel past it reads as blank
    long count = 0;  // output columns up to the last one that takes an image column
    long lead = 0;   // output columns at the start that lie past the image (mirrored only): blank
    long mirrorTop = 0;

    explicit Sequence(const ConvertPass& pass)
        : width(pass.width), divider(pass.divider < 1 ? 1 : pass.divider), phase(pass.phase), forward(pass.forward),
          scaled(pass.scaled), ratio(pass.ratio), bitsPerPixel(pass.bitsPerPixel), stride(pass.sourceStride)
    {
        const long rounded = (width + divider - 1) / divider * divider;
        mirrorTop = rounded - divider + phase;
        if (phase < 0 || phase >= width) return; // no column of the image
        if (forward) {
            count = (width - phase + divider - 1) / divider;
        } else {
            count = (mirrorTop - phase) / divider + 1;
            lead = mirrorTop >= width ? (mirrorTop - width) / divider + 1 : 0;
        }
    }

    // Image column of output column i.
    long Column(long i) const { return forward ? phase + i * divider : mirrorTop - i * divider; }

    // The same sequence without its first n output columns: output column i of the result is column n + i here.
    void Skip(long n)
    {
        if (forward)
            phase += n * divider;
        else
            mirrorTop -= n * divider;
        count = std::max(count - n, 0L);
        lead = std::max(lead - n, 0L);
    }

    // Pixel of the stored line that image column c reads, or -1 when it reads as blank: a column outside the
    // image (the slot past an odd width) or a pixel outside the source row. Without the second test a stretch
    // ratio below one half could round onto the pixel after the stored line.
    long SourcePixel(long c) const
    {
        if (c < 0 || c >= width) return -1;
        long x = scaled ? static_cast<long>(static_cast<double>(c) * ratio + 0.5) : c;
        if (x < 0 || (x * bitsPerPixel) / 8 >= stride) return -1;
        return x;
    }
};

// Row bit i of a source row: bit 7 - (i mod 8) of byte i div 8.
inline bool RowBit(const uint8_t* row, long i)
{
    return (row[i >> 3] >> (7 - (i & 7))) & 1;
}

// The general heads' checks: the destination is cleared whenever there is one, then nothing else happens
// without a source, with a stride below 1, or with rows not a positive multiple of 8.
bool GeneralChecksPass(const ConvertPass& pass, const ConvertSlot& slot);
// The same checks without the clearing.
bool GeneralArgumentsValid(const ConvertPass& pass, const ConvertSlot& slot);

// Output columns the general heads write: the sequence, but never more than the destination (rows x stride
// bytes) holds.
long GeneralColumns(const ConvertPass& pass, const Sequence& seq);

// The used-column range step of the general heads on the destination just written.
void ApplyGeneralRange(const ConvertPass& pass, const uint8_t* dest);

// The map entry used for nozzle k of a channel in the angled head's group, or -1 when the channel is not one of
// the group's 32.
inline int AngleMapRow(int channelInGroup)
{
    if (channelInGroup < 0 || channelInGroup > 31) return -1;
    return channelInGroup < 16 ? channelInGroup : 31 - channelInGroup;
}

// Column offset of a staggered-head entry after scaling, flip and limit.
int StaggeredOffset(const ConvertPass& pass, int32_t offset);

// The ink estimate from its counts: dots of 1-bit data, then 2-bit fields of value 2, 1 and 3.
float InkOfCounts(const uint64_t counts[4], const int weights[4]);

// The fast general conversion; adds the drop counts of what it writes to counts (as EstimateInk counts them over
// the whole destination, the cleared rest holding none).
void FastGeneral(const ConvertPass& pass, const ConvertSlot& slot, uint64_t counts[4]);

} // namespace convert::detail
