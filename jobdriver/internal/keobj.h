#pragma once
// CKeObj: the machine-control class of the print-job library. It connects the control board, brings the machine
// into a printable state after power-on (InitKestrin), owns the machine's subsystems the machine operations
// (CKeMachineOps, kestrin_machine.h) reach, and is the base of the print-job driver. It works on one context
// (kestrin_context.h): the device
// table every call goes through, the parameter block, the printer information, the module state, the
// microcontrollers' client and the host, handed in by its owner.
//
// Threads: the members are used from the main program's threads and the print thread without a lock of their
// own; the flags another thread polls are atomics. Only the Y count bookkeeping takes the Y-count lock.
#include "common/board_records.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_machine.h"
#include "jobdriver/machine/internal/context.h"
#include "jobdriver/results.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CKeMachine;
class CMotion;

class CKeObj : public CKeMachineOps
{
  public:
    // On the context given, which outlives the object.
    explicit CKeObj(CKeContext& context);
    virtual ~CKeObj();
    CKeObj(const CKeObj&) = delete;
    CKeObj& operator=(const CKeObj&) = delete;

    // ---- The operations of its own (CKeMachineOps passes them on; the rest of CKeMachineOps reaches the machine's
    // subsystems): the board connection and initialisation, the safe power-down, the EEPROM record, the media
    // exception, the fibre reconnect, the machine side of the driver's parameter set-up and the register report
    // (kestrin_machine.h says what each gives).
    int ConnectDevice(HWND window, int unused, const char* programFolder);
    int IsFirstPowerOn() const { return m_firstPowerOn; }
    int DeviceIsConnected();
    int InitKestrin(const char* unused = nullptr, int unused2 = 0);
    int SecurityExit();
    int SaveParamToDevice(tag_EPROM_DATA* record);
    int LoadParamFromDevice(tag_EPROM_DATA* record);
    int GetMediaException();
    int FiberReConnect();
    int SetMachineParameter(int keepMotion);
    int GenerateRegValReport(std::string& out);

    // ---- The machine control's subsystems and the state they share, on this object's context (machine/)
    CKeMachine& Machine() { return m_machine; }
    const CKeMachine& Machine() const { return m_machine; }
    KeMachineState& MachineState() { return m_state; }
    const KeMachineState& MachineState() const { return m_state; }
    // The context the object works on: its records, device table and host.
    CKeContext& Context() const { return m_context; }

  protected:
    // 0; or the failure of a scan (-1 none found or cancelled, -2 some found).
    int CheckMaterial(int* edges, int count, int distance);
    int QueryMaterial(int direction, int distance, int* edges, int count);
    void WaitXStands();

    // The context's device table and records.
    const BrindleApi& Dev() const { return m_machineContext.Dev(); }
    tag_PRINT_PARAM& Param() const { return m_machineContext.Param(); }
    tag_Printer_Info& Info() const { return m_machineContext.Info(); }
    KeModuleState& Module() const { return m_machineContext.Module(); }
    CMcuVTObj& Mcu() const { return m_machineContext.Mcu(); }
    CKestrinHost* Host() const { return m_machineContext.Host(); }
    // The machine's motion subsystem, which the driver's feed check reads.
    CMotion& MachineMotion();

    // What the tile line reads of the print-job driver. The driver overrides it with its own state; this default
    // gives the switches set above, no distance or head length, and the printing flag of this object.
    using TileDriverState = KeTileDriverState;
    virtual TileDriverState TileDriver() const;

    // The work of InitKestrin and FiberReConnect, their results by name.
    KeResult<KeInitResult> InitBoard();

    // Application control word of the head type: bit 0 roll mode available, 1 direction inversion, 2 more than
    // eight ink supplies.
    uint32_t GetAppCtlflag() const;
    void UpdateHeightScale();

  private:
    CKeContext& m_context;
    // What the machine's subsystems ask of the operations that have no subsystem of their own yet.
    class CPeers final : public IKeMachinePeers
    {
      public:
        explicit CPeers(CKeObj& ke) : m_ke(ke) {}
        void SetFlashPrint(int on) override;
        void SetYSyncMaxoff() override;
        KeTileDriverState TileDriver() const override;

      private:
        CKeObj& m_ke;
    };
    CPeers m_peers{*this};

    std::unique_ptr<CKeMachine> m_machineOwned;

  protected:
    // The machine's subsystems on the object's context (machine/internal/machine.h, the library's own), the view
    // of the context they work on, and their shared state under its old names.
    CKeMachine& m_machine;
    const KeMachineContext& m_machineContext;
    KeMachineState& m_state;
    // Head groups (print engines) and their data: the machine's, under their old names.
    uint32_t (&m_channelsPerGroup)[4] = m_state.channelsPerGroup;
    uint32_t (&m_validDataMask)[4] = m_state.validDataMask;
    uint32_t (&m_colDataLen)[4] = m_state.colDataLen;
    int& m_tcmYMoveAllowed = m_state.tcmYMoveAllowed;
    uint32_t& m_groupsInUse = m_state.groupsInUse;
    uint32_t& m_headGroupDivisor = m_state.headGroupDivisor;
    int& m_rollModeAvailable = m_state.rollModeAvailable;
    std::atomic<int>& m_initialised = m_state.initialised;
    std::atomic<int>& m_homed = m_state.homed;
    std::atomic<int>& m_capped = m_state.capped;
    std::atomic<int>& m_printing = m_state.printing;
    int& m_skipNextLeadIn = m_state.skipNextLeadIn;
    float& m_heightScale = m_state.heightScale;
    int& m_xTolerance = m_state.xTolerance;
    // Head drive state.
    uint32_t& m_grayMode = m_state.grayMode;
    int (&m_board160)[32] = m_state.board160;
    int (&m_boardKind)[32] = m_state.boardKind;
    float (&m_stdVoltage)[256] = m_state.stdVoltage;
    uint32_t& m_failedDriverBoards = m_state.failedDriverBoards;
    // Direction value of the last manual move of X, Y and the carriage-height axis (read by GetMotionState).
    std::atomic<int>& m_manualX = m_state.manualX;
    std::atomic<int>& m_manualY = m_state.manualY;
    std::atomic<int>& m_manualHeight = m_state.manualHeight;
    int& m_rollHold = m_state.rollHold;
    std::list<std::vector<uint8_t>> m_rawHeadInfo; // raw head information records, owned
    int m_firstPowerOn = 0;
};
