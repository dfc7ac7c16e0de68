#pragma once
// CMachinePages: the machine pages of the main window's tabs as the program hands them to the main window (which
// never includes this room) through CMachinePagesLink: the print options page and the maintenance view, made on
// their first choice, and what the window and the application pass on to them. Also the password command's dialog.
#include <cstdint>

#include "app/controls/machine_pages_link.h"
#include "app/machine/machine_pages_owners.h"
#include "platform/ui/wnd.h"

class CPrintOptView;
class CMaintView;

class CMachinePages : public CMachinePagesLink
{
  public:
    explicit CMachinePages(MachinePagesOwners owners) : m_owners(std::move(owners)) {}

    CWnd* MakePage(int tab, CWnd* parent) override;
    void PagesGone() override
    {
        m_printOptions = nullptr;
        m_maintView = nullptr;
    }
    // The flags of level to the print options page and the maintenance view's pages.
    void ApplyAccessLevel(UINT level) override;
    // The print options page reloads its fields from the parameter block; the maintenance view reloads its
    // settings and its exchanged pages show them (each whose window exists).
    void ReloadPages() override;
    void SetUiUnit(UINT unit, const char* text) override;
    void RefreshHeadPage() override;
    void ShowModuleState(unsigned stateBits, unsigned position) override;
    void ShowWaveformName(LPCTSTR name) override;
    // The head height page shows the media thickness of the application's parameter block.
    void RefreshHeadHeightPage() override;
    void SetMotionStepFactor(float factor) override;
    void ShowMeasuredMedia() override;

    // The pages made so far (null before).
    CPrintOptView* PrintOptions() const { return m_printOptions; }
    CMaintView* MaintView() const { return m_maintView; }

  private:
    MachinePagesOwners m_owners;
    CPrintOptView* m_printOptions = nullptr;
    CMaintView* m_maintView = nullptr;
};

// The password command: the level the operator's code opens, 0 when the dialog was cancelled.
UINT AskMaintenanceLevel(CMachineOps& machine, const CProgramFiles& files, CRunSettings& runSettings, CWinApp& profile,
                         CWnd* parent);
