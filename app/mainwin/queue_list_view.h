#pragma once
// CQueueListView: the print queue's list window. A report list view over the queue (CPrintQueue): one row per queued
// task, row 0 the head (the task started next or printing), the head row coloured while it prints or is paused,
// its printing time as the road's second counts it (CPrintRoad::StartQueueTick). The queue, with every queued task
// and the history of the last finished ones, is the road's (CPrintRoad::Queue): it exists before the window and
// after it, and the road drives it, its second included, whether the window exists or not; the window observes it
// while it exists and draws it again when it changes.
//
// It is made on the road whose queue it shows and the program's files (the open command's file filter) into
// any parent: the browser frame makes it its lower pane, and anything else can do the same with
//     auto* view = new CQueueListView(road, files);
//     view->CreateView(parent, id);   // fills the parent's client area; the parent owns the object afterwards
//
// The context menu is popup "LIST_OPT" of menu 142; files dropped on the list and files chosen with the open
// command go through the task settings dialog that the program installs on the application object; a
// clicked row's task is shown in the work view through the main window's link (CPrintRoad::Link). The
// Delete key deletes the selected waiting tasks.
#include "app/core/print_queue.h"
#include "platform/ui/doc.h"
#include "platform/ui/frame.h"
#include "skin/qvheaderctrlex.h"

#include <memory>

class CPrintRoad;
class CProgramFiles;

// The head row's backgrounds while it prints and while it is paused.
constexpr COLORREF kQueuePrintingBack = RGB(0, 150, 0);
constexpr COLORREF kQueuePausedBack = RGB(225, 100, 0);
// The rows' text colour.
constexpr COLORREF kQueueTextColour = 0xFF0000;

class CQueueListView : public CListView
{
  public:
    CQueueListView(CPrintRoad& road, const CProgramFiles& files);
    ~CQueueListView() override;
    DECLARE_DYNAMIC(CQueueListView)

    // The road's queue while the window exists, else null.
    CPrintQueue* Queue() const { return m_pQueue; }

    // The queue's operations as the rest of the program calls them (each does nothing, or fails, while the
    // window does not exist).
    BOOL AddFile(LPCTSTR path, BOOL bStartNow);
    BOOL AddTask(tag_PRINT_TASKITEM* task, int position);
    tag_PRINT_TASKITEM* GetHeadTask();
    // At least one row; TRUE while the window does not exist.
    BOOL HasTasks() const;
    void SetHeadStatus(int status, int value, BOOL bRemove);
    UINT GetHeadElapsedSeconds() const;
    // Exchanges two rows and clears row a's selection: -1 an index out of range, 1 done.
    int SwapRows(int a, int b);
    void RefreshRow(int row, UINT what);

    // The row of the last right-click or double-click (-1: none, or outside the rows).
    int ClickedRow() const { return m_nClickedRow; }

    // The context menu's commands.
    void OnStartHeadTask();
    void OnReprintHeadTask();
    void OnOpenFile();
    void OnEndTask();
    void OnStopQueue();
    void OnDeleteSelected();
    void OnHighest();
    void OnRaise();
    void OnLower();
    void OnLowest();
    void OnProperties();

    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnDropFiles(HDROP drop);
    void OnClick(NMHDR* nm, LRESULT* result);
    void OnDblClick(NMHDR* nm, LRESULT* result);
    void OnRClick(NMHDR* nm, LRESULT* result);
    void OnCustomDraw(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

  private:
    // Shows the queue's rows: items for new tasks, none for gone ones, every row's texts and image.
    void ShowQueue();
    // The row under the pointer, -1 outside the rows.
    int RowAtCursor() const;
    std::vector<int> SelectedRows() const;

    CPrintRoad& m_road;
    const CProgramFiles& m_files;
    CPrintQueue* m_pQueue = nullptr;
    CFont m_Font;
    CQVHeaderCtrlEx m_Header;
    CImageList m_LargeImages;
    CImageList m_SmallImages;
    CBitmap m_HeaderMarks[2];
    int m_nClickedRow = -1;
    int m_nShownRow = -1; // the row whose task the work view shows
};
