#pragma once
// The two thin dialog bases of the main program over the framed dialog: CXPDialogEx (the message box, the wait
// dialogs and most small dialogs) and CGInfoDlgEx (the information windows). Each sets its frame pictures at
// initialisation.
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
// Frame pictures of CGInfoDlgEx.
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

class CXPDialogEx : public CQVDialogEx
{
  public:
    CXPDialogEx(UINT templateId, CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};

class CGInfoDlgEx : public CQVDialogEx
{
  public:
    CGInfoDlgEx(UINT templateId, CWnd* parent);
    // Without its own close button.
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};
