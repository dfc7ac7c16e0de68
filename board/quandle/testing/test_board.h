#pragma once
// Test fixture: the board library opened on a simulated board of the test's own, on virtual time, with the
// library's per-sub-board state and board configuration reset.
#include "board/quandle/mailbox.h"
#include "board/quandle/quandle.h"
#include "board/quandle/regmap.h"

#include "platform/kernel/clock.h"
#include "sim/usb_backend.h"

#include <gtest/gtest.h>

#include <memory>

class BoardTest : public ::testing::Test
{
  public:
    void TearDown() override
    {
        SYS_CloseDevice();
        SetUsbBackend(nullptr);
    }

    // Opens the library on a board made from s; configuration: board kind, head kind, flags.
    void Open(const SimScenario& s, uint32_t boardKind = 12, uint32_t headKind = 1, uint32_t flags = 0)
    {
        board = std::make_shared<CSimBoard>(s);
        SetUsbBackend(std::make_shared<CSimUsbBackend>(board));
        ASSERT_EQ(SYS_OpenDevice(nullptr, nullptr), 1);
        quandle::BoardConfiguration cfg;
        cfg.boardKind = boardKind;
        cfg.headKind = headKind;
        cfg.flags = flags;
        quandle::SetBoardConfiguration(cfg);
        for (int b = 0; b < 2; ++b) {
            quandle::ForgetSelectedDriver(b);
            quandle::SetLinkMask(b, 0);
            quandle::SetSubBoardVersion(b, s.subBoards[b].version);
        }
        board->ClearLogs();
    }

    // A scenario with sub-board 0 present of the given kinds, drivers linked as in mask.
    static SimScenario WithSubBoard(uint32_t boardKind, uint32_t headKind, uint32_t linked,
                                    uint32_t version = 0x20170101)
    {
        SimScenario s;
        s.subBoards[0].present = true;
        s.subBoards[0].kind = boardKind;
        s.subBoards[0].headKind = headKind;
        s.subBoards[0].linkedDrivers = linked;
        s.subBoards[0].version = version;
        return s;
    }

    // Register writes of the board since the last ClearLogs, for one register.
    std::vector<uint32_t> Writes(uint16_t reg) const
    {
        std::vector<uint32_t> out;
        for (const SimRegisterWrite& w : board->RegisterWrites())
            if (w.reg == reg) out.push_back(w.value);
        return out;
    }

    CVirtualClock clock;
    CClockScope scope{clock};
    std::shared_ptr<CSimBoard> board;
};
