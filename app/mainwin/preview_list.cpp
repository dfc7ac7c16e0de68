/*
 * Shows a folder's print files as a scrolled grid of thumbnail cells and acts on the ones
 * selected. BrowseFolder lists the folder through ScanFolder and AddFile, which apply the RIP
 * extensions and the saved view filter. It then starts a worker thread that builds each missing
 * thumbnail file from a copy of the item list, sharing m_busy and m_stop with it. A folder watch
 * posts WM_FOLDER_CHANGED, and OnFolderChanged updates single items, deferring what touches the
 * worker's items until it is idle. Removed items are retired rather than deleted while the worker
 * may still hold them.
 */
#include "app/mainwin/preview_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/controls/rip_info_wnd.h"
#include "app/core/machine_config.h"
#include "app/core/print_road.h"
#include "app/core/program_files.h"
#include "app/core/settings_file.h"
#include "app/formats/text_rules.h"
#include "app/mainwin/internal/preview_file.h"
#include "app/mainwin/large_preview.h"
#include "app/mainwin/preview_filter_dlg.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/folder_watch.h"
#include "platform/kernel/log.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource.h"
#include "platform/ui/shell_folders.h"

namespace fs = std::filesystem;

namespace {

// Height in pixels of the progress bar laid over the bottom of the cell being built.
constexpr int kProgressHeight = 11;
constexpr UINT VK_F5_KEY = VK_F1 + 4, VK_F7_KEY = VK_F1 + 6;

// Lowers ASCII letters only; other bytes pass unchanged, so the comparisons here ignore case for
// ASCII alone.
std::string ListLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ListLower(a) == ListLower(b);
}

// Whether a file's extension is one the RIP descriptions name: the extension itself, then its shorter forms with
// a wildcard in place of the letters dropped (tiff through tif, as tif*), down to one letter.
bool ExtensionListed(const std::string& ext, const std::string& list)
{
    // The list is every RIP's extension after a dot, run together, searched as a substring.
    // Example: ext tiff against .prt.tif fails on .tiff, then finds .tif at keep 3.
    if (list.find("." + ext) != std::string::npos) return true;
    for (size_t keep = ext.size() - 1; keep >= 1 && ext.size() > 1; --keep)
        if (list.find("." + ext.substr(0, keep)) != std::string::npos) return true;
    return false;
}

// The files the program keeps beside a print file, its name followed by: the thumbnail, the image-information cache,
// the print marks, the white layer and its preview (pic_item.h, internal/preview_file.h, print_record.cpp,
// white_layer.h), and, glued on without a dot, the task's side file and the ink-volume cache (task_file.cpp,
// ink_estimate.cpp).
constexpr const char* kSideFileSuffixes[] = {kPreviewSuffix, kInfoCacheSuffix, kPrintMarksSuffix, ".wbg", ".wpv", "rec",
                                             "ivl"};

// Whether a (lower-cased) name is one of the program's side files: a print file's name of a listed kind followed
// by one of those suffixes. Such a file is the program's, not the operator's, and is neither listed nor counted.
bool IsOwnSideFile(const std::string& lower, const std::string& extensions)
{
    // Example: job.prtrec ends in rec, and the rest, job.prt, has extension prt, so the name is a
    // side file when prt is listed.
    for (const char* suffix : kSideFileSuffixes) {
        const size_t n = std::strlen(suffix);
        if (lower.size() <= n || lower.compare(lower.size() - n, n, suffix) != 0) continue;
        const std::string printFile = lower.substr(0, lower.size() - n);
        const size_t dot = printFile.find_last_of('.');
        // A name before the suffix with no dot, or ending in a dot, belongs to no print file.
        if (dot == std::string::npos || dot + 1 == printFile.size()) continue;
        if (ExtensionListed(printFile.substr(dot + 1), extensions)) return true;
    }
    return false;
}

// Whether a folder entry is a print file the list shows: not hidden (a home folder's settings), not one of the
// program's own side files, and of a kind the RIP descriptions name.
bool ListedName(const std::string& name, const std::string& extensions)
{
    if (name.empty() || name[0] == '.') return false;
    const std::string lower = ListLower(name);
    if (IsOwnSideFile(lower, extensions)) return false;
    const size_t dot = lower.find_last_of('.');
    // A name with no dot is tested whole as its extension.
    const std::string ext = dot == std::string::npos ? lower : lower.substr(dot + 1);
    return !ext.empty() && ExtensionListed(ext, extensions);
}

} // namespace

// Orders two times field by field, from year down to milliseconds, returning -1, 0 or 1. Example:
// equal down to the hour, minute 5 against 7 gives -1. SYSTEMTIME carries no zone, so both times
// must be in the same one.
int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const uint16_t av[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds};
    const uint16_t bv[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds};
    for (size_t i = 0; i < std::size(av); ++i)
        if (av[i] != bv[i]) return av[i] < bv[i] ? -1 : 1;
    return 0;
}

IMPLEMENT_DYNAMIC(CPreviewList, CView)

BEGIN_MESSAGE_MAP(CPreviewList, CView)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_CONTEXTMENU()
ON_WM_KEYDOWN()
ON_WM_SETCURSOR()
ON_WM_DESTROY()
ON_MESSAGE(WM_PREVIEW_PROGRESS, OnPreviewProgress)
ON_MESSAGE(WM_FOLDER_CHANGED, OnFolderChanged)
ON_COMMAND(ID_IMG_PRINT, PrintSelected)
ON_COMMAND(ID_IMG_QUEUE, QueueSelected)
ON_COMMAND(ID_IMG_REFRESH, Refresh)
ON_COMMAND(ID_IMG_REBUILD, RebuildSelectedPreviews)
ON_COMMAND(ID_IMG_FILTER, EditViewFilter)
ON_COMMAND(ID_IMG_SORT_TITLE, OnSortTitle)
ON_COMMAND(ID_IMG_SORT_SIZE, OnSortSize)
ON_COMMAND(ID_IMG_SORT_TIME, OnSortTime)
ON_COMMAND(ID_IMG_ASCENDING, OnAscending)
ON_COMMAND(ID_IMG_DESCENDING, OnDescending)
ON_COMMAND(ID_IMG_DELETE, DeleteSelected)
ON_COMMAND(ID_IMG_PROPERTIES, ShowFileProperties)
ON_COMMAND(ID_IMG_STOP, StopPreviewWorker)
END_MESSAGE_MAP()

