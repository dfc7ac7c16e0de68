#pragma once
// Test fixture: the board library on a simulated board with the machine around it (carriage, feed, engines,
// outputs, serial peer), on virtual time, with the engine and motion state of the library reset.
#include "board/quandle/engines.h"
#include "board/quandle/io.h"
#include "board/quandle/motion.h"
#include "board/quandle/testing/test_board.h"

#include "sim/machine.h"

#include <algorithm>
#include <memory>

class MachineTest : public BoardTest
{
  public:
    void SetUp() override
    {
        quandle::ResetMotionState();
        quandle::ResetSubBoardDiscovery();
        quandle::SetMotionSubBoard(0);
    }

    void TearDown() override
    {
        quandle::UnloadExtMotion();
        BoardTest::TearDown();
    }

    // Commands the sub-board ran, bit 31 clear, since the last call (the record itself is left whole: the
    // machine reads it too).
    std::vector<uint32_t> TakeCommands(int b = 0)
    {
        return board->WithSubBoard(b, [&](CSimSubBoard& s) {
            const size_t from = std::min(taken[b & 1], s.executed.size());
            taken[b & 1] = s.executed.size();
            return std::vector<uint32_t>(s.executed.begin() + long(from), s.executed.end());
        });
    }

    void OpenMachine(const SimScenario& s = {}, const SimMachineConfig& m = {}, uint32_t boardKind = 12,
                     uint32_t flags = 0);

    std::unique_ptr<CSimMachine> machine;
    size_t taken[2] = {0, 0};
};

inline void MachineTest::OpenMachine(const SimScenario& s, const SimMachineConfig& m, uint32_t boardKind,
                                     uint32_t flags)
{
    Open(s, boardKind, 1, flags);
    machine = std::make_unique<CSimMachine>(board, m);
    taken[0] = taken[1] = 0;
}
