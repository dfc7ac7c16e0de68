#pragma once
// CPreviewFilterDlg: the preview list's view filter (template 181): hide printed files, and a date rule, either
// between two dates or the recent days.
#include "app/controls/xp_dialog_ex.h"
#include "app/mainwin/preview_list.h"

constexpr UINT kImgFilterTemplate = 181;
constexpr UINT kImgFilterTitle = 51651;
enum : int {
    kFltHidePrinted = 1169,
    kFltSecondCheck = 1179,
    kFltDateOn = 1171,
    kFltBetween = 1173,
    kFltRecent = 1175,
    kFltRecentChoice = 1177,
    kFltFrom = 1181,
    kFltTo = 1184,
};

class CPreviewFilterDlg : public CXPDialogEx
{
  public:
    explicit CPreviewFilterDlg(CWnd* parent);
    // What the dialog edits: the list copies its filter in before and out after OK.
    tag_IMGVIEW_FILTER m_filter{};

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void UpdateControls();
    void OnBetween();
    void OnRecent();
    void OnDateOn();
    DECLARE_MESSAGE_MAP()

  private:
    void ReadDates();
};