CPreviewList::CPreviewList(CPrintRoad& road, const CProgramFiles& files, const CMachineConfig& machineConfig,
                           CSettingsFile& profile, ErrorReport report,
                           std::function<INT_PTR(UINT textId, UINT type)> ask)
    : m_road(road), m_files(files), m_machineConfig(machineConfig), m_profile(profile), m_report(std::move(report)),
      m_ask(std::move(ask))
{
    // Caption font for the cells, 14 units high, handed to each CPicItem together with the
    // failed-preview icon.
    LOGFONT lf{};
    lf.lfHeight = 14;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    std::strncpy(lf.lfFaceName, "Arial", sizeof lf.lfFaceName - 1);
    (void)m_captionFont.CreateFontIndirect(&lf);
    m_hFailedIcon = CResourceChain::Get().LoadIcon(kFailedPreviewIcon);
}

CPreviewList::~CPreviewList()
{
    // The worker reads the items, so it is stopped and joined before they are deleted.
    WaitForWorker();
    ClearItems();
}

BOOL CPreviewList::CreateView(CWnd* parent, UINT id)
{
    return CWnd::Create("VelkorView", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 100, 100), parent, id);
}

std::string CPreviewList::FilterPath() const
{
    return m_files.AppDir() + "/LogFile/filter.ini";
}

// ---- Showing a folder.

BOOL CPreviewList::BrowseFolder(const char* folder)
{
    // With no task source nothing can be read, so the list is left as it is.
    if (!m_machineConfig.TaskSource()) return FALSE;
    // A running worker is asked to stop and given 100 ms. If it has not ended, the folder is not
    // changed and the caller gets FALSE.
    if (m_busy) {
        m_stop = 1;
        Sleep(100);
        if (m_busy) return FALSE;
    }
    // A choice without a folder (the computer) leaves the list as it was, its folder for a refresh included.
    if (!folder || !*folder) return FALSE;
    m_setNames.clear();
    m_strFolder = folder;
    // The folder always ends in a slash, since paths are made by appending a file name to it.
    if (m_strFolder.back() != '/') m_strFolder += '/';
    CRipManager* rips = CImgDataSrc::GetRipMan();
    // Without RIP descriptions no extension can be listed, so the old items stay.
    if (!rips || rips->GetRipItemCount() == 0) return FALSE;

    // m_stop makes a worker still running end at its next file; the join then lets ClearItems
    // delete the items.
    m_busy = 1;
    m_stop = 1;
    if (m_worker.joinable()) m_worker.join();
    ClearItems();
    std::string extensions;
    // Example: two RIPs with extensions prt and tif give ".prt.tif".
    for (int i = 0; i < rips->GetRipItemCount(); ++i)
        if (const tag_RIPITEM* rip = rips->GetRipItemByIndex(i))
            extensions += "." + std::string(rip->szExt, strnlen(rip->szExt, sizeof rip->szExt));
    m_strExtensions = extensions;
    FollowFolder();
    // The folder is remembered for the next start only when it gave at least one file.
    if (ScanFolder(m_strFolder, extensions) > 0) (void)m_profile.WriteProfileString("PRINTER", "BrowseDir", folder);
    // Cleared before StartWorker so that the new worker does not stop at its first file.
    m_stop = 0;
    SortItems(m_nSortKey);
    RecalcLayout();
    Logf(LogLevel::Info, "velkor", "the preview list shows %zu files of %s", m_items.size(), m_strFolder.c_str());
    StartWorker();
    return TRUE;
}

void CPreviewList::ReloadFromProfile()
{
    (void)m_background.DeleteObject();
    (void)m_background.LoadFile((m_files.AppDir() + "/oem/logo.jsg").c_str());
    (void)LoadFilter();
    // Before the window exists only the background and the filter are loaded; the folder is
    // browsed once it does.
    if (!m_hWnd) return;
    ShowScrollBar(SB_VERT, TRUE);
    CString dir = m_profile.GetProfileString("PRINTER", "BrowseDir", "");
    // No folder of an earlier run (a first start, or one after a run that did not end in order): the home folder.
    if (dir.IsEmpty()) dir = CShellFolders::HomeFolder().c_str();
    (void)BrowseFolder(dir.GetString());
}

void CPreviewList::ClearItems()
{
    // Deletes outright, so no worker may hold the items. BrowseFolder joins it first, and the
    // destructor and OnDestroy wait for it.
    for (CPicItem* item : m_items)
        delete item;
    m_items.clear();
    FreeRetired();
    m_pCurrent = nullptr;
    // The current item and the scroll offset would otherwise point into items that are gone.
    m_nOffset = 0;
    if (m_hWnd) Invalidate(FALSE);
}

namespace {

// What a scan of the browser's folder could not list: a folder that cannot be read (the folder, the reason), and
// files of a listed kind whose header cannot be read (the folder, how many, the first).
constexpr UINT kFolderUnreadable = 78, kFileUnreadable = 79;
constexpr UINT kFolderUnreadableText = 52818, kFilesUnreadableText = 52819;

} // namespace

