#pragma once
// The head colour dialog around the head colour-offset editor.
#include "app/machine/internal/color_offset_edit.h"
#include "common/pcs_records.h"
#include "platform/ui/dialog.h"

class CHeadColorDlg : public CDialog
{
  public:
    DECLARE_DYNAMIC(CHeadColorDlg)
    static constexpr UINT kTemplate = 337, kEditor = 1230, kYCaption = 51837;
    explicit CHeadColorDlg(CWnd* parent = nullptr) : CDialog(kTemplate, parent) {}
    // Set by the caller before DoModal.
    const tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nMode = 0;
    CColorOffsetEdit m_Editor;

    BOOL OnInitDialog() override;
    void OnOK() override;
};
