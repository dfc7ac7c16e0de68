// The nozzle-status pattern printed by the driver on the simulated printer and read back from the printed sheet.
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/testing/motion_sim_fixture.h"
#include "jobdriver/testing/recording_api.h"
#include "sim/sheet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int kRows = 128; // data rows of a channel: nozzles of one split part
constexpr int kPassStart = int(kXHome) - 20000;

// Colours 0 and 1 on head-driver boards 0 and 4, colours 2 and 3 on boards 16 and 20, a split part a channel; a
// second group's heads on the channels eight further, one head length below.
void PatternLayout(tag_PRINT_PARAM& p, int splits, int groups)
{
    UseTwoGroupLayout(p);
    for (auto& colour : p.dwChannelMap)
        for (auto& group : colour)
            for (uint32_t& ch : group)
                ch = 256;
    const uint32_t first[4] = {0, 16, 64, 80};
    p.nSplitCount = uint32_t(splits);
    p.nGroups = uint32_t(groups);
    p.nDataLines = kRows;
    p.nDataLineOffset = 0;
    p.nJetsPerGroup = uint32_t(kRows * splits);
    p.nJetRate = 1;
    for (int c = 0; c < 4; ++c)
        for (int g = 0; g < groups; ++g) {
            for (int s = 0; s < splits; ++s)
                p.dwChannelMap[c][g][s] = first[c] + uint32_t(8 * g + s);
            p.nHeadYOffset[c][g] = g * kRows * splits * 48;
        }
    for (uint32_t& on : p.dwChannelOn)
        on = 1;
    p.bHeadsFlipped = 1;
    p.nMaxFireHz = p.nGreyFireHz = 20000;
    p.Media.nStartEdge = kPassStart;
    p.nXRampDots = 2000;
    p.fStartX = 0;
    p.fCalibDpi = kXDpi;
    p.nMachineType = 0;
}

struct StatusCase
{
    int bits, splits, groups, direction;
};

class NozzleStatusSim : public MotionSim, public ::testing::WithParamInterface<StatusCase>
{
  public:
    void SetUp() override
    {
        MotionSim::SetUp();
        driver = std::make_unique<CKeDriver>(context);
        driver->PassProcessor().SetConverterCountOverride(1);
        recorder.Api().IMG_WritePDIsOver = WritePDIsOverOnceWritten;
        context.SetDeviceApi(recorder.Api());
    }
    void TearDown() override
    {
        context.SetDeviceApi(GetBrindleApi());
        driver.reset();
        MotionSim::TearDown();
    }

    // The driver on the layout, homed, with a sheet that decodes what the engines fire.
    void Prepare(const StatusCase& c)
    {
        tag_PRINT_PARAM& p = context.Param();
        PatternLayout(p, c.splits, c.groups);
        ASSERT_EQ(driver->SetPrintParameter(&p, 0), 1);
        ASSERT_EQ(driver->Initialize(folder.c_str(), 0, 0, nullptr), 0);
        driver->MachineState().homed = 1;
        // The heads' waveforms for the gray mode are loaded already: setting the mode only programs the board.
        driver->MachineState().grayMode = unsigned(c.bits);
        context.Module().lastWaveStamp = p.dwWaveStamp;
        context.Module().lastWaveSet = unsigned(c.bits - 1);
        PlaceCarriage(kXHome);
        sheet = std::make_shared<CSimSheet>(SimSheetGeometryFromParam(p, c.bits, 1));
        machine->AttachSheet(sheet);
        ClearLogs();
    }

    CRecordingApi recorder;
    std::unique_ptr<CKeDriver> driver;
    std::shared_ptr<CSimSheet> sheet;
};

// A printed dot read back into the page it came from: page row (the physical nozzle), page dot, value.
using PageDot = std::tuple<int, int, int>;