int CPreviewList::ScanFolder(const std::string& folder, const std::string& extensions)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the walk quietly and leaves ec set for the report below. Entries whose type
    // cannot be read count as files.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        names.push_back(it->path().filename().string());
    }
    // A folder that cannot be read (no permission, gone) is said on the message line, with the system's reason.
    if (ec && m_report)
        m_report(1, kFolderUnreadable,
                 FillMarks(LoadStringId(kFolderUnreadableText).str(), {folder, ec.message()}).c_str());
    m_unreadable.clear();
    // Sorted by name so files are added, and indexed, in a steady order; the shown order comes
    // later from SortItems.
    std::sort(names.begin(), names.end());
    int added = 0;
    for (const std::string& name : names)
        if (ListedName(name, extensions) && AddFile(folder + name)) ++added;
    // Files of a listed kind that are not listed because their header cannot be read: one line for the scan.
    if (!m_unreadable.empty() && m_report)
        m_report(1, kFileUnreadable,
                 FillMarks(LoadStringId(kFilesUnreadableText).str(),
                           {folder, std::to_string(m_unreadable.size()), m_unreadable.front()})
                     .c_str());
    return added;
}

BOOL CPreviewList::AddFile(const std::string& path)
{
    // A path already listed is refused, whatever its letter case.
    for (const CPicItem* item : m_items)
        if (SameText(item->m_strPath, path)) return FALSE;
    // The unique_ptr owns the item until it is accepted, so each refusal below frees it. m_items
    // holds raw owning pointers.
    auto item = std::make_unique<CPicItem>(this, int(m_items.size()), &m_captionFont, m_hFailedIcon, path);
    if (!item->LoadInfo(m_machineConfig.TaskSource())) {
        m_unreadable.push_back(path);
        return FALSE;
    }
    if (m_filter.bHidePrinted && item->m_nPrintMarks > 0) return FALSE;
    if (m_filter.bDateFilter) {
        const SYSTEMTIME& t = item->m_modified;
        if (m_filter.nDateMode == 0) {
            if (CompareSystemTime(t, m_filter.from) < 0 || CompareSystemTime(t, m_filter.to) > 0) return FALSE;
        } else if (m_filter.nDateMode == 1) {
            // Days counted from the local date, as the file time is local.
            SYSTEMTIME now{};
            GetLocalTime(&now);
            // Months count as 30 days and years as 365. Example: a file one month and two days
            // back in the same year has age 32, so the one-week choice (limit 7) hides it.
            const int age = (int(now.wYear) - int(t.wYear)) * 365 + (int(now.wMonth) - int(t.wMonth)) * 30 +
                            (int(now.wDay) - int(t.wDay));
            // Choice 0, -1 or any other value means one day.
            const int limit = m_filter.nRecentChoice == 1   ? 7
                              : m_filter.nRecentChoice == 2 ? 30
                              : m_filter.nRecentChoice == 3 ? 365
                                                            : 1;
            if (age > limit) return FALSE;
        }
    }
    // Of files with the per-plane signature, only the first of each title (ignoring case) is
    // listed. Each BrowseFolder resets m_setNames.
    if (item->m_info.dwSignature == kPerPlaneSignature) {
        for (const std::string& title : m_setNames)
            if (SameText(title, item->m_strTitle)) return FALSE;
        m_setNames.push_back(item->m_strTitle);
    }
    (void)LoadThumbnail(item.get());
    m_items.push_back(item.release());
    return TRUE;
}

// ---- Following the folder shown.

void CPreviewList::FollowFolder()
{
    // The watch is made once, and only after the window exists, since its callback posts to the
    // window handle it captures.
    if (!m_watch) {
        if (!m_hWnd) return;
        const HWND list = m_hWnd;
        m_watch = std::make_unique<CFolderWatch>([list] { ::PostMessage(list, WM_FOLDER_CHANGED, 0, 0); });
    }
    // Following a new folder drops the old one, together with any changes and follow-up still
    // waiting from it.
    m_watch->RemoveAll();
    m_deferred.clear();
    m_bFollowUp = false;
    m_bThumbsWanted = false;
    // Followed from before the scan, so that a file written while the scan runs is not missed.
    (void)m_watch->Add(m_strFolder);
}

void CPreviewList::AskFollowUp()
{
    // Asks for one more WM_FOLDER_CHANGED once the worker is idle. The exchange lets only one of
    // this call and the worker's end post it.
    m_bFollowUp = true;
    // The worker may have ended since it was seen busy.
    if (!m_busy && m_bFollowUp.exchange(false)) (void)PostMessage(WM_FOLDER_CHANGED);
}

void CPreviewList::Retire(CPicItem* item)
{
    // The item leaves the list but is not deleted, because the worker may still hold the pointer
    // in its copy of the list. OnFolderChanged frees m_retired only when m_busy is clear.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    if (m_pCurrent == item) m_pCurrent = nullptr;
    m_retired.push_back(item);
}

void CPreviewList::FreeRetired()
{
    for (CPicItem* item : m_retired)
        delete item;
    m_retired.clear();
}

bool CPreviewList::FollowChange(const FolderChange& change)
{
    // Returns whether the list changed. Subfolders and files still growing are ignored.
    if (change.isFolder || change.kind == FolderChangeKind::Growing) return false;
    if (change.kind == FolderChangeKind::Lost) {
        // The folder itself went: nothing of it is left to show.
        while (!m_items.empty())
            Retire(m_items.back());
        return true;
    }
    // Names the list would not show are ignored, side files included.
    if (!ListedName(change.name, m_strExtensions)) return false;
    const std::string path = m_strFolder + change.name;
    auto listed = std::find_if(m_items.begin(), m_items.end(),
                               [&](const CPicItem* item) { return SameText(item->m_strPath, path); });
    CPicItem* item = listed == m_items.end() ? nullptr : *listed;
    if (change.kind == FolderChangeKind::Gone) {
        if (item) Retire(item);
        return item != nullptr;
    }
    // Written whole. A listed file written again while the worker may be building its thumbnail waits for the
    // worker: the thumbnail of the half it read must not stay.
    if (item && m_busy) {
        m_deferred.push_back(change);
        AskFollowUp();
        return false;
    }
    // Its thumbnail and information cache show the file as it was: built again from the file as it is now. A
    // thumbnail older than a file not listed before is another file's of the same name.
    std::error_code ec;
    const std::string preview = path + kPreviewSuffix;
    const auto fileTime = fs::last_write_time(path, ec);
    // A file whose time cannot be read now counts as gone.
    if (ec) return item ? (Retire(item), true) : false;
    const auto previewTime = fs::last_write_time(preview, ec);
    // Example: a listed file written again loses both caches. A new file whose preview is older
    // than it loses them too, while a new file with a newer preview keeps it.
    if (item || (!ec && previewTime < fileTime)) {
        fs::remove(preview, ec);
        fs::remove(path + kInfoCacheSuffix, ec);
    }
    if (item) Retire(item);
    // Cleared so the check below can tell an unreadable header from a refusal by the filter.
    m_unreadable.clear();
    if (!AddFile(path)) {
        if (!m_unreadable.empty())
            Logf(LogLevel::Info, "velkor", "the preview list cannot read %s as a print file", path.c_str());
        return item != nullptr;
    }
    // The file just added needs the worker for its thumbnail.
    m_bThumbsWanted = true;
    return true;
}

