// The head-driver exports and the waveform download end to end: through the sub-board mailbox of the simulated
// board into simulated head-driver boards.
#include "board/quandle/headdriver.h"
#include "board/quandle/testing/test_board.h"
#include "board/quandle/testing/waveform_test_util.h"
#include "board/quandle/waveform.h"

#include "platform/kernel/system.h"
#include "platform/outside/tessik/tessik.h"
#include "sim/headdriver.h"
#include "sim/process.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quandle;
using namespace wavetest;

namespace {

// Keeps the cipher library mapped for the whole run, as a program that loads waveforms often would see it: the
// cipher's one-time set-up is otherwise dropped at each unload and reported as a leak.
[[maybe_unused]] const auto kKeepCipherLoaded = &SEC_BlowFishDec;

class HeadDriverSim : public BoardTest
{
  protected:
    void SetUp() override { Start(6); } // model 10, board kind 12, head kind 1
    // Opens the board with sub-boards of the configuration row's kinds and models on drivers 0 to 3.
    void Start(int row)
    {
        if (board) BoardTest::TearDown();
        const HwDrvConfig cfg = HwDrvTableRow(uint32_t(row), 0);
        SimScenario s = WithSubBoard(cfg.boardKind, cfg.headKind, 0x0F);
        s.subBoards[1] = s.subBoards[0];
        s.subBoards[1].linkedDrivers = 0x07;
        Open(s, cfg.boardKind, cfg.headKind);
        ASSERT_EQ(SYS_SetHwDrvType(row, 0), 1);
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 4; ++d) {
                models[b][d] = std::make_shared<CSimHeadDriverModel>(cfg.headKind);
                board->WithSubBoard(b, [&](CSimSubBoard& sb) {
                    AttachHeadDriverModel(sb.drivers[d], models[b][d]);
                    return 0;
                });
            }
        board->ClearLogs();
    }
    std::vector<uint32_t> DriverWords(int b, int d)
    {
        return board->WithSubBoard(b, [&](CSimSubBoard& sb) { return sb.drivers[d].words; });
    }
    size_t MailboxWrites()
    {
        size_t n = 0;
        for (int b = 0; b < 2; ++b)
            n += board->WithSubBoard(b, [](CSimSubBoard& sb) { return sb.mailboxWrites.size(); });
        return n;
    }
    // A waveform file made by the tool with the program folder's key.
    std::string ToolFile(const tag_WAVE_TABLE& table)
    {
        auto bytes = reinterpret_cast<const uint8_t*>(&table);
        std::string tablePath = files.Write("table.bin", std::vector<uint8_t>(bytes, bytes + sizeof table));
        std::string out = (files.path / "heads.wav").string();
        EXPECT_EQ(std::system((std::string(WAVEFILE_EXE) + " " + tablePath + " " + out).c_str()), 0);
        return out;
    }

    std::shared_ptr<CSimHeadDriverModel> models[2][4];
    ProgramFolder files{false, false};
};

} // namespace

TEST_F(HeadDriverSim, ToolFileDownloadsIntoTheDriverAndVerifiesByCrc)
{
    std::string path = ToolFile(*SampleTable());
    ASSERT_EQ(DRV_DownLoadWaveForm(path.c_str(), 1, 2, 1, 0, nullptr, 0xF), kWaveOk);
    // Channels 0 and 2 (head kind 1) hold 64 steps each; the driver's CRC items matched the host's.
    EXPECT_NE(models[1][2]->ChannelCrc(0), models[1][2]->ChannelCrc(1));
    EXPECT_NE(models[1][2]->ChannelCrc(2), models[1][2]->ChannelCrc(1));
    EXPECT_FALSE(models[1][2]->SettingOpen());
    for (int b = 0; b < 2; ++b)
        for (int d = 0; d < 4; ++d)
            if (!(b == 1 && d == 2)) {
                EXPECT_TRUE(DriverWords(b, d).empty()) << b << "/" << d;
            }
}

TEST_F(HeadDriverSim, TamperedDriverBufferReportsFailure)
{
    std::string path = ToolFile(*SampleTable());
    models[0][1]->tamperChannel = 0;
    models[0][1]->tamperIndex = 40;
    models[0][1]->tamperXor = 0x1;
    EXPECT_EQ(DRV_DownLoadWaveForm(path.c_str(), 0, 1, 1, 0, nullptr, 0x1), kWaveErrCrc);
}

TEST_F(HeadDriverSim, MalformedFileSendsNothing)
{
    auto good = ToolFile(*SampleTable());
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[40] ^= 0x20; // one enciphered byte changed: its block deciphers to other bytes
    auto tampered = files.Write("tampered.wav", bytes);
    board->ClearLogs();
    EXPECT_EQ(DRV_DownLoadWaveForm(tampered.c_str(), 0, 0, 1, 0, nullptr, 0x1), kWaveErrSum);
    EXPECT_EQ(DRV_DownLoadWaveForm(good.c_str(), 0, 0, 0, 0, nullptr, 0x1), kWaveErrGray);
    EXPECT_EQ(MailboxWrites(), 0u);
}

