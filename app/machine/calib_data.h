#pragma once
// The calibration numbers as the calibration page, its wizard and its charts move them: between the working copy
// of the current configuration record (per-entry position pairs, per-head Y values, channel flags and step
// factors), the shown values of the pages and the parameter block's two calibration sets of three speeds. Every
// transfer is a function over a record and a block, so that it is checked without a window.
//
// An entry (colour, group, split) takes part only when its channel is below 256; the walks are the channel-map
// walk's over the record's own table.
#include <cstdint>
#include <string>
#include <vector>

#include "common/pcs_records.h"
#include "common/print_param.h"

namespace calib {

constexpr int kSpeeds = 3;
constexpr int kBidirWords = 5;
constexpr int kStepFactors = 24;
constexpr uint32_t kNoChannel = 256;

// A record's position pairs and head Y values, in the layout both tables share: the 2,048 pairs, then the head Y
// values [16 colours][8 groups] in 1/48 of a nozzle pitch.
struct CalibBlock
{
    int32_t pos[2048][2];
    int32_t y[128];
};
static_assert(sizeof(CalibBlock) == 16896);

// The reference block (position table A and its Y values) and the working block (table B and its Y values).
const CalibBlock& ReferenceBlock(const tag_PrintHeadOpt& r);
CalibBlock& ReferenceBlock(tag_PrintHeadOpt& r);
CalibBlock& WorkingBlock(tag_PrintHeadOpt& r);
const CalibBlock& WorkingBlock(const tag_PrintHeadOpt& r);

inline int EntryIndex(int colour, int group, int split)
{
    return 128 * colour + 16 * group + split;
}
inline int HeadIndex(int colour, int group)
{
    return 8 * colour + group;
}

// The working copy a page holds before any record was loaded: every entry on its own channel, every channel on,
// four colours of one group of 384 jets in three splits, and 1, 2, 4 and 8 passes in the pass table.
void DefaultWorkingRecord(tag_PrintHeadOpt& r);

// The resolution multiple m: the print X resolution over the native head resolution (720 when the set gives less
// than 500), plus 0.1, truncated, never below 1.
int ResolutionMultiple(float printXDpi, float nativeDpi);
// A shown value to a stored word: trunc(m v + 0.1) for v >= 0, trunc(m v - 0.1) below (apply, wizard), or plain
// trunc(m v) (switching the set).
int32_t RoundedWord(float v, int m);
int32_t TruncatedWord(float v, int m);

// A calibration set's pairs [speed row][channel][word] and bidirectional words.
int32_t (*SetPairs(tag_PRINT_PARAM& p, bool set1))[256][2];
int32_t* BidirWords(tag_PRINT_PARAM& p, bool set1);

// The five bidirectional floats of a set: each word / m.
void LoadBidir(const tag_PRINT_PARAM& p, bool set1, int m, float out[kBidirWords]);
// Every valid entry's working pair into the set at [speed], or from it.
void StoreWorkingPairs(const tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool set1, int speed);
void LoadWorkingPairs(tag_PrintHeadOpt& work, const tag_PRINT_PARAM& p, bool set1, int speed);
// The working head Y values into the block's per-head values, or from them.
void StoreWorkingY(const tag_PrintHeadOpt& work, tag_PRINT_PARAM& p);
void LoadWorkingY(tag_PrintHeadOpt& work, const tag_PRINT_PARAM& p);
// The 24 step factors into the block: bytes 17148.. get all of them, the one-pass factor also goes to the single
// factor at byte 108, and the first of the 24 then reads 1.0.
void StoreStepFactors(const float factors[kStepFactors], tag_PRINT_PARAM& p);

// Apply: the working pairs into the selected set at speed (a channel at or above the block's channel count has its
// pair at speed cleared in both sets instead), the working Y values, the step factors, the five bidirectional floats
// as rounded words, the large-pass factors and the channel flags.
struct ApplyInput
{
    bool set1 = false;
    int speed = 0; // clamped to 0..2
    int m = 1;
    float bidir[kBidirWords] = {};
    float largePass[2][16] = {};
};
void Apply(const tag_PrintHeadOpt& work, const ApplyInput& in, tag_PRINT_PARAM& p);

// Switching the calibration set from `leaving` to the other one: the working pairs go into the set being left at
// speed and come from the set being entered; each bidirectional float leaves as a truncated word and comes back as
// the entered set's word / m.
void SwitchSet(tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool leaving, int speed, int m, float bidir[kBidirWords]);

// Switching the speed on the page: false (nothing done) when next is the current speed; otherwise the working
// pairs go into the set at the current speed and come from it at next.
bool SwitchSpeed(tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool set1, int& current, int next);

// Copy the set's pairs of speed `from` (block, all 256 channels) to speed `to`; false when from is not 0..2.
bool CopySpeed(tag_PRINT_PARAM& p, bool set1, int from, int to);

// Reset: the working block takes the reference block; with allSpeeds every valid entry's pair goes into all three
// speeds of both sets; the 24 step factors become 1.0.
void ResetToReference(tag_PrintHeadOpt& work, tag_PRINT_PARAM& p, bool allSpeeds);

// The calibration page's reload after the wizard ended with stored values: bidirectional floats, working pairs at
// speed and Y values from the block, step factors from bytes 17148.. with the one-pass factor from byte 108.
void ReloadFromBlock(tag_PrintHeadOpt& work, const tag_PRINT_PARAM& p, bool set1, int speed, int m,
                     float bidir[kBidirWords]);

// The medium's step values: the medium record's 24 factors (bytes 4..99), its float at 100 (to block byte 104)
// and its float at 104 (to block byte 88).
void TakeMediumSteps(const float mediumFactors[kStepFactors], float feedScale, float stepScale, tag_PrintHeadOpt& work,
                     tag_PRINT_PARAM& p);

// The pass counts a record's pass table enables (bit 0 of a row), 2..24, with their texts: the row's comment or
// "%d PASS"; the page's step menu (after the item of one pass).
struct PassItem
{
    int passes;
    std::string text;
};
std::vector<PassItem> StepMenuItems(const tag_PrintHeadOpt& r);
// The wizard's pass list: every enabled pass count 1..24 and always 2, the comment or "%dPASS", the item of 2 with
// a "*" in front; selected: the index of that item.
std::vector<PassItem> WizardPassItems(const tag_PrintHeadOpt& r, int* selected);

// Feed length in nozzles of one pass at pass count p. The wizard's step page: the whole jets fed per pass, a
// multiple of 24 kept below the group; the step chart's conversion dialog: the printed jets less two pattern units.
// With the group alignment flag and several groups the count of passes per group pair scales it (a q of 0 leaves
// it as it is); otherwise half the pass count.
int StepPageFeedLength(int passes, int groupJets, int jets, bool groupJoint, int recordGroups);
int StepChartFeedLength(int passes, int groupJets, int jets, int unit, bool groupJoint, int recordGroups);
// factor / (1 - d / L) when -16 <= d < 16; otherwise false and nothing changes.
bool CorrectFactor(float factor, float deviation, int feedLength, float* result);
// Make base: the shown factor f is stored for pass count `passes`, the block's step scale is multiplied by f and
// every factor not exactly 1.0 is divided by f.
void MakeBase(float factors[kStepFactors], int passes, float shown, tag_PRINT_PARAM& p);

} // namespace calib
