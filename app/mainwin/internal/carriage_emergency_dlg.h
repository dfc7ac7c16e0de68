#pragma once
// CCarriageEmergencyDlg: shown while the carriage emergency input is active. Holding one of its two buttons jogs the
// carriage height up or down; Cancel takes the carriage height to zero in a wait dialog and leaves this dialog
// open; OK ends it once the operator has cleared the emergency.
#include <functional>

#include "app/controls/hold_button.h"
#include "app/controls/xp_dialog_ex.h"

class CMachineOps;
class CRunSettings;

constexpr UINT kCarEmgTemplate = 313;
constexpr UINT kCarEmgCaption = 51799;
constexpr UINT kCarEmgUp = 1126, kCarEmgDown = 1127;
constexpr UINT kCarEmgUpIcon = 3010, kCarEmgDownIcon = 3007;
constexpr UINT kCarHeightAxis = 2;

// What the dialog asks of the machine; the program's goes to the machine operations and their wait dialog.
struct CarriageEmergencyActions
{
    std::function<void(int direction)> jog;       // carriage height moves, 1 up, 0 down
    std::function<void()> stop;                   // the jog stops
    std::function<void(UINT op, UINT text)> wait; // a wait dialog runs the operation
};

class CCarriageEmergencyDlg : public CXPDialogEx
{
  public:
    CCarriageEmergencyDlg(CMachineOps& machine, const CRunSettings& runSettings, CWnd* parent);
    void SetActions(CarriageEmergencyActions a) { m_actions = std::move(a); }
    BOOL IsMoving() const { return m_bMoving; }

    BOOL OnInitDialog() override;
    void OnCancel() override;
    LRESULT OnHoldButton(WPARAM id, LPARAM event);
    DECLARE_MESSAGE_MAP()

  private:
    CHoldButton m_btn[4];
    HICON m_hUp = nullptr, m_hDown = nullptr;
    BOOL m_bMoving = FALSE;
    CarriageEmergencyActions m_actions;
};
