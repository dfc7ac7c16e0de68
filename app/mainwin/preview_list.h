#pragma once
// CPreviewList: the right pane of the file browser. It shows every print file of one folder as a thumbnail with a
// caption, builds missing thumbnails on a worker thread, and lets the operator print, queue, delete, sort and
// filter the files.
//
// The worker works on a copy of the item pointers taken when it starts; items are freed only while no worker runs
// (delete, rebuild and refresh are refused while it runs, a browse stops it first and the window waits for it
// before it goes), so a sort during a build only reorders the list. Everything the worker draws, and every
// thumbnail it loads, runs on the UI thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/error_report.h"
#include "app/mainwin/pic_item.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/folder_watch.h"
#include "platform/ui/controls.h"
#include "platform/ui/doc.h"
#include "platform/ui/drag.h"

class CPrintRoad;
class CProgramFiles;
class CMachineConfig;
class CRipInfoWnd;
class CMenu;
class CSettingsFile;

// The view filter, written and read raw as "<program folder>/LogFile/filter.ini".
struct tag_IMGVIEW_FILTER
{
    int32_t bHidePrinted;  // +0 files with print marks are not listed
    int32_t bSecondCheck;  // +4 kept and edited; no rule reads it
    int32_t bDateFilter;   // +8 the date rule applies
    int32_t nDateMode;     // +12 0 between two dates, 1 recent, -1 none chosen
    int32_t nRecentChoice; // +16 1 seven days, 2 thirty days, 3 365 days, else one day
    SYSTEMTIME from;       // +20 local time
    SYSTEMTIME to;         // +36 local time
    uint8_t reserved[8];   // +52
};
static_assert(sizeof(tag_IMGVIEW_FILTER) == 60);
static_assert(offsetof(tag_IMGVIEW_FILTER, bSecondCheck) == 4);
static_assert(offsetof(tag_IMGVIEW_FILTER, bDateFilter) == 8);
static_assert(offsetof(tag_IMGVIEW_FILTER, nDateMode) == 12);
static_assert(offsetof(tag_IMGVIEW_FILTER, nRecentChoice) == 16);
static_assert(offsetof(tag_IMGVIEW_FILTER, from) == 20);
static_assert(offsetof(tag_IMGVIEW_FILTER, to) == 36);
static_assert(offsetof(tag_IMGVIEW_FILTER, reserved) == 52);

// Commands of the list's menu (menu 142, first popup).
constexpr UINT ID_IMG_PRINT = 32770, ID_IMG_QUEUE = 32789, ID_IMG_REFRESH = 32817, ID_IMG_REBUILD = 32773,
               ID_IMG_FILTER = 32819, ID_IMG_SORT_TITLE = 32829, ID_IMG_SORT_SIZE = 32828, ID_IMG_SORT_TIME = 32822,
               ID_IMG_ASCENDING = 32823, ID_IMG_DESCENDING = 32827, ID_IMG_DELETE = 32774, ID_IMG_PROPERTIES = 32775,
               ID_IMG_STOP = 32807;
constexpr UINT kImgListMenu = 142;
// Posted to the list when its folder changed (by the folder watch's thread) or its worker left work for it.
constexpr UINT WM_FOLDER_CHANGED = WM_USER + 778;
constexpr UINT kFailedPreviewIcon = 135;
constexpr UINT kDeleteQuestionText = 51548;
constexpr int kSortTime = 0, kSortTitle = 1, kSortSize = 2;
constexpr int kCellStepX = 182, kCellStepY = 132;
constexpr uint32_t kTypeAheadMs = 2000;
constexpr size_t kTypeAheadChars = 259;

// -1, 0 or 1: year, month, day, hour, minute, second and milliseconds in turn (the day of the week is skipped).
int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b);

class CPreviewList : public CView
{
  public:
    // Files go to the road's queue; files gives the program folder, machineConfig the image data sources;
    // the profile keeps the folder browsed; report takes what a scan could not list, ask the delete question
    // (the message box's answer).
    CPreviewList(CPrintRoad& road, const CProgramFiles& files, const CMachineConfig& machineConfig,
                 CSettingsFile& profile, ErrorReport report, std::function<INT_PTR(UINT textId, UINT type)> ask);
    ~CPreviewList() override;
    DECLARE_DYNAMIC(CPreviewList)

    BOOL CreateView(CWnd* parent, UINT id) override;
    // Shows a folder: FALSE when refused (no main image source, the worker still busy, no folder, no RIP
    // description); TRUE otherwise, also when no file matched.
    BOOL BrowseFolder(const char* folder);
    // The background, the filter and the last folder browsed.
    void ReloadFromProfile();
    void OnInitialUpdate() override { ReloadFromProfile(); }

    void SortItems(int key);
    void RecalcLayout();
    void ScrollTo(int offset);
    void DeselectAll();
    void MoveSelection(int delta, int base);
    void TypeAhead(UINT key);
    void DeleteSelected();
    void PrintSelected();
    void QueueSelected();
    void ShowFileProperties();
    void RebuildSelectedPreviews();
    void Refresh();
    void EditViewFilter();
    void StopPreviewWorker() { m_stop = 1; }
    BOOL LoadFilter();
    BOOL SaveFilter();
    CPicItem* HitTest(CPoint at) const;
    // The context menu's enabled items and check marks for the selection, the worker and the sort.
    void PrepareMenu(CMenu* popup);

