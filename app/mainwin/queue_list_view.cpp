/*
 * Shows the print road's queue as a report list and turns the list's clicks, keys, dropped files
 * and context menu into calls on that queue or on the road. OnCreate binds the queue and registers
 * ShowQueue as its change callback, and OnDestroy removes both. Outside that span, the wrappers
 * that reach the queue do nothing or give a default answer. ShowQueue keeps one list item per
 * queue row, tagged with that row's task pointer. Right-click and double-click store a row in
 * m_nClickedRow, which the menu commands read afterwards.
 */
#include "app/mainwin/queue_list_view.h"

#include "app/controls/velkor_resources.h"
#include "app/core/main_dlg_link.h"
#include "app/core/print_road.h"
#include "app/core/program_files.h"
#include "platform/kernel/log.h"
#include "platform/ui/header.h"
#include "platform/ui/menu.h"
#include "platform/ui/readable.h"
#include "platform/ui/resource.h"

#include <algorithm>
#include <exception>
#include <set>

namespace {

// A column's title, as a string id of the language pack, and its starting width in pixels.
struct Column
{
    UINT title;
    int width;
};
// In the order of QueueColumn.
constexpr Column kColumns[kQueueColumns] = {
    {51523, 80}, {51524, 120}, {51525, 300}, {51526, 160}, {51527, 80}, {51530, 80}, {51528, 100}, {51529, 100},
};
// kColumns is indexed by QueueColumn, so the assert ties four of those values to their places in
// the table.
static_assert(kColId == 0 && kColCopies == 5 && kColAdded == 6 && kColElapsed == 7, "columns in the list's order");

constexpr UINT kTaskIcon = 135;
// A bitmap strip that the small image list cuts into 16x16 icons, with kStripKey as its
// transparent colour.
constexpr UINT kStateStrip = 202;
constexpr UINT kHeaderMarks[2] = {204, 149}; // on the id and name columns
constexpr COLORREF kStripKey = RGB(255, 0, 255);
// The large list holds this many copies of one task icon, so image indexes 0 to 11 all find an
// icon there.
constexpr int kLargeIconCopies = 12;
constexpr UINT kResumeCaption = 51555;
constexpr const char* kListMenu = "LIST_OPT";
constexpr const char* kFoundException = "Found Exception";

// The sub-menu of menu whose caption is name, or null.
CMenu* SubMenuNamed(CMenu& menu, const char* name)
{
    // Only positions that hold a sub-menu are compared, and the first caption that matches wins.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        CString text;
        if (menu.GetSubMenu(i) && menu.GetMenuString(UINT(i), text, MF_BYPOSITION) > 0 && text == name)
            return menu.GetSubMenu(i);
    }
    return nullptr;
}

} // namespace

IMPLEMENT_DYNAMIC(CQueueListView, CListView)

