#include "app/mainwin/internal/print_page_frame.h"

#include <algorithm>
#include <string>

#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/settings_file.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/queue_list_view.h"

namespace {

constexpr DWORD kExClientEdge = WS_EX_CLIENTEDGE;

} // namespace

IMPLEMENT_DYNAMIC(CPrintPageFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CPrintPageFrame, CFrameWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

CPrintPageFrame::CPrintPageFrame(const PrintPageOwners& owners) : m_owners(owners) {}

CPrintPageFrame::~CPrintPageFrame() = default;

BOOL CPrintPageFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.dwExStyle &= ~kExClientEdge;
    return TRUE;
}

BOOL CPrintPageFrame::OnCreateClient(CCreateContext* context)
{
    if (!m_wndSplitter.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
    const int stored = int(m_owners.profile.GetProfileInt("PRINTER", "WORKVIEW_HEIGHT", kWorkViewHeightDefault));
    int top = std::max(stored, kWorkViewHeightMin);
    // In a frame too low for it the top row gives way, down to its least height (as at each change of size).
    CRect client;
    GetClientRect(&client);
    if (client.Height() > 0) top = std::min(top, std::max(kWorkViewHeightMin, int(client.Height()) - kQueueShownMin));
    if (!m_wndSplitter.CreateView(0, 0, new CTopView(m_owners), CSize(0, top), context) ||
        !m_wndSplitter.CreateView(1, 0, new CQueueListView(m_owners.road, m_owners.files), CSize(0, kQueueHeight),
                                  context)) {
        m_wndSplitter.DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

void CPrintPageFrame::OnSize(UINT, int, int cy)
{
    // The top row gives way, down to its least height, so that the queue's header and some rows stay in sight.
    if (m_wndSplitter.m_hWnd) {
        int cur = 0, min = 0;
        m_wndSplitter.GetRowInfo(0, cur, min);
        const int fit = std::max(kWorkViewHeightMin, cy - kQueueShownMin);
        if (cur > fit) m_wndSplitter.SetRowInfo(0, fit, min);
    }
    (void)Default();
}

CTopView* CPrintPageFrame::GetTopView() const
{
    return m_wndSplitter.m_hWnd ? dynamic_cast<CTopView*>(m_wndSplitter.GetPane(0, 0)) : nullptr;
}

CQueueListView* CPrintPageFrame::GetQueueListView() const
{
    return m_wndSplitter.m_hWnd ? dynamic_cast<CQueueListView*>(m_wndSplitter.GetPane(1, 0)) : nullptr;
}

BOOL CPrintPageFrame::ShowTaskInWorkView(const tag_PRINT_TASKITEM* task)
{
    int cur = 0, min = 0;
    m_wndSplitter.GetRowInfo(0, cur, min);
    (void)m_owners.profile.WriteProfileInt("PRINTER", "WORKVIEW_HEIGHT", cur);
    CTopView* top = GetTopView();
    // A job prints from its start until the program has taken its end event, whatever the driver already says:
    // the driver goes idle before that event reaches this thread.
    if (!top || m_owners.road.Printing() || m_owners.machine.PrintStatus() != 0) return FALSE;
    CWorkView* view = top->GetWorkView();
    if (!view->m_hWnd || !view->IsWindowVisible()) return FALSE;
    return view->ShowTaskInfo(task);
}
