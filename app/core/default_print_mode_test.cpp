/*
 * Checks InitDefaultPrintMode byte for byte against a hand-built image of the record, both on a
 * fresh record and on the application's built-in mode.
 */
#include "app/core/default_print_mode.h"

#include "app/core/testing/app_fixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The mode as the function writes it and as the application's data files hold it.
class DefaultPrintMode : public AppFixtureBase, public ::testing::Test
{
};

uint32_t U32At(const void* record, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

TEST_F(DefaultPrintMode, TheBuiltInPrintModeByteForByte)
{
    uint8_t want[sizeof(tag_PRTMODE_PARAM)] = {};
    auto put32 = [&](size_t offset, uint32_t v) { std::memcpy(want + offset, &v, 4); };
    auto putF = [&](size_t offset, float v) { std::memcpy(want + offset, &v, 4); };
    put32(4, 1);
    put32(16, 0xFFFF);
    put32(32, 1);
    putF(36, 1.0f);
    put32(52, 1);
    putF(56, 100.0f);
    put32(64, 1);
    put32(84, 1);
    putF(96, 100.0f);
    put32(116, 1);
    // Eight words, from offset 120 up to 148, each hold 255.
    for (size_t o = 120; o < 152; o += 4)
        put32(o, 255);
    // Only three bytes are needed here, because want is already zero-filled.
    std::memcpy(want + 184, "DEF", 3);
    tag_PRTMODE_PARAM mode;
    // Filling with 0xA5 first means any byte the function leaves unwritten differs from the zero
    // bytes of want.
    std::memset(&mode, 0xA5, sizeof mode);
    InitDefaultPrintMode(mode);
    const tag_PRTMODE_PARAM* const made[] = {&mode, &app->DataFiles().DefaultPrintMode()};
    for (const tag_PRTMODE_PARAM* m : made) {
        EXPECT_EQ(std::memcmp(m, want, sizeof want), 0);
        EXPECT_EQ(U32At(m, 760), 0u);
    }
}

} // namespace
