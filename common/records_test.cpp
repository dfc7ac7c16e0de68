// The layouts themselves are checked at compile time; these tests cover the helpers and how the records embed
// each other as bytes (a task's settings block and print mode are copied byte for byte into a job's mode).
#include "common/board_records.h"
#include "common/job_records.h"
#include "common/pcs_records.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace {

template <class T> std::unique_ptr<T> Zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

template <class T> uint32_t WordAt(const T& rec, size_t off)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&rec) + off, sizeof v);
    return v;
}

} // namespace

TEST(Records, AreTriviallyCopyableForWholeRecordCopies)
{
    // Every record is copied and stored as raw bytes somewhere; none may grow a constructor or a vtable.
    static_assert(std::is_trivially_copyable_v<tag_PRINT_PARAM>);
    static_assert(std::is_trivially_copyable_v<tag_PRINT_TASKITEM>);
    static_assert(std::is_trivially_copyable_v<tag_IMGPROCMODE>);
    static_assert(std::is_trivially_copyable_v<tag_PRTMODE_PARAM>);
    static_assert(std::is_trivially_copyable_v<tag_PCSHeader>);
    static_assert(std::is_trivially_copyable_v<tag_PrintHeadOpt>);
    static_assert(std::is_trivially_copyable_v<tag_Printer_Info>);
    static_assert(std::is_trivially_copyable_v<tag_PASSIMG_DES>);
    static_assert(std::is_standard_layout_v<tag_PRINT_TASKITEM> && std::is_standard_layout_v<tag_Printer_Info>);
    SUCCEED();
}

TEST(Records, TaskSettingsLandInTheJobModeAsTheDriverCopiesThem)
{
    // The driver copies task +1104..+1983 to mode +0 and the print mode to mode +2092 as bytes; fields set by
    // name on the task side must be read back by name on the mode side.
    auto task = Zeroed<tag_PRINT_TASKITEM>();
    auto mode = Zeroed<tag_PRTMODE_PARAM>();
    task->Settings.nPassCount = 6;
    task->Settings.Layers.nLayerCount = 2;
    task->Settings.Layers.dwLayer[7] = 255;
    task->Settings.nVarnishMode = 3;
    std::strcpy(task->Settings.szCaption, "cap");
    mode->nFollowLayer = 4;
    mode->Layers.dwLayer[0] = 5;
    std::strcpy(mode->szName, "Fine");

    auto job = Zeroed<tag_IMGPROCMODE>();
    std::memcpy(job.get(), reinterpret_cast<const uint8_t*>(task.get()) + 1104, 880);
    std::memcpy(reinterpret_cast<uint8_t*>(job.get()) + 2092, mode.get(), sizeof *mode);

    EXPECT_EQ(job->Settings.nPassCount, 6u);
    EXPECT_EQ(WordAt(*job, 44), 6u);
    EXPECT_EQ(WordAt(*job, 152), 2u);   // layer select
    EXPECT_EQ(WordAt(*job, 184), 255u); // last layer word
    EXPECT_EQ(WordAt(*job, 192), 3u);   // varnish
    EXPECT_STREQ(reinterpret_cast<const char*>(job.get()) + 496, "cap");
    EXPECT_EQ(job->PrtMode.nFollowLayer, 4u);
    EXPECT_EQ(WordAt(*job, 2208 + 4), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(job.get()) + 2092 + 184, "Fine");
}

TEST(Records, StoredTaskCarriesNoAddress)
{
    auto task = Zeroed<tag_PRINT_TASKITEM>();
    auto mode = Zeroed<tag_PRTMODE_PARAM>();
    task->pPrtMode = mode.get();
    task->nTaskID = 77;
    std::strcpy(task->szName, "job");

    const tag_PRINT_TASKITEM stored = TaskForStorage(*task);
    const uint8_t* slot = reinterpret_cast<const uint8_t*>(&stored) + 2184;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slot[i], 0) << "byte " << i;
    EXPECT_EQ(stored.pPrtMode, nullptr);
    // Everything else is kept byte for byte, and the live task still points at its mode.
    EXPECT_EQ(std::memcmp(&stored, task.get(), 2184), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&stored) + 2192,
                          reinterpret_cast<const uint8_t*>(task.get()) + 2192, 2312 - 2192),
              0);
    EXPECT_EQ(task->pPrtMode, mode.get());
}

TEST(Records, MotionPartOfTheParameterBlockIsTheMotionRecord)
{
    auto p = Zeroed<tag_PRINT_PARAM>();
    p->dwXSpeed[2] = 500;
    p->dwYSpeed[4] = 9;
    p->fXMoveScale = 2.0f;
    p->fYStepScale = 1.5f;
    p->nXDividerMm = 7;
    p->dwMotionFlags = 0x2000;
    p->fPassStepFactor = 1.25f;
    p->fYRollScale = 3.0f;
    p->fCapSpeed = 11.0f;

    const tag_MOV_CONFIG m = MovConfigOf(*p);
    EXPECT_EQ(m.dwXSpeed[2], 500u);
    EXPECT_EQ(m.dwYSpeed[4], 9u);
    EXPECT_FLOAT_EQ(m.fXScale, 2.0f);
    EXPECT_FLOAT_EQ(m.fYScale, 1.5f);
    EXPECT_EQ(m.dwXDivider, 7u);
    EXPECT_EQ(m.dwFlags, 0x2000u);
    EXPECT_FLOAT_EQ(m.fYSpeedScale, 1.25f);
    EXPECT_FLOAT_EQ(m.fRollYScale, 3.0f);
    float cap;
    std::memcpy(&cap, m.bCarried72 + 12, sizeof cap); // parameter +128 = record +84
    EXPECT_FLOAT_EQ(cap, 11.0f);
}

TEST(Records, PrinterInfoUsageCountersSitWhereTheMainProgramLooks)
{
    auto info = Zeroed<tag_Printer_Info>();
    info->Usage.dwArea0 = 1234;
    info->Usage.dwLength1 = 55;
    info->Usage.FirstUse = {2026, 12, 14};
    info->nReconnectRequest = 1;
    EXPECT_EQ(WordAt(*info, 27824), 1234u);
    EXPECT_EQ(WordAt(*info, 27860), 55u);
    EXPECT_EQ(WordAt(*info, 27612), 2026u | 12u << 16 | 14u << 24);
    EXPECT_EQ(WordAt(*info, 25848), 1u);
}
