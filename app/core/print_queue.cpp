/*
 * Holds the queue rows, each owning one task and its column texts, plus a capped history of
 * finished print-file tasks. Tasks enter through the task dialog (AddFile) or directly (AddTask).
 * The front row is the head: SetHeadStatus and OnTimerTick track its state and elapsed time, and
 * StartHeadTask and ReprintHeadTask hand it to the print road. A finished head leaves the queue
 * unless copies remain. The history is saved to, and loaded from, a checksummed file in the
 * program folder's LogFile directory.
 */
#include "app/core/print_queue.h"

#include "app/core/internal/app_log.h"
#include "app/core/main_dlg_link.h"
#include "app/core/next_task_id.h"
#include "app/core/print_road.h"
#include "app/core/program_files.h"
#include "app/core/settings_file.h"
#include "app/core/window_links.h"
#include "common/checksum.h"
#include "common/record_flags.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The state texts.
constexpr UINT kTextWaiting = 51459;
constexpr UINT kTextPrinting = 51460;
constexpr UINT kTextPaused = 51461;
constexpr UINT kTextStopped = 51463;
constexpr UINT kTextFollowUp = 51807; // beside "printing" for a follow-up layer job
constexpr UINT kCannotRead = 79;      // the file cannot be read

// RefreshRow's extra parts.
constexpr UINT kRefreshName = 1u << 0;
constexpr UINT kRefreshSize = 1u << 1;

// Size of one task record in the history file.
constexpr size_t kTaskBytes = sizeof(tag_PRINT_TASKITEM);
constexpr const char* kZeroElapsed = "00:00:00 ";

std::string Text(UINT id)
{
    CString s;
    if (!AfxLoadString(id, s)) return {};
    return s.GetString();
}

// snprintf truncates output longer than the 160-byte buffer, so a text never exceeds 159
// characters.
std::string Format(const char* format, auto... values)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

