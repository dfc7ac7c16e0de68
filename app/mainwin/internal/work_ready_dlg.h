#pragma once
// CWorkReadyDlg: shown while a job waits for the machine's work-ready input. On machine type 1 it ends with IDOK when
// the input reports ready; it counts the seconds of the wait either way.
#include <functional>

#include "app/controls/xp_dialog_ex.h"

class CMachineOps;
class CMachineConfig;

constexpr UINT kWorkReadyTemplate = 276;
constexpr UINT kWorkReadyCaption = 51714, kWorkReadyWaitText = 51715, kWorkReadyCountText = 51716;
constexpr UINT_PTR kWorkReadyTimer = 100;
constexpr COLORREF kWorkReadyBody = 0xECEBE8;

class CWorkReadyDlg : public CXPDialogEx
{
  public:
    // The machine's work-ready input, read on the machine type the start found.
    CWorkReadyDlg(CMachineOps& machine, const CMachineConfig& machineConfig, CWnd* parent);
    // Replaces the driver's work-ready input (non-zero: ready).
    void SetReadyInput(std::function<int()> input) { m_ready = std::move(input); }
    int GetCounter() const { return m_nCounter; }
    // The two texts drawn now: the wait text with (counter mod 7) dots and eight blanks, the counter text.
    CString WaitText() const;
    CString CountText() const;

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    const CMachineConfig& m_machineConfig;
    std::function<int()> m_ready;
    int m_nCounter = 0;
};
