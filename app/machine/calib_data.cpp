/*
 * Moves calibration values between the working copy inside a configuration record, the values a
 * page shows and a parameter block's two calibration sets. A CalibBlock is laid over the record
 * twice: at nPosA for the reference values and at nPosB for the working values. Walks over the
 * mapped entries copy position pairs between the working block and one speed row of a set. Apply,
 * SwitchSet and SwitchSpeed store the working pairs before anything loads new ones, so the shared
 * working block is saved before it is overwritten. The rest builds pass lists from the record's
 * pass table and derives feed lengths and corrected step factors.
 */
#include "app/machine/calib_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/channel_map.h"

namespace calib {

namespace {

// 16,384 bytes is the size of CalibBlock::pos (2,048 pairs of 4-byte words), so these checks put
// each table's head Y values directly after its positions, which is the layout the
// reinterpret_casts below rely on.
static_assert(offsetof(tag_PrintHeadOpt, nHeadYOffset) - offsetof(tag_PrintHeadOpt, nPosA) == 16384);
static_assert(offsetof(tag_PrintHeadOpt, dwHeadWord) - offsetof(tag_PrintHeadOpt, nPosB) == 16384);

// Every entry of the record whose channel is a real one (below 256).
ChannelMap Entries(const tag_PrintHeadOpt& r)
{
    return ChannelMap(r, kNoChannel);
}

} // namespace

const CalibBlock& ReferenceBlock(const tag_PrintHeadOpt& r)
{
    // The reference block starts at nPosA and the working block at nPosB; both casts depend on the
    // static_asserts above so that the Y values land in CalibBlock::y.
    return *reinterpret_cast<const CalibBlock*>(&r.nPosA);
}
CalibBlock& ReferenceBlock(tag_PrintHeadOpt& r)
{
    return *reinterpret_cast<CalibBlock*>(&r.nPosA);
}
CalibBlock& WorkingBlock(tag_PrintHeadOpt& r)
{
    return *reinterpret_cast<CalibBlock*>(&r.nPosB);
}
const CalibBlock& WorkingBlock(const tag_PrintHeadOpt& r)
{
    return *reinterpret_cast<const CalibBlock*>(&r.nPosB);
}

void DefaultWorkingRecord(tag_PrintHeadOpt& r)
{
    // Zeroing first leaves at 0 every field not set below, including both position tables and the
    // step factors.
    std::memset(&r, 0, sizeof r);
    // Each of the 2,048 entries maps to the channel equal to its index, so entries from index 256
    // on are not real channels by the rule Entries uses.
    for (uint32_t i = 0; i < 2048; ++i)
        r.dwChannel[i] = i;
    // The 2,048 words from the channel flags on: the flags and what follows them up to the jet rate.
    auto* flags = reinterpret_cast<uint32_t*>(&r.dwChannelInUse);
    std::fill(flags, flags + 2048, 1u);
    r.nColours = 4;
    r.nGroups = 1;
    r.nJetsPerGroup = 384;
    r.nSplitCount = 3;
    r.nCombType = 1;
    r.nDataLines = 128;
    // Bit 0 of a row enables a pass count, and row p - 1 belongs to p passes, so these rows enable
    // 1, 2, 4 and 8 passes.
    r.dwPassRow[0] = 0x101;
    r.dwPassRow[1] = 0x201;
    r.dwPassRow[3] = 0x401;
    r.dwPassRow[7] = 0x801;
}

int ResolutionMultiple(float printXDpi, float nativeDpi)
{
    // A native resolution under 500 counts as 720: 1,440 dpi over a native 400 gives 1440 / 720 +
    // 0.1 = 2.1, so m is 2.
    const float native = nativeDpi < 500.0f ? 720.0f : nativeDpi;
    // The 0.1 absorbs float shortfall before truncation: 1,420 / 720 = 1.97, plus 0.1 is 2.07,
    // giving 2; 360 / 720 gives 0.6, which truncates to 0 and is raised to 1 below.
    const int m = int(printXDpi / native + 0.1f);
    return std::max(m, 1);
}

int32_t RoundedWord(float v, int m)
{
    // The 0.1 pushes away from zero before truncation toward zero: with m = 2, 1.5 gives 3.1 -> 3,
    // -0.96 gives -2.02 -> -2 and 0.26 gives 0.62 -> 0.
    return int32_t(v >= 0 ? float(m) * v + 0.1f : float(m) * v - 0.1f);
}

int32_t TruncatedWord(float v, int m)
{
    // There is no nudge here: with m = 2, 1.3 gives 2.6 -> 2 and -0.2 gives -0.4 -> 0, so a value
    // can read back smaller after a set switch.
    return int32_t(float(m) * v);
}

int32_t (*SetPairs(tag_PRINT_PARAM& p, bool set1))[256][2]
{
    // Returns a pointer to the set's first speed row, so the result indexes as
    // [speed][channel][word].
    return set1 ? p.nCalib1 : p.nCalib0;
}

int32_t* BidirWords(tag_PRINT_PARAM& p, bool set1)
{
    return set1 ? p.nBidirOffset1 : p.nBidirOffset0;
}

void LoadBidir(const tag_PRINT_PARAM& p, bool set1, int m, float out[kBidirWords])
{
    // This inverts the stored word by m: word 9 at m = 3 reads back as 3.0.
    const int32_t* words = set1 ? p.nBidirOffset1 : p.nBidirOffset0;
    for (int i = 0; i < kBidirWords; ++i)
        out[i] = float(words[i]) / float(m);
}

void StoreWorkingPairs(const tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool set1, int speed)
{
    const CalibBlock& w = WorkingBlock(work);
    int32_t(*pairs)[256][2] = SetPairs(p, set1);
    // speed is used as given; Apply, SwitchSet and SwitchSpeed clamp it before calling. If two
    // entries share a channel, the set keeps the pair of the one walked last.
    for (const MappedChannel& e : Entries(work).All()) {
        const int i = EntryIndex(e.colour, e.group, e.split);
        pairs[speed][e.channel][0] = w.pos[i][0];
        pairs[speed][e.channel][1] = w.pos[i][1];
    }
}

// Mirrors StoreWorkingPairs; entries that the walk skips keep their working pair unchanged.
void LoadWorkingPairs(tag_PrintHeadOpt& work, const tag_PRINT_PARAM& p, bool set1, int speed)
{
    CalibBlock& w = WorkingBlock(work);
    const int32_t(*pairs)[256][2] = set1 ? p.nCalib1 : p.nCalib0;
    for (const MappedChannel& e : Entries(work).All()) {
        const int i = EntryIndex(e.colour, e.group, e.split);
        w.pos[i][0] = pairs[speed][e.channel][0];
        w.pos[i][1] = pairs[speed][e.channel][1];
    }
}

void StoreWorkingY(const tag_PrintHeadOpt& work, tag_PRINT_PARAM& p)
{
    const CalibBlock& w = WorkingBlock(work);
    // HeadIndex matches the [16][8] layout, so working y[8k + g] goes to nHeadBase[k][g] for all
    // 128 values, whatever the record's colour and group counts.
    for (int k = 0; k < 16; ++k)
        for (int g = 0; g < 8; ++g)
            p.nHeadBase[k][g] = w.y[HeadIndex(k, g)];
}

void LoadWorkingY(tag_PrintHeadOpt& work, const tag_PRINT_PARAM& p)
{
    CalibBlock& w = WorkingBlock(work);
    for (int k = 0; k < 16; ++k)
        for (int g = 0; g < 8; ++g)
            w.y[HeadIndex(k, g)] = p.nHeadBase[k][g];
}

void StoreStepFactors(const float factors[kStepFactors], tag_PRINT_PARAM& p)
{
    std::copy(factors, factors + kStepFactors, p.fStepFactor);
    // The one-pass factor lives in its own word; the table's first entry then reads as neutral.
    p.fPassStepFactor = factors[0];
    p.fStepFactor[0] = 1.0f;
}

void Apply(const tag_PrintHeadOpt& work, const ApplyInput& in, tag_PRINT_PARAM& p)
{
    // Out-of-range speeds are clamped, not rejected: a speed of 5 applies to speed 2.
    const int speed = std::clamp(in.speed, 0, kSpeeds - 1);
    const CalibBlock& w = WorkingBlock(work);
    int32_t(*pairs)[256][2] = SetPairs(p, in.set1);
    for (const MappedChannel& e : Entries(work).All()) {
        // The channel count comes from the block: with a count of 12, channel 40 takes the
        // clearing branch, although it is a real channel below 256.
        if (e.channel < p.nChannelCount) {
            const int i = EntryIndex(e.colour, e.group, e.split);
            pairs[speed][e.channel][0] = w.pos[i][0];
            pairs[speed][e.channel][1] = w.pos[i][1];
        } else {
            // A channel the machine does not have holds nothing in either set.
            for (bool set : {false, true}) {
                SetPairs(p, set)[speed][e.channel][0] = 0;
                SetPairs(p, set)[speed][e.channel][1] = 0;
            }
        }
    }
    // The Y values and step factors have no set or speed, so every apply stores them whole.
    StoreWorkingY(work, p);
    StoreStepFactors(work.fStdStep, p);
    int32_t* bidir = BidirWords(p, in.set1);
    for (int i = 0; i < kBidirWords; ++i)
        bidir[i] = RoundedWord(in.bidir[i], in.m);
    // The large-pass factors and the channel flags are copied byte for byte, at the size of the
    // block's fields.
    std::memcpy(p.fLargePassStep, in.largePass, sizeof p.fLargePassStep);
    std::memcpy(p.dwChannelOn, work.dwChannelInUse, sizeof p.dwChannelOn);
}

void SwitchSet(tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool leaving, int speed, int m, float bidir[kBidirWords])
{
    speed = std::clamp(speed, 0, kSpeeds - 1);
    const bool entering = !leaving;
    // The working pairs go into the set being left before the entered set is loaded; in the other
    // order the load would overwrite them before they were saved.
    StoreWorkingPairs(work, p, leaving, speed);
    LoadWorkingPairs(work, p, entering, speed);
    int32_t* out = BidirWords(p, leaving);
    const int32_t* in = BidirWords(p, entering);
    for (int i = 0; i < kBidirWords; ++i) {
        // leaving and entering always differ, so out and in never alias. With m = 2, a shown 1.3
        // leaves as word 2, and an entered word 5 returns as 2.5.
        out[i] = TruncatedWord(bidir[i], m);
        bidir[i] = float(in[i]) / float(m);
    }
}

bool SwitchSpeed(tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool set1, int& current, int next)
{
    next = std::clamp(next, 0, kSpeeds - 1);
    // Asking for the current speed changes neither record nor block and returns false.
    if (next == current) return false;
    // The pairs shown at the current speed are saved before the next speed's pairs are loaded, and
    // current moves only after both steps.
    StoreWorkingPairs(work, p, set1, current);
    LoadWorkingPairs(work, p, set1, next);
    current = next;
    return true;
}

bool CopySpeed(tag_PRINT_PARAM& p, bool set1, int from, int to)
{
    // Both indexes are checked; from == to is accepted as a no-op that returns true.
    if (from < 0 || from >= kSpeeds || to < 0 || to >= kSpeeds) return false;
    int32_t(*pairs)[256][2] = SetPairs(p, set1);
    // All 256 channels of the row are copied, mapped or not.
    if (from != to) std::memcpy(pairs[to], pairs[from], sizeof pairs[to]);
    return true;
}

void ResetToReference(tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool allSpeeds)
{
    WorkingBlock(work) = ReferenceBlock(work);
    // Without allSpeeds the sets keep their old pairs. With it, channels at or above the machine's
    // channel count are written too, because no count is checked here.
    if (allSpeeds)
        for (bool set : {false, true})
            for (int s = 0; s < kSpeeds; ++s)
                StoreWorkingPairs(work, p, set, s);
    // Only the record's factors are reset; the block's factors change on the next Apply.
    std::fill(work.fStdStep, work.fStdStep + kStepFactors, 1.0f);
}

void ReloadFromBlock(tag_PrintHeadOpt& work, const tag_PRINT_PARAM& p, bool set1, int speed, int m,
                     float bidir[kBidirWords])
{
    LoadBidir(p, set1, m, bidir);
    // Unlike SwitchSpeed, nothing is stored first: the block's pairs at speed replace the working
    // pairs.
    LoadWorkingPairs(work, p, set1, std::clamp(speed, 0, kSpeeds - 1));
    LoadWorkingY(work, p);
    std::copy(p.fStepFactor, p.fStepFactor + kStepFactors, work.fStdStep);
    // This undoes StoreStepFactors: fStepFactor[0] holds 1.0, so the one-pass factor comes back
    // from fPassStepFactor.
    work.fStdStep[0] = p.fPassStepFactor;
}

void TakeMediumSteps(const float mediumFactors[kStepFactors], float feedScale, float stepScale, tag_PrintHeadOpt& work,
                     tag_PRINT_PARAM& p)
{
    // Only the record's factors change here; they reach the block when Apply stores them.
    std::copy(mediumFactors, mediumFactors + kStepFactors, work.fStdStep);
    p.fYFeedScale = feedScale;
    p.fYStepScale = stepScale;
}

namespace {

std::string Comment(const tag_PrintHeadOpt& r, int row)
{
    // strnlen stops at the row's size, so a comment that fills its row without a terminator still
    // gives a bounded string; an empty row gives an empty string.
    return std::string(r.szPassComment[row], strnlen(r.szPassComment[row], sizeof r.szPassComment[row]));
}

std::string Format(const char* format, int n)
{
    char text[32];
    // snprintf cuts the text after 31 characters and always terminates it.
    std::snprintf(text, sizeof text, format, n);
    return text;
}

} // namespace

std::vector<PassItem> StepMenuItems(const tag_PrintHeadOpt& r)
{
    std::vector<PassItem> items;
    // p is the pass count and reads row p - 1; the loop starts at 2, so one pass never appears in
    // this menu.
    for (int p = 2; p <= kStepFactors; ++p) {
        if (!(r.dwPassRow[p - 1] & 1u)) continue;
        std::string text = Comment(r, p - 1);
        items.push_back({p, text.empty() ? Format("%d PASS", p) : text});
    }
    return items;
}

std::vector<PassItem> WizardPassItems(const tag_PrintHeadOpt& r, int* selected)
{
    std::vector<PassItem> items;
    int chosen = -1;
    for (int p = 1; p <= kStepFactors; ++p) {
        // Two passes is listed even when bit 0 of its row is clear, as with a row of 0x200.
        if (!(r.dwPassRow[p - 1] & 1u) && p != 2) continue;
        std::string text = Comment(r, p - 1);
        if (text.empty()) text = Format("%dPASS", p);
        if (p == 2) {
            text = "*" + text;
            // chosen records the index that the 2-pass item is about to get.
            chosen = int(items.size());
        }
        items.push_back({p, text});
    }
    // A null selected means the index is not reported.
    if (selected) *selected = chosen < 0 && !items.empty() ? 0 : chosen;
    return items;
}

namespace {

// Scales a one-pass feed to the pass count: with the groups aligned, by the passes per pair of groups (a count of
// 0 leaves it), otherwise by half the pass count.
int ScaleByPasses(int length, int passes, bool groupJoint, int recordGroups)
{
    // One pass or fewer needs no scaling.
    if (passes <= 1) return length;
    if (groupJoint && recordGroups > 1) {
        // With 4 groups, 16 passes give q = 2 and double the length, while 4 passes give q = 0 and
        // leave the length as it is.
        const int q = passes / (2 * recordGroups);
        return q > 0 ? length * q : length;
    }
    // Unaligned: 4 passes double the length, and 3 passes give 3 / 2 = 1.
    return length * (passes / 2);
}

} // namespace

int StepPageFeedLength(int passes, int groupJets, int jets, bool groupJoint, int recordGroups)
{
    // Zero or negative passes return 0 before the division below.
    if (passes < 1) return 0;
    // Trace for 4 passes, 2,048 group jets and 512 jets: min(512, 512) = 512, which rounds down to
    // 504 here and drops to 480 next, and ScaleByPasses doubles that to 960.
    int b = std::min(groupJets / passes, jets);
    b -= b % 24;
    // b drops one more step of 24 when it comes within 24 of all the jets, but only from 49 up.
    if (b >= jets - 24 && b >= 49) b -= 24;
    // The floor of 24 matters for a tiny share: 2,048 jets over 100 passes gives 20, which rounds
    // down to 0 and is raised to 24.
    return ScaleByPasses(std::max(b, 24), passes, groupJoint, recordGroups);
}

int StepChartFeedLength(int passes, int groupJets, int jets, int unit, bool groupJoint, int recordGroups)
{
    if (passes < 1 || unit < 1) return 0;
    // One pass prints all of the jets; more passes share the group's jets.
    const int base = passes == 1 ? jets : groupJets;
    // Two pattern units are taken off, then the share is cut to whole units: 2,048 jets, 2 passes
    // and a unit of 48 give (2048 - 96) / 2 = 976, which is 20 units, so 960.
    const int length = std::max((base - 2 * unit) / passes / unit * unit, unit);
    return ScaleByPasses(length, passes, groupJoint, recordGroups);
}

bool CorrectFactor(float factor, float deviation, int feedLength, float* result)
{
    // The range is half-open: -16 is accepted and 16 is not. On failure result is not written, and
    // a feed length of zero or less never reaches the division.
    if (deviation < -16.0f || deviation >= 16.0f || feedLength <= 0) return false;
    *result = factor / (1.0f - deviation / float(feedLength));
    return true;
}

void MakeBase(float factors[kStepFactors], int passes, float shown, tag_PRINT_PARAM& p)
{
    // The shown factor is stored before the zero check, so a zero is still written into its slot.
    if (passes >= 1 && passes <= kStepFactors) factors[passes - 1] = shown;
    // A zero factor returns here, before the step scale is multiplied or anything is divided by
    // it.
    if (shown == 0.0f) return;
    p.fYStepScale *= shown;
    for (int i = 0; i < kStepFactors; ++i)
        if (factors[i] != 1.0f) factors[i] /= shown;
}

} // namespace calib
