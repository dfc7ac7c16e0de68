#pragma once
// The print task queue: the rows of queued tasks (row 0 the head, the task the application starts next or is
// printing), the head row's state and printing time, and the history of the last finished print-file tasks kept in
// LogFile/history.dat. The queue view shows it; the print road drives the head row through SetHeadStatus. Every
// row owns its task. UI thread only.
#include "app/core/error_report.h"
#include "app/core/queue_task_dialog.h"
#include "common/task_records.h"
#include "platform/kernel/clock.h"
#include "platform/ui/uitypes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CPrintRoad;
class CWindowLinks;
class CSettingsFile;
class CNextTaskId;
class CProgramFiles;

// Head-row statuses (SetHeadStatus).
namespace head_status {
constexpr int kWaiting = 0;
constexpr int kPrinting = 1;
constexpr int kPaused = 2;
constexpr int kStopped = 3;
constexpr int kFinished = 4; // one copy finished: counted down, or the row removed
} // namespace head_status

// The queue's second: timer 101 of the road's hidden window, every second (the head row's printing time).
constexpr UINT_PTR kQueueTimer = 101;
constexpr UINT kQueueTimerMs = 1000;

// Row images (the small image list's index): the task's state, or interrupted.
constexpr int kRowImageInterrupted = 5;

// The columns, in order.
enum QueueColumn : int {
    kColId,
    kColName,
    kColSize,
    kColMode,
    kColState,
    kColCopies,
    kColAdded,
    kColElapsed,
    kQueueColumns
};

// The commands of the queue's context menu.
namespace queue_cmd {
constexpr UINT kStart = 32784;      // start printing (caption 51555, resume, for a resumable head)
constexpr UINT kReprint = 32783;    // print the head again from its first pass
constexpr UINT kOpenFile = 32771;   // open print files
constexpr UINT kEndTask = 32781;    // end the current job
constexpr UINT kStopQueue = 32782;  // abort the current job and stop the queue
constexpr UINT kDelete = 32780;     // delete the selected waiting tasks
constexpr UINT kHighest = 32788;    // the clicked row to the top
constexpr UINT kRaise = 32785;      // one row up
constexpr UINT kLower = 32786;      // one row down
constexpr UINT kLowest = 32787;     // the clicked row to the end
constexpr UINT kProperties = 32778; // the task settings dialog on the clicked row
} // namespace queue_cmd

// What the context menu shows for a click: the disabled commands, and whether the start item reads "resume".
struct QueueMenuState
{
    std::vector<UINT> disabled;
    bool resumeCaption = false;
    bool Disabled(UINT id) const { return std::find(disabled.begin(), disabled.end(), id) != disabled.end(); }
};

// The history's most tasks.
constexpr size_t kHistoryMax = 10;

struct CQueueRow
{
    SYSTEMTIME added{};
    uint32_t elapsedSeconds = 0;
    std::unique_ptr<tag_PRINT_TASKITEM> task;
    std::string texts[kQueueColumns];
    int image = 0;
};

class CPrintQueue
{
  public:
    // The queue of road, which holds it: the row commands start the head task on it. The history's folder is the
    // program folder of files, the task settings dialog the one links hold, a queued file's task id goes on in
    // taskIds, the resume values are kept in the profile, and an unreadable file is reported through report.
    CPrintQueue(CPrintRoad& road, const CProgramFiles& files, CWindowLinks& links, CNextTaskId& taskIds,
                CSettingsFile& profile, ErrorReport report);
    ~CPrintQueue();
    CPrintQueue(const CPrintQueue&) = delete;
    CPrintQueue& operator=(const CPrintQueue&) = delete;

    // The task settings dialog (null: the one the window links hold).
    void SetTaskDialog(CQueueTaskDialog* dialog) { m_pTaskDialog = dialog; }
    // Called after every change of the rows, their texts and images, or the head row's state (the list window
    // shows the queue again).
    void SetOnChanged(std::function<void()> fn) { m_onChanged = std::move(fn); }

