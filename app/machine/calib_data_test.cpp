/*
 * Builds a synthetic record and parameter block and checks the calib transfers against hand-traced
 * numbers. Synthetic maps two colours, two groups and three splits onto channels 0 to 11, except
 * for one entry on a channel the machine lacks and one on no channel. It fills the working and
 * reference blocks with patterns that reveal the entry index and presets set pairs to 77, so pairs
 * left untouched stay recognisable. Each test runs one or two operations on a fresh Synthetic and
 * compares pairs, words and factors with values worked out from the formulas.
 */
#include "app/machine/calib_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using calib::EntryIndex;
using calib::HeadIndex;

// Two colours, two groups, three splits. Entry (k, g, s) sits on channel 6k + 3g + s, except that (1, 1, 1) sits on
// channel 40, which the machine (12 channels) does not have, and (1, 1, 2) on 300, which is no channel at all.
constexpr uint32_t kChannels = 12;
// kMissing is below 256, so the walk reaches its entry and Apply takes the clearing branch; kNone
// is 256 or more, so the walk skips its entry.
constexpr uint32_t kMissing = 40, kNone = 300;

struct Synthetic
{
    std::unique_ptr<tag_PrintHeadOpt> rec = std::make_unique<tag_PrintHeadOpt>();
    std::unique_ptr<tag_PRINT_PARAM> p = std::make_unique<tag_PRINT_PARAM>();

    Synthetic()
    {
        // Both structures are zeroed byte by byte, so every field not set below starts at 0,
        // including the bidirectional words and the pass comments.
        std::memset(rec.get(), 0, sizeof *rec);
        std::memset(p.get(), 0, sizeof *p);
        rec->nColours = 2;
        rec->nGroups = 2;
        rec->nSplitCount = 3;
        // Every entry starts on kNone, so only the entries assigned below are walked.
        for (uint32_t& c : rec->dwChannel)
            c = kNone;
        for (int k = 0; k < 2; ++k)
            for (int g = 0; g < 2; ++g)
                for (int s = 0; s < 3; ++s)
                    rec->dwChannel[EntryIndex(k, g, s)] = uint32_t(6 * k + 3 * g + s);
        rec->dwChannel[EntryIndex(1, 1, 1)] = kMissing;
        rec->dwChannel[EntryIndex(1, 1, 2)] = kNone;
        for (int e = 0; e < 2048; ++e) {
            // Entry e has the working pair (1000 + e, -2000 - e) and the reference pair (e, -e),
            // so a stored value names both its entry and its source.
            calib::WorkingBlock(*rec).pos[e][0] = 1000 + e;
            calib::WorkingBlock(*rec).pos[e][1] = -2000 - e;
            calib::ReferenceBlock(*rec).pos[e][0] = e;
            calib::ReferenceBlock(*rec).pos[e][1] = -e;
        }
        for (int h = 0; h < 128; ++h)
            calib::WorkingBlock(*rec).y[h] = 7 * h - 50;
        for (int i = 0; i < 24; ++i)
            rec->fStdStep[i] = 1.0f + 0.01f * float(i);
        for (int c = 0; c < 256; ++c)
            rec->dwChannelInUse[c] = c % 3 ? 1 : 0;
        p->nChannelCount = kChannels;
        // Something in every pair, so that what apply clears and what it leaves can be told apart.
        for (auto* set : {p->nCalib0, p->nCalib1})
            for (int s = 0; s < 4; ++s)
                for (int c = 0; c < 256; ++c)
                    set[s][c][0] = set[s][c][1] = 77;
    }
    calib::CalibBlock& Work() { return calib::WorkingBlock(*rec); }
};

