#pragma once
// The simulated printer with a pass motion on it, and the test in the pass processor's place: it lays out pass
// buffers as the board reads them (each head group's area, its columns of the group's channel blocks in
// ascending channel order, data rows least significant bit first), writes them with the write-data callback and
// hands the descriptors to the pass motion. A sheet attached to the machine keeps what was printed.
//
// The machine: the two-group layout of test_keobj.h with channel 73 unused, so that group 0 has four channels
// (64 bytes a column, placed on even columns when trimmed) and group 1 three (48 bytes, every eighth column);
// one bit a dot, 128 nozzles a line, an X step of 2 (X divider 2), the carriage near home.
#include "board/brindle/trace.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/printmove.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "sim/sheet.h"

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

class PassMotionSim : public KestrinSim
{
  public:
    static constexpr int kColumns = 40;         // pass line width in columns
    static constexpr int kXStep = 2;            // encoder counts a column
    static constexpr uint32_t kArea1 = 0x10000; // group 1's area in a pass buffer
    static constexpr int kRows = 128;

    // One dot of the image: channel and image column (full X resolution).
    using ImageDot = std::pair<int, int>;

    struct PassPlan
    {
        int direction = 1; // 1 forward
        int phase = 0;     // X divider phase
        bool trimmed = false;
        int first = 0, last = kColumns - 1; // pass columns that may hold data
        std::set<ImageDot> dots;            // what the pass prints
        int row = 0;                        // data row every channel prints on
        size_t bufferBytes = kArea1 + 4096; // image memory takes whole 4,096-byte units
    };

    void SetUp() override
    {
        KestrinSim::SetUp();
        machine->SetPosition(0, 79999000);
        // The real device layer, except that asking whether an image write is over first lets the board's
        // writer thread (which runs in real time) finish what it can: the answer then depends on the board, not
        // on how the threads were scheduled. A stalled transfer still leaves the write short.
        api = GetBrindleApi();
        s_realWriteOver = api.IMG_WritePDIsOver;
        api.IMG_WritePDIsOver = [] {
            for (long i = 0; i < s_writerPatience; ++i) {
                if (s_realWriteOver()) return 1;
                std::this_thread::yield();
            }
            return s_realWriteOver();
        };
        context.SetDeviceApi(api);
    }
    void TearDown() override
    {
        board->HoldBulk(false);
        s_writerPatience = 20000000L;
        KestrinSim::TearDown();
    }

    // The device layer's traces since the test began, as "code text".
    std::vector<std::string> Traces() const
    {
        std::vector<std::string> out;
        std::ifstream in(brindle::TraceFilePath());
        std::string line;
        while (std::getline(in, line)) {
            const size_t code = line.find("CODE:");
            const size_t arrow = line.find("  ->");
            if (code == std::string::npos || arrow == std::string::npos) continue;
            std::string text = line.substr(arrow + 4);
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            out.push_back(line.substr(code + 5, arrow - code - 5) + " " + text);
        }
        return out;
    }

    // Board, parameters and the job: 0 when everything is set up.
    int StartJob(int bidirOffset)
    {
        if (Initialise() != 0) return -100;
        tag_PRINT_PARAM& p = context.Param();
        p.dwChannelMap[3][0][1] = 256; // channel 73 unused
        p.nJetsPerGroup = 256;
        p.nXRampDots = 2000;
        p.nXDividerMm = 3000;
        p.fYFeedScale = 1.0f; // feed pulses a feed unit, on every speed
        p.fPassStepFactor = 1.0f;
        p.nBidirOffset0[1] = bidirOffset;
        ke.SetMachineParameter(0);
        unsigned channels = 0;
        ke.Core().Machine().headGroups.CalCVPDMask(channels);
        // What the pass processor's job start gives the board: column lengths, the rate, the fire interval.
        const BrindleApi& dev = context.Dev();
        dev.MOV_SetXPosition(79999000); // as homing leaves the counters: the carriage's place
        dev.IMG_SetColDataLen(16, 0);
        dev.IMG_SetColDataLen(12, 1);
        dev.IMG_SetPrintRate(kXStep, 3);
        dev.SYS_SetFireInteVal(50000, 0);
        const uint32_t bytes[4] = {64, 48, 0, 0};
        move.SetGroupColumnBytes(bytes);

        mode = std::make_unique<tag_IMGPROCMODE>();
        mode->nBandPasses = 2;
        mode->nPassesPerBand = 2;
        mode->nPrintRate = kXStep;
        mode->nXDivider = 2;
        mode->ImageInfo.nWidth = kColumns;
        mode->ImageInfo.nHeight = 100;
        mode->ImageInfo.nYDpi = 180;
        if (const int code = move.InitJob(mode.get(), 1u << 2); code != 0) return code;

        sheet = std::make_shared<CSimSheet>(SimSheetGeometryFromParam(p, 1, kXStep));
        machine->AttachSheet(sheet);
        return 0;
    }

