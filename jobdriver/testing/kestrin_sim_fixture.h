#pragma once
// The simulated printer the library's tests run on: a control board with both sub-boards (sub-board 0 with
// head-driver boards 0 and 1 linked, board 1 of the 0x160 kind; sub-board 1 with board 16 linked and board 18
// not), a head-driver model and a microcontroller model on every driver, the machine around the board, a
// program folder of the test's own and the virtual clock. The library's records are a context of the test's own on
// the real device layer and the test's host (or a context the test names, whose records the fixture puts back and
// hands its host); a test of the main program's objects hands the fixture's context to the application it makes.
//
// A test changes `scenario` or `machineConfig` in its constructor, then calls Connect (open the board),
// SetUpParameters (the two-group layout of test_keobj.h, applied as the driver's SetPrintParameter would) and
// Initialise (both, then InitKestrin), or runs its own steps.
#include "board/brindle/brindle.h"
#include "board/brindle/state.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/testing/scripted_host.h"
#include "jobdriver/testing/test_keobj.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "sim/board.h"
#include "sim/headdriver.h"
#include "sim/machine.h"
#include "sim/mcu_model.h"
#include "sim/usb_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class KestrinSim : public ::testing::Test
{
  public:
    // On a context of the test's own, or the one given (the product's, for the main program's objects).
    explicit KestrinSim(CKeContext* onto = nullptr)
        : m_own(onto ? nullptr : std::make_unique<CKeContext>()), context(onto ? *onto : *m_own)
    {
        for (int b = 0; b < 2; ++b) {
            scenario.subBoards[b].present = true;
            scenario.subBoards[b].kind = 12;
            scenario.subBoards[b].headKind = 1;
        }
        scenario.subBoards[0].linkedDrivers = 0x3;
        scenario.subBoards[1].linkedDrivers = 0x1;
        // Every control transfer moves the virtual clock, so polls without a wait see time pass.
        scenario.transferCostUs = 100;
    }

    void SetUp() override
    {
        static int counter = 0;
        folder = JoinPath(GetPrivateTempFolder(), "kestrin" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
        SetProgramFolder(folder);
        // The device layer's trace file goes to the user's state folder: one of the test's own.
        hadState = getenv("XDG_STATE_HOME") != nullptr;
        if (hadState) savedState = getenv("XDG_STATE_HOME");
        setenv("XDG_STATE_HOME", JoinPath(folder, "state").c_str(), 1);
        brindle::ResetState();
        // The test's own records at their load values, also when a test sets the fixture up again (a table's next
        // case on a fresh machine).
        context.Reset();
        context.SetDeviceApi(GetBrindleApi());
        context.SetHost(&host);
        board = std::make_shared<CSimBoard>(scenario);
        board->WithSubBoard(0, [](CSimSubBoard& s) { s.drivers[1].info[31] = 0x163; });
        AttachHeadDriverModels(*board);
        mcus = AttachMcuModels(*board);
        machine = std::make_shared<CSimMachine>(board, machineConfig);
        SetUsbBackend(std::make_shared<CSimUsbBackend>(board));
    }

    void TearDown() override
    {
        // The safety monitor stayed quiet: no head crash unless the test provoked one (and cleared it).
        if (machine)
            for (const SimCrash& c : machine->Crashes())
                ADD_FAILURE() << "head crash at " << c.timeMs << " ms: " << c.what << " (carriage " << c.carriage
                              << ", height " << c.height << ", surface " << c.surface << ")";
        SYS_DestoryDevice();
        SetUsbBackend(nullptr);
        context.SetHost(nullptr);
        SetProgramFolder("");
        if (hadState)
            setenv("XDG_STATE_HOME", savedState.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }

    int Connect() { return ke.ConnectDevice(nullptr, 0, folder.c_str()); }
    void SetUpParameters()
    {
        UseTwoGroupLayout(context.Param());
        ke.SetMachineParameter(0);
    }
    // Connect, the parameters, InitKestrin; the board's logs cleared after it. Returns InitKestrin's result.
    int Initialise()
    {
        if (!Connect()) return 1;
        SetUpParameters();
        const int result = ke.InitKestrin();
        ClearLogs();
        return result;
    }

    void ClearLogs()
    {
        board->ClearLogs();
        for (int b = 0; b < 2; ++b)
            board->WithSubBoard(b, [](CSimSubBoard& s) {
                s.executed.clear();
                s.mailboxWrites.clear();
                s.mcu.ClearFrames();
                for (auto& d : s.drivers) {
                    d.words.clear();
                    d.mcu.ClearFrames();
                }
            });
    }
    // Commands sub-board b ran (bit 31 clear).
    std::vector<uint32_t> Executed(int b)
    {
        return board->WithSubBoard(b, [](CSimSubBoard& s) { return s.executed; });
    }
    // Frames of the microcontroller of global head-driver board g (-1 - b: of sub-board b).
    std::vector<SimMcuFrame> Frames(int g)
    {
        if (g < 0) return board->WithSubBoard(-1 - g, [](CSimSubBoard& s) { return s.mcu.Frames(); });
        return board->WithSubBoard(g / 16, [g](CSimSubBoard& s) { return s.drivers[g % 16].mcu.Frames(); });
    }
    std::shared_ptr<SimDriverMcuModel> DriverMcu(int g) { return mcus.driver[g / 16][g % 16]; }

    CVirtualClock clock;
    CClockScope scope{clock};
    SimScenario scenario;
    SimMachineConfig machineConfig;
    std::shared_ptr<CSimBoard> board;
    std::shared_ptr<CSimMachine> machine;
    SimMcuModels mcus;
    CScriptedHost host;

  private:
    std::unique_ptr<CKeContext> m_own;

  public:
    // The test's records, on the real device layer and the host above.
    CKeContext& context;
    CKestrin ke{context};
    std::string folder;
    std::string savedState;
    bool hadState = false;
};
