#include "jobdriver/internal/imgprocmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every byte distinct enough that a copy from the wrong place or of the wrong length shows.
template <typename T> void Pattern(T& record, uint8_t seed)
{
    auto* p = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        p[i] = uint8_t(seed + i * 7 + (i >> 8));
}

template <typename T> const uint8_t* Raw(const T& record)
{
    return reinterpret_cast<const uint8_t*>(&record);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

uint32_t Get32(const uint8_t* bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
}

struct Case
{
    const char* name;
    bool withMode;
    uint32_t ownLayers; // task +4
};

class ImgProcModeBuild : public ::testing::TestWithParam<Case>
{
};

// The record is checked byte by byte against the offsets of its layout: what comes from the task, what from the
// task's print mode, what the driver resets and what it leaves as the previous job had it.
TEST_P(ImgProcModeBuild, EveryByteComesFromWhereTheLayoutSays)
{
    const Case c = GetParam();
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    auto mode = std::make_unique<tag_IMGPROCMODE>();
    auto prtMode = std::make_unique<tag_PRTMODE_PARAM>();
    Pattern(*task, 11);
    Pattern(*mode, 101);
    Pattern(*prtMode, 201);
    task->bOwnLayers = c.ownLayers;
    task->dwTaskFlags = 0xA5C3F00Fu;
    task->pPrtMode = c.withMode ? prtMode.get() : nullptr;
    const uint32_t printOptions = 0x00B00004u; // UV lamp selection 0xB in bits 20..23
    const std::vector<uint8_t> before(Raw(*mode), Raw(*mode) + sizeof *mode);
    const std::vector<uint8_t> taskBefore(Raw(*task), Raw(*task) + sizeof *task);

    BuildImgProcMode(*mode, *task, printOptions);

    std::vector<uint8_t> want = before;
    std::memcpy(want.data() + 0, taskBefore.data() + 1104, 880);
    std::memcpy(want.data() + 880, taskBefore.data() + 16, 4 * 272);
    std::memcpy(want.data() + 1968, taskBefore.data() + 12, 4);
    Put32(want, 1972, (0xA5C3F00Fu >> 8) & 0xFF80FF);
    std::memcpy(want.data() + 1976, taskBefore.data() + 2064, 4);
    std::memcpy(want.data() + 1980, taskBefore.data() + 1984, 48);
    Put32(want, 2056, 0);
    Put32(want, 2060, 0);
    Put32(want, 2064, 1);
    Put32(want, 2072, 0);
    Put32(want, 2076, 0);
    if (c.withMode)
        std::memcpy(want.data() + 2092, Raw(*prtMode), 764);
    else
        Put32(want, 2096, 0);
    std::vector<uint8_t> wantTask = taskBefore;
    if (c.ownLayers == 1) {
        std::memcpy(want.data() + 2208, taskBefore.data() + 1256, 36);
        std::memcpy(want.data() + 2140, taskBefore.data() + 1292, 4);
        std::memcpy(want.data() + 2168, taskBefore.data() + 1296, 4);
        std::memcpy(want.data() + 2144, taskBefore.data() + 1300, 4);
        Put32(want, 2108, 0x10B);
    } else {
        std::memcpy(wantTask.data() + 1296, want.data() + 2168, 4);
        std::memcpy(wantTask.data() + 1300, want.data() + 2144, 4);
    }

    const uint8_t* got = Raw(*mode);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "mode byte +" << i;
    const uint8_t* gotTask = Raw(*task);
    for (size_t i = 0; i < wantTask.size(); ++i)
        ASSERT_EQ(gotTask[i], wantTask[i]) << "task byte +" << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImgProcModeBuild,
                         ::testing::Values(Case{"ModeOwnLayers", true, 1}, Case{"ModeModeLayers", true, 0},
                                           Case{"NoModeOwnLayers", false, 1}, Case{"NoModeModeLayers", false, 0},
                                           Case{"OwnFlagNotOne", true, 2}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// A follow-up layer rebuilds from the same task: whatever the pass processor wrote into the record for the
// previous layer is either overwritten or left, never read back into the task, and the readers' start pass stays
// the pass processor's own.
TEST(ImgProcModeBuild, FollowUpLayerKeepsNoPassProcessorResultInItsResetFields)
{
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    auto mode = std::make_unique<tag_IMGPROCMODE>();
    tag_PRTMODE_PARAM prt{};
    prt.bInUse = 1;
    prt.nVarnishMode = 3;
    prt.nWhiteRepeat = 2;
    task->pPrtMode = &prt;
    task->nStartPass = 7;
    BuildImgProcMode(*mode, *task, 0);
    // The pass processor's results of the first layer.
    mode->nGrayMode = 2;
    mode->nColourBarCols = 40;
    mode->nColourBarSide = 1;
    mode->bPairedPass = 1;
    mode->bStepPrint = 1;
    mode->Settings.nPassCount = 99;
    BuildImgProcMode(*mode, *task, 0);
    EXPECT_EQ(mode->nGrayMode, 1u);
    EXPECT_EQ(mode->nColourBarCols, 0u);
    EXPECT_EQ(mode->nColourBarSide, 0u);
    EXPECT_EQ(mode->bPairedPass, 0u);
    EXPECT_EQ(mode->bStepPrint, 0u);
    EXPECT_EQ(mode->Settings.nPassCount, task->Settings.nPassCount);
    EXPECT_EQ(mode->nStartPass, 0u) << "the driver never hands the start pass to the readers";
    EXPECT_EQ(Get32(Raw(*task), 1296), 3u);
    EXPECT_EQ(Get32(Raw(*task), 1300), 2u);
}

} // namespace
