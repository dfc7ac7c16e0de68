#pragma once
// The configuration manager's frame, its tool bar and status bar.
#include "confmgr/internal/hollin.h"

class CMainFrame : public CFrameWnd
{
  public:
    DECLARE_DYNCREATE(CMainFrame)
    int OnCreate(LPCREATESTRUCT cs);
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    DECLARE_MESSAGE_MAP()
};