BEGIN_MESSAGE_MAP(CQueueListView, CListView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_KEYDOWN()
AFX_ENTRY(WM_DROPFILES, 0, 0, 0, AFX_THIS(t)->OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClick)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_COMMAND(queue_cmd::kStart, OnStartHeadTask)
ON_COMMAND(queue_cmd::kReprint, OnReprintHeadTask)
ON_COMMAND(queue_cmd::kOpenFile, OnOpenFile)
ON_COMMAND(queue_cmd::kEndTask, OnEndTask)
ON_COMMAND(queue_cmd::kStopQueue, OnStopQueue)
ON_COMMAND(queue_cmd::kDelete, OnDeleteSelected)
ON_COMMAND(queue_cmd::kHighest, OnHighest)
ON_COMMAND(queue_cmd::kRaise, OnRaise)
ON_COMMAND(queue_cmd::kLower, OnLower)
ON_COMMAND(queue_cmd::kLowest, OnLowest)
ON_COMMAND(queue_cmd::kProperties, OnProperties)
END_MESSAGE_MAP()

CQueueListView::CQueueListView(CPrintRoad& road, const CProgramFiles& files) : m_road(road), m_files(files)
{
    // The view starts in its default mode; OnCreate switches it to report mode.
    m_dwDefaultStyle = WS_CHILD | WS_VISIBLE | LVS_SHOWSELALWAYS;
}

CQueueListView::~CQueueListView() = default;

int CQueueListView::OnCreate(LPCREATESTRUCT cs)
{
    if (CListView::OnCreate(cs) == -1) return -1;
    // This call comes before any icon, bitmap or string below is loaded.
    UseVelkorResources();
    CListCtrl& list = GetListCtrl();
    (void)ModifyStyle(LVS_TYPEMASK, LVS_REPORT);

    (void)m_LargeImages.Create(32, 32, ILC_COLOR24 | ILC_MASK, kLargeIconCopies, 1);
    // If the icon fails to load, the large list stays empty.
    if (HICON icon = CResourceChain::Get().LoadIcon(kTaskIcon))
        for (int i = 0; i < kLargeIconCopies; ++i)
            (void)m_LargeImages.Add(icon);
    (void)m_SmallImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 6, 1);
    CBitmap strip;
    // A strip that fails to load leaves the small list without images, and items then draw without
    // icons.
    if (strip.LoadBitmap(kStateStrip)) (void)m_SmallImages.Add(&strip, kStripKey);
    (void)list.SetImageList(&m_LargeImages, LVSIL_NORMAL);
    (void)list.SetImageList(&m_SmallImages, LVSIL_SMALL);

    // m_Header takes over the list's own header so that the bitmaps below can be set on it.
    if (CHeaderCtrl* header = list.GetHeaderCtrl()) (void)m_Header.SubclassWindow(header->GetSafeHwnd());
    (void)list.SetTextColor(kQueueTextColour);
    (void)m_Font.CreatePointFont(90, "Tahoma");
    SetFont(&m_Font);
    for (int c = 0; c < kQueueColumns; ++c)
        (void)list.InsertColumn(c, LoadStringId(kColumns[c].title), LVCFMT_LEFT, kColumns[c].width);
    // Only the id and name columns get a bitmap, drawn left of the title. A mark that fails to
    // load, or a header that was not subclassed, leaves that column with text only.
    for (int c = 0; c < 2; ++c) {
        if (!m_HeaderMarks[c].LoadBitmap(kHeaderMarks[c]) || !m_Header.GetSafeHwnd()) continue;
        HDITEM item{};
        item.mask = HDI_BITMAP | HDI_FORMAT;
        item.fmt = HDF_LEFT | HDF_BITMAP | HDF_STRING;
        item.hbm = HBITMAP(m_HeaderMarks[c].GetSafeHandle());
        (void)m_Header.SetItem(c, &item);
    }
    (void)list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_TRACKSELECT);
    ::DragAcceptFiles(m_hWnd, TRUE);

    // The queue is the road's: the window shows it while it exists.
    m_pQueue = &m_road.Queue();
    // From here on, each change the queue reports redraws the list. The first ShowQueue call fills
    // in rows that were already queued. OnDestroy removes the callback again, so the queue never
    // calls into a destroyed view.
    m_pQueue->SetOnChanged([this] { ShowQueue(); });
    ShowQueue();
    return 0;
}

void CQueueListView::OnDestroy()
{
    if (m_pQueue) {
        // The pointer is cleared so that every later wrapper call sees no queue.
        m_pQueue->SetOnChanged(nullptr);
        m_pQueue = nullptr;
    }
    GetListCtrl().DeleteAllItems();
    CListView::OnDestroy();
}

void CQueueListView::ShowQueue()
{
    if (!m_pQueue) return;
    CListCtrl& list = GetListCtrl();
    const int rows = m_pQueue->RowCount();
    // The task pointers of the rows now in the queue. An item whose stored pointer is not in this
    // set has left the queue.
    std::set<uintptr_t> live;
    for (int r = 0; r < rows; ++r)
        live.insert(reinterpret_cast<uintptr_t>(m_pQueue->Row(r).task.get()));
    // Items of tasks that left the queue go (the others keep their selection); new tasks get items at the end.
    for (int i = list.GetItemCount() - 1; i >= 0; --i)
        if (!live.count(list.GetItemData(i))) (void)list.DeleteItem(i);
    // Appended items start blank with image 0. The loop below gives them their task, their texts
    // and their image. For example, a list showing A,B,C while the queue holds B,C,D loses A's
    // item, gains one item, and row 2 becomes D.
    while (list.GetItemCount() < rows)
        (void)list.InsertItem(list.GetItemCount(), "", 0);
    // Items are matched to rows by position, so each item's data is written again on every pass.
    // If the queue reorders, selection stays with the position, not the task.
    for (int r = 0; r < rows; ++r) {
        const CQueueRow& row = m_pQueue->Row(r);
        (void)list.SetItemData(r, reinterpret_cast<uintptr_t>(row.task.get()));
        // Only cells whose text differs are rewritten.
        for (int c = 0; c < kQueueColumns; ++c)
            if (list.GetItemText(r, c) != row.texts[c].c_str()) (void)list.SetItemText(r, c, row.texts[c].c_str());
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = r;
        // The image is changed only when it differs from the row's image.
        if (list.GetItem(&item) && item.iImage != row.image)
            (void)list.SetItem(r, 0, LVIF_IMAGE, nullptr, row.image, 0, 0, 0);
    }
    // Repaints everything, because the head item's colours come from the queue's head status
    // rather than from the item.
    Invalidate();
}