std::string Clock(uint32_t seconds)
{
    // Hours are not wrapped, so 90061 seconds gives "25:01:01 ". The trailing space matches
    // kZeroElapsed.
    return Format("%02u:%02u:%02u ", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string StateText(uint32_t state)
{
    // State 1 is printing and 2 is paused; every other value, 0 included, reads as waiting.
    switch (state) {
    case 1:
        return Text(kTextPrinting);
    case 2:
        return Text(kTextPaused);
    default:
        return Text(kTextWaiting);
    }
}

bool IsWaiting(const tag_PRINT_TASKITEM* task)
{
    // A null task never counts as waiting, so deletion and the menu treat such a row like a
    // running one.
    return task && task->nState == 0;
}

} // namespace

// The crop width times fRepeatX, plus one gap between neighbouring copies. The copy count rounds
// up unless its fraction is under 0.01. Example: a 100 mm crop, fRepeatX 2.5 and gap 5 give 250 +
// (3 - 1) * 5 = 260 mm.
float TaskWidthMm(const tag_PRINT_TASKITEM& task)
{
    const tag_TASK_SETTINGS& s = task.Settings;
    return (s.fCropX1 - s.fCropX0) * s.fRepeatX + (std::trunc(s.fRepeatX + 0.99f) - 1.0f) * s.fGapX;
}

// Works like the width with fRepeatY and fGapY, but rounds the copy count up unless its fraction
// is under 0.0001. An fRepeatY of 1 therefore adds no gap.
float TaskHeightMm(const tag_PRINT_TASKITEM& task)
{
    const tag_TASK_SETTINGS& s = task.Settings;
    return (std::trunc(s.fRepeatY + 0.9999f) - 1.0f) * s.fGapY + (s.fCropY1 - s.fCropY0) * s.fRepeatY;
}

CPrintQueue::CPrintQueue(CPrintRoad& road, const CProgramFiles& files, CWindowLinks& links, CNextTaskId& taskIds,
                         CSettingsFile& profile, ErrorReport report)
    : m_road(road), m_files(files), m_links(links), m_taskIds(taskIds), m_profile(profile), m_report(std::move(report))
{
}

CPrintQueue::~CPrintQueue() = default;

// The image, mode, copies and state columns are filled on every refresh; name and size only when
// what asks for them. A waiting task with a positive last result shows the interrupted image;
// other rows show the image numbered by their state.
void CPrintQueue::FillRow(CQueueRow& row, UINT what)
{
    const tag_PRINT_TASKITEM& t = *row.task;
    row.image = (t.nState == 0 && t.nLastResult > 0) ? kRowImageInterrupted : int(t.nState);
    // The mode column reads as the mode's name followed by "-4P", or just "4P" without a mode.
    // strnlen keeps an unterminated name within its field.
    if (t.pPrtMode)
        row.texts[kColMode] = Format(
            "%s-%dP", std::string(t.pPrtMode->szName, strnlen(t.pPrtMode->szName, sizeof t.pPrtMode->szName)).c_str(),
            int(t.Settings.nPassCount));
    else
        row.texts[kColMode] = Format("%dP", int(t.Settings.nPassCount));
    row.texts[kColCopies] = Format("%d", int(t.nCopies));
    row.texts[kColState] = StateText(t.nState);
    if (what & kRefreshName) row.texts[kColName] = std::string(t.szName, strnlen(t.szName, sizeof t.szName));
    if (what & kRefreshSize) {
        const double w = TaskWidthMm(t), h = TaskHeightMm(t);
        // The area converts mm² to m²: 260 by 500 mm gives 0.13 sq.m.
        row.texts[kColSize] = Format("W:%0.1fmm H:%0.1fmm (%0.2fsq.m)", w, h, w * h / 1000000.0);
    }
}

void CPrintQueue::RefreshRow(int row, UINT what)
{
    // Out-of-range rows and rows without a task are ignored, and Changed is not called for them.
    if (row < 0 || row >= RowCount() || !m_Rows[size_t(row)].task) return;
    FillRow(m_Rows[size_t(row)], what);
    Changed();
}

CQueueTaskDialog* CPrintQueue::TaskDialog() const
{
    // A dialog set on the queue takes precedence over the one from the window links; either may be
    // null.
    return m_pTaskDialog ? m_pTaskDialog : m_links.QueueTaskDialog();
}

BOOL CPrintQueue::AddFile(const std::string& path, BOOL bStartNow)
{
    CQueueTaskDialog* dialog = TaskDialog();
    if (!dialog) return FALSE;
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    const int answer = dialog->AskNewTask(path, !bStartNow, *task);
    // A negative answer means the file could not be read and is reported. Any other answer except
    // IDOK adds nothing.
    if (answer < 0) {
        m_report(0, kCannotRead, path.c_str());
        return FALSE;
    }
    if (answer != IDOK) return FALSE;
    // The id is read before release because AddTask takes ownership. The counter advances only
    // once the task is queued.
    const UINT id = task->nTaskID;
    if (!AddTask(task.release(), bStartNow ? 0 : -1)) return FALSE;
    m_taskIds.Update(id);
    return TRUE;
}

// Takes ownership of the task. It appends a row stamped with the local time, resets the task to
// waiting, then swaps the row into position when position is not negative.
BOOL CPrintQueue::AddTask(tag_PRINT_TASKITEM* task, int position)
{
    if (!task) return FALSE;
    CQueueRow row;
    GetLocalTime(&row.added);
    row.task.reset(task);
    row.texts[kColId] = Format("%d", int(task->nTaskID));
    row.texts[kColAdded] = Format("%02d:%02d:%02d", row.added.wHour, row.added.wMinute, row.added.wSecond);
    row.texts[kColElapsed] = "00:00:00";
    task->nState = 0;
    FillRow(row, kRefreshName | kRefreshSize);
    m_Rows.push_back(std::move(row));
    const int index = RowCount() - 1;
    int target = position;
    // While the head is not waiting, position 0 becomes 1 so the running head keeps the front.
    if (target == 0 && m_nHeadStatus != head_status::kWaiting) target = 1;
    // This is a swap, not an insert: the row previously at target moves to the end. Rows A,B,C
    // plus new D at position 1 become A,D,C,B. A target past the end leaves D last.
    if (target >= 0 && target != index) (void)SwapRows(index, target);
    Changed();
    return TRUE;
}

tag_PRINT_TASKITEM* CPrintQueue::GetHeadTask()
{
    // Reading the head clears the flag that SetHeadStatus sets when a finished head stays for
    // another copy.
    m_bHeadChanged = 0;
    return m_Rows.empty() ? nullptr : m_Rows.front().task.get();
}

int CPrintQueue::SwapRows(int a, int b)
{
    // Returns 1 for any pair of in-range rows, even equal ones. Otherwise returns -1 and leaves
    // the rows as they were.
    if (a < 0 || b < 0 || a >= RowCount() || b >= RowCount()) return -1;
    if (a != b) std::swap(m_Rows[size_t(a)], m_Rows[size_t(b)]);
    Changed();
    return 1;
}

void CPrintQueue::MoveToTop(int row)
{
    // The row moves up one swap at a time, so rows it passes keep their order. While the head
    // prints or is paused it stops at row 1.
    const int top = (m_nHeadStatus == head_status::kPrinting || m_nHeadStatus == head_status::kPaused) ? 1 : 0;
    for (int r = row; r > top; --r)
        if (SwapRows(r, r - 1) != 1) break;
}

void CPrintQueue::MoveToBottom(int row)
{
    // The row moves down to the end; a negative row does nothing.
    for (int r = row; r >= 0 && r + 1 < RowCount(); ++r)
        if (SwapRows(r, r + 1) != 1) break;
}

void CPrintQueue::DeleteTaskFiles(const tag_PRINT_TASKITEM& task) const
{
    // Acts only on print-file images flagged for deletion. It removes the file and its .pvw2
    // preview, and removal errors are ignored.
    if (!image_mode::IsPrintFile(task.Images[0].nMode) || !(task.dwTaskFlags & task_flag::kDeleteFile)) return;
    const std::string path(task.Images[0].szPath, strnlen(task.Images[0].szPath, sizeof task.Images[0].szPath));
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path + ".pvw2", ec);
}

