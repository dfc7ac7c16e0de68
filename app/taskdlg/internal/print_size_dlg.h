#pragma once
// The print size of a task: its start along X, its width and its height, in millimetres.
#include "platform/ui/dialog.h"

constexpr UINT kPrtSizeTemplate = 328;
enum : UINT {
    kPsStartX = 1095,
    kPsWidth = 1208,
    kPsHeight = 1210,
};

class CPrintSizeDlg : public CDialog
{
  public:
    explicit CPrintSizeDlg(CWnd* parent = nullptr) : CDialog(kPrtSizeTemplate, parent) {}
    void DoDataExchange(CDataExchange* dx) override;

    float m_fStartX = 0; // mm
    float m_fWidth = 0;  // mm
    float m_fHeight = 0; // mm
};