    static int Stride(int group) { return group == 0 ? 64 : 48; }
    static int Alignment(int group) { return group == 0 ? 2 : 8; }
    static int GroupOf(int channel) { return channel < 64 ? 0 : 1; }
    static int SlotOf(int channel)
    {
        static const std::map<int, int> slots{{0, 0}, {1, 1}, {4, 2}, {5, 3}, {64, 0}, {65, 1}, {72, 2}};
        return slots.at(channel);
    }
    static std::vector<int> Channels() { return {0, 1, 4, 5, 64, 65, 72}; }
    // The pass column that prints image column x (full resolution) in this direction.
    static int PassColumn(int x, int direction)
    {
        const int c = x / kXStep;
        return direction ? c : kColumns - 1 - c;
    }

    // The buffer and descriptor of a pass as the pass processor would hand them over.
    tag_PASSIMG_DES MakePass(const PassPlan& plan, int bank)
    {
        buffers.push_back(std::make_unique<std::vector<uint8_t>>(plan.bufferBytes));
        std::vector<uint8_t>& buffer = *buffers.back();
        for (const auto& [channel, x] : plan.dots) {
            const int g = GroupOf(channel);
            const size_t at = (g ? kArea1 : 0) + size_t(PassColumn(x, plan.direction) * Stride(g)) +
                              size_t(SlotOf(channel) * 16) + size_t(plan.row / 8);
            buffer[at] |= uint8_t(1u << (plan.row % 8));
        }
        tag_PASSIMG_DES d{};
        d.nDirection = uint32_t(plan.direction);
        d.nBank = uint32_t(bank);
        d.nLineWidth = kColumns;
        d.pData = buffer.data();
        d.bTrimmed = plan.trimmed;
        d.nFirstCol = plan.trimmed ? plan.first : 0;
        d.nLastCol = plan.trimmed ? plan.last : kColumns - 1;
        d.nEndOffset = uint32_t(buffer.size());
        d.nXPhaseOffset = uint32_t(plan.phase);
        d.nHeadGroups = 2;
        d.dwGroupMask = 3;
        d.nGroupArea[1] = kArea1;
        if (plan.trimmed)
            for (int g = 0; g < 2; ++g)
                d.nGroupStart[g] = uint32_t(plan.first / Alignment(g) * Alignment(g) * Stride(g));
        return d;
    }

    // Writes and prints the passes one after the other with a feed between them, as the print thread does; the
    // number of passes printed.
    int PrintPasses(const std::vector<PassPlan>& plans, int feed = 48 * 8)
    {
        int printed = 0;
        for (size_t i = 0; i < plans.size(); ++i) {
            passes.push_back(MakePass(plans[i], int(i % 2)));
            tag_PASSIMG_DES& d = passes.back();
            if (!context.BoardWrite().WritePrintData(int(d.nBank), d.pData + d.nStartOffset,
                                                     d.nEndOffset - d.nStartOffset))
                break;
            if (letWritesFinish) WaitForTheWriter();
            if (i > 0 && !move.MoveYStep(feed, 0, &stop)) break;
            if (beforePrint) beforePrint(int(i));
            if (!move.PrintXMove(&d, &stop)) break;
            ++printed;
        }
        if (!move.WaitPrintOver(&stop)) return -1;
        context.Dev().MOV_WaitUntilXStop();
        machine->Update();
        return printed;
    }

    // The board's image writer runs in real time while the pass processor prepares the next pass: give it the
    // processor until it is done, as that preparation would.
    static bool WaitForTheWriter()
    {
        for (long i = 0; i < 200000000L; ++i) {
            if (s_realWriteOver()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    // The dots on the sheet as (channel, X position).
    std::multiset<std::pair<int, int64_t>> SheetDots() const
    {
        std::multiset<std::pair<int, int64_t>> out;
        for (const SimDot& dot : sheet->Dots())
            out.insert({dot.channel, dot.x});
        return out;
    }

    // Every arming's columns fired once each, in order, and nothing else.
    ::testing::AssertionResult EachColumnFiredOnce()
    {
        std::map<int, std::vector<uint32_t>> armed;
        for (const SimEngineArming& a : machine->Armings())
            for (uint32_t c = 0; c < a.columns; ++c)
                armed[a.engine].push_back(c);
        std::map<int, std::vector<uint32_t>> fired;
        for (const SimFiredColumn& f : machine->FiredColumns())
            fired[f.engine].push_back(f.column);
        if (armed != fired) return ::testing::AssertionFailure() << "fired columns differ from the armed ones";
        return ::testing::AssertionSuccess();
    }

    CPrintMove move{context.Machine()};
    std::unique_ptr<tag_IMGPROCMODE> mode;
    std::shared_ptr<CSimSheet> sheet;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> buffers;
    std::vector<tag_PASSIMG_DES> passes;
    int stop = 0;
    bool letWritesFinish = true;
    std::function<void(int pass)> beforePrint; // runs after the feed, before the print move of each pass
    BrindleApi api;
    static inline int (*s_realWriteOver)() = nullptr;
    // How long (in yields) a question about the write waits for the writer: a test whose board holds the
    // transfers shortens it.
    static inline long s_writerPatience = 20000000L;
};
