#pragma once
// A simulated board opened through the device API layer, on virtual time, with a program folder of its own.
#include "board/brindle/brindle.h"
#include "board/brindle/state.h"
#include "board/quandle/mailbox.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "sim/board.h"
#include "sim/usb_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class BrindleSim : public ::testing::Test
{
  public:
    void SetUp() override
    {
        static int counter = 0;
        folder = JoinPath(GetPrivateTempFolder(), "brindle" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
        SetProgramFolder(folder);
        // The trace file goes to the user's state folder: one of the test's own.
        if (const char* old = getenv("XDG_STATE_HOME")) savedState = old;
        hadState = getenv("XDG_STATE_HOME") != nullptr;
        setenv("XDG_STATE_HOME", JoinPath(folder, "state").c_str(), 1);
        brindle::ResetState();
        board = std::make_shared<CSimBoard>(scenario);
        SetUsbBackend(std::make_shared<CSimUsbBackend>(board));
        ASSERT_EQ(SYS_Initialize(nullptr, nullptr), 1);
        board->ClearLogs();
    }

    void TearDown() override
    {
        SYS_DestoryDevice();
        SetUsbBackend(nullptr);
        SetProgramFolder("");
        if (hadState)
            setenv("XDG_STATE_HOME", savedState.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }

    // The machine set-up a caller does after the open: head family (machine option word), then the sub-boards.
    // Returns SYS_EnableFilberCom's result.
    int SetUpMachine(int headType = 1, uint32_t option = 0)
    {
        SYS_SetPHType(headType, 0, option);
        const int result = SYS_EnableFilberCom(1);
        board->ClearLogs();
        ClearSubBoardLogs();
        return result;
    }

    // Sub-board b present with its head-driver boards linked as in mask (call before SetUp runs, from the
    // test's constructor, or use the fixtures below).
    static void AddSubBoard(SimScenario& s, int b, uint32_t linked)
    {
        s.subBoards[b].present = true;
        s.subBoards[b].kind = 12;
        s.subBoards[b].headKind = 1;
        s.subBoards[b].linkedDrivers = linked;
    }

    // Commands the sub-board ran (bit 31 clear), and the words a head-driver board took.
    std::vector<uint32_t> Executed(int b)
    {
        return board->WithSubBoard(b, [](CSimSubBoard& s) { return s.executed; });
    }
    std::vector<uint32_t> DriverWords(int b, int d)
    {
        return board->WithSubBoard(b, [d](CSimSubBoard& s) { return s.drivers[d].words; });
    }
    void ClearSubBoardLogs()
    {
        for (int b = 0; b < 2; ++b)
            board->WithSubBoard(b, [](CSimSubBoard& s) {
                s.executed.clear();
                s.mailboxWrites.clear();
                for (auto& d : s.drivers)
                    d.words.clear();
            });
    }

    // Transfers of one request code since the last ClearLogs.
    std::vector<SimTransferRecord> Requests(uint8_t code) const
    {
        std::vector<SimTransferRecord> out;
        for (const auto& r : board->TransferLog())
            if (!r.bulk && r.request == code) out.push_back(r);
        return out;
    }

    CVirtualClock clock;
    CClockScope scope{clock};
    SimScenario scenario;
    std::shared_ptr<CSimBoard> board;
    std::string folder;
    std::string savedState;
    bool hadState = false;
};

// Both sub-boards present: drivers 0 and 2 of sub-board 0 and driver 1 of sub-board 1 linked (global drivers 0, 2
// and 17).
class BrindleMachine : public BrindleSim
{
  public:
    BrindleMachine()
    {
        AddSubBoard(scenario, 0, 0x5);
        AddSubBoard(scenario, 1, 0x2);
    }
};
