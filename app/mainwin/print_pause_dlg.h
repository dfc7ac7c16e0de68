#pragma once
// CPrintPauseDlg: shown by the status thread while a job is paused for a media fault. OK goes on (the caller then
// waits for the work-ready input); the stop button 1229 ends it with Cancel, and the caller stops the job.
#include "app/controls/xp_dialog_ex.h"

constexpr UINT kPrtPauseTemplate = 326;
constexpr UINT kPrtPauseCaption = 130;
constexpr UINT kPrtPauseStop = 1229;

class CPrintPauseDlg : public CXPDialogEx
{
  public:
    explicit CPrintPauseDlg(CWnd* parent = nullptr) : CXPDialogEx(kPrtPauseTemplate, parent) {}

    BOOL OnInitDialog() override;
    void OnStop();
    DECLARE_MESSAGE_MAP()
};
