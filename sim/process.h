#pragma once
// The simulated control board of a program run with VELKOR_BOARD=sim: the board made from the scenario file named
// by VELKOR_SIM_CONFIG (the default board without one), a head-driver model on every driver and the machine around
// the board. One owner makes the three together on first use and keeps them for the life of the process.
//
// The USB layer loads this library as a module and calls its backend entry (VelkorCreateUsbBackend); programs never
// link it. Tests that build boards of their own link it and install CSimUsbBackend themselves.
#include "platform/usb/usb.h"
#include "sim/board.h"
#include "sim/machine.h"
#include "sim/mcu_model.h"

#include "sim/velkor_sim_export.h"
#include <memory>

VELKOR_SIM_INTERFACE_BEGIN

struct SimProcess
{
    std::shared_ptr<CSimBoard> board;
    std::shared_ptr<CSimMachine> machine;
    SimMcuModels mcus;                // the behaviour model on every microcontroller of the board
    std::shared_ptr<CSimSheet> sheet; // the printed sheet, when the scenario names the heads (heads.* keys)
};

// The process's simulated board and machine, made on the first call; null while VELKOR_SIM_CONFIG names a scenario
// file that is refused (the log says why).
std::shared_ptr<const SimProcess> GetSimProcess();

// The entry the USB layer looks for by name (kUsbBackendModuleEntry) when it loads this library for VELKOR_BOARD=sim:
// a backend on the process's board, or null without one.
extern "C" CUsbBackend* VelkorCreateUsbBackend();

VELKOR_SIM_INTERFACE_END
