#pragma once
// The dialog base of the information windows; it sets its frame pictures at initialisation.
#include "skin/qvdialogex.h"

// Frame pictures of CInfoWindowDlg.
enum : UINT {
    kInfoFrameBottomLeft = 152,
    kInfoFrameBottom = 155,
    kInfoFrameBottomRight = 156,
    kInfoFrameLeft = 157,
    kInfoFrameRight = 158,
    kInfoFrameTopLeft = 165,
    kInfoFrameTop = 167,
    kInfoFrameTopRight = 168,
};

class CInfoWindowDlg : public CQVDialogEx
{
  public:
    CInfoWindowDlg(UINT templateId, CWnd* parent);
    // Without its own close button.
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};