TEST_F(HeadDriverSim, SettingsReachTheNamedDriverOfTheNamedSubBoard)
{
    EXPECT_EQ(DRV_SetGrayParam(1, 0x4, 2, 1, 0x5000), 0x4u);
    for (int b = 0; b < 2; ++b)
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(!DriverWords(b, d).empty(), b == 1 && d == 2) << b << "/" << d;
    auto words = DriverWords(1, 2);
    EXPECT_EQ(words.back(), 0x0C000005u);

    // Global driver 9 with 8 drivers a card: sub-board 1, driver 1.
    EXPECT_EQ(DRV_SetX1001ClkCfg(1u << 9, 200, 4000, 1), 1u << 9);
    EXPECT_EQ(DriverWords(1, 1)[1], 0x06120014u); // d = 200 / 10 - 2 = 18, q = 4000 / 200 = 20

    EXPECT_EQ(CTL_EnablePrtDrv(1, 1), 0x7u);
    for (int d = 0; d < 3; ++d)
        EXPECT_TRUE(models[1][d]->Enabled()) << d;
    EXPECT_FALSE(models[0][0]->Enabled());

    EXPECT_EQ(DRV_EnableVcomOut(0, 0x5, 1, 0, 1), 0x5u);
    EXPECT_EQ(models[0][0]->VcomBits(), 0x9u);
    EXPECT_EQ(models[0][1]->VcomBits(), 0u);
    EXPECT_EQ(models[0][2]->VcomBits(), 0x9u);
}

TEST_F(HeadDriverSim, ConfigurationRows)
{
    EXPECT_EQ(SYS_SetHwDrvType(20, 0x3), 1);
    BoardConfiguration c = GetBoardConfiguration();
    EXPECT_EQ(c.modelCode, 0u);
    EXPECT_EQ(c.boardKind, 0u);
    EXPECT_EQ(c.headKind, 0u);
    EXPECT_EQ(c.flags, 0x3u);
    EXPECT_EQ(SYS_SetHwDrvType(256, 0), 0);
    EXPECT_EQ(GetBoardConfiguration().flags, 0x3u);
    EXPECT_EQ(SYS_SetHwDrvIndex(6, 15, 8, 20, 0x81), 0x81u);
    c = GetBoardConfiguration();
    EXPECT_EQ(c.boardKind, 15u);
    EXPECT_EQ(c.headKind, 8u);
    EXPECT_EQ(c.modelCode, 20u);
}

TEST_F(HeadDriverSim, SegmentFileThroughTheMailbox)
{
    Start(17); // head kind 9
    auto path = files.Write("w.seg", SegmentFile(3, 0x40));
    EXPECT_EQ(DRV_DownLoadWaveForm(path.c_str(), 0, 3, 2, 5, nullptr, 0xF), kWaveOk);
    EXPECT_EQ(models[0][3]->SegmentSteps()[0], (0xFFF00000u | 5000u) % 0x40000);
    EXPECT_EQ(models[0][3]->SegmentSteps()[63], 0u); // group 3 is beyond the level count
    models[0][3]->wrongCrcReads = 1;
    EXPECT_EQ(DRV_DownLoadWaveForm(path.c_str(), 0, 3, 2, 5, nullptr, 0xF), kWaveErrCrc);
}

TEST_F(HeadDriverSim, HexTextGroupThroughTheMailbox)
{
    Start(15); // model code 19, head kind 7
    uint8_t data[2040];
    for (int i = 0; i < 2040; ++i)
        data[i] = uint8_t(i * 5 + 9);
    auto file = HexFile(data, 0x7, 0x55AA);
    auto path = files.Write("w.hex", file);
    EXPECT_EQ(DRV_DownLoadWaveForm(path.c_str(), 1, 1, 1, 0, nullptr, 0x2), 2);
    uint8_t image[kHexImageBytes];
    ASSERT_TRUE(BuildWaveHexImage(file.data(), file.size(), image));
    EXPECT_EQ(models[1][1]->HexImage(1), std::vector<uint8_t>(image, image + kHexImageBytes));
}

TEST(HeadDriverProcessBoard, DriversOfTheProgramsBoardKeepWaveforms)
{
    auto board = GetSimProcess()->board;
    for (int b = 0; b < 2; ++b)
        EXPECT_TRUE(board->WithSubBoard(b, [](CSimSubBoard& sb) { return bool(sb.drivers[31].model); })) << b;
}