TEST(CalibData, ResolutionMultiple)
{
    // For example, 1,080 / 720 = 1.5 plus 0.1 truncates to 1, and 2,160 / 720 gives exactly 3.
    const struct
    {
        float printDpi, nativeDpi;
        int m;
    } cases[] = {
        {720, 720, 1},  {1440, 720, 2}, {1080, 720, 1},
        {2160, 720, 3}, {1440, 400, 2}, // a native resolution below 500 counts as 720
        {360, 720, 1},                  // a multiple of 0 is taken as 1
        {1420, 720, 2},                 // 1.97 + 0.1 truncates to 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(calib::ResolutionMultiple(c.printDpi, c.nativeDpi), c.m) << c.printDpi;
}

TEST(CalibData, ApplyStoresTheWorkingValuesIntoTheSelectedSetAtTheSpeed)
{
    for (bool set1 : {false, true})
        for (int speed : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "set1 " << set1 << " speed " << speed);
            Synthetic d;
            calib::ApplyInput in;
            in.set1 = set1;
            in.speed = speed;
            in.m = 2;
            // With m = 2 these become 0.62, 3.1, -3.1, 4.18 and -2.02 after the 0.1 nudge, which
            // truncate to the words 0, 3, -3, 4 and -2 checked below.
            const float bidir[5] = {0.26f, 1.5f, -1.5f, 2.04f, -0.96f};
            std::memcpy(in.bidir, bidir, sizeof bidir);
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i < 16; ++i)
                    in.largePass[r][i] = 1.0f + float(r * 16 + i) / 64.0f;
            calib::Apply(*d.rec, in, *d.p);

            int32_t(*chosen)[256][2] = set1 ? d.p->nCalib1 : d.p->nCalib0;
            int32_t(*other)[256][2] = set1 ? d.p->nCalib0 : d.p->nCalib1;
            // Each mapped channel the machine has holds its entry's working pair at the applied speed only.
            for (int k = 0; k < 2; ++k)
                for (int g = 0; g < 2; ++g)
                    for (int s = 0; s < 3; ++s) {
                        const uint32_t ch = d.rec->dwChannel[EntryIndex(k, g, s)];
                        // Entries on channels 40 and 300 are left out here; kMissing is checked on
                        // its own below.
                        if (ch >= kChannels) continue;
                        EXPECT_EQ(chosen[speed][ch][0], 1000 + EntryIndex(k, g, s));
                        EXPECT_EQ(chosen[speed][ch][1], -2000 - EntryIndex(k, g, s));
                        EXPECT_EQ(other[speed][ch][0], 77);
                        // Speed 1 is never applied in this loop, so its row keeps 77.
                        EXPECT_EQ(chosen[1][ch][0], 77);
                    }
            // The channel the machine lacks is cleared in both sets at that speed, and only there.
            EXPECT_EQ(chosen[speed][kMissing][0], 0);
            EXPECT_EQ(chosen[speed][kMissing][1], 0);
            EXPECT_EQ(other[speed][kMissing][0], 0);
            EXPECT_EQ(other[speed][kMissing][1], 0);
            EXPECT_EQ(chosen[1][kMissing][0], 77);
            // Unmapped channels are untouched.
            EXPECT_EQ(chosen[speed][13][0], 77);

            for (int k = 0; k < 16; ++k)
                for (int g = 0; g < 8; ++g)
                    EXPECT_EQ(d.p->nHeadBase[k][g], 7 * HeadIndex(k, g) - 50);
            // The one-pass factor goes to its own word; the table's first entry reads 1.0.
            EXPECT_EQ(d.p->fPassStepFactor, d.rec->fStdStep[0]);
            EXPECT_EQ(d.p->fStepFactor[0], 1.0f);
            for (int i = 1; i < 24; ++i)
                EXPECT_EQ(d.p->fStepFactor[i], d.rec->fStdStep[i]);
            // Bidirectional words: m v rounded away by 0.1 and truncated.
            const int32_t words[5] = {0, 3, -3, 4, -2};
            const int32_t* stored = set1 ? d.p->nBidirOffset1 : d.p->nBidirOffset0;
            const int32_t* untouched = set1 ? d.p->nBidirOffset0 : d.p->nBidirOffset1;
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(stored[i], words[i]) << i;
                // Only the selected set's words are written; the other set keeps the zero from the
                // constructor.
                EXPECT_EQ(untouched[i], 0) << i;
            }
            EXPECT_EQ(std::memcmp(d.p->fLargePassStep, in.largePass, sizeof in.largePass), 0);
            EXPECT_EQ(std::memcmp(d.p->dwChannelOn, d.rec->dwChannelInUse, sizeof d.p->dwChannelOn), 0);
        }
}

