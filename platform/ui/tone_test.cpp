// The tones under Beep: their samples, and their play on a sound device.
#include "platform/ui/internal/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A tone's samples: a sine of its pitch at a quarter of full scale, whose pieces join without a step.
TEST(ToneSamples, HaveThePitchAndJoinAcrossPieces)
{
    for (const uint32_t frequency : {200u, 440u, 1000u, 3000u}) {
        SCOPED_TRACE(frequency);
        std::vector<int16_t> second(ui_p::kToneRate);
        ui_p::ToneSamples(frequency, 0, second.data(), second.size());
        // A sine starting at phase 0 rises through zero at the start of each of its periods: frequency - 1 times
        // after the first sample within one second.
        int rising = 0;
        for (size_t i = 1; i < second.size(); ++i)
            rising += second[i - 1] < 0 && second[i] >= 0;
        EXPECT_EQ(rising, int(frequency) - 1);
        EXPECT_LE(*std::max_element(second.begin(), second.end()), 8192);
        EXPECT_GE(*std::min_element(second.begin(), second.end()), -8192);
        // Made in pieces of 2,400 samples, the same samples.
        std::vector<int16_t> pieces(second.size());
        for (size_t at = 0; at < pieces.size(); at += 2400)
            ui_p::ToneSamples(frequency, at, pieces.data() + at, 2400);
        EXPECT_EQ(pieces, second);
    }
    std::vector<int16_t> peak(48);
    ui_p::ToneSamples(1000, 0, peak.data(), peak.size());
    EXPECT_EQ(peak[12], 8192) << "a quarter period in";
}

// The tone written to a sound device: ALSA's null device takes it whole or until the stop request; a device that
// is not there plays nothing and says so, so that the bell can serve instead.
TEST(PlayTone, WritesTheToneToTheDeviceUntilStopped)
{
    EXPECT_TRUE(ui_p::PlayTone("null", 1000, 120, {}));
    int asked = 0;
    EXPECT_TRUE(ui_p::PlayTone("null", 1000, 10000, [&asked] { return ++asked > 2; }));
    EXPECT_EQ(asked, 3) << "asked before each 50 ms piece, ended at the third";
    EXPECT_FALSE(ui_p::PlayTone("velkor_no_such_device", 1000, 120, {}));
}

} // namespace
