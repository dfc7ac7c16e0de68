#pragma once
// CMachinePagesLink: how the main window reaches the machine pages of its tabs (the print options page and the
// maintenance view) without including their room. The program sets one on the main window; without one the tabs
// show no page and the calls below do nothing. Each call concerns the pages made so far; the main window owns the
// pages it is given and tells the link before it deletes them. Called on the UI thread.
#include "platform/ui/uitypes.h"

class CWnd;

class CMachinePagesLink
{
  public:
    virtual ~CMachinePagesLink() = default;
    // The page of a main-window tab made over parent: 0 the print options page, 3 the maintenance view (its
    // settings loaded, its first page shown); null for the other tabs or when the window cannot be made.
    virtual CWnd* MakePage(int tab, CWnd* parent) = 0;
    // The pages made are about to go.
    virtual void PagesGone() = 0;
    // The password command's access level to the pages.
    virtual void ApplyAccessLevel(UINT level) = 0;
    // A restored backup: the pages reload what it changed.
    virtual void ReloadPages() = 0;
    // The unit (0 mm, 1 inch, 2 mil) with its text to the pages that show lengths.
    virtual void SetUiUnit(UINT unit, const char* text) = 0;
    // The status handling while the maintenance view is shown: the head state grid takes the boards' new values;
    // the head height page shows the carriage-height module's state and position.
    virtual void RefreshHeadPage() = 0;
    virtual void ShowModuleState(unsigned stateBits, unsigned position) = 0;
    // What the application hands the maintenance view's pages: a waveform's name, the media thickness it set, the
    // Y step scale factor.
    virtual void ShowWaveformName(LPCTSTR name) = 0;
    virtual void RefreshHeadHeightPage() = 0;
    virtual void SetMotionStepFactor(float factor) = 0;
    // The print options page shows the media as measured.
    virtual void ShowMeasuredMedia() = 0;
};
