/*
 * Switches one client area between two views: a static one-row, two-column splitter (folder tree
 * left, preview list right) and a work view. OnCreate builds the splitter's panes, then creates
 * the work view hidden. OnSize gives both the full client rectangle. ShowPane shows one and hides
 * the other, with m_nShown recording the choice.
 */
#include "app/mainwin/internal/top_view.h"

#include "app/mainwin/internal/folder_view.h"
#include "app/mainwin/preview_list.h"

IMPLEMENT_DYNAMIC(CTopView, CView)

BEGIN_MESSAGE_MAP(CTopView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CTopView::CTopView(const PrintPageOwners& owners)
    : m_owners(owners), m_workView(owners.road, owners.settings, owners.machine, owners.specialTasks, owners.files,
                                   owners.runSettings, owners.machineConfig, owners.report)
{
}

CTopView::~CTopView()
{
    // Destroys the work view's window only if OnCreate got far enough to create it.
    if (m_workView.m_hWnd) m_workView.DestroyWindow();
}

CFolderView* CTopView::GetFolderView() const
{
    // Null until the splitter window exists, and null if the pane is not of that class.
    return m_wndSplitter.m_hWnd ? dynamic_cast<CFolderView*>(m_wndSplitter.GetPane(0, 0)) : nullptr;
}

CPreviewList* CTopView::GetPreviewList() const
{
    return m_wndSplitter.m_hWnd ? dynamic_cast<CPreviewList*>(m_wndSplitter.GetPane(0, 1)) : nullptr;
}

int CTopView::OnCreate(LPCREATESTRUCT cs)
{
    if (CView::OnCreate(cs) == -1) return -1;
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return -1;
    if (!m_wndSplitter.CreateView(0, 0, new CFolderView(m_owners.profile), CSize(kFolderColumnWidth, 0), nullptr) ||
        !m_wndSplitter.CreateView(0, 1,
                                  new CPreviewList(m_owners.road, m_owners.files, m_owners.machineConfig,
                                                   m_owners.profile, m_owners.report, m_owners.ask),
                                  CSize(kFolderColumnWidth, 0), nullptr))
        return -1;
    CPreviewList* list = GetPreviewList();
    // A missing list only raises a box; creation goes on, skipping the list's reload.
    if (!list) (void)AfxMessageBox("error");
    if (CFolderView* tree = GetFolderView()) (void)tree->InitTree();
    if (list) list->ReloadFromProfile();
    // The work view, with the template of the machine type; hidden until its pane is shown.
    if (!m_workView.CreateView(this)) return -1;
    m_workView.ShowWindow(SW_HIDE);
    // Starts at the browser pane, so ShowPane(kTopPaneBrowser) right after creation returns at
    // once.
    m_nShown = kTopPaneBrowser;
    return 0;
}

void CTopView::OnSize(UINT, int cx, int cy)
{
    (void)Default();
    // The splitter and the work view fill the view, their borders inside it.
    const CRect r(0, 0, cx, cy);
    if (m_wndSplitter.m_hWnd) m_wndSplitter.MoveWindow(&r);
    if (m_workView.m_hWnd) m_workView.MoveWindow(&r);
}

void CTopView::OnPaint()
{
    CPaintDC dc(this); // the panes cover the view
}

void CTopView::ShowPane(int pane)
{
    // A repeated request changes nothing.
    if (pane == m_nShown) return;
    if (pane == kTopPaneBrowser) {
        m_wndSplitter.ShowWindow(SW_SHOW);
        m_workView.ShowWindow(SW_HIDE);
    } else if (pane == kTopPaneWorkView) {
        m_workView.ShowWindow(SW_SHOW);
        m_wndSplitter.ShowWindow(SW_HIDE);
    } else {
        // Any other pane value hides the work view but leaves the splitter as it was; m_nShown
        // still takes that value.
        m_workView.ShowWindow(SW_HIDE);
    }
    m_nShown = pane;
}
