/*
 * Lays out a record's heads from a head type and the quick layout's choices, and moves one head's
 * entries to another head number. kHeadTypes gives each type its channel count, its channel order
 * by row and its row offsets in mm. QuickLayout splits each head's channels among the colours on
 * it. It writes each colour slot's head offsets and, for each split, a channel number and a
 * position in thousandths of a mm on the home side. HeadMove renumbers and shifts those entries
 * afterwards; both functions index an entry as (slot*8 + group)*16 + split.
 */
#include "confmgr/internal/quicklayout.h"

#include <algorithm>
#include <cmath>

// The index in this table is the head type number used by HeadTypeChannels and QuickLayout.
// Samba's empty order and offsets are never read, because its layout takes kSambaOrder and
// computes its own offsets.
const HeadTypeInfo kHeadTypes[kPcsHeadTypeCount] = {
    {"Xaar128", 1, {0}, {0}},
    {"Konica256", 2, {0, 1}, {0, 0}},
    {"Konica512", 2, {0, 1}, {0, 1.41f}},
    {"Konica512-Gray", 2, {0, 1}, {0, 1.41f}},
    {"Xaar382", 1, {0}, {1}},
    {"X500", 1, {0}, {1}},
    {"SPT510", 1, {0}, {1}},
    {"PQ512", 4, {0, 1, 2, 3}, {2, 2, 2, 0}},
    {"X1001", 2, {0, 1}, {16, 0}},
    {"SPT508", 2, {0, 1}, {0, 0}},
    {"Ricoh-G5", 4, {0, 2, 1, 3}, {12.36f, 0, 0.55f, 11.81f}},
    {"Ricoh-G4", 2, {0, 1}, {1, 0}},
    {"Ricoh-GH", 2, {0, 1}, {1, 0}},
    {"KM-1024I", 4, {2, 1, 3, 0}, {2.82f, 0, 0.86f, 2.82f}},
    {"SG1024", 8, {2, 0, 4, 6, 3, 1, 5, 7}, {0, 1.524f, 5.588f, 7.122f, 19.304f, 20.828f, 24.892f, 26.416f}},
    {"KyJ4A/B",
     16,
     {8, 9, 10, 11, 12, 13, 14, 15, 7, 6, 5, 4, 3, 2, 1, 0},
     {14.224f, 20.828f, 17.949f, 24.553f, 15.071f, 21.675f, 18.796f, 25.4f, 11.176f, 4.572f, 7.45f, 0.847f, 10.329f,
      3.725f, 6.604f, 0}},
    {"GMA33", 4, {2, 1, 3, 0}, {0, 0, 0, 0}},
    {"Samba", 32, {}, {}},
    {"GMA99", 4, {0, 2, 1, 3}, {3.725f, 2.37f, 1.355f, 0}},
    {"X2001", 4, {3, 1, 2, 0}, {28.788f, 23.99f, 4.798f, 0}},
    {"QS256", 6, {0, 2, 4, 1, 3, 5}, {0, 1.016f, 0, 1.016f, 0, 1.016f}},
    {"M600", 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

namespace {

// Gives the channel for each split of the 32-channel type. Only splits 0..15 are read, since a
// layout with more than 16 splits is refused.
constexpr int kSambaOrder[32] = {0, 16, 8,  24, 1, 17, 9,  25, 2, 18, 10, 26, 3, 19, 11, 27,
                                 4, 20, 12, 28, 5, 21, 13, 29, 6, 22, 14, 30, 7, 23, 15, 31};
// Used only for SG1024 with two or more colours on a head, indexed by the channel position within
// the head modulo 8.
constexpr int kSG1024TwoColour[8] = {2, 0, 3, 1, 4, 6, 5, 7};
constexpr int kSG1024TwoColourReversed[8] = {7, 5, 6, 4, 3, 1, 2, 0};

} // namespace

int HeadTypeChannels(int type)
{
    // An out-of-range type gives 0 channels, which QuickLayout reports as UnknownHeadType.
    return type >= 0 && type < kPcsHeadTypeCount ? kHeadTypes[type].channels : 0;
}

int DefaultColoursPerHead(int headType, const tag_PrintHeadOpt& rec)
{
    if (int(rec.nSplitCount) < 1) return (headType == kHeadTypeRicohG5 || headType == kHeadTypeSG1024) ? 2 : 1;
    // With a split count set, the result is channels / splits. For example, Ricoh-G5 with 2 splits
    // gives 4/2 = 2, and KyJ4A/B with 2 splits gives 8, which QuickLayout then clamps to 4.
    return HeadTypeChannels(headType) / int(rec.nSplitCount);
}

QuickLayoutResult QuickLayout(tag_PrintHeadOpt& rec, int T, const QuickLayoutInput& in)
{
    const int R = HeadTypeChannels(T);
    if (R == 0) return QuickLayoutResult::UnknownHeadType;
    const int p = std::clamp(in.coloursPerHead, 1, 4);
    // For example, R=4 with p=2 gives s=2, and p=3 gives s=1, leaving one channel unused. Both
    // refusals return before the first write, so a refused record is left unchanged.
    const int s = R / p;
    // A record holds 16 splits per head: more would write over the next head's entries and past the tables.
    if (s > 16) return QuickLayoutResult::TooManySplits;
    const HeadTypeInfo& type = kHeadTypes[T];
    const int colours = std::clamp(int(rec.nColours), 0, 16);
    // These clamps together with the order clamp to 0..15 keep j below 128 and e below 2048.
    const int groups = std::clamp(int(rec.nGroups), 0, 8);
    rec.nSplitCount = uint32_t(s);

    // M is the largest row offset, the axis that reversed-Y positions are mirrored against. For
    // Ricoh-G5 it is 12.36.
    float M = 0;
    if (T != kHeadTypeSamba)
        for (int i = 0; i < std::min(R, 16); ++i) {
            rec.fRowXOffsetMm[i] = type.rowXMm[i];
            M = std::max(M, type.rowXMm[i]);
        }

    for (int g = 0; g < groups; ++g) {
        // u numbers the groups for channel assignment; a group order of 1 numbers them from the
        // last group.
        const int u = in.groupOrder == 1 ? groups - 1 - g : g;
        for (int q = 0; q < colours; q += p) {
            // n counts the colour positions whose channels come before this head. Uncrossed, with
            // 4 colours, u=1 and q=2, n is 6. Crossed, with 2 groups and p=1, q=1 and u=0 give
            // n=2, so one colour's heads in all groups sit next to each other.
            const int n = in.crossedGroups ? groups * q + u * p : colours * u + q;
            // n*s channels are rounded up to a whole head. For example, n=2, s=2 and R=4 give b=4,
            // so the second head starts at channel 4.
            const int b = R * ((n * s + R - 1) / R);
            float x = float(q / p) * in.headSpacingMm;
            if (in.groupDistanceMm > 0 && g % 2 == 1) x += in.groupDistanceMm;
            // A non-positive distance shifts the even groups by its magnitude: -5 puts group 0 at
            // +5 mm. A distance of 0 shifts nothing.
            if (in.groupDistanceMm <= 0 && g % 2 == 0) x -= in.groupDistanceMm;
            for (int c = 0; c < p && q + c < colours; ++c) {
                const int position = q + c;
                // The order has 12 positions; a colour beyond them keeps the slot of its own number.
                const int h = position < 12 ? std::clamp(in.colourOrder[position], 0, 15) : position;
                const int j = h * 8 + g;
                rec.fHeadXOffsetMm[j] = x;
                // For example, 100 jets with 4 overlapping nozzles put group 1 at 96 and group 0
                // at 0.
                rec.nHeadYOffset[j] = int32_t(int(rec.nJetsPerGroup) - in.overlapNozzles) * g;
                for (int k = 0; k < s; ++k) {
                    // idx is the channel position within the head for split k of the head's c-th
                    // colour.
                    const int idx = s * c + k;
                    int o;
                    float r;
                    if (T == kHeadTypeSamba) {
                        o = in.reversedY ? 31 - kSambaOrder[k] : kSambaOrder[k];
                        const int v = 31 - kSambaOrder[k];
                        // For k=0, v=31 and r = 7.0903 + 15*0.2963 = 11.5348 mm. For k=1, v=15 and
                        // r = 15*14*25.4/1200 = 4.445 mm. Reversed Y changes the channel but not
                        // this offset.
                        r = v < 16 ? float(v * 14 * 25.4 / 1200) : float(7.0903 + (v - 16) * 0.2963);
                    } else {
                        // KyJ4A/B keeps its order when reversed and only mirrors the offset. The
                        // other types read the order from the end, so Ricoh-G5 with idx 0 reversed
                        // takes order[3]=3 and gets 12.36-11.81 = 0.55 mm.
                        if (T == kHeadTypeSG1024 && p >= 2)
                            o = in.reversedY ? kSG1024TwoColourReversed[idx % 8] : kSG1024TwoColour[idx % 8];
                        else if (T == kHeadTypeKyJ)
                            o = type.order[idx % 16];
                        else
                            o = in.reversedY ? type.order[(R - 1 - idx) % 16] : type.order[idx % 16];
                        const float row = type.rowXMm[o % 16];
                        r = in.reversedY ? M - row : row;
                    }
                    const int e = j * 16 + k;
                    rec.dwChannel[e] = uint32_t(b + o);
                    // The result is in thousandths of a mm. The +0.1 keeps a float product lying
                    // just under a whole number from truncating one low: 3.91 mm becomes 3910.
                    const int32_t pos = int32_t(std::trunc(double((r + x) * 1000.0f) + 0.1));
                    // Only the home side's word is written; the other word keeps its earlier
                    // value.
                    rec.nPosA[e][in.homeRight ? 0 : 1] = pos;
                }
            }
        }
    }
    return QuickLayoutResult::Ok;
}

void HeadMove(tag_PrintHeadOpt& rec, int cph, int fromHead, int toHead, float offsetMm, bool homeRight)
{
    // A channels-per-head of zero or less returns at once, before any division by it.
    if (cph <= 0) return;
    const int colours = std::clamp(int(rec.nColours), 0, 16);
    const int groups = std::clamp(int(rec.nGroups), 0, 8);
    const int splits = std::clamp(int(rec.nSplitCount), 0, 16);
    // Truncated toward zero in thousandths of a mm: 1.5 mm gives 1500.
    const int32_t shift = int32_t(std::trunc(double(offsetMm) * 1000.0));
    for (int c = 0; c < colours; ++c)
        for (int g = 0; g < groups; ++g)
            for (int k = 0; k < splits; ++k) {
                const int e = (c * 8 + g) * 16 + k;
                const uint32_t ch = rec.dwChannel[e];
                // The head of a channel is channel / cph. With cph 4, channel 5 lies on head 1.
                if (int(ch / uint32_t(cph)) != fromHead) continue;
                // The channel keeps its position within the head: moving channel 5 from head 1 to
                // head 3 gives 1 + 12 = 13.
                rec.dwChannel[e] = ch % uint32_t(cph) + uint32_t(cph) * uint32_t(toHead);
                rec.nPosA[e][homeRight ? 0 : 1] += shift;
            }
}