TEST(CalibData, SwitchingTheSetTwiceGivesThePositionsBackAndTheBidirWordsTruncated)
{
    Synthetic d;
    const calib::CalibBlock before = d.Work();
    for (int c = 0; c < 256; ++c)
        d.p->nCalib1[1][c][0] = 5000 + c;
    const int32_t set1Words[5] = {4, 5, -5, 7, 0};
    std::memcpy(d.p->nBidirOffset1, set1Words, sizeof set1Words);
    float bidir[5] = {1.3f, 0.5f, -1.3f, 2.0f, -0.2f};
    const int m = 2;

    calib::SwitchSet(*d.rec, *d.p, false, 1, m, bidir);
    // Set 0 took the shown values; the working copy and the floats now come from set 1.
    EXPECT_EQ(d.p->nCalib0[1][0][0], 1000 + EntryIndex(0, 0, 0));
    EXPECT_EQ(d.Work().pos[EntryIndex(0, 1, 2)][0], 5000 + 5);
    // With m = 2, the floats 1.3, 0.5, -1.3, 2.0 and -0.2 truncate to the words 2, 1, -2, 4 and 0.
    const int32_t leftWords[5] = {2, 1, -2, 4, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.p->nBidirOffset0[i], leftWords[i]) << i;
        EXPECT_EQ(bidir[i], float(set1Words[i]) / 2.0f) << i;
    }

    // Leaving set 1 saves the pairs just loaded and reloads set 0, which holds the original
    // working pairs. The floats come back as set 0's words over 2: 1, 0.5, -1, 2 and 0.
    calib::SwitchSet(*d.rec, *d.p, true, 1, m, bidir);
    EXPECT_EQ(std::memcmp(&d.Work(), &before, sizeof before), 0);
    const float back[5] = {1.0f, 0.5f, -1.0f, 2.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bidir[i], back[i]) << i;
}

TEST(CalibData, SwitchingTheSpeedKeepsEachSpeedsValues)
{
    Synthetic d;
    int current = 0;
    const auto blockBefore = std::make_unique<tag_PRINT_PARAM>(*d.p);
    const calib::CalibBlock workBefore = d.Work();
    // Asking for the current speed returns false, and the memcmps confirm that neither the block
    // nor the working copy changed.
    EXPECT_FALSE(calib::SwitchSpeed(*d.rec, *d.p, false, current, 0));
    EXPECT_EQ(std::memcmp(d.p.get(), blockBefore.get(), sizeof *d.p), 0);
    EXPECT_EQ(std::memcmp(&d.Work(), &workBefore, sizeof workBefore), 0);

    ASSERT_TRUE(calib::SwitchSpeed(*d.rec, *d.p, false, current, 2));
    EXPECT_EQ(current, 2);
    // Speed 2 of set 0 still holds the constructor's 77 on channel 1, the channel of entry (0, 0,
    // 1).
    EXPECT_EQ(d.Work().pos[EntryIndex(0, 0, 1)][0], 77);
    d.Work().pos[EntryIndex(0, 0, 1)][0] = 123;
    // Switching back stores 123 into set 0 at speed 2 and reloads speed 0, which the first switch
    // filled with 1001.
    ASSERT_TRUE(calib::SwitchSpeed(*d.rec, *d.p, false, current, 0));
    EXPECT_EQ(d.Work().pos[EntryIndex(0, 0, 1)][0], 1000 + EntryIndex(0, 0, 1));
    EXPECT_EQ(d.p->nCalib0[2][1][0], 123);
    // A speed switch on set 0 never touches set 1.
    EXPECT_EQ(d.p->nCalib1[2][1][0], 77);
}