    // What the browser and the tests read.
    const std::vector<CPicItem*>& Items() const { return m_items; }
    const std::string& Folder() const { return m_strFolder; }
    bool IsBusy() const { return m_busy.load() != 0; }
    int Offset() const { return m_nOffset; }
    int Range() const { return m_nRange; }
    int Columns() const { return m_nColumns; }
    int SortKey() const { return m_nSortKey; }
    bool Ascending() const { return m_bAscending != 0; }
    void SetSort(int key, bool ascending)
    {
        m_nSortKey = key;
        m_bAscending = ascending ? 1 : 0;
    }
    tag_IMGVIEW_FILTER& Filter() { return m_filter; }
    CProgressCtrl* ProgressBar() const { return m_pProgress.get(); }
    CRipInfoWnd* PropertiesPopup() const { return m_pInfoWnd.get(); }
    CPicItem* Current() const { return m_pCurrent; }
    // Stops the worker and waits (serving its calls) until it has ended.
    void WaitForWorker();
    // Waits (serving the worker's calls) until the worker has built everything it started on.
    void WaitUntilIdle();
    std::string FilterPath() const;

    // Messages.
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnMouseWheel(UINT keys, short delta, CPoint at);
    void OnLButtonDown(UINT keys, CPoint at);
    void OnMouseMove(UINT keys, CPoint at);
    void OnLButtonUp(UINT keys, CPoint at);
    // The rubber band being drawn (empty: none).
    const CRect& Band() const { return m_band; }
    void OnLButtonDblClk(UINT keys, CPoint at);
    void OnContextMenu(CWnd* wnd, CPoint at);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    BOOL OnSetCursor(CWnd*, UINT, UINT);
    void OnDestroy();
    LRESULT OnPreviewProgress(WPARAM w, LPARAM l);
    // Follows the changes of the folder shown: files added, removed, rewritten.
    LRESULT OnFolderChanged(WPARAM w, LPARAM l);
    void OnSortTitle();
    void OnSortSize();
    void OnSortTime();
    void OnAscending();
    void OnDescending();
    DECLARE_MESSAGE_MAP()

  private:
    void ClearItems();
    int ScanFolder(const std::string& folder, const std::string& extensions);
    BOOL AddFile(const std::string& path);
    BOOL LoadThumbnail(CPicItem* item);
    void RedrawItem(CPicItem* item);
    void DrawAll(CDC* dc);
    void StartWorker();
    void PreviewWorker(std::vector<CPicItem*> items);
    void Resort();
    void FollowFolder();
    // One change of the folder shown; true when the list changed.
    bool FollowChange(const FolderChange& change);
    // Takes an item off the list; it is freed once no worker runs.
    void Retire(CPicItem* item);
    void FreeRetired();
    // The worker, or the list when the worker has just ended, is to post WM_FOLDER_CHANGED.
    void AskFollowUp();

    CPrintRoad& m_road;
    const CProgramFiles& m_files;
    const CMachineConfig& m_machineConfig;
    CSettingsFile& m_profile;
    ErrorReport m_report;
    std::function<INT_PTR(UINT textId, UINT type)> m_ask;
    std::vector<CPicItem*> m_items;
    // Items taken off the list while the worker might still hold them.
    std::vector<CPicItem*> m_retired;
    // Changes that wait for the worker to end (a listed file rewritten while thumbnails are built).
    std::vector<FolderChange> m_deferred;
    std::string m_strExtensions;
    std::unique_ptr<CFolderWatch> m_watch;
    // The worker is to post WM_FOLDER_CHANGED when it ends.
    std::atomic<bool> m_bFollowUp{false};
    bool m_bThumbsWanted = false;
    std::vector<std::string> m_setNames;
    // The files of the last scan whose header could not be read (unreadable, or not print files of a listed kind).
    std::vector<std::string> m_unreadable;
    std::string m_strFolder;
    tag_IMGVIEW_FILTER m_filter{};
    int m_nSortKey = kSortTime; // newest first until the operator chooses
    int m_bAscending = 0;
    std::atomic<int> m_busy{0};
    std::atomic<int> m_stop{0};
    std::atomic<CPicItem*> m_pBuilding{nullptr};
    std::thread m_worker;
    std::unique_ptr<CProgressCtrl> m_pProgress;
    std::unique_ptr<CRipInfoWnd> m_pInfoWnd;
    CPoint m_menuPoint{-1, -1};
    bool m_bHasMenuPoint = false;
    CPicItem* m_pCurrent = nullptr;
    int m_nOffset = 0;
    int m_nRange = 0;
    int m_nColumns = 1;
    CBitmap m_background;
    CFont m_captionFont;
    HICON m_hFailedIcon = nullptr;
    bool m_bBanding = false;
    CPoint m_bandFrom{0, 0};
    CRect m_band{0, 0, 0, 0};
    COleDataSource m_dragData; // the selected files' paths while they are dragged out
    std::string m_typed;
    uint32_t m_typedAt = 0;
};