void CPrintQueue::DeleteRows(std::vector<int> rows)
{
    // After sorting and removing duplicates, rows are erased from the highest index down, so an
    // erase never shifts an index still to come.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int r = *it;
        if (r < 0 || r >= RowCount()) continue;
        tag_PRINT_TASKITEM* task = m_Rows[size_t(r)].task.get();
        if (!IsWaiting(task)) continue;
        // Deleting an interrupted head task zeroes the profile's RePrint StepBP and LastPass
        // values.
        if (r == 0 && task->nLastResult > 0)
            (void)m_profile.WriteProfileInts("RePrint", {{"StepBP", 0}, {"LastPass", 0}});
        DeleteTaskFiles(*task);
        m_Rows.erase(m_Rows.begin() + r);
    }
    Changed();
}

void CPrintQueue::DropRows()
{
    // An open edit dialog is told before clear frees the task it edits.
    if (m_pEditing && m_pEditDialog) m_pEditDialog->DropEditedTask();
    m_pEditing = nullptr;
    m_Rows.clear();
    m_nHeadStatus = head_status::kWaiting;
    Changed();
}

BOOL CPrintQueue::EditRow(int row)
{
    CQueueTaskDialog* dialog = TaskDialog();
    if (!dialog || row < 0 || row >= RowCount()) return FALSE;
    tag_PRINT_TASKITEM* task = m_Rows[size_t(row)].task.get();
    // These are set while EditTask runs so that SetHeadStatus can detach the dialog if the head
    // finishes meanwhile.
    m_pEditing = task;
    m_pEditDialog = dialog;
    const int answer = dialog->EditTask(*task);
    // The head row may have finished while the dialog was open: the dialog was detached from it then.
    const bool stillThere = m_pEditing == task;
    m_pEditing = nullptr;
    m_pEditDialog = nullptr;
    if (answer != IDOK || !stillThere) return FALSE;
    if (CMainDlgLink* link = m_links.MainDlgLink()) link->ShowTaskInWorkView(task);
    RefreshRow(row, kRefreshName | kRefreshSize);
    return TRUE;
}

// kFinished either removes the head or counts one copy down. The head is removed when it has fewer
// than 2 copies or bRemove is set; a print-file task then goes to the history, which is capped at
// kHistoryMax. Counting a copy down also flips the side option for alternating tasks and marks the
// head as changed. Other statuses set the state text and image.
void CPrintQueue::SetHeadStatus(int status, int value, BOOL bRemove)
{
    if (m_Rows.empty()) return;
    CQueueRow& head = m_Rows.front();
    tag_PRINT_TASKITEM& task = *head.task;
    if (status == head_status::kFinished) {
        // Clearing m_pEditing makes the running EditRow return FALSE for this task.
        if (m_pEditing == &task) {
            m_pEditing = nullptr;
            if (m_pEditDialog) m_pEditDialog->DropEditedTask();
        }
        if (task.nCopies < 2 || bRemove) {
            DeleteTaskFiles(task);
            // The task is moved out before the row is erased so it can go to the history.
            std::unique_ptr<tag_PRINT_TASKITEM> done = std::move(head.task);
            m_Rows.erase(m_Rows.begin());
            if (image_mode::IsPrintFile(done->Images[0].nMode)) {
                m_History.push_back(std::move(done));
                if (m_History.size() > kHistoryMax) m_History.pop_front();
            }
        } else {
            task.nCopies -= 1;
            if (task.dwTaskFlags & task_flag::kAlternateSide) task.nSideOption ^= 1u;
            head.texts[kColCopies] = Format("%d", int(task.nCopies));
            m_bHeadChanged = 1;
        }
        m_nHeadStatus = head_status::kWaiting;
        Changed();
        return;
    }
    if (uint32_t(status) != m_nHeadStatus) head.image = status;
    // Leaving the waiting state restarts the elapsed clock from zero.
    if (status != head_status::kWaiting && m_nHeadStatus == head_status::kWaiting) {
        m_dwLastTick = GetTickCount();
        m_nElapsedMs = 0;
    }
    m_nHeadStatus = uint32_t(status);
    switch (status) {
    case head_status::kWaiting:
        head.texts[kColState] = Text(kTextWaiting);
        head.texts[kColElapsed] = kZeroElapsed;
        break;
    case head_status::kPrinting:
        head.texts[kColState] = Text(kTextPrinting);
        if (value > 0) head.texts[kColState] += " " + Text(kTextFollowUp);
        break;
    case head_status::kPaused:
        head.texts[kColState] = Text(kTextPaused);
        break;
    case head_status::kStopped:
        head.texts[kColState] = Text(kTextStopped);
        // Stopped shows its own text but the status returns to waiting, so later ticks leave the
        // elapsed column as it stands.
        m_nHeadStatus = head_status::kWaiting;
        break;
    default:
        break;
    }
    Changed();
}

