#pragma once
// The dialog base of the message box, the wait dialogs and most small dialogs over the framed dialog; it sets its
// frame pictures at initialisation.
#include "skin/qvdialogex.h"

// Frame pictures of CXPDialogEx.
enum : UINT {
    kXPFrameBottom = 224,
    kXPFrameBottomLeft = 225,
    kXPFrameBottomRight = 226,
    kXPFrameLeft = 228,
    kXPFrameRight = 229,
    kXPFrameTop = 230,
    kXPFrameTopLeft = 231,
    kXPFrameTopRight = 232,
};

class CXPDialogEx : public CQVDialogEx
{
  public:
    CXPDialogEx(UINT templateId, CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};
