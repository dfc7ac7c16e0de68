#pragma once
// CTopView: the upper pane of the print page. It holds either the file browser (a splitter with the folder tree on
// the left and the preview list on the right) or the work view, and switches between them.
#include "app/mainwin/internal/splitter_ex.h"
#include "app/mainwin/print_page_owners.h"
#include "app/mainwin/work_view.h"
#include "platform/ui/doc.h"

class CFolderView;
class CPreviewList;

constexpr int kFolderColumnWidth = 300;
constexpr int kTopPaneBrowser = 0, kTopPaneWorkView = 1;

class CTopView : public CView
{
  public:
    // The work view and the preview list take their owners of these.
    explicit CTopView(const PrintPageOwners& owners);
    ~CTopView() override;
    DECLARE_DYNAMIC(CTopView)

    CWorkView* GetWorkView() { return &m_workView; }
    CFolderView* GetFolderView() const;
    CPreviewList* GetPreviewList() const;
    CSplitterWndEx& Splitter() { return m_wndSplitter; }
    void ShowPane(int pane);
    int ShownPane() const { return m_nShown; }

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    PrintPageOwners m_owners;
    CSplitterWndEx m_wndSplitter;
    CWorkView m_workView;
    int m_nShown = kTopPaneBrowser;
};