QueueMenuState CPrintQueue::MenuState(int clicked, int selected, bool driverBusy) const
{
    using namespace queue_cmd;
    QueueMenuState m;
    auto off = [&m](std::initializer_list<UINT> ids) { m.disabled.insert(m.disabled.end(), ids); };
    // Several rules can disable the same command, so the list is sorted and de-duplicated at the
    // end.
    if (m_Rows.empty()) off({kStart});
    const bool onRow = clicked >= 0 && clicked < RowCount();
    if (!onRow) {
        off({kRaise, kHighest, kLower, kLowest, kDelete, kReprint, kProperties});
    } else {
        if (selected > 1) off({kRaise, kHighest, kLower, kLowest, kProperties});
        const tag_PRINT_TASKITEM* task = m_Rows[size_t(clicked)].task.get();
        const bool headRuns = m_nHeadStatus == head_status::kPrinting || m_nHeadStatus == head_status::kPaused;
        if (IsWaiting(task)) {
            off({kReprint});
            // A waiting row cannot rise above the head, nor above row 1 while the head prints or
            // is paused, which matches MoveToTop.
            if (clicked == 0 || (clicked == 1 && headRuns)) off({kRaise, kHighest});
            if (clicked == RowCount() - 1) off({kLower, kLowest});
        } else {
            off({kRaise, kHighest, kLower, kLowest, kDelete});
        }
    }
    if (driverBusy) {
        off({kStart});
    } else {
        off({kEndTask, kStopQueue});
        // With the driver idle, a clicked interrupted head gets reprint back and the resume
        // caption, although a waiting row had reprint disabled above.
        if (onRow && clicked == 0 && m_Rows.front().task && m_Rows.front().task->nLastResult > 0) {
            m.resumeCaption = true;
            std::erase(m.disabled, kReprint);
        }
    }
    std::sort(m.disabled.begin(), m.disabled.end());
    m.disabled.erase(std::unique(m.disabled.begin(), m.disabled.end()), m.disabled.end());
    return m;
}

BOOL CPrintQueue::StartHeadTask(int clicked)
{
    if (m_Rows.empty()) return FALSE;
    tag_PRINT_TASKITEM* task = m_Rows.front().task.get();
    // The resume flag is set only for the StartTask call, when the head row was clicked with a
    // non-zero last result. It is cleared afterwards either way.
    if (clicked == 0 && task->nLastResult != 0)
        task->dwTaskFlags |= task_flag::kResume;
    else
        task->dwTaskFlags &= ~task_flag::kResume;
    const BOOL started = m_road.StartTask(task, nullptr, FALSE);
    task->dwTaskFlags &= ~task_flag::kResume;
    return started;
}

BOOL CPrintQueue::ReprintHeadTask(int clicked)
{
    // Refused while the road prints, for any row but the head, and on an empty queue. The resume
    // flag is cleared so the task starts over.
    if (m_road.Printing() || clicked != 0 || m_Rows.empty()) return FALSE;
    tag_PRINT_TASKITEM* task = m_Rows.front().task.get();
    task->dwTaskFlags &= ~task_flag::kResume;
    return m_road.StartTask(task, nullptr, FALSE);
}