TEST(CalibData, CopySpeedResetAndReload)
{
    Synthetic d;
    for (int c = 0; c < 256; ++c)
        d.p->nCalib1[1][c][1] = c;
    ASSERT_TRUE(calib::CopySpeed(*d.p, true, 1, 2));
    EXPECT_EQ(std::memcmp(d.p->nCalib1[2], d.p->nCalib1[1], sizeof d.p->nCalib1[1]), 0);
    // Copying within set 1 leaves set 0 at 77.
    EXPECT_EQ(d.p->nCalib0[2][5][1], 77);
    // Speed 3 lies outside 0..2, so the copy is refused.
    EXPECT_FALSE(calib::CopySpeed(*d.p, true, 3, 0));

    calib::ResetToReference(*d.rec, *d.p, true);
    EXPECT_EQ(std::memcmp(&d.Work(), &calib::ReferenceBlock(*d.rec), sizeof(calib::CalibBlock)), 0);
    for (auto* set : {d.p->nCalib0, d.p->nCalib1})
        for (int s = 0; s < 3; ++s) {
            // Channel 4 is entry (0, 1, 1), whose reference pair is (17, -17). Channel 40 also
            // receives its entry's reference value, because a reset stores without the
            // channel-count check.
            EXPECT_EQ(set[s][4][0], EntryIndex(0, 1, 1));
            EXPECT_EQ(set[s][kMissing][1], -EntryIndex(1, 1, 1));
        }
    for (float f : d.rec->fStdStep)
        EXPECT_EQ(f, 1.0f);

    // Reloading after the wizard: the one-pass factor comes from its own word.
    d.p->fStepFactor[0] = 1.0f;
    d.p->fStepFactor[5] = 1.25f;
    d.p->fPassStepFactor = 0.75f;
    d.p->nBidirOffset0[2] = 9;
    d.p->nHeadBase[1][1] = 96;
    float bidir[5] = {};
    // With m = 3, word 9 reads 3.0. After the reset, speed 0 of set 0 holds reference values, so
    // entry (0, 0, 2) on channel 2 reads 2.
    calib::ReloadFromBlock(*d.rec, *d.p, false, 0, 3, bidir);
    EXPECT_EQ(d.rec->fStdStep[0], 0.75f);
    EXPECT_EQ(d.rec->fStdStep[5], 1.25f);
    EXPECT_EQ(bidir[2], 3.0f);
    EXPECT_EQ(d.Work().y[HeadIndex(1, 1)], 96);
    EXPECT_EQ(d.Work().pos[EntryIndex(0, 0, 2)][0], 2);
}

TEST(CalibData, MediumStepValues)
{
    Synthetic d;
    float medium[24];
    for (int i = 0; i < 24; ++i)
        medium[i] = 2.0f - float(i) / 32.0f;
    calib::TakeMediumSteps(medium, 33.5f, 1.125f, *d.rec, *d.p);
    EXPECT_EQ(std::memcmp(d.rec->fStdStep, medium, sizeof medium), 0);
    EXPECT_EQ(d.p->fYFeedScale, 33.5f);
    EXPECT_EQ(d.p->fYStepScale, 1.125f);
}

TEST(CalibData, PassLists)
{
    Synthetic d;
    d.rec->dwPassRow[0] = 0x101;
    // Row 1 lacks bit 0, so the menu leaves out two passes while the wizard still lists it.
    d.rec->dwPassRow[1] = 0x200; // two passes disabled
    d.rec->dwPassRow[3] = 0x401;
    // Row 3 belongs to four passes, so its comment replaces the formatted text.
    std::strcpy(d.rec->szPassComment[3], "Fine");
    d.rec->dwPassRow[5] = 0x601;

    const auto menu = calib::StepMenuItems(*d.rec);
    ASSERT_EQ(menu.size(), 2u);
    // The menu starts at two passes, so row 0 never appears and 4 and 6 remain.
    EXPECT_EQ(menu[0].passes, 4);
    EXPECT_EQ(menu[0].text, "Fine");
    EXPECT_EQ(menu[1].passes, 6);
    EXPECT_EQ(menu[1].text, "6 PASS");

    int selected = -1;
    const auto wizard = calib::WizardPassItems(*d.rec, &selected);
    ASSERT_EQ(wizard.size(), 4u);
    // The wizard includes one pass: 1PASS, *2PASS, Fine and 6PASS, in that order.
    EXPECT_EQ(wizard[0].text, "1PASS");
    EXPECT_EQ(wizard[1].passes, 2);
    EXPECT_EQ(wizard[1].text, "*2PASS");
    EXPECT_EQ(wizard[2].text, "Fine");
    EXPECT_EQ(selected, 1);
}