// Each wrapper below forwards to the road's queue. Without a bound queue it answers FALSE, null,
// -1 or 0, or does nothing.
BOOL CQueueListView::AddFile(LPCTSTR path, BOOL bStartNow)
{
    return m_pQueue && path ? m_pQueue->AddFile(path, bStartNow) : FALSE;
}

BOOL CQueueListView::AddTask(tag_PRINT_TASKITEM* task, int position)
{
    return m_pQueue ? m_pQueue->AddTask(task, position) : FALSE;
}

tag_PRINT_TASKITEM* CQueueListView::GetHeadTask()
{
    return m_pQueue ? m_pQueue->GetHeadTask() : nullptr;
}

// Without a bound queue this one answers TRUE.
BOOL CQueueListView::HasTasks() const
{
    return m_pQueue ? m_pQueue->HasTasks() : TRUE;
}

void CQueueListView::SetHeadStatus(int status, int value, BOOL bRemove)
{
    if (m_pQueue) m_pQueue->SetHeadStatus(status, value, bRemove);
}

UINT CQueueListView::GetHeadElapsedSeconds() const
{
    return m_pQueue ? m_pQueue->GetHeadElapsedSeconds() : 0;
}

int CQueueListView::SwapRows(int a, int b)
{
    if (!m_pQueue) return -1;
    const int done = m_pQueue->SwapRows(a, b);
    // Only a swap the queue reports as done (1) takes the selection off row a.
    if (done == 1) (void)GetListCtrl().SetItemState(a, 0, LVIS_SELECTED);
    return done;
}

void CQueueListView::RefreshRow(int row, UINT what)
{
    if (m_pQueue) m_pQueue->RefreshRow(row, what);
}

void CQueueListView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // The Delete key acts on every selected row, the same as the menu's delete command.
    if (key == VK_DELETE) {
        OnDeleteSelected();
        return;
    }
    CListView::OnKeyDown(key, repeat, flags);
}

void CQueueListView::OnDropFiles(HDROP drop)
{
    // Index 0xFFFFFFFF asks for the number of dropped files.
    const UINT n = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::string> files;
    for (UINT i = 0; i < n; ++i) {
        // The first query gives the path's length without its terminator, and the buffer gets one
        // more for the terminator. The resize then trims the buffer to the characters actually
        // copied.
        std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
        path.resize(DragQueryFile(drop, i, path.data(), UINT(path.size())));
        files.push_back(std::move(path));
    }
    // The paths are copied out before DragFinish releases the drop's memory.
    DragFinish(drop);
    // Dropped files are only queued; none is started at once.
    for (const std::string& f : files)
        (void)AddFile(f.c_str(), FALSE);
}

int CQueueListView::RowAtCursor() const
{
    POINT p{};
    // Answers -1 when the cursor position cannot be read, and also when HitTest finds no item.
    if (!GetCursorPos(&p)) return -1;
    ScreenToClient(&p);
    return GetListCtrl().HitTest(CPoint(p.x, p.y));
}

std::vector<int> CQueueListView::SelectedRows() const
{
    std::vector<int> rows;
    const CListCtrl& list = GetListCtrl();
    // Rows come in ascending order, starting from -1 so that item 0 is included.
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

void CQueueListView::OnClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    // Uses the selection mark rather than the cursor. Clicking the row already shown, or clicking
    // with no main window link, leaves the work view unchanged.
    const int row = GetListCtrl().GetSelectionMark();
    if (!m_pQueue || row < 0 || row >= m_pQueue->RowCount() || row == m_nShownRow) return;
    if (CMainDlgLink* link = m_road.Link()) {
        link->ShowTaskInWorkView(m_pQueue->Row(row).task.get());
        // Set only after the work view was told, so the next click retries when no link existed.
        m_nShownRow = row;
    }
}

void CQueueListView::OnDblClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    // The row for Properties comes from the selection mark, while a right-click takes it from the
    // cursor.
    m_nClickedRow = GetListCtrl().GetSelectionMark();
    OnProperties();
}

