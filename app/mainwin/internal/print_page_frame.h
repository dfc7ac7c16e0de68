#pragma once
// CPrintPageFrame: the print page's frame, made as a child of the main window over its work area. A splitter divides it
// into the top view (file browser or work view) above the print queue. The frame deletes itself when its window is
// destroyed.
#include "app/mainwin/internal/splitter_ex.h"
#include "app/mainwin/print_page_owners.h"
#include "platform/ui/frame.h"

class CTopView;
class CQueueListView;
struct tag_PRINT_TASKITEM;

constexpr int kWorkViewHeightDefault = 450, kWorkViewHeightMin = 400, kQueueHeight = 200;
// What a frame too low for the stored top row keeps of the queue in sight (its header and four rows), as far as the
// top row's least height allows.
constexpr int kQueueShownMin = 100;

class CPrintPageFrame : public CFrameWnd
{
  public:
    // Its views take their owners of these; the frame reads the road's and the machine's print state and keeps
    // the top row's height in the profile.
    explicit CPrintPageFrame(const PrintPageOwners& owners);
    ~CPrintPageFrame() override;
    DECLARE_DYNAMIC(CPrintPageFrame)

    CTopView* GetTopView() const;
    // The queue's list window, pane (1, 0).
    CQueueListView* GetQueueListView() const;
    // Stores the top row's height as PRINTER\WORKVIEW_HEIGHT; shows the task in the work view while no job prints
    // and the work view is visible (its result), else FALSE.
    BOOL ShowTaskInWorkView(const tag_PRINT_TASKITEM* task);
    CSplitterWndEx& Splitter() { return m_wndSplitter; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCreateClient(CCreateContext* context) override;
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

  private:
    PrintPageOwners m_owners;
    CSplitterWndEx m_wndSplitter;
};