TEST(CalibData, FeedLengthsAndCorrections)
{
    // The wizard's step page: 4 groups of 512, 4 passes, groups not aligned: 512 -> 504 -> 480, times 4 / 2.
    EXPECT_EQ(calib::StepPageFeedLength(4, 2048, 512, false, 4), 960);
    // Aligned groups with fewer passes than two per group leave the one-pass length.
    EXPECT_EQ(calib::StepPageFeedLength(4, 2048, 512, true, 4), 480);
    // 2,048 / 16 = 128 rounds down to 120, and 16 passes over 4 groups give q = 2, so the result
    // is 240.
    EXPECT_EQ(calib::StepPageFeedLength(16, 2048, 512, true, 4), 120 * 2);
    // One pass: 512 rounds down to 504, which is within 24 of 512 and drops to 480; a single pass
    // is not scaled.
    EXPECT_EQ(calib::StepPageFeedLength(1, 512, 512, false, 1), 480);
    // The step chart's conversion: the printed jets less two pattern units, in whole units.
    EXPECT_EQ(calib::StepChartFeedLength(1, 2048, 512, 48, false, 4), 384);
    EXPECT_EQ(calib::StepChartFeedLength(2, 2048, 512, 48, false, 4), 960);
    // (2048 - 96) / 4 = 488, which is 10 units, so 480; q = 4 / 8 = 0 leaves it unscaled.
    EXPECT_EQ(calib::StepChartFeedLength(4, 2048, 512, 48, true, 4), 480);

    float f = 0;
    ASSERT_TRUE(calib::CorrectFactor(1.0f, 2.0f, 512, &f));
    EXPECT_EQ(f, 1.0f / (1.0f - 2.0f / 512.0f));
    // Within half a unit of the seventh decimal place, the places the value is given to.
    EXPECT_NEAR(f, 1.0039216, 5e-8);
    // 16 is excluded and -16 included, because the range is half-open.
    EXPECT_FALSE(calib::CorrectFactor(1.0f, 16.0f, 512, &f));
    EXPECT_TRUE(calib::CorrectFactor(1.0f, -16.0f, 512, &f));
}

TEST(CalibData, MakeBaseLeavesFactorsOfExactlyOneAlone)
{
    Synthetic d;
    float factors[24];
    std::fill(factors, factors + 24, 1.0f);
    factors[3] = 0.9f;
    d.p->fYStepScale = 2.0f;

    float unchanged[24];
    std::memcpy(unchanged, factors, sizeof factors);
    // A shown 1.0 is stored into factors[1], and everything is divided by 1, so the factors stay
    // the same and the step scale stays 2.
    calib::MakeBase(factors, 2, 1.0f, *d.p);
    EXPECT_EQ(std::memcmp(factors, unchanged, sizeof factors), 0);
    EXPECT_EQ(d.p->fYStepScale, 2.0f);

    calib::MakeBase(factors, 2, 1.25f, *d.p);
    // factors[1] receives 1.25 and is then divided by itself to 1.0; factors[0], exactly 1.0, is
    // skipped.
    EXPECT_EQ(factors[1], 1.0f);
    EXPECT_EQ(factors[3], 0.9f / 1.25f);
    EXPECT_EQ(factors[0], 1.0f);
    EXPECT_EQ(d.p->fYStepScale, 2.5f);
}

} // namespace