LRESULT CPreviewList::OnFolderChanged(WPARAM, LPARAM)
{
    // Retired items are freed, and deferred changes taken, only when no worker holds the items.
    if (!m_busy) FreeRetired();
    std::vector<FolderChange> changes;
    if (!m_busy) changes.swap(m_deferred);
    if (m_watch)
        for (FolderChange& change : m_watch->Take())
            if (change.folder == m_strFolder) changes.push_back(std::move(change));
    bool changed = false;
    for (const FolderChange& change : changes) {
        // Events were lost: the folder is read whole again once the worker is idle.
        if (change.name.empty() && change.kind == FolderChangeKind::Written) {
            if (m_busy) {
                m_deferred.push_back(change);
                AskFollowUp();
            } else {
                Refresh();
                // Refresh rescans the whole folder, which also covers the other changes here, so
                // they are dropped.
                return 0;
            }
            continue;
        }
        // FollowChange comes first in the ||, so it still runs for every change once changed is
        // true.
        changed = FollowChange(change) || changed;
    }
    if (changed) {
        SortItems(m_nSortKey);
        RecalcLayout();
        Logf(LogLevel::Info, "velkor", "the preview list follows %s: %zu files", m_strFolder.c_str(), m_items.size());
    }
    if (m_bThumbsWanted) {
        if (m_busy) {
            AskFollowUp();
        } else {
            m_bThumbsWanted = false;
            // m_stop is cleared so the new worker runs. It walks the whole list again and skips
            // items that already have a thumbnail.
            m_stop = 0;
            StartWorker();
        }
    }
    return 0;
}

// ---- Order and layout.

void CPreviewList::SortItems(int key)
{
    // An exchange sort: each place i takes, by swaps, the first of the remaining items in the
    // chosen order. Titles compare byte by byte, with case. An unknown key gives r = 0 and moves
    // nothing.
    m_nSortKey = key;
    const size_t n = m_items.size();
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const CPicItem* a = m_items[i];
            const CPicItem* b = m_items[j];
            int r = 0;
            if (key == kSortTime)
                r = CompareSystemTime(a->m_modified, b->m_modified);
            else if (key == kSortTitle)
                r = a->m_strTitle < b->m_strTitle ? -1 : a->m_strTitle > b->m_strTitle ? 1 : 0;
            else if (key == kSortSize)
                r = a->m_nDataSize < b->m_nDataSize ? -1 : 1;
            // Ascending swaps when the later item should come first (r > 0), descending when r <
            // 0.
            if ((m_bAscending && r > 0) || (!m_bAscending && r < 0)) std::swap(m_items[i], m_items[j]);
        }
}

void CPreviewList::Resort()
{
    SortItems(m_nSortKey);
    RecalcLayout();
}

void CPreviewList::OnSortTitle()
{
    SortItems(kSortTitle);
    RecalcLayout();
}
void CPreviewList::OnSortSize()
{
    SortItems(kSortSize);
    RecalcLayout();
}
void CPreviewList::OnSortTime()
{
    SortItems(kSortTime);
    RecalcLayout();
}
void CPreviewList::OnAscending()
{
    m_bAscending = 1;
    Resort();
}
void CPreviewList::OnDescending()
{
    m_bAscending = 0;
    Resort();
}

void CPreviewList::RecalcLayout()
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // Columns fit the client width with 26 pixels of slack. When the rows overflow the height,
    // they are counted again with 14, which can give one column fewer. Example: 10 items in 3
    // columns make 4 rows.
    int columns = (client.Width() + 26) / kCellStepX;
    if (columns < 1) return;
    const int count = int(m_items.size());
    auto rowsOf = [count](int cols) { return count / cols + (count % cols ? 1 : 0); };
    // range is how many pixels the rows reach past the client height; a positive range means the
    // list scrolls.
    int range = rowsOf(columns) * kCellStepY - client.Height();
    if (range > 0) {
        columns = std::max((client.Width() + 14) / kCellStepX, 1);
        range = rowsOf(columns) * kCellStepY - client.Height();
        // m_nOffset runs from -range up to 0 and is the negative of the scroll position.
        if (m_nOffset < -range) m_nOffset = -range;
    } else {
        m_nOffset = 0;
    }
    m_nColumns = columns;
    m_nRange = std::max(range, 0);
    for (int k = 0; k < count; ++k) {
        CPicItem* item = m_items[size_t(k)];
        const int r = k / columns, c = k % columns;
        const int left = 2 + kCellStepX * c, top = kCellStepY * r + m_nOffset + 1;
        item->m_rcPicture = CRect(left, top, left + kPicCellWidth, top + kPicCellHeight);
        // Only cells overlapping the client height count as visible. Hit tests and the progress
        // bar rely on this.
        item->m_bVisible = top <= client.bottom && top + kPicCellHeight >= client.top ? 1 : 0;
    }
    if (range > 0) {
        SetScrollRange(SB_VERT, 0, range, TRUE);
        SetScrollPos(SB_VERT, -m_nOffset, TRUE);
    } else {
        ShowScrollBar(SB_VERT, FALSE);
    }
    Invalidate(FALSE);
}