void CQueueListView::OnRClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (!m_pQueue) return;
    // This row is -1 over empty space. The menu state and every command chosen from this menu use
    // it.
    m_nClickedRow = RowAtCursor();
    CMenu menu;
    CMenu* popup = menu.LoadMenu(kVelkorListMenu) ? SubMenuNamed(menu, kListMenu) : nullptr;
    if (!popup) {
        // Without the LIST_OPT popup nothing is shown, and the error is only logged.
        Log(LogLevel::Error, "velkor", "menu 142 has no popup LIST_OPT");
        return;
    }
    // The queue decides which items to grey out from the clicked row, the number of selected rows
    // and whether the road is printing.
    const QueueMenuState state =
        m_pQueue->MenuState(m_nClickedRow, GetListCtrl().GetSelectedCount(), m_road.Printing() != 0);
    for (UINT id : state.disabled)
        (void)popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    // The start item keeps its command id, so choosing it still reaches OnStartHeadTask under the
    // resume caption.
    if (state.resumeCaption)
        (void)popup->ModifyMenu(queue_cmd::kStart, MF_BYCOMMAND | MF_STRING, queue_cmd::kStart,
                                LoadStringId(kResumeCaption));
    // The menu opens at the cursor, with this view as its owner, so the chosen command reaches
    // this view's message map.
    POINT at{};
    (void)GetCursorPos(&at);
    (void)popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

void CQueueListView::OnCustomDraw(NMHDR* nm, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    *result = CDRF_DODEFAULT;
    // Asking for item notifications at prepaint is what makes the item stage below arrive.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    // Only item 0, the queue's head, is coloured, and its background follows the head status. When
    // that background is the printing or paused colour, the text shifts to a shade that reads on
    // it.
    if (cd->nmcd.dwDrawStage != CDDS_ITEMPREPAINT || cd->nmcd.dwItemSpec != 0 || !m_pQueue) return;
    if (m_pQueue->HeadStatus() == UINT(head_status::kPrinting)) cd->clrTextBk = kQueuePrintingBack;
    if (m_pQueue->HeadStatus() == UINT(head_status::kPaused)) cd->clrTextBk = kQueuePausedBack;
    // The list's text colour does not read on the state's colour: a shade of it that does.
    if (cd->clrTextBk == kQueuePrintingBack || cd->clrTextBk == kQueuePausedBack)
        cd->clrText = ReadableOn(cd->clrText, cd->clrTextBk);
}

void CQueueListView::OnStartHeadTask()
{
    if (!m_pQueue) return;
    // A std::exception from starting the task ends in a message box instead of leaving the
    // handler. Other exceptions are not caught here.
    try {
        (void)m_pQueue->StartHeadTask(m_nClickedRow);
    } catch (const std::exception&) {
        (void)AfxMessageBox(kFoundException);
    }
}

void CQueueListView::OnReprintHeadTask()
{
    if (m_pQueue) (void)m_pQueue->ReprintHeadTask(m_nClickedRow);
}

void CQueueListView::OnOpenFile()
{
    // Several existing files can be picked, and the filter comes from the program files. Each
    // chosen file is added without starting.
    CFileDialog dlg(TRUE, "*.pr*", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                    m_files.PrintFilter().c_str(), this);
    if (dlg.DoModal() != IDOK) return;
    for (const std::string& path : dlg.GetPathNames())
        (void)AddFile(path.c_str(), FALSE);
}

// These two commands differ only in what they pass to the road's Stop: 0 here and 1 for the queue
// stop. Neither one needs a bound queue.
void CQueueListView::OnEndTask()
{
    (void)m_road.Stop(0);
}

void CQueueListView::OnStopQueue()
{
    (void)m_road.Stop(1);
}

// Acts on the selected rows, not on m_nClickedRow.
void CQueueListView::OnDeleteSelected()
{
    if (m_pQueue) m_pQueue->DeleteRows(SelectedRows());
}

// Highest, Lowest and Properties all act on the row stored by the last right-click or
// double-click.
void CQueueListView::OnHighest()
{
    if (m_pQueue) m_pQueue->MoveToTop(m_nClickedRow);
}

// With the top row clicked, this passes -1 as the second row, and the queue's SwapRows result
// decides what happens.
void CQueueListView::OnRaise()
{
    (void)SwapRows(m_nClickedRow, m_nClickedRow - 1);
}

// The row below can be past the end; SwapRows then gets an index equal to the row count.
void CQueueListView::OnLower()
{
    (void)SwapRows(m_nClickedRow, m_nClickedRow + 1);
}

void CQueueListView::OnLowest()
{
    if (m_pQueue) m_pQueue->MoveToBottom(m_nClickedRow);
}

void CQueueListView::OnProperties()
{
    if (m_pQueue) (void)m_pQueue->EditRow(m_nClickedRow);
}