void CPrintQueue::OnTimerTick()
{
    // A job waiting for its RIP's data before its first pass has not reached the head row's printing state yet.
    m_road.ShowLiveJobWait();
    if (m_nHeadStatus == head_status::kWaiting || m_Rows.empty()) return;
    const uint32_t now = GetTickCount();
    // Time is added only while printing. The unsigned subtraction stays right across a wrap of the
    // tick counter.
    if (m_nHeadStatus == head_status::kPrinting) m_nElapsedMs += now - m_dwLastTick;
    m_dwLastTick = now;
    ++m_nTicks;
    // While paused, the column is blanked on even ticks, so the time blinks.
    const bool blankNow = m_nHeadStatus == head_status::kPaused && (m_nTicks & 1u) == 0;
    m_Rows.front().texts[kColElapsed] = blankNow ? std::string() : Clock(m_nElapsedMs / 1000);
    Changed();
}

std::unique_ptr<tag_PRINT_TASKITEM> CPrintQueue::TakeHistory(size_t index)
{
    // Null past the end. Otherwise the entry moves to the caller and leaves the history.
    if (index >= m_History.size()) return nullptr;
    auto it = std::next(m_History.begin(), std::ptrdiff_t(index));
    std::unique_ptr<tag_PRINT_TASKITEM> task = std::move(*it);
    m_History.erase(it);
    return task;
}

std::string CPrintQueue::HistoryPath() const
{
    return JoinPath(JoinPath(m_files.AppDir(), "LogFile"), "history.dat");
}

bool CPrintQueue::ParseHistory(const uint8_t* data, size_t n, std::list<std::unique_ptr<tag_PRINT_TASKITEM>>& out)
{
    out.clear();
    // The file must be whole task records followed by a 4-byte sum of all earlier bytes; two
    // records make 2 * kTaskBytes + 4 bytes. Any other length, or a wrong sum, fails with out left
    // empty.
    if (n < 4 || (n - 4) % kTaskBytes != 0) return false;
    const size_t count = (n - 4) / kTaskBytes;
    uint32_t stored;
    std::memcpy(&stored, data + n - 4, 4);
    if (stored != CalcByteSum(data, uint32_t(n - 4))) return false;
    // Records beyond kHistoryMax are not taken.
    for (size_t i = 0; i < count && i < kHistoryMax; ++i) {
        auto task = std::make_unique<tag_PRINT_TASKITEM>();
        std::memcpy(task.get(), data + i * kTaskBytes, kTaskBytes);
        // A stored task's print-mode slot points nowhere in this run.
        task->pPrtMode = nullptr;
        out.push_back(std::move(task));
    }
    return true;
}

BOOL CPrintQueue::LoadHistory()
{
    std::vector<uint8_t> bytes;
    // The read limit is 64 times the size of a full history plus one record. A failed read leaves
    // the current history as it was.
    if (ReadWholeFile(HistoryPath(), (kHistoryMax + 1) * kTaskBytes * 64, bytes) != ReadResult::Ok) return FALSE;
    std::list<std::unique_ptr<tag_PRINT_TASKITEM>> loaded;
    if (!ParseHistory(bytes.data(), bytes.size(), loaded)) {
        Log(LogLevel::Warning, kAppLogModule, "the task history is damaged and was not taken");
        return FALSE;
    }
    // The history is replaced only after the whole file has parsed.
    m_History = std::move(loaded);
    return TRUE;
}

BOOL CPrintQueue::SaveHistory() const
{
    // An empty history writes nothing, so an earlier file stays.
    if (m_History.empty()) return TRUE;
    std::vector<uint8_t> bytes;
    bytes.reserve(m_History.size() * kTaskBytes + 4);
    for (const auto& task : m_History) {
        // Each task passes through TaskForStorage before its bytes are copied. The appended sum is
        // the one ParseHistory checks.
        const tag_PRINT_TASKITEM stored = TaskForStorage(*task);
        const auto* p = reinterpret_cast<const uint8_t*>(&stored);
        bytes.insert(bytes.end(), p, p + kTaskBytes);
    }
    const uint32_t sum = CalcByteSum(bytes.data(), uint32_t(bytes.size()));
    const auto* s = reinterpret_cast<const uint8_t*>(&sum);
    bytes.insert(bytes.end(), s, s + 4);
    std::error_code ec;
    // A failure to create the directory is ignored here.
    std::filesystem::create_directories(JoinPath(m_files.AppDir(), "LogFile"), ec);
    return WriteFileAtomic(HistoryPath(), bytes.data(), bytes.size()) ? TRUE : FALSE;
}