void CPreviewList::ScrollTo(int offset)
{
    // Clamped to [-m_nRange, 0]; an unchanged offset skips the layout.
    offset = std::max(std::min(offset, 0), -m_nRange);
    if (offset == m_nOffset) return;
    m_nOffset = offset;
    RecalcLayout();
}

// ---- Drawing.

void CPreviewList::DrawAll(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // The OEM logo, when loaded, is tiled as a pattern brush; otherwise the background is white.
    if (m_background.GetSafeHandle()) {
        CBrush pattern;
        (void)pattern.CreatePatternBrush(&m_background);
        dc->FillRect(&client, &pattern);
    } else {
        dc->FillSolidRect(&client, RGB(255, 255, 255));
    }
    for (CPicItem* item : m_items)
        item->Draw(dc);
    // The band: a dotted outline drawn by inverting.
    if (!m_band.IsRectEmpty()) {
        dc->DrawFocusRect(&m_band);
    }
}

void CPreviewList::OnPaint()
{
    // Everything is drawn into a memory bitmap of the client size and copied in one blit, so the
    // window is never seen half drawn.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty()) return;
    CDC mem;
    (void)mem.CreateCompatibleDC(&dc);
    CBitmap picture;
    (void)picture.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&picture);
    DrawAll(&mem);
    (void)dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

BOOL CPreviewList::LoadThumbnail(CPicItem* item)
{
    // An existing thumbnail is kept. This runs on the UI thread; the worker calls it through
    // AfxRunOnUiThread.
    if (item->m_pThumbnail) return TRUE;
    std::error_code ec;
    if (!fs::is_regular_file(item->m_strPreviewPath, ec)) return FALSE;
    CBitmap loaded;
    if (!loaded.LoadFile(item->m_strPreviewPath.c_str())) return FALSE;
    const CSize size = loaded.GetBitmapDimension();
    if (size.cx <= 0 || size.cy <= 0) return FALSE;
    // Scaled to fit the thumbnail box, keeping proportions. Example: a 400 by 200 picture in a 100
    // by 100 box takes s = min(0.25, 0.5) = 0.25, giving 100 by 50. Each side is at least 1.
    const double s = std::min(double(kThumbWidth) / size.cx, double(kThumbHeight) / size.cy);
    const int w = std::max(int(size.cx * s), 1), h = std::max(int(size.cy * s), 1);
    std::unique_ptr<CBitmap> thumb = StretchHalftone(loaded, w, h);
    if (!thumb) return FALSE;
    item->m_pThumbnail = std::move(thumb);
    return TRUE;
}

void CPreviewList::RedrawItem(CPicItem* item)
{
    if (!LoadThumbnail(item) && !item->m_bFailed) {
        item->m_bFailed = 1;
        return;
    }
    if (!m_hWnd) return;
    CRect r = item->m_rcPicture;
    // The repainted area grows 2 pixels round the cell and 40 below it for the caption.
    r.InflateRect(2, 2);
    r.bottom += 40; // the caption under the cell
    InvalidateRect(&r, FALSE);
}

// ---- The preview worker.

void CPreviewList::StartWorker()
{
    // A worker that has ended is joined before the next starts. The new one gets a copy of
    // m_items, so later changes to the list do not move under it.
    if (m_worker.joinable()) m_worker.join();
    m_busy = 1;
    m_worker = std::thread(&CPreviewList::PreviewWorker, this, m_items);
}

void CPreviewList::PreviewWorker(std::vector<CPicItem*> items)
{
    m_busy = 1;
    CImgDataSrc* source = m_machineConfig.PreviewSource();
    const tag_PreviewColours colours = m_machineConfig.PreviewColours();
    // The builder sends its progress to this window, and OnPreviewProgress finds the item through
    // m_pBuilding.
    const HWND notify = m_hWnd;
    for (CPicItem* item : items) {
        BOOL have = FALSE;
        // The thumbnail is touched only on the UI thread.
        AfxRunOnUiThread([&] { have = LoadThumbnail(item); });
        if (!have) {
            m_pBuilding = item;
            // &m_stop lets the builder end early when a stop is asked.
            const int result =
                CreatePreviewFile(notify, item->m_strPath.c_str(), item->m_strPreviewPath.c_str(), &m_stop,
                                  image_mode::kPrintFile | image_mode::kBottomUp, source, colours);
            if (result != kPreviewOk) item->m_bFailed = 1;
            item->m_bPending = 0;
            AfxRunOnUiThread([&] { RedrawItem(item); });
            m_pBuilding = nullptr;
        }
        item->m_bPending = 0;
        // A stop leaves the remaining items pending.
        if (m_stop) break;
    }
    if (!m_stop) Logf(LogLevel::Info, "velkor", "the preview list's thumbnails of %zu files are built", items.size());
    // m_busy drops before the follow-up check, so any follow-up asked from now on posts itself
    // (see AskFollowUp).
    m_busy = 0;
    // What the folder's changes left for an idle list (items to free, files to look at again, thumbnails to build).
    if (!m_stop && m_bFollowUp.exchange(false)) ::PostMessage(notify, WM_FOLDER_CHANGED, 0, 0);
}

void CPreviewList::WaitForWorker()
{
    if (!m_worker.joinable()) return;
    // The builder clears the stop flag when it starts a file: ask again until the worker has gone.
    AfxWaitServingSends([this] {
        m_stop = 1;
        return m_busy.load() == 0;
    });
    m_worker.join();
}

void CPreviewList::WaitUntilIdle()
{
    // Unlike WaitForWorker, this does not ask the worker to stop: it waits for all its items,
    // serving sent messages meanwhile.
    AfxWaitServingSends([this] { return m_busy.load() == 0; });
    if (m_worker.joinable()) m_worker.join();
}

