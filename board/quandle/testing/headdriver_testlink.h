/*
 * Test double of IHeadDriverLink: calls on sub-boards and head drivers are appended to one log,
 * forwarded driver commands go to a grid of simulated driver models, and failWhen can make chosen
 * commands fail. Drivers are reachable only within two boards of 32 and where their bit in linked
 * is set; calls to unreachable drivers return failure without a log entry. Its public fields are
 * set and read by tests directly.
 */
#pragma once
// For tests: a head-driver link straight to simulated head-driver boards, without the mailbox in between, with
// a log of every word in the order it went and failure injection per command.
#include "board/quandle/headdriver.h"
#include "sim/headdriver.h"

#include <functional>
#include <vector>

namespace quandle {

struct LinkRecord
{
    // Board is a command to the sub-board itself, Forward one to a head driver, Info and Status
    // the queries; value is 0 for Status.
    enum Kind { Board, Forward, Info, Status } kind;
    int board;
    int driver;
    uint32_t value; // the command, or the item
};

class CModelHeadDriverLink final : public IHeadDriverLink
{
  public:
    // Every model starts with head kind 1 until Configure is called.
    CModelHeadDriverLink()
    {
        for (auto& b : drivers)
            for (auto& d : b)
                d.SetHeadKind(1);
    }
    void Configure(const HwDrvConfig& c)
    {
        config = c;
        for (auto& b : drivers)
            for (auto& d : b)
                d.SetHeadKind(c.headKind);
    }

    HwDrvConfig Config() override { return config; }
    void SetConfig(const HwDrvConfig& c) override { Configure(c); }
    int DriversPerCard() override { return perCard; }
    bool SataMotionCard(int board) override { return sata[board & 1]; }
    int SendToBoard(int board, uint32_t command) override
    {
        log.push_back({LinkRecord::Board, board, -1, command});
        return !Fails(board, -1, command);
    }
    int Forward(int board, int driver, uint32_t command) override
    {
        uint32_t reply;
        return ForwardReply(board, driver, command, &reply);
    }
    int ForwardReply(int board, int driver, uint32_t command, uint32_t* reply) override
    {
        if (!Reachable(board, driver)) return 0;
        // The log keeps the command with bits 30 and 31 cleared, while the model receives it with
        // both set, whatever the caller passed.
        log.push_back({LinkRecord::Forward, board, driver, command & 0x3FFFFFFFu});
        if (Fails(board, driver, command)) return 0;
        drivers[board][driver].Command(command | 0xC0000000u, reply);
        return 1;
    }
    uint32_t DriverInfo(int board, int driver, uint32_t item) override
    {
        if (!Reachable(board, driver)) return 0xFFFFFFFFu;
        log.push_back({LinkRecord::Info, board, driver, item});
        // Head kinds 3 to 11 use opcode 0x03000000, others 0x1D000000; only the low 6 bits of item
        // are sent, so item 70 goes as 6.
        uint32_t opcode = config.headKind >= 3 && config.headKind <= 11 ? 0x03000000u : 0x1D000000u;
        // Stays 0xFFFFFFFF, the failure value, unless the model writes a reply.
        uint32_t reply = 0xFFFFFFFFu;
        drivers[board][driver].Command(opcode | (item & 63), &reply);
        return reply;
    }
    int DriverStatus(int board, int driver) override
    {
        if (!Reachable(board, driver)) return -1;
        log.push_back({LinkRecord::Status, board, driver, 0});
        return int(drivers[board][driver].Status());
    }
    // Only status word 1 and info item 5 are modeled, per board from status1 and info5; everything
    // else reads 0.
    uint32_t BoardStatus(int board, int n) override { return n == 1 ? status1[board & 1] : 0; }
    uint32_t BoardInfo(int board, uint32_t item) override { return item == 5 ? info5[board & 1] : 0; }
    void ForgetSelectedDriver(int board) override { forgotten.push_back(board); }

    std::vector<uint32_t> Forwarded(int board, int driver) const
    {
        std::vector<uint32_t> out;
        for (const auto& r : log)
            if (r.kind == LinkRecord::Forward && r.board == board && r.driver == driver) out.push_back(r.value);
        return out;
    }
    std::vector<uint32_t> BoardCommands(int board) const
    {
        std::vector<uint32_t> out;
        for (const auto& r : log)
            if (r.kind == LinkRecord::Board && r.board == board) out.push_back(r.value);
        return out;
    }
    size_t ForwardCount() const
    {
        size_t n = 0;
        for (const auto& r : log)
            n += r.kind == LinkRecord::Forward;
        return n;
    }

    HwDrvConfig config{10, 6, 12, 1, 0};
    int perCard = 8;
    bool sata[2] = {false, false};
    uint32_t status1[2] = {0, 0};
    uint32_t info5[2] = {0, 0};
    // Bit d set means driver d of that board answers; all 32 are set to begin with.
    uint32_t linked[2] = {0xFFFFFFFFu, 0xFFFFFFFFu}; // drivers that answer at all
    CSimHeadDriverModel drivers[2][32];
    std::vector<LinkRecord> log;
    std::vector<int> forgotten;
    // Return true to make a command fail (board, driver (-1 for the sub-board), command).
    std::function<bool(int, int, uint32_t)> failWhen;

  private:
    bool Reachable(int board, int driver) const
    {
        return board >= 0 && board < 2 && driver >= 0 && driver < 32 && ((linked[board] >> driver) & 1);
    }
    bool Fails(int board, int driver, uint32_t command) const
    {
        // The predicate sees the command with bits 30 and 31 cleared, as logged; with no predicate
        // nothing fails.
        return failWhen && failWhen(board, driver, command & 0x3FFFFFFFu);
    }
};

} // namespace quandle