// The value of a dot in a row packed as the pages are (most significant bits first).
int PixelOf(const uint8_t* row, int dot, int bits)
{
    const int bit = dot * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

// The dots one channel printed, drawn back into rows packed as its page's rows are: row k holds the channel's k-th
// nozzle (physical nozzle part + k * splits). Comparing these rows with the page's bytes is comparing the two sets
// of dots, at a fraction of the cost of sorting hundreds of thousands of dots in a test build without
// optimisation. A dot that cannot be drawn so (a nozzle the channel does not drive, a value that does not fit, a
// second value where a dot is drawn already) is kept aside: it is in the printed set and in no page.
struct ChannelPrint
{
    int part = -1; // the channel's split part; -1: a channel the layout does not use
    std::vector<uint8_t> rows;
    std::vector<PageDot> strays;
};

class NozzleStatusPrint : public NozzleStatusSim
{
};

// Every nozzle row of every channel prints its own row of the page (its bar at its step, the marks and the
// reference stripes), read back from the sheet by physical nozzle; a dead nozzle leaves exactly its own row out.
TEST_P(NozzleStatusPrint, EveryNozzleRowPrintsItsOwnRowOfThePage)
{
    const StatusCase c = GetParam();
    Prepare(c);
    if (HasFatalFailure()) return;
    const tag_PRINT_PARAM& p = context.Param();
    // One nozzle made dead: data row 5 of colour 1's last split part in the last group.
    const int deadChannel = int(p.dwChannelMap[1][c.groups - 1][c.splits - 1]);
    const int deadRow = 5;
    sheet->SetDeadNozzle(deadChannel, deadRow);

    ASSERT_EQ(driver->PrintPHStatus(c.bits, c.direction, 1), 0);
    machine->Update();
    EXPECT_TRUE(sheet->Faults().empty());

    // The pages as drawn (the title's time aside, which lies beyond every head's block).
    CAdjPatternGen& gen = TheAdjPatternGen();
    std::vector<CAdjPatternGen::StatusPage> pages;
    ASSERT_TRUE(gen.PlaceNozzleStatus(unsigned(c.bits), c.direction, 1, std::tm{}, &pages));
    const BoardLayout& layout = gen.Layout();
    int rb = c.bits * 120 + 4 * c.splits + (c.bits == 1 ? 20 : 0);
    rb -= rb % 4;
    const int rowBytes = pages.front().rowBytes;
    const int blocks = (rowBytes - 24) / rb;
    const int dotsPerRow = rowBytes * 8 / c.bits;
    const int blockBytes = rb - 12; // compared bytes of a head block: short of the block's last bytes
    // Page dots inside a head block, short of the block's last bytes.
    auto inBlock = [&](int dot) {
        const int byte = dot * c.bits / 8;
        return byte < blocks * rb && byte % rb < blockBytes;
    };
    const int nozzles = kRows * c.splits;
    const int mask = (1 << c.bits) - 1;

    std::map<int, ChannelPrint> printed;
    for (int colour = 0; colour < 4; ++colour)
        for (int g = 0; g < c.groups; ++g)
            for (int s = 0; s < c.splits; ++s) {
                ChannelPrint& entry = printed[int(p.dwChannelMap[colour][g][s])];
                entry.part = s;
                entry.rows.assign(size_t(kRows) * size_t(rowBytes), 0);
            }
    // The dots come a column at a time, a channel's block after another: the channel's entry is looked up when the
    // channel changes.
    int lastChannel = -1;
    ChannelPrint* into = nullptr;
    sheet->ForEachDot([&](const SimDot& d) {
        const int column = int(d.column) - layout.offset[c.direction ? 1 : 0][d.channel];
        const int dot = c.direction ? column : dotsPerRow - 1 - column;
        if (dot < 0 || dot >= dotsPerRow || !inBlock(dot)) return;
        if (d.channel != lastChannel) {
            into = &printed[d.channel];
            lastChannel = d.channel;
        }
        const int value = d.value;
        const int k = into->part < 0 ? -1 : (d.nozzle - into->part) / c.splits;
        if (into->part < 0 || d.nozzle < 0 || d.nozzle >= nozzles || (d.nozzle - into->part) % c.splits != 0 ||
            value > mask) {
            into->strays.push_back({d.nozzle, dot, value});
            return;
        }
        const int bit = dot * c.bits;
        const int shift = 8 - c.bits - bit % 8;
        uint8_t& byte = into->rows[size_t(k) * size_t(rowBytes) + size_t(bit / 8)];
        const int drawn = (byte >> shift) & mask;
        if (drawn == 0)
            byte = uint8_t(byte | value << shift);
        else if (drawn != value)
            into->strays.push_back({d.nozzle, dot, value});
    });

    const std::vector<uint8_t> blank(size_t(rowBytes), 0);
    // Row k of a channel's page as it should print: the page's row of the channel's k-th nozzle, blank for the
    // dead nozzle.
    auto expectedRow = [&](const CAdjPatternGen::StatusPage& page, int ch, int s, int k) {
        const int row = s + k * c.splits;
        if (ch == deadChannel && row == s + deadRow * c.splits) return blank.data();
        return page.bytes.data() + size_t(row) * size_t(page.rowBytes);
    };
    auto sameBlocks = [&](const uint8_t* a, const uint8_t* b) {
        for (int block = 0; block < blocks; ++block)
            if (std::memcmp(a + block * rb, b + block * rb, size_t(blockBytes)) != 0) return false;
        return true;
    };
    int checked = 0;
    for (int colour = 0; colour < 4; ++colour)
        for (int g = 0; g < c.groups; ++g) {
            const CAdjPatternGen::StatusPage* page = nullptr;
            for (const auto& candidate : pages)
                if (candidate.colour == colour && candidate.group == g) page = &candidate;
            ASSERT_NE(page, nullptr) << colour << "/" << g;
            ASSERT_EQ(page->rowBytes, rowBytes);
            ASSERT_EQ(page->bytes.size(), size_t(nozzles) * size_t(rowBytes));
            for (int s = 0; s < c.splits; ++s) {
                const int ch = int(p.dwChannelMap[colour][g][s]);
                SCOPED_TRACE(ch);
                const ChannelPrint& print = printed[ch];
                if (ch == deadChannel) {
                    const uint8_t* dead = page->bytes.data() + size_t(s + deadRow * c.splits) * size_t(rowBytes);
                    ASSERT_FALSE(sameBlocks(dead, blank.data())) << "the dead nozzle's row draws its bar";
                }
                bool same = print.strays.empty();
                for (int k = 0; k < kRows && same; ++k)
                    same = sameBlocks(print.rows.data() + size_t(k) * size_t(rowBytes), expectedRow(*page, ch, s, k));
                if (!same) {
                    // The two sets of dots listed, by row and then dot, to show where they part.
                    std::vector<PageDot> got = print.strays, expected;
                    for (int k = 0; k < kRows; ++k) {
                        const uint8_t* drawn = print.rows.data() + size_t(k) * size_t(rowBytes);
                        const uint8_t* want = expectedRow(*page, ch, s, k);
                        for (int dot = 0; dot < dotsPerRow; ++dot) {
                            if (!inBlock(dot)) continue;
                            if (const int v = PixelOf(drawn, dot, c.bits)) got.push_back({s + k * c.splits, dot, v});
                            if (const int v = PixelOf(want, dot, c.bits))
                                expected.push_back({s + k * c.splits, dot, v});
                        }
                    }
                    std::sort(got.begin(), got.end());
                    const auto apart = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
                    auto show = [](auto at, const std::vector<PageDot>& list) {
                        return at == list.end() ? std::string("none") : ::testing::PrintToString(*at);
                    };
                    ADD_FAILURE() << got.size() << " dots printed, " << expected.size()
                                  << " on the page; the first (nozzle, dot, value) apart: printed "
                                  << show(apart.first, got) << ", on the page " << show(apart.second, expected);
                }
                ++checked;
            }
        }
    EXPECT_EQ(checked, 4 * c.groups * c.splits);
    // Every channel printed was checked.
    EXPECT_EQ(printed.size(), size_t(checked));
}

std::vector<StatusCase> AllCases()
{
    std::vector<StatusCase> cases;
    for (int bits : {1, 2})
        for (int splits : {1, 2, 4})
            for (int groups : {1, 2})
                for (int direction : {1, 0})
                    cases.push_back({bits, splits, groups, direction});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Configurations, NozzleStatusPrint, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<StatusCase>& param) {
                             const StatusCase& c = param.param;
                             return "bits" + std::to_string(c.bits) + "_split" + std::to_string(c.splits) + "_groups" +
                                    std::to_string(c.groups) + (c.direction ? "_forward" : "_reverse");
                         });

} // namespace