LRESULT CPreviewList::OnPreviewProgress(WPARAM w, LPARAM l)
{
    CPicItem* item = m_pBuilding;
    // Progress is shown only for the item being built, and only when its cell is visible.
    if (!item || !item->m_bVisible) return 0;
    const int code = int(intptr_t(w)), value = int(intptr_t(l));
    // (0, 0) starts a file and shows the bar over the bottom of the cell, kPreviewProgress carries
    // a position in 0..100, and (0, kPreviewFinished) hides the bar. The bar is created once and
    // moved to each cell.
    if (code == 0 && value == 0) {
        const CRect& r = item->m_rcPicture;
        const CRect bar(r.left, r.bottom - 12, r.right, r.bottom - 12 + kProgressHeight);
        if (!m_pProgress) {
            m_pProgress = std::make_unique<CProgressCtrl>();
            if (!m_pProgress->Create(WS_CHILD | WS_VISIBLE, bar, this, 0)) {
                m_pProgress.reset();
                return 0;
            }
            m_pProgress->SetRange(0, 100);
            (void)m_pProgress->SetStep(1);
        }
        m_pProgress->MoveWindow(&bar);
        m_pProgress->ShowWindow(SW_SHOW);
        (void)m_pProgress->SetPos(0);
    } else if (code == kPreviewProgress) {
        if (m_pProgress) (void)m_pProgress->SetPos(value);
    } else if (code == 0 && value == kPreviewFinished) {
        if (m_pProgress) m_pProgress->ShowWindow(SW_HIDE);
    }
    return 0;
}

// ---- Messages.

void CPreviewList::OnSize(UINT, int, int)
{
    (void)Default();
    RecalcLayout();
    // Where the list lies on the screen, for whoever drives the program from outside.
    CRect shown;
    GetWindowRect(&shown);
    Logf(LogLevel::Info, "velkor", "the preview list lies at %d,%d size %dx%d", shown.left, shown.top, shown.Width(),
         shown.Height());
    // The bar follows the cell being built, whose rectangle RecalcLayout has just moved.
    CPicItem* item = m_pBuilding;
    if (item && m_pProgress) {
        const CRect& r = item->m_rcPicture;
        const CRect bar(r.left, r.bottom - 12, r.right, r.bottom - 12 + kProgressHeight);
        m_pProgress->MoveWindow(&bar);
    }
}

void CPreviewList::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    CRect client;
    GetClientRect(&client);
    // Works in scroll positions, the negative of m_nOffset. A line is one pixel and a page is the
    // client height.
    int at = -m_nOffset;
    switch (code) {
    case SB_LINEUP:
        at -= 1;
        break;
    case SB_LINEDOWN:
        at += 1;
        break;
    case SB_PAGEUP:
        at -= client.Height();
        break;
    case SB_PAGEDOWN:
        at += client.Height();
        break;
    case SB_THUMBPOSITION:
        at = int(pos);
        break;
    default:
        return; // end of scrolling; tracking the thumb moves nothing
    }
    at = std::clamp(at, 0, m_nRange);
    SetScrollPos(SB_VERT, at, TRUE);
    ScrollTo(-at);
}

BOOL CPreviewList::OnMouseWheel(UINT, short delta, CPoint)
{
    // A standard notch of 120 moves 12 pixels. A positive delta, the wheel turned away from the
    // user, moves up.
    const int step = delta / 10;
    const int at = std::clamp(GetScrollPos(SB_VERT) - step, 0, m_nRange);
    SetScrollPos(SB_VERT, at, TRUE);
    ScrollTo(-at);
    return TRUE;
}

CPicItem* CPreviewList::HitTest(CPoint at) const
{
    for (CPicItem* item : m_items)
        if (item->m_bVisible && item->m_rcPicture.PtInRect(at)) return item;
    return nullptr;
}

void CPreviewList::DeselectAll()
{
    for (CPicItem* item : m_items)
        if (item->m_bSelected) {
            item->m_bSelected = 0;
            RedrawItem(item);
        }
}

void CPreviewList::OnLButtonDown(UINT keys, CPoint at)
{
    SetFocus();
    // A press on a selected item drags every selected file out (all their paths, however long the list); a drop
    // that copied them ends the click.
    if (const CPicItem* under = HitTest(at); under && under->m_bSelected) {
        std::vector<std::string> paths;
        for (const CPicItem* item : m_items)
            if (item->m_bSelected) paths.push_back(item->m_strPath);
        m_dragData.CacheFileDrop(std::move(paths));
        if (m_dragData.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, this) == DROPEFFECT_COPY) return;
    }
    // Without Ctrl the click replaces the selection; with Ctrl it toggles the clicked item and
    // keeps the rest.
    if (!(keys & MK_CONTROL)) DeselectAll();
    if (CPicItem* item = HitTest(at)) {
        item->m_bSelected = item->m_bSelected ? 0 : 1;
        RedrawItem(item);
        if (item != m_pCurrent && m_pInfoWnd && m_pInfoWnd->IsWindowVisible())
            m_pInfoWnd->ShowInfo(item->m_strInfo.c_str(), FALSE);
        m_pCurrent = item;
        return;
    }
    // Outside the items: a rubber band from here, drawn while the mouse moves with the button held.
    m_bBanding = true;
    m_bandFrom = at;
    m_band = CRect(at, at);
    (void)SetCapture();
}

void CPreviewList::OnMouseMove(UINT, CPoint at)
{
    if (!m_bBanding) return;
    // The band is kept normalized, whichever way the mouse went from the press point.
    m_band = CRect(std::min(m_bandFrom.x, at.x), std::min(m_bandFrom.y, at.y), std::max(m_bandFrom.x, at.x),
                   std::max(m_bandFrom.y, at.y));
    Invalidate(FALSE);
}

