#pragma once
// The automation object: what other programs (a RIP above all) ask of the main program over the session bus. They
// start the job a RIP handed over, pause, continue and abort it, and ask for the state, the progress and a few
// machine values. The object works on the application's owners and the main dialog; it has no state of its own
// beyond those links.
//
// The main dialog makes it at its initialisation and deletes it at its destruction; from its construction to its
// destruction it is on the session bus under "Drovan.Application" (CAutomationBus). There is no client lock and no
// final release: the object lives while the main dialog does.
#include "app/automation/automation_bus.h"
#include "platform/ui/uitypes.h"

#include <cstdint>
#include <memory>
#include <optional>

class CPrinterSettings;
class CProgramFiles;
class CStartState;
class CMachineOps;
class CPrintRoad;
class CSpecialTasks;
class CHeadWaveform;
class CWindowLinks;
class CWnd;

// The owners the automation object asks: the parameter block's resolution and width, the waveform file's name and
// the printer's start, the machine's print state, the running job, the handed-over job, the head waveform, and the
// main window's link for the notice of a reloaded waveform.
struct AutomationOwners
{
    const CPrinterSettings& settings;
    const CProgramFiles& files;
    const CStartState& startState;
    CMachineOps& machine;
    CPrintRoad& road;
    CSpecialTasks& specialTasks;
    CHeadWaveform& waveform;
    CWindowLinks& links;
};

class CDrovanDlgAutoProxy
{
  public:
    // The text of the message box shown when the server cannot be had on the bus.
    static constexpr const char* kFailedToCreateServer = "Failed to create server!!!";

    // owners and mainDlg may be none (then each operation answers as without them). backPointer: the main dialog's
    // pointer to the proxy, set here and cleared at destruction (null: none). With bRegister the object goes on
    // the session bus; a name that cannot be had shows kFailedToCreateServer and the object stays off the bus.
    CDrovanDlgAutoProxy(std::optional<AutomationOwners> owners, CWnd* mainDlg, CDrovanDlgAutoProxy** backPointer,
                        bool bRegister = true);
    ~CDrovanDlgAutoProxy();
    CDrovanDlgAutoProxy(const CDrovanDlgAutoProxy&) = delete;
    CDrovanDlgAutoProxy& operator=(const CDrovanDlgAutoProxy&) = delete;

    // The operations, in dispatch-id order (1 to 14).
    BOOL InitPrinter();
    BOOL ExitPrinter();
    // Reads the record a RIP handed over and starts its job at the head of the queue; FALSE when there is no
    // record or the start failed. The text, when the RIP gives one, is the name of the file it streams: it names
    // the job (as a print file's task is named), and is used for nothing else.
    BOOL StartPrint(const char* jobName);
    // Pauses the running job; FALSE (nothing asked of the driver) without a running job or when it is paused.
    BOOL PausePrint();
    // Continues the paused job; FALSE (nothing asked) when it is not paused.
    BOOL ContinuePrint();
    // Aborts the running job after the operator's answer to the abort question; FALSE while idle or on No.
    BOOL AbortPrint();
    // kind 3: the head waveform file reloaded, with a notice on the message line; any other kind: the main window
    // to the foreground, at the top, at (0, 0) with its size kept. FALSE without the owners or main window.
    BOOL PopupOptUI(int32_t kind);
    // 0 idle, 1 printing, 2 paused (0 without the owners or main window).
    int32_t GetPrinterState();
    BOOL IsPrinterInited();
    // While a job runs (paused too): its passes done and pass total, TRUE; else FALSE and nothing written.
    BOOL GetPrintPrgs(int32_t* passesDone, int32_t* totalPasses);
    int32_t GetMaxPrinterXDPI();
    int32_t GetMaxPrintWidth();
    int32_t GetMinPrinterYDPI();
    BOOL UpdatePhConfig();

    // Whether the object is on the bus.
    bool IsRegistered() const { return m_pBus != nullptr; }
    CAutomationBus* Bus() const { return m_pBus.get(); }
    // The owners and the main dialog it works on (null: none).
    const AutomationOwners* Owners() const { return m_owners ? &*m_owners : nullptr; }
    CWnd* Dialog() const { return m_pDialog; }

  private:
    std::optional<AutomationOwners> m_owners;
    CWnd* m_pDialog = nullptr;
    CDrovanDlgAutoProxy** m_ppBack = nullptr;
    std::unique_ptr<CAutomationBus> m_pBus;
};
