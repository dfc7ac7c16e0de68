// The nozzle-status pages of whole configurations: a fixed configuration at a fixed time against its golden bytes,
// and heads printing two colours paired in adjacent columns.
// VELKOR_UPDATE_GOLDEN=1 rewrites the golden file from the current writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/nozzle_status.h"
#include "jobdriver/adjust/rip_draw_tool.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"

namespace {

const std::string kNozzleTestData = NOZZLE_TESTDATA;

std::tm FixedTime()
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
}

struct StatusRun
{
    std::unique_ptr<tag_PRINT_PARAM> param;
    std::unique_ptr<tag_PrintHeadOpt> opt = MakeHeadOpt();
    CStubTextRaster stub;
    CRipDrawTool tool{&stub};
    CAdjPatternGen gen{&tool};
    std::vector<CAdjPatternGen::StatusPage> pages;

    explicit StatusRun(const PatternConfig& config)
    {
        param = MakeParam(config);
        param->fXDpi = 720;
        param->nDataLines = config.jets / config.splits;
        param->bHeadsFlipped = 1;
        for (auto& on : param->dwChannelOn)
            on = 1;
        gen.SetParam(param.get());
    }
    void Run(unsigned bits = 1)
    {
        ASSERT_EQ(gen.Init(720, opt.get(), nullptr), 0);
        ASSERT_TRUE(gen.PlaceNozzleStatus(bits, 1, 1, FixedTime(), &pages));
    }
};

// The column of a page that holds a head block: the one whose reference stripe (bytes RB-20..RB-11) is set on
// row 0... every row.
std::vector<int> BlockColumns(const CAdjPatternGen::StatusPage& page, int rb, int row)
{
    std::vector<int> columns;
    for (int col = 0; (col + 1) * rb <= page.rowBytes; ++col) {
        const uint8_t* r = page.bytes.data() + size_t(row) * size_t(page.rowBytes) + size_t(col) * size_t(rb);
        bool stripe = true;
        for (int i = rb - 20; i < rb - 10; ++i)
            stripe = stripe && r[i] == 0xFF;
        if (stripe) columns.push_back(col);
    }
    return columns;
}

TEST(NozzleStatusPage, FixedConfigurationMatchesItsGoldenBytes)
{
    StatusRun run({.colours = 2, .groups = 2, .splits = 2, .jets = 48});
    run.param->fYDpi = 360;
    for (int c = 0; c < 2; ++c)
        run.param->nHeadYOffset[c][1] = 48 * 44; // groups overlap by four rows
    run.Run();
    ASSERT_EQ(run.pages.size(), 4u);
    std::vector<uint8_t> all;
    for (const auto& page : run.pages)
        all.insert(all.end(), page.bytes.begin(), page.bytes.end());
    const std::string golden = kNozzleTestData + "/nozzle_status_pages.bin";
    if (std::getenv("VELKOR_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
    std::ifstream in(golden, std::ios::binary);
    const std::vector<uint8_t> want{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(all == want) << "differs from " << golden;
    // The title carries the clock's date and time.
    std::vector<std::string> texts;
    for (const auto& call : run.stub.calls)
        texts.push_back(call.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2026-03-07"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "09:05:03"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "K-2"), texts.end());
}

// Head type 1 takes two channels a split part: colours 0 and 1 share one head; colour 1 sits higher and comes
// first.
TEST(NozzleStatusPage, ColoursOfOneHeadArePairedInAdjacentColumnsSmallerOffsetFirst)
{
    StatusRun run({.colours = 3, .groups = 1, .splits = 1, .jets = 40, .headType = 1});
    run.param->nHeadYOffset[0][0] = 48 * 2;
    run.param->nHeadYOffset[1][0] = 0;
    run.param->nHeadYOffset[2][0] = 0;
    run.param->dwChannelMap[0][0][0] = 0;
    run.param->dwChannelMap[1][0][0] = 1;
    run.param->dwChannelMap[2][0][0] = 2;
    run.Run();
    ASSERT_EQ(run.gen.ChannelsPerSplit(), 2);
    ASSERT_EQ(run.pages.size(), 3u);
    const int rb = HeadBlockShape{.jets = 40, .splits = 1, .bitsPerDot = 1, .yPerRate = 360}.RowBytes();
    EXPECT_EQ(run.pages[0].colour, 1);
    EXPECT_EQ(run.pages[1].colour, 0);
    EXPECT_EQ(run.pages[2].colour, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BlockColumns(run.pages[size_t(i)], rb, 20), std::vector<int>{i}) << i;
}

} // namespace