void CPreviewList::OnLButtonUp(UINT keys, CPoint at)
{
    if (!m_bBanding) return;
    OnMouseMove(keys, at);
    m_bBanding = false;
    (void)ReleaseCapture();
    const CRect band = m_band;
    m_band = CRect();
    Invalidate(FALSE);
    // A band of no size is a click on the background: nothing more.
    if (band.IsRectEmpty()) return;
    for (CPicItem* item : m_items) {
        const CRect& r = item->m_rcPicture;
        const CPoint corners[] = {r.TopLeft(), r.BottomRight(), CPoint(r.left, r.bottom), CPoint(r.right, r.top)};
        // An item is taken when any of its four corners lies in the band. Items already selected
        // stay selected, and hidden ones change without a repaint.
        if (std::none_of(std::begin(corners), std::end(corners), [&](CPoint p) { return band.PtInRect(p) != 0; }))
            continue;
        item->m_bSelected = 1;
        if (item->m_bVisible) RedrawItem(item);
    }
}

void CPreviewList::OnLButtonDblClk(UINT, CPoint)
{
    PrintSelected();
    (void)Default();
}

void CPreviewList::OnContextMenu(CWnd*, CPoint at)
{
    CPoint client = at;
    ScreenToClient(&client);
    if (CPicItem* item = HitTest(client); item && !item->m_bSelected) {
        // A Ctrl right click on an unselected item shows no menu and changes nothing.
        if (GetKeyState(VK_CONTROL) < 0) return;
        DeselectAll();
        item->m_bSelected = 1;
        RedrawItem(item);
    }
    // The point is kept for Properties, which shows the item under it rather than the selection.
    m_menuPoint = client;
    m_bHasMenuPoint = true;

    CMenu menu;
    if (!menu.LoadMenu(kImgListMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    PrepareMenu(popup);
    (void)popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

void CPreviewList::PrepareMenu(CMenu* popup)
{
    const size_t selected =
        size_t(std::count_if(m_items.begin(), m_items.end(), [](const CPicItem* i) { return i->m_bSelected != 0; }));
    // With nothing selected the file actions are grayed; Properties needs exactly one selected
    // item.
    if (selected == 0)
        for (UINT id : {ID_IMG_PRINT, ID_IMG_DELETE, ID_IMG_REBUILD, ID_IMG_PROPERTIES, ID_IMG_QUEUE})
            (void)popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    if (selected > 1) (void)popup->EnableMenuItem(ID_IMG_PROPERTIES, MF_BYCOMMAND | MF_GRAYED);
    // While the worker runs, delete, rebuild and refresh are grayed, since those methods refuse to
    // run then. Stop is offered only while it runs.
    if (m_busy) {
        for (UINT id : {ID_IMG_DELETE, ID_IMG_REBUILD, ID_IMG_REFRESH})
            (void)popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    } else {
        (void)popup->EnableMenuItem(ID_IMG_STOP, MF_BYCOMMAND | MF_GRAYED);
    }
    const UINT keyIds[] = {ID_IMG_SORT_TIME, ID_IMG_SORT_TITLE, ID_IMG_SORT_SIZE};
    // The checked key is the one whose place in keyIds equals m_nSortKey.
    for (int k = 0; k < 3; ++k)
        (void)popup->CheckMenuItem(keyIds[k], MF_BYCOMMAND | (k == m_nSortKey ? MF_CHECKED : MF_UNCHECKED));
    (void)popup->CheckMenuItem(ID_IMG_ASCENDING, MF_BYCOMMAND | (m_bAscending ? MF_CHECKED : MF_UNCHECKED));
    (void)popup->CheckMenuItem(ID_IMG_DESCENDING, MF_BYCOMMAND | (m_bAscending ? MF_UNCHECKED : MF_CHECKED));
}

void CPreviewList::OnKeyDown(UINT key, UINT, UINT)
{
    switch (key) {
    case VK_LEFT:
        MoveSelection(-1, -1);
        break;
    case VK_RIGHT:
        MoveSelection(1, -1);
        break;
    case VK_UP:
        // Up and down move by one row, which is m_nColumns items.
        MoveSelection(-m_nColumns, -1);
        break;
    case VK_DOWN:
        MoveSelection(m_nColumns, -1);
        break;
    case VK_DELETE:
        DeleteSelected();
        break;
    case VK_F5_KEY:
        Refresh();
        break;
    case VK_F7_KEY:
        RebuildSelectedPreviews();
        break;
    default:
        // Any other key code is taken as a character for type-ahead.
        TypeAhead(key);
        break;
    }
    (void)Default();
}

BOOL CPreviewList::OnSetCursor(CWnd*, UINT, UINT)
{
    (void)SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

void CPreviewList::OnDestroy()
{
    // The watch goes first, so no more change messages are posted while the items are torn down.
    m_watch.reset();
    WaitForWorker();
    ClearItems();
    m_setNames.clear();
    if (m_pProgress) {
        m_pProgress->DestroyWindow();
        m_pProgress.reset();
    }
    if (m_pInfoWnd) {
        m_pInfoWnd->DestroyWindow();
        m_pInfoWnd.reset();
    }
    (void)m_background.DeleteObject();
    (void)Default();
}

// ---- Selection and commands.

void CPreviewList::MoveSelection(int delta, int base)
{
    // A negative base starts from the first selected item, and nothing selected means no move.
    // TypeAhead passes base 0 with the target as delta.
    if (base < 0) {
        auto it = std::find_if(m_items.begin(), m_items.end(), [](const CPicItem* i) { return i->m_bSelected != 0; });
        if (it == m_items.end()) return;
        base = int(it - m_items.begin());
    }
    const int target = base + delta;
    // A target past either end changes nothing.
    if (target < 0 || target >= int(m_items.size())) return;
    DeselectAll();
    CPicItem* item = m_items[size_t(target)];
    item->m_bSelected = 1;
    CRect client;
    GetClientRect(&client);
    const CRect& r = item->m_rcPicture;
    if (r.top < client.top || r.bottom > client.bottom) {
        // Scrolls just enough to show the item. Example: a cell 30 pixels below the bottom moves
        // the offset up by 30.
        const int d = r.bottom > client.bottom ? r.bottom - client.bottom : r.top - client.top;
        const int offset = m_nOffset - d;
        SetScrollPos(SB_VERT, -offset, TRUE);
        ScrollTo(offset);
    } else {
        RedrawItem(item);
    }
    if (item != m_pCurrent && m_pInfoWnd && m_pInfoWnd->IsWindowVisible())
        m_pInfoWnd->ShowInfo(item->m_strInfo.c_str(), FALSE);
    m_pCurrent = item;
}

void CPreviewList::TypeAhead(UINT key)
{
    const uint32_t now = GetTickCount();
    // Keys within kTypeAheadMs of a burst's first key build one prefix of at most kTypeAheadChars.
    // The unsigned subtraction stays right when the tick count wraps.
    if (now - m_typedAt > kTypeAheadMs) {
        m_typed.clear();
        m_typedAt = now;
    }
    if (m_typed.size() < kTypeAheadChars) m_typed += char(key);
    const std::string typed = ListLower(m_typed);
    // Selects the first item in list order whose title starts with the prefix, ignoring case.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (ListLower(m_items[i]->m_strTitle).compare(0, typed.size(), typed) == 0) {
            MoveSelection(int(i), 0);
            return;
        }
}

void CPreviewList::DeleteSelected()
{
    // Refused while the worker runs, because it may hold the items deleted here.
    if (m_busy) return;
    const bool any = std::any_of(m_items.begin(), m_items.end(), [](const CPicItem* i) { return i->m_bSelected != 0; });
    if (!any) return;
    // Holding Shift skips the question.
    if (GetKeyState(VK_SHIFT) >= 0 && m_ask && m_ask(kDeleteQuestionText, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    for (size_t i = 0; i < m_items.size();) {
        CPicItem* item = m_items[i];
        if (!item->m_bSelected) {
            ++i;
            continue;
        }
        // Erasing in place without advancing i keeps the walk on the next item. Only the file and
        // its preview are removed; other side files stay.
        m_items.erase(m_items.begin() + std::ptrdiff_t(i));
        std::error_code ec;
        fs::remove(item->m_strPath, ec);
        fs::remove(item->m_strPreviewPath, ec);
        if (m_pCurrent == item) m_pCurrent = nullptr;
        delete item;
    }
    if (m_items.empty()) {
        m_nOffset = 0;
        Invalidate(FALSE);
    } else {
        RecalcLayout();
    }
}

void CPreviewList::PrintSelected()
{
    for (CPicItem* item : m_items)
        if (item->m_bSelected) (void)m_road.AddPrintFile(item->m_strPath.c_str(), TRUE);
}

void CPreviewList::QueueSelected()
{
    for (CPicItem* item : m_items)
        if (item->m_bSelected) (void)m_road.AddPrintFile(item->m_strPath.c_str(), FALSE);
}

void CPreviewList::ShowFileProperties()
{
    if (!m_bHasMenuPoint) return;
    CPicItem* item = HitTest(m_menuPoint);
    if (!item) return;
    if (!m_pInfoWnd) {
        auto wnd = std::make_unique<CRipInfoWnd>(this);
        if (!wnd->Create(kRipInfoTemplate, this)) return;
        m_pInfoWnd = std::move(wnd);
    }
    CPoint at = m_menuPoint;
    ClientToScreen(&at);
    CRect wr;
    m_pInfoWnd->GetWindowRect(&wr);
    // Kept on the screen: moved up, or left, by its own size where it would run past the edge.
    if (at.y + wr.Height() > GetSystemMetrics(SM_CYFULLSCREEN)) at.y -= wr.Height();
    if (at.x + wr.Width() > GetSystemMetrics(SM_CXFULLSCREEN)) at.x -= wr.Width();
    m_pInfoWnd->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pInfoWnd->ShowInfo(item->m_strInfo.c_str(), FALSE);
}

void CPreviewList::RebuildSelectedPreviews()
{
    if (m_busy) return;
    for (CPicItem* item : m_items) {
        if (!item->m_bSelected) continue;
        std::error_code ec;
        fs::remove(item->m_strPreviewPath, ec);
        // Removing the preview and the rec side file and dropping the thumbnail makes the worker,
        // which builds for each item with no thumbnail, make them again.
        fs::remove(item->m_strPath + "rec", ec);
        item->m_pThumbnail.reset();
        item->m_bPending = 1;
    }
    m_busy = 1;
    m_stop = 0;
    StartWorker();
}

void CPreviewList::Refresh()
{
    if (m_busy) return;
    // Copied first, because BrowseFolder assigns m_strFolder from its argument and would otherwise
    // read a string it is overwriting.
    const std::string folder = m_strFolder;
    (void)BrowseFolder(folder.c_str());
}

BOOL CPreviewList::LoadFilter()
{
    m_filter = tag_IMGVIEW_FILTER{};
    std::ifstream f(FilterPath(), std::ios::binary);
    // With no file the filter stays the default, zeroed one.
    if (!f) return TRUE;
    // Reads the struct's raw bytes as SaveFilter wrote them; a shorter file leaves the rest
    // zeroed.
    f.read(reinterpret_cast<char*>(&m_filter), sizeof m_filter);
    return TRUE;
}

BOOL CPreviewList::SaveFilter()
{
    const std::string path = FilterPath();
    std::error_code ec;
    // The LogFile folder is made first if missing; WriteFileAtomic then writes the raw bytes.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return WriteFileAtomic(path, &m_filter, sizeof m_filter) ? TRUE : FALSE;
}

void CPreviewList::EditViewFilter()
{
    CPreviewFilterDlg dlg(this);
    // The dialog edits a copy, so cancelling leaves the list's filter untouched.
    dlg.m_filter = m_filter;
    if (dlg.DoModal() != IDOK) return;
    m_filter = dlg.m_filter;
    (void)SaveFilter();
    // Only AddFile applies the filter, so the folder is rescanned. Refresh does nothing while the
    // worker runs, which leaves the new filter for the next scan.
    Refresh();
}