namespace {

class NozzleStatusCodes : public NozzleStatusSim
{
  public:
    // Heads lower than the print gap and thickness allow under the reference height.
    void MakeUnsafe()
    {
        context.Param().fRefHeightMm = 3;
        context.Param().fPrintGapMm = 5;
        context.Param().fMediaThicknessMm = 1;
    }
};

// Each refusal ends the pattern before its later steps; whatever the result the lamp windows and door end off, and
// a homed carriage is sent home (which the homing itself refuses with the heads unsafe under automated capping).
TEST_F(NozzleStatusCodes, EachCodeLeavesOutTheLaterStepsAndEndsWithTheLampsOff)
{
    struct Case
    {
        const char* name;
        void (*arrange)(NozzleStatusCodes&);
        int result;
        bool fed, armed, home;
    };
    const Case cases[] = {
        {"printed", [](NozzleStatusCodes&) {}, 0, true, true, true},
        {"gray mode refused",
         [](NozzleStatusCodes& t) { t.context.Module().lastWaveStamp = t.context.Param().dwWaveStamp + 1; }, -4, false,
         false, true},
        {"not homed", [](NozzleStatusCodes& t) { t.driver->MachineState().homed = 0; }, -1, false, false, false},
        {"heads unsafe", [](NozzleStatusCodes& t) { t.MakeUnsafe(); }, -2, false, false, true},
        {"carriage stuck", [](NozzleStatusCodes& t) { t.machine->SetStalled(0, true); }, -3, false, false, false},
        {"engines refused", [](NozzleStatusCodes& t) { t.machine->RefuseEngineParameters(0, 1000); }, -5, true, false,
         true},
        // Last: the capping moves the heads.
        {"heads unsafe after capping",
         [](NozzleStatusCodes& t) {
             t.MakeUnsafe();
             t.context.Param().dwConfigOptions |= 0x200;
         },
         -6, false, false, false},
    };
    Prepare({1, 2, 1, 1});
    if (HasFatalFailure()) return;
    const tag_PRINT_PARAM saved = context.Param();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.Param() = saved;
        driver->MachineState().homed = 1;
        driver->MachineState().grayMode = 1;
        context.Module().lastWaveStamp = saved.dwWaveStamp;
        context.Module().lastWaveSet = 0;
        context.Module().lastPrintStartMargin = -1;
        machine->SetStalled(0, false);
        board->ClearFaults();
        PlaceCarriage(kXHome);
        PlaceFeed(0);
        const BrindleApi& dev = context.Dev();
        dev.UV_SetLamp1WorkRange(100, 200);
        dev.UV_SetLamp2WorkRange(300, 400);
        dev.UV_SetLampDoor(1, 1, 1);
        const size_t armings = machine->Armings().size();
        c.arrange(*this);
        // Away from home, so that the way back shows.
        if (c.result != -1) dev.MOV_MoveX(0, 0, 30000, 1);
        if (c.result == -1 || c.result == -3) PlaceCarriage(kXHome - 30000);
        const double before = machine->Position(0);

        EXPECT_EQ(driver->PrintPHStatus(1, 1, 1), c.result);
        EXPECT_EQ(machine->Position(1) != 0, c.fed);
        EXPECT_EQ(machine->Armings().size() > armings, c.armed);
        if (c.home)
            EXPECT_NEAR(machine->Position(0), double(kXHome), 180);
        else
            EXPECT_EQ(machine->Position(0), before);
        for (uint16_t r = 26; r < 30; ++r)
            EXPECT_EQ(board->Register(r), 0u) << r;
        EXPECT_EQ(board->Register(0) & 0x40u, 0u) << "the lamp door";
    }
    machine->SetStalled(0, false);
}

} // namespace
