#pragma once
// The machine pages as a test of the main window sees them: each call the window makes goes to the function a test
// set (nothing when none); no page is made unless makePage makes one.
#include <functional>

#include "app/controls/machine_pages_link.h"
#include "platform/ui/wnd.h"

class CRecordingPages : public CMachinePagesLink
{
  public:
    CWnd* MakePage(int tab, CWnd* parent) override { return makePage ? makePage(tab, parent) : nullptr; }
    void PagesGone() override {}
    void ApplyAccessLevel(UINT level) override
    {
        if (applyAccessLevel) applyAccessLevel(level);
    }
    void ReloadPages() override
    {
        if (reloadPages) reloadPages();
    }
    void SetUiUnit(UINT unit, const char* text) override
    {
        if (setUiUnit) setUiUnit(unit, text);
    }
    void RefreshHeadPage() override
    {
        if (refreshHeadPage) refreshHeadPage();
    }
    void ShowModuleState(unsigned stateBits, unsigned position) override
    {
        if (showModuleState) showModuleState(stateBits, position);
    }
    void ShowWaveformName(LPCTSTR) override {}
    void RefreshHeadHeightPage() override {}
    void SetMotionStepFactor(float) override {}
    void ShowMeasuredMedia() override {}

    std::function<CWnd*(int tab, CWnd* parent)> makePage;
    std::function<void(UINT level)> applyAccessLevel;
    std::function<void()> reloadPages;
    std::function<void(UINT unit, const char* text)> setUiUnit;
    std::function<void()> refreshHeadPage;
    std::function<void(unsigned stateBits, unsigned position)> showModuleState;
};