    // The task settings dialog for the file; on OK its task is queued (at 0 with bStartNow, else at the end) and
    // the next task id stored. An unreadable file reports error 79 with the path. FALSE unless queued.
    BOOL AddFile(const std::string& path, BOOL bStartNow);
    // Appends a row for task (which the row then owns) and, when position >= 0 names another row, swaps the new
    // row with it; position 0 becomes 1 while the head row prints. FALSE for a null task.
    BOOL AddTask(tag_PRINT_TASKITEM* task, int position);
    // Row 0's task or null; clears the head-changed mark.
    tag_PRINT_TASKITEM* GetHeadTask();
    BOOL HasTasks() const { return !m_Rows.empty(); }
    // The head row's update from the driver's events: status head_status, value (printing: a follow-up layer job
    // when above 0), bRemove (finished: the row goes whatever copies are left).
    void SetHeadStatus(int status, int value, BOOL bRemove);
    UINT GetHeadElapsedSeconds() const { return m_nElapsedMs / 1000; }
    // Exchanges rows a and b: -1 an index out of range, 1 done.
    int SwapRows(int a, int b);
    // Refreshes the image, mode, copies and state texts; with bit 0 the name, with bit 1 the size.
    void RefreshRow(int row, UINT what);

    // The priority commands on a row.
    void RaiseRow(int row) { (void)SwapRows(row, row - 1); }
    void LowerRow(int row) { (void)SwapRows(row, row + 1); }
    void MoveToTop(int row);
    void MoveToBottom(int row);
    // Deletes the rows (any order) whose tasks wait; rows that print or are paused stay.
    void DeleteRows(std::vector<int> rows);
    // Drops every row with its task, as the end of a run does (nothing goes to the history).
    void DropRows();
    // The properties command on a row: the task settings dialog, then the row's texts; TRUE on OK.
    BOOL EditRow(int row);

    // The context menu for a click on row clicked (-1: outside the rows) with selected rows selected, the driver
    // printing or paused (driverBusy) or not.
    QueueMenuState MenuState(int clicked, int selected, bool driverBusy) const;
    // The start command: the head task started, resuming at its stored pass when the click was on the head row
    // and it was interrupted. FALSE when nothing started.
    BOOL StartHeadTask(int clicked);
    // The print-again command: the head task from its first pass, only with the driver idle and a click on row 0.
    BOOL ReprintHeadTask(int clicked);

    // The 1,000 ms tick of the elapsed time (the road's timer kQueueTimer, CPrintRoad::StartQueueTick).
    void OnTimerTick();

    int RowCount() const { return int(m_Rows.size()); }
    const CQueueRow& Row(int row) const { return m_Rows[size_t(row)]; }
    UINT HeadStatus() const { return m_nHeadStatus; }
    bool HeadChanged() const { return m_bHeadChanged != 0; }
    const std::list<std::unique_ptr<tag_PRINT_TASKITEM>>& History() const { return m_History; }
    // Takes a task out of the history (the recent-prints menu queues it again); null when there is none at index.
    std::unique_ptr<tag_PRINT_TASKITEM> TakeHistory(size_t index);

    // LogFile/history.dat of the program folder.
    std::string HistoryPath() const;
    // Reads the history: a file of n whole tasks and their byte sum, sum right; the first ten at most are taken,
    // each without print mode. Anything else leaves the history empty. TRUE when taken.
    BOOL LoadHistory();
    // Writes the history whole (nothing when it is empty). TRUE when written or nothing to write.
    BOOL SaveHistory() const;
    // Parses history bytes into tasks (at most ten); false for a wrong length or sum.
    static bool ParseHistory(const uint8_t* data, size_t n, std::list<std::unique_ptr<tag_PRINT_TASKITEM>>& out);

  private:
    void Changed() const
    {
        if (m_onChanged) m_onChanged();
    }
    CQueueTaskDialog* TaskDialog() const;
    void FillRow(CQueueRow& row, UINT what);
    void SetCell(int row, int column, std::string text) { m_Rows[size_t(row)].texts[column] = std::move(text); }
    void DeleteTaskFiles(const tag_PRINT_TASKITEM& task) const;

    CPrintRoad& m_road;
    const CProgramFiles& m_files;
    CWindowLinks& m_links;
    CNextTaskId& m_taskIds;
    CSettingsFile& m_profile;
    ErrorReport m_report;
    CQueueTaskDialog* m_pTaskDialog = nullptr;
    std::function<void()> m_onChanged;
    std::vector<CQueueRow> m_Rows;
    std::list<std::unique_ptr<tag_PRINT_TASKITEM>> m_History;
    uint32_t m_bHeadChanged = 0;
    uint32_t m_nHeadStatus = 0;
    uint32_t m_dwLastTick = 0;
    uint32_t m_nElapsedMs = 0;
    uint32_t m_nTicks = 0;
    const tag_PRINT_TASKITEM* m_pEditing = nullptr;
    CQueueTaskDialog* m_pEditDialog = nullptr;
};

// The printed size of a task in mm (crop times repeat plus the gaps between whole copies).
float TaskWidthMm(const tag_PRINT_TASKITEM& task);
float TaskHeightMm(const tag_PRINT_TASKITEM& task);
