#pragma once
// A machine of the test's own on the simulated printer (LocalMachine over a fixture that brought the board up;
// MachineSim: over MotionSim, the carriage homed). The machine works on a parameter block and printer information
// copied from the process's after that, module state, a microcontrollers' client and a board write of its own, and a
// recording table over the device layer (`recorder`, whose members a test may replace). Its peers hand the idle flash
// and the Y synchronisation limit to the machine's own subsystems, as the product's do. A test sets its machine up
// through `P()`, `module` and `local->state`, and may hand its questions to another host (`machineHost.to`); nothing of
// the process changes after the bring-up.
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/motion_sim_fixture.h"
#include "jobdriver/testing/recording_api.h"

#include <memory>

// The peers of a machine of the test's own: the idle flash and the synchronisation limit go to its subsystems,
// what the tile line reads of the driver is what the test set.
class CLocalMachinePeers final : public IKeMachinePeers
{
  public:
    void SetFlashPrint(int on) override { machine->ink.SetFlashPrint(on); }
    void SetYSyncMaxoff() override { machine->motion.SetYSyncMaxoff(); }
    KeTileDriverState TileDriver() const override { return tileDriver; }
    CKeMachine* machine = nullptr;
    KeTileDriverState tileDriver;
};

// The host of the test's machine: the fixture's scripted host, unless a test hands the machine's questions to
// another for a while.
class CHandOverHost final : public CKestrinHost
{
  public:
    KeBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons) override
    {
        return to->ShowMessageBox(text, caption, buttons);
    }
    bool EscapeToggled() override { return to->EscapeToggled(); }
    CKestrinHost* to = nullptr;
};

template <class Base> class LocalMachine : public Base
{
  public:
    // The machine on copies of the process's block and printer information as the fixture left them, taking over
    // the board (homed: the carriage as homed).
    void BuildLocalMachine(bool homed)
    {
        machineHost.to = &this->host;
        *param = this->context.Param();
        *printerInfo = this->context.Info();
        local = std::make_unique<CKeMachine>(Context(), peers);
        peers.machine = local.get();
        TakeOverBoard();
        local->state.homed = homed ? 1 : 0;
        this->ClearLogs();
        recorder.Clear();
    }

    KeMachineContext Context()
    {
        return KeMachineContext{&recorder.Api(), param.get(), printerInfo.get(), &module,
                                &machineHost,    &mcu,        &boardWrite};
    }
    tag_PRINT_PARAM& P() { return *param; }

    // What the board initialisation leaves in the machine, done again by the machine's own subsystems on its own
    // records: the head groups counted from the layout, the driver boards' links and kinds read, the motion set up,
    // the X tolerance the initialisation sets.
    void TakeOverBoard()
    {
        KeMachineState& s = local->state;
        s.headGroupDivisor = param->nChannelCount / (param->nHeadGroups ? param->nHeadGroups : 1);
        if (param->fHeightCountsPerMm > 1.0f) s.heightScale = 1.0f / param->fHeightCountsPerMm;
        unsigned channels = 0;
        local->headGroups.CalCVPDMask(channels);
        for (int g = 0; g < 4; ++g)
            s.colDataLen[g] = s.channelsPerGroup[g] * param->nDataLines / 32;
        local->headDrive.EnableDrvConnect(1);
        local->motion.UpdateMovConfig();
        s.xTolerance = int(param->fXDpi / 4);
        s.initialised = 1;
    }

    CHandOverHost machineHost;
    CRecordingApi recorder;
    std::unique_ptr<tag_PRINT_PARAM> param = std::make_unique<tag_PRINT_PARAM>();
    std::unique_ptr<tag_Printer_Info> printerInfo = std::make_unique<tag_Printer_Info>();
    KeModuleState module;
    CMcuVTObj mcu{KeMachineContext{&recorder.Api(), param.get(), printerInfo.get(), &module, &machineHost}};
    CBoardWrite boardWrite{recorder.Api()};
    CLocalMachinePeers peers;
    std::unique_ptr<CKeMachine> local;
};

// The carriage homed by the fixture (MotionSim), the machine of the test's own built on it.
class MachineSim : public LocalMachine<MotionSim>
{
  public:
    void SetUp() override
    {
        MotionSim::SetUp();
        BuildLocalMachine(true);
    }

    // MotionSim's set-ups on the machine's own block.
    void SetFeedSpeed(uint32_t speed)
    {
        for (uint32_t& s : P().dwYSpeed)
            s = speed;
        local->motion.UpdateMovConfig();
    }
    void MakeHeadsUnsafe()
    {
        P().fRefHeightMm = 3;
        P().fPrintGapMm = 5;
        P().fMediaThicknessMm = 1;
    }
};
