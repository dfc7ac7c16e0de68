#include "app/core/print_road.h"
#include "app/mainwin/preview_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "app/bundles/owner_bundles.h"
#include "app/controls/rip_info_wnd.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/core/print_queue.h"
#include "app/core/testing/recording_main_link.h"
#include "app/mainwin/internal/preview_file.h"
#include "app/mainwin/preview_filter_dlg.h"
#include "app/mainwin/testing/print_page_fixture.h"
#include "app/mainwin/velkor_dlg.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "platform/kernel/clock.h"
#include "platform/ui/menu.h"

namespace fs = std::filesystem;

namespace {

// 2026-03-20 12:00 UTC: the clock the date rules count from (20:00 local time in the tests' zone, UTC+8).
constexpr int64_t kNowUtcMs = 1774008000000;

void SetFileTimeUtc(const std::string& path, int64_t utcMs)
{
    const timespec t{time_t(utcMs / 1000), long(utcMs % 1000) * 1000000};
    const timespec both[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), both, 0), 0);
}

// Ends the next modal dialog (the delete question) with answer, counting it.
void AnswerNextBox(int answer, int* count)
{
    ui_test::AnswerNextDialog([answer, count](CDialog& d) {
        ++*count;
        d.EndDialog(answer);
    });
}

// A queue whose task dialog keeps what it was asked and cancels.
class CAskedDialog : public CQueueTaskDialog
{
  public:
    std::vector<std::pair<std::string, BOOL>> asked;
    int AskNewTask(const std::string& path, BOOL onlyAdd, tag_PRINT_TASKITEM&) override
    {
        asked.emplace_back(fs::path(path).filename().string(), onlyAdd);
        return IDCANCEL;
    }
    int EditTask(tag_PRINT_TASKITEM&) override { return IDCANCEL; }
};
class CQueueLink : public CRecordingMainLink
{
  public:
    CPrintQueue* queue = nullptr;
};

// A list that runs onStart when the worker reports a file open, before the list handles the report.
class CStartProbedList : public CPreviewList
{
  public:
    using CPreviewList::CPreviewList;
    std::function<void()> onStart;
    LRESULT OnProbedProgress(WPARAM w, LPARAM l)
    {
        if (w == 0 && l == 0 && onStart) onStart();
        return OnPreviewProgress(w, l);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CStartProbedList, CPreviewList)
ON_MESSAGE(WM_PREVIEW_PROGRESS, OnProbedProgress)
END_MESSAGE_MAP()

class PreviewList : public PrintPageFixture, public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UseShippedPackAs("PreviewListTest");
        UseVelkorResources();
        ui_test::TakeMessageBoxes();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        fs::create_directories(app->ProgramFiles().AppDir() + "/LogFile");
        ASSERT_TRUE(parent.CreateEx(0, "ListParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 300), nullptr, 0));
        const PrintPageOwners owners = PrintPageOwnersOf(*app);
        list = new CPreviewList(owners.road, owners.files, owners.machineConfig, owners.profile, owners.report,
                                owners.ask);
        ASSERT_TRUE(list->CreateView(&parent, 1));
        list->MoveWindow(0, 0, 420, 300);
        jobs = scratch.Path() + "/jobs";
        fs::create_directories(jobs);
        queue = &app->Road().Queue();
        queue->SetTaskDialog(&asked);
        link.queue = queue;
        app->Links().SetMainDlgLink(&link);
    }
    void TearDown() override
    {
        if (list) {
            list->DestroyWindow();
            delete list;
        }
        parent.DestroyWindow();
        app->Links().SetMainDlgLink(nullptr);
        CResourceChain::Get().RemoveModule("PreviewListTest");
    }
    std::string Job(const std::string& name, PrintFileLayout layout = Layout(320, 160, 4, 1))
    {
        return MakePrintFile(jobs + "/" + name, layout);
    }
    // Shows the folder and lets the worker finish.
    BOOL Browse(const std::string& folder)
    {
        const BOOL r = list->BrowseFolder(folder.c_str());
        list->WaitUntilIdle();
        ui_test::ProcessEvents();
        return r;
    }
    // Files of those names in the folder, shown by title from A to Z.
    void ShowByTitle(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            Job(name);
        ASSERT_TRUE(Browse(jobs));
        list->SendMessage(WM_COMMAND, ID_IMG_SORT_TITLE, 0);
        list->SendMessage(WM_COMMAND, ID_IMG_ASCENDING, 0);
    }
    // Lets the worker build every thumbnail still pending, the runs the list starts after one ended included.
    void SettleThumbnails()
    {
        for (int run = 0; run < 20; ++run) {
            list->WaitUntilIdle();
            ui_test::ProcessEvents();
            if (std::none_of(list->Items().begin(), list->Items().end(),
                             [](const CPicItem* i) { return i->m_bPending != 0; }) &&
                !list->IsBusy())
                return;
        }
        ADD_FAILURE() << "thumbnails still pending";
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> t;
        for (const CPicItem* i : list->Items())
            t.push_back(i->m_strTitle);
        return t;
    }
    std::vector<std::string> Selected() const
    {
        std::vector<std::string> t;
        for (const CPicItem* i : list->Items())
            if (i->m_bSelected) t.push_back(i->m_strTitle);
        return t;
    }
    CPicItem* ItemTitled(const std::string& title) const
    {
        for (CPicItem* i : list->Items())
            if (i->m_strTitle == title) return i;
        return nullptr;
    }

    CVirtualClock clock{1000000, kNowUtcMs};
    CClockScope clockScope{clock};
    CWnd parent;
    CPreviewList* list = nullptr;
    std::string jobs;
    CAskedDialog asked;
    CPrintQueue* queue = nullptr; // the application's
    CQueueLink link;
};

TEST_F(PreviewList, ListsTheFilesItsRulesAccept)
{
    // Per-plane sets: one file per plane, named by the title, an underscore and the plane.
    RdvLayout sep;
    sep.signature = kPerPlaneSignature;
    sep.headerSize = 48;
    sep.name = sep.ext = "sep";
    sep.tables = IdentityTables(1, 4);
    folder.AddRdv("sep.rdv", sep);
    RdvLayout tif;
    tif.signature = HeaderFormatOf(PrintHeaderKind::Own48).signature;
    tif.headerSize = 48;
    tif.name = "TIFF Print File";
    tif.ext = "tif";
    tif.tables = IdentityTables(1, 15);
    folder.AddRdv("tif.rdv", tif);
    CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    // A resolution of 1441 passes the source unsnapped only with an encoder twice as fine.
    task.SetSystemEncDPI(2882);

    PrintFileLayout perPlane = Layout(64, 32, 1, 1);
    perPlane.kind = PrintHeaderKind::Generic48;
    perPlane.signature = kPerPlaneSignature;
    Job("plain.prt");
    Job("CAPS.PRT");
    Job("longer.prtx"); // found through prt*, then refused by the image source, which knows no such files
    Job("other.txt");
    Job("printed.prt");
    Job("printed_once_short.prt");
    Job("photo_C.sep", perPlane);
    Job("photo_M.sep", perPlane);
    Job("planes16.prt", Layout(64, 32, 16, 1));
    Job("fine.prt", Layout(64, 32, 4, 1, 1441, 720));
    Job("raster.tif");
    Job("Dup.prt");
    Job("dup.prt"); // the same path but for its case
    AppFixtureBase::WriteBytes(jobs + "/printed.prt.rtk", std::string(16, 'x').data(), 16);
    AppFixtureBase::WriteBytes(jobs + "/printed_once_short.prt.rtk", std::string(15, 'x').data(), 15);
    list->Filter().bHidePrinted = 1;

    ASSERT_TRUE(Browse(jobs));
    std::vector<std::string> titles = Titles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"CAPS", "Dup", "photo", "plain", "printed_once_short", "raster"}));
    // The folder is remembered, with what the caller passed.
    EXPECT_EQ(std::string(app->GetProfileString("PRINTER", "BrowseDir", "")), jobs);

    // The TIFF file's information was kept beside it, and is what the next listing reads.
    const std::string cache = jobs + "/raster.tif.info";
    ASSERT_EQ(fs::file_size(cache), 756u);
    std::vector<uint8_t> bytes = AppFixtureBase::ReadBytes(cache);
    tag_PicInfoCache c;
    std::memcpy(&c, bytes.data(), sizeof c);
    EXPECT_EQ(c.info.nWidth, 320);
    const std::string ripName = c.ripItem.szName;
    EXPECT_EQ(ripName, ItemTitled("raster")->m_strRipName);
    EXPECT_NE(ItemTitled("raster")->m_strInfo.find(ripName), std::string::npos);
    c.info.nWidth = 640;
    AppFixtureBase::WriteBytes(cache, &c, sizeof c);
    ASSERT_TRUE(Browse(jobs));
    EXPECT_EQ(ItemTitled("raster")->m_info.nWidth, 640);
    // Read from the cache, the information names no RIP.
    EXPECT_EQ(ItemTitled("raster")->m_strInfo.find(ripName), std::string::npos);
    // A cache of another length is read past and written again.
    AppFixtureBase::WriteBytes(cache, bytes.data(), 755);
    ASSERT_TRUE(Browse(jobs));
    EXPECT_EQ(ItemTitled("raster")->m_info.nWidth, 320);
    EXPECT_EQ(fs::file_size(cache), 756u);
}

TEST_F(PreviewList, DateRulesCountInLocalTime)
{
    ASSERT_STREQ(std::getenv("TZ"), "CST-8");
    // Now: 2026-03-20 20:00 local. Seven days and eight days back; one more file at 2026-03-12 20:00 UTC, which is
    // 2026-03-13 04:00 local.
    const int64_t day = 86400000;
    SetFileTimeUtc(Job("seven.prt"), kNowUtcMs - 7 * day);
    SetFileTimeUtc(Job("eight.prt"), kNowUtcMs - 8 * day);
    SetFileTimeUtc(Job("late.prt"), kNowUtcMs - 8 * day + 8 * 3600000);
    tag_IMGVIEW_FILTER& f = list->Filter();
    f.bDateFilter = 1;

    struct Case
    {
        const char* name;
        int mode, choice;
        SYSTEMTIME from, to;
        std::vector<std::string> titles;
    } const cases[] = {
        {"recent seven days", 1, 1, {}, {}, {"late", "seven"}},
        {"recent one day", 1, 0, {}, {}, {}},
        {"recent thirty days", 1, 2, {}, {}, {"eight", "late", "seven"}},
        // The 13th, local: only the file written late on the 12th by the clock of the zone without offset.
        {"between", 0, 0, {2026, 3, 0, 13, 0, 0, 0, 0}, {2026, 3, 0, 13, 23, 59, 59, 999}, {"late", "seven"}},
        {"no mode chosen", -1, 0, {}, {}, {"eight", "late", "seven"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.nDateMode = c.mode;
        f.nRecentChoice = c.choice;
        f.from = c.from;
        f.to = c.to;
        ASSERT_TRUE(Browse(jobs));
        std::vector<std::string> titles = Titles();
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, c.titles);
    }
    // The information text shows the local time of the last write.
    f.bDateFilter = 0;
    ASSERT_TRUE(Browse(jobs));
    EXPECT_NE(ItemTitled("late")->m_strInfo.find("2026-03-13 04:00"), std::string::npos)
        << ItemTitled("late")->m_strInfo;
}

TEST_F(PreviewList, RefusesWhatItCannotShow)
{
    Job("one.prt");
    const std::string empty = scratch.Path() + "/empty";
    fs::create_directories(empty);
    // No file matched: the stored folder stays.
    (void)app->WriteProfileString("PRINTER", "BrowseDir", "/stored");
    EXPECT_TRUE(Browse(empty));
    EXPECT_TRUE(list->Items().empty());
    EXPECT_EQ(std::string(app->GetProfileString("PRINTER", "BrowseDir", "")), "/stored");
    // No folder (the computer chosen in the tree): refused, the folder kept for a refresh.
    EXPECT_FALSE(list->BrowseFolder(""));
    EXPECT_EQ(list->Folder(), empty + "/");

    // While the worker still builds, a second folder is refused (the worker waits for this thread, which does not
    // serve it until the browse is over).
    EXPECT_TRUE(list->BrowseFolder(jobs.c_str()));
    EXPECT_TRUE(list->IsBusy());
    EXPECT_FALSE(list->BrowseFolder(empty.c_str()));
    list->WaitForWorker();
    EXPECT_EQ(list->Items().size(), 1u);

    // Without RIP descriptions nothing can be shown.
    const std::string noRips = scratch.Path() + "/norips/";
    fs::create_directories(noRips);
    CImgDataSrc::GetRipMan()->EnumAllRiptype(noRips.c_str());
    EXPECT_FALSE(Browse(jobs));
    CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    // Without the main image source neither.
    app->MachineConfig().SetTaskSource(nullptr);
    EXPECT_FALSE(Browse(jobs));
}

// What the list leaves out is said on the message line: a folder that cannot be read, with the system's reason, and
// the files of a listed kind whose header cannot be read, in one line for the scan.
TEST_F(PreviewList, SaysWhatItCannotList)
{
    Job("one.prt");
    {
        std::ofstream(jobs + "/broken.prt") << "not a print file";
        std::ofstream(jobs + "/short.prt") << "x";
        // A hidden file whose name reads as a listed kind (".pr…") is not looked at.
        std::ofstream(jobs + "/.profile") << "settings";
        // The program's own files beside a print file (also beside one that is gone, or in capitals) are neither
        // listed nor counted: thumbnail, information cache, marks, white layer and its preview, and the task's
        // side file and the ink-volume cache with their suffix glued on.
        for (const char* side : {"one.prt.pvw2", "old.prt.pvw2", "old.prt.info", "old.prt.rtk", "old.prt.wbg",
                                 "old.prt.wpv", "one.prtrec", "OLD.PRTREC", "old.prtivl"})
            std::ofstream(jobs + "/" + side) << "side file";
    }
    link.calls.clear();
    EXPECT_TRUE(Browse(jobs));
    EXPECT_EQ(list->Items().size(), 1u);
    std::vector<std::string> said;
    for (const std::string& call : link.calls)
        if (call.rfind("LogMessage", 0) == 0) said.push_back(call);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(link.calls);
    EXPECT_NE(said[0].find("LogMessage 1 79"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("2 个文件无法读取或不是打印文件"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(jobs + "/broken.prt"), std::string::npos) << said[0];

    link.calls.clear();
    EXPECT_TRUE(list->BrowseFolder((scratch.Path() + "/gone").c_str()));
    list->WaitForWorker();
    said.clear();
    for (const std::string& call : link.calls)
        if (call.rfind("LogMessage", 0) == 0) said.push_back(call);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(link.calls);
    EXPECT_NE(said[0].find("LogMessage 1 78"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("无法读取文件夹 " + scratch.Path() + "/gone/"), std::string::npos) << said[0];
}

TEST_F(PreviewList, BuildsThumbnailsInTheBackground)
{
    // Newest first: broken, a, b.
    SetFileTimeUtc(Job("b.prt"), kNowUtcMs - 3000);
    SetFileTimeUtc(Job("a.prt"), kNowUtcMs - 2000);
    SetFileTimeUtc(Job("broken.prt"), kNowUtcMs - 1000);
    fs::create_directories(jobs + "/broken.prt.pvw2"); // no preview file can be made there
    ASSERT_TRUE(list->BrowseFolder(jobs.c_str()));
    for (const CPicItem* i : list->Items()) {
        EXPECT_TRUE(i->m_bPending);
        EXPECT_FALSE(i->m_pThumbnail);
    }
    list->WaitUntilIdle();
    ui_test::ProcessEvents();
    for (const CPicItem* i : list->Items()) {
        SCOPED_TRACE(i->m_strTitle);
        EXPECT_FALSE(i->m_bPending);
        EXPECT_EQ(i->m_bFailed != 0, i->m_strTitle == "broken");
        EXPECT_EQ(i->m_pThumbnail != nullptr, i->m_strTitle != "broken");
    }
    // 320 x 160 at 720 dpi: a 20 x 10 preview, stretched to 146 x 73.
    EXPECT_EQ(ItemTitled("a")->m_pThumbnail->GetBitmapDimension(), CSize(146, 73));
    EXPECT_TRUE(fs::exists(jobs + "/a.prt.pvw2"));
    // The bar stood over the foot of the last item built, and is hidden again.
    ASSERT_NE(list->ProgressBar(), nullptr);
    EXPECT_FALSE(list->ProgressBar()->IsWindowVisible());
    CRect bar;
    list->ProgressBar()->GetWindowRect(&bar);
    list->ScreenToClient(&bar);
    const CRect foot = ItemTitled("b")->m_rcPicture;
    EXPECT_EQ(bar, CRect(foot.left, foot.bottom - 12, foot.right, foot.bottom - 1));
    // A preview that exists is taken as it is at the next listing.
    const auto written = fs::last_write_time(jobs + "/a.prt.pvw2");
    ASSERT_TRUE(Browse(jobs));
    EXPECT_EQ(fs::last_write_time(jobs + "/a.prt.pvw2"), written);
    EXPECT_TRUE(ItemTitled("a")->m_pThumbnail);
}

// Writes bytes to path as a slow writer does: the first part, then (after between() ran) the rest, then closes.
void WriteInTwoParts(const std::string& path, const std::vector<uint8_t>& bytes, size_t first,
                     const std::function<void()>& between)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), first), ssize_t(first));
    between();
    ASSERT_EQ(write(fd, bytes.data() + first, bytes.size() - first), ssize_t(bytes.size() - first));
    ASSERT_EQ(close(fd), 0);
}

TEST_F(PreviewList, FollowsTheFilesOfItsFolderAsOthersWriteThem)
{
    Job("first.prt");
    ASSERT_TRUE(Browse(jobs));
    ASSERT_EQ(Titles(), std::vector<std::string>{"first"});
    const std::string staging = scratch.Path() + "/staging";
    const std::vector<uint8_t> wide =
        AppFixtureBase::ReadBytes(MakePrintFile(staging + "/w.prt", Layout(320, 160, 4, 1)));
    const std::vector<uint8_t> tall =
        AppFixtureBase::ReadBytes(MakePrintFile(staging + "/t.prt", Layout(96, 320, 4, 1)));

    // A copy from elsewhere appears, with its thumbnail built.
    fs::copy_file(staging + "/w.prt", jobs + "/copied.prt");
    ASSERT_TRUE(WithinASecond([&] { return ItemTitled("copied") != nullptr; }));
    SettleThumbnails();
    ASSERT_TRUE(ItemTitled("copied")->m_pThumbnail);
    EXPECT_TRUE(fs::exists(jobs + "/copied.prt.pvw2"));
    // Removed and renamed by another program: gone, and there under the new name.
    fs::remove(jobs + "/first.prt");
    EXPECT_TRUE(WithinASecond([&] { return ItemTitled("first") == nullptr; }));
    fs::rename(jobs + "/copied.prt", jobs + "/moved.prt");
    EXPECT_TRUE(WithinASecond([&] { return Titles() == std::vector<std::string>{"moved"}; }));
    // Files of other kinds and the program's own side files written there are not listed.
    AppFixtureBase::WriteBytes(jobs + "/notes.txt", "x", 1);
    ui_test::WaitForEvents(100);
    EXPECT_EQ(Titles(), std::vector<std::string>{"moved"});

    // A file still being written is not shown (nor its thumbnail built from the half there is) until its writer
    // closes it; then it is, with the thumbnail of the whole file, the same as that of the file copied whole.
    WriteInTwoParts(jobs + "/slow.prt", tall, tall.size() / 2, [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end)
            ui_test::WaitForEvents(20);
        EXPECT_EQ(ItemTitled("slow"), nullptr);
    });
    ASSERT_TRUE(WithinASecond([&] { return ItemTitled("slow") != nullptr; }));
    fs::copy_file(staging + "/t.prt", jobs + "/whole.prt");
    ASSERT_TRUE(WithinASecond([&] { return ItemTitled("whole") != nullptr; }));
    SettleThumbnails();
    EXPECT_EQ(AppFixtureBase::ReadBytes(jobs + "/slow.prt.pvw2"), AppFixtureBase::ReadBytes(jobs + "/whole.prt.pvw2"));

    // A listed file written again over its old content is shown as it is now, its thumbnail built again.
    const std::vector<uint8_t> before = AppFixtureBase::ReadBytes(jobs + "/moved.prt.pvw2");
    WriteInTwoParts(jobs + "/moved.prt", tall, 100, [] {});
    ASSERT_TRUE(WithinASecond([&] { return ItemTitled("moved") && ItemTitled("moved")->m_info.nWidth == 96; }));
    SettleThumbnails();
    EXPECT_NE(AppFixtureBase::ReadBytes(jobs + "/moved.prt.pvw2"), before);
    EXPECT_EQ(AppFixtureBase::ReadBytes(jobs + "/moved.prt.pvw2"), AppFixtureBase::ReadBytes(jobs + "/whole.prt.pvw2"));
    EXPECT_TRUE(ItemTitled("moved")->m_pThumbnail);
}

TEST_F(PreviewList, SortsByEachKeyBothWays)
{
    // Sizes: 2,560, 5,120 and 5,120 bytes of image data; written a minute apart.
    SetFileTimeUtc(Job("b.prt", Layout(320, 64, 1, 1)), kNowUtcMs - 180000);
    SetFileTimeUtc(Job("c.prt", Layout(320, 128, 1, 1)), kNowUtcMs - 120000);
    SetFileTimeUtc(Job("a.prt", Layout(640, 64, 1, 1)), kNowUtcMs - 60000);
    ASSERT_TRUE(Browse(jobs));
    // Newest first until the operator chooses.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c", "b"}));
    struct Case
    {
        UINT key, direction;
        std::vector<std::string> titles;
    } const cases[] = {
        {ID_IMG_SORT_TITLE, ID_IMG_ASCENDING, {"a", "b", "c"}},
        {ID_IMG_SORT_TITLE, ID_IMG_DESCENDING, {"c", "b", "a"}},
        {ID_IMG_SORT_TIME, ID_IMG_ASCENDING, {"b", "c", "a"}},
        {ID_IMG_SORT_TIME, ID_IMG_DESCENDING, {"a", "c", "b"}},
        // Equal sizes count as greater: ascending exchanges them ("a" before "c" becomes "c" before "a").
        {ID_IMG_SORT_SIZE, ID_IMG_ASCENDING, {"b", "c", "a"}},
        {ID_IMG_SORT_SIZE, ID_IMG_DESCENDING, {"c", "a", "b"}},
    };
    for (const Case& c : cases) {
        list->SortItems(kSortTitle);
        list->SetSort(kSortTitle, true);
        list->SortItems(kSortTitle); // a, b, c to start from
        list->SendMessage(WM_COMMAND, c.direction, 0);
        list->SendMessage(WM_COMMAND, c.key, 0);
        EXPECT_EQ(Titles(), c.titles) << c.key << " " << c.direction;
    }
}

TEST_F(PreviewList, LaysOutCellsAndScrolls)
{
    ShowByTitle({"a.prt", "b.prt", "c.prt", "d.prt", "e.prt"});
    // 420 x 300: two columns, three rows of 132 pixels: 96 pixels to scroll.
    EXPECT_EQ(list->Columns(), 2);
    EXPECT_EQ(list->Range(), 3 * 132 - 300);
    EXPECT_EQ(list->Items()[3]->m_rcPicture, CRect(2 + 182, 133, 2 + 182 + 150, 233));
    list->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(list->Offset(), -96);
    EXPECT_EQ(list->Items()[0]->m_rcPicture.top, 1 - 96);
    list->SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(list->Offset(), -95);
    // A wheel notch up (120) moves by 12.
    list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(list->Offset(), -83);

    // 600 x 300: three columns, two rows fit; no scrolling.
    list->MoveWindow(0, 0, 600, 300);
    EXPECT_EQ(list->Columns(), 3);
    EXPECT_EQ(list->Range(), 0);
    EXPECT_EQ(list->Offset(), 0);
    EXPECT_EQ(list->Items()[4]->m_rcPicture, CRect(2 + 182, 133, 2 + 182 + 150, 233));
}

TEST_F(PreviewList, KeysMoveTheSelectionDeleteAndTypeAhead)
{
    ShowByTitle({"alpha.prt", "beta.prt", "bravo.prt", "delta.prt", "echo.prt"});
    auto key = [&](UINT vk) { ui_test::Key(list->m_hWnd, vk, "", true); };
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"alpha"}));
    key(VK_RIGHT);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"beta"}));
    key(VK_DOWN); // two columns
    EXPECT_EQ(Selected(), (std::vector<std::string>{"delta"}));
    key(VK_DOWN); // past the end: nothing
    EXPECT_EQ(Selected(), (std::vector<std::string>{"delta"}));
    key(VK_UP);
    key(VK_LEFT);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"alpha"}));
    // "BR" typed within two seconds: bravo; another "E" after the pause starts afresh.
    key('B');
    clock.Advance(1500);
    key('R');
    EXPECT_EQ(Selected(), (std::vector<std::string>{"bravo"}));
    clock.Advance(2001);
    key('E');
    EXPECT_EQ(Selected(), (std::vector<std::string>{"echo"}));
    EXPECT_EQ(list->Current(), ItemTitled("echo"));

    // Delete asks first; Cancel keeps the file.
    int asks = 0;
    AnswerNextBox(IDCANCEL, &asks);
    key(VK_DELETE);
    EXPECT_EQ(asks, 1);
    EXPECT_TRUE(fs::exists(jobs + "/echo.prt"));
    AnswerNextBox(IDOK, &asks);
    key(VK_DELETE);
    EXPECT_EQ(asks, 2);
    EXPECT_FALSE(fs::exists(jobs + "/echo.prt"));
    EXPECT_FALSE(fs::exists(jobs + "/echo.prt.pvw2"));
    EXPECT_FALSE(ItemTitled("echo"));
    // With Shift held nothing is asked.
    key(VK_LEFT);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 10, 10);
    ui_test::SetKeyState(VK_SHIFT, true);
    key(VK_DELETE);
    ui_test::SetKeyState(VK_SHIFT, false);
    EXPECT_EQ(asks, 2);
    EXPECT_FALSE(fs::exists(jobs + "/alpha.prt"));

    // F5 lists the folder again (a file written meanwhile appears); F7 builds the selected previews again.
    Job("foxtrot.prt");
    key(VK_F1 + 4);
    list->WaitUntilIdle();
    EXPECT_TRUE(ItemTitled("foxtrot"));
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, ItemTitled("beta")->m_rcPicture.left + 5,
                   ItemTitled("beta")->m_rcPicture.top + 5);
    AppFixtureBase::WriteBytes(jobs + "/beta.prtrec", "x", 1);
    key(VK_F1 + 6);
    EXPECT_TRUE(ItemTitled("beta")->m_bPending);
    EXPECT_FALSE(fs::exists(jobs + "/beta.prtrec"));
    // While it builds, Delete is refused.
    key(VK_DELETE);
    EXPECT_TRUE(fs::exists(jobs + "/beta.prt"));
    list->WaitUntilIdle();
    EXPECT_TRUE(fs::exists(jobs + "/beta.prt.pvw2"));
    EXPECT_TRUE(ItemTitled("beta")->m_pThumbnail);
}

TEST_F(PreviewList, RubberBandSelectsItemsWithACornerInside)
{
    ShowByTitle({"a.prt", "b.prt", "c.prt", "d.prt"});
    // Cells: a (2,1)-(152,101), b (184,1)-(334,101), c (2,133)-(152,233), d (184,133)-(334,233). From the gap
    // between the columns down into the second row: only d's top-left corner falls inside.
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 160, 110);
    ui_test::Mouse(list->m_hWnd, WM_MOUSEMOVE, 200, 150, MK_LBUTTON);
    EXPECT_EQ(list->Band(), CRect(160, 110, 200, 150));
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONUP, 200, 150);
    EXPECT_TRUE(list->Band().IsRectEmpty());
    EXPECT_EQ(Selected(), (std::vector<std::string>{"d"}));
    // Wider, from the left edge: c's top corners and d's top-left; a click on the background alone clears the
    // selection and selects nothing.
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 0, 110);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONUP, 200, 150);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"c", "d"}));
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 170, 115);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONUP, 170, 115);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(PreviewList, MenuStatesAndPrintOrQueue)
{
    ShowByTitle({"a.prt", "b.prt"});
    auto states = [&] {
        CMenu menu;
        EXPECT_TRUE(menu.LoadMenu(kImgListMenu));
        CMenu* popup = menu.GetSubMenu(0);
        list->PrepareMenu(popup);
        std::string s;
        for (UINT id : {ID_IMG_PRINT, ID_IMG_QUEUE, ID_IMG_REFRESH, ID_IMG_REBUILD, ID_IMG_DELETE, ID_IMG_PROPERTIES,
                        ID_IMG_SORT_TITLE, ID_IMG_SORT_TIME, ID_IMG_ASCENDING, ID_IMG_DESCENDING}) {
            const UINT st = popup->GetMenuState(id, MF_BYCOMMAND);
            s += (st & MF_GRAYED) ? '-' : (st & MF_CHECKED) ? 'v' : '+';
        }
        return s;
    };
    // print, queue, refresh, rebuild, delete, properties, by title, by time, ascending, descending: '-' greyed,
    // 'v' checked, '+' enabled
    EXPECT_EQ(states(), "--+---v+v+") << "nothing selected";
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(states(), "++++++v+v+") << "one selected";
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 200, 10, MK_CONTROL);
    EXPECT_EQ(states(), "+++++-v+v+") << "two selected";

    // A double click prints the selection now; the menu's queue command only queues it.
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDBLCLK, 200, 10, MK_CONTROL);
    list->SendMessage(WM_COMMAND, ID_IMG_QUEUE, 0);
    EXPECT_EQ(asked.asked, (std::vector<std::pair<std::string, BOOL>>{
                               {"a.prt", FALSE}, {"b.prt", FALSE}, {"a.prt", TRUE}, {"b.prt", TRUE}}));

    // Properties at the menu's point: the pop-up, moved back onto the screen.
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, 10, 10);
    ui_test::AnswerNextPopupMenu(ID_IMG_PROPERTIES);
    CPoint at(20, 20);
    list->ClientToScreen(&at);
    list->SendMessage(WM_CONTEXTMENU, WPARAM(list->m_hWnd), MAKELPARAM(at.x, at.y));
    ASSERT_NE(list->PropertiesPopup(), nullptr);
    EXPECT_TRUE(list->PropertiesPopup()->IsWindowVisible());
    EXPECT_EQ(std::string(list->PropertiesPopup()->GetText()), ItemTitled("a")->m_strInfo);
}

// A press on a selected item drags the selected files out: every selected path in the list's order, however long
// the list; a drop that copied them ends the click with the selection kept, any other end goes on as a click.
TEST_F(PreviewList, DragsTheSelectedFilesOut)
{
    // Names long enough that the paths together pass a few thousand bytes.
    for (int i = 0; i < 20; ++i)
        Job(std::string(230, 'x') + std::to_string(100 + i) + ".prt", Layout(16, 16, 1, 1));
    ASSERT_TRUE(Browse(jobs));
    ASSERT_EQ(list->Items().size(), 20u);
    CPicItem* last = list->Items().back();
    std::vector<std::string> selected;
    size_t bytes = 0;
    for (CPicItem* item : list->Items()) {
        item->m_bSelected = item == last ? 0 : 1;
        if (!item->m_bSelected) continue;
        selected.push_back(item->m_strPath);
        bytes += item->m_strPath.size() + 1;
    }
    ASSERT_GT(bytes, 4000u);
    const CRect first = list->Items().front()->m_rcPicture;
    (void)ui_test::TakeDraggedFiles();

    ui_test::AnswerNextDrag(DROPEFFECT_COPY);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, first.left + 5, first.top + 5);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONUP, first.left + 5, first.top + 5);
    EXPECT_EQ(ui_test::TakeDraggedFiles(), std::vector<std::vector<std::string>>{selected});
    EXPECT_EQ(Selected().size(), 19u) << "copied: the selection stays";

    ui_test::AnswerNextDrag(DROPEFFECT_MOVE);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, first.left + 5, first.top + 5);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONUP, first.left + 5, first.top + 5);
    EXPECT_EQ(ui_test::TakeDraggedFiles(), std::vector<std::vector<std::string>>{selected});
    EXPECT_EQ(Selected(), std::vector<std::string>{list->Items().front()->m_strTitle}) << "moved: a click follows";

    // A press on an item that is not selected drags nothing.
    const CRect second = list->Items()[1]->m_rcPicture;
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONDOWN, second.left + 5, second.top + 5);
    ui_test::Mouse(list->m_hWnd, WM_LBUTTONUP, second.left + 5, second.top + 5);
    EXPECT_TRUE(ui_test::TakeDraggedFiles().empty());
    EXPECT_EQ(Selected(), std::vector<std::string>{list->Items()[1]->m_strTitle});
}

TEST_F(PreviewList, ViewFilterDialogWritesItsRecord)
{
    Job("a.prt");
    ASSERT_TRUE(Browse(jobs));
    ui_test::AnswerNextDialog([](CDialog& d) {
        auto& dlg = static_cast<CPreviewFilterDlg&>(d);
        // The date controls follow the rule: off, recent days, between two dates.
        EXPECT_FALSE(dlg.GetDlgItem(kFltBetween)->IsWindowEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(kFltFrom)->IsWindowEnabled());
        dlg.CheckDlgButton(kFltHidePrinted, BST_CHECKED);
        dlg.CheckDlgButton(kFltDateOn, BST_CHECKED);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kFltDateOn, BN_CLICKED), 0);
        EXPECT_TRUE(dlg.GetDlgItem(kFltBetween)->IsWindowEnabled());
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kFltRecent, BN_CLICKED), 0);
        EXPECT_FALSE(dlg.GetDlgItem(kFltFrom)->IsWindowEnabled());
        EXPECT_TRUE(dlg.GetDlgItem(kFltRecentChoice)->IsWindowEnabled());
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kFltBetween, BN_CLICKED), 0);
        EXPECT_TRUE(dlg.GetDlgItem(kFltFrom)->IsWindowEnabled());
        EXPECT_TRUE(dlg.GetDlgItem(kFltTo)->IsWindowEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(kFltRecentChoice)->IsWindowEnabled());
        SYSTEMTIME from{2025, 12, 0, 1, 8, 30, 0, 0}, to{2026, 2, 0, 28, 18, 0, 0, 0};
        static_cast<CDateTimeCtrl*>(dlg.GetDlgItem(kFltFrom))->SetTime(&from);
        static_cast<CDateTimeCtrl*>(dlg.GetDlgItem(kFltTo))->SetTime(&to);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    list->SendMessage(WM_COMMAND, ID_IMG_FILTER, 0);
    list->WaitUntilIdle();
    const std::vector<uint8_t> bytes = AppFixtureBase::ReadBytes(list->FilterPath());
    ASSERT_EQ(bytes.size(), 60u);
    tag_IMGVIEW_FILTER f;
    std::memcpy(&f, bytes.data(), sizeof f);
    EXPECT_EQ(f.bHidePrinted, 1);
    EXPECT_EQ(f.bDateFilter, 1);
    EXPECT_EQ(f.nDateMode, 0);
    EXPECT_EQ(f.from.wYear, 2025);
    EXPECT_EQ(f.from.wMonth, 12);
    EXPECT_EQ(f.from.wHour, 8);
    EXPECT_EQ(f.to.wDay, 28);
    // The file is outside the dates: the list refreshed without it.
    EXPECT_TRUE(list->Items().empty());
    // Read back as it was written.
    list->Filter() = tag_IMGVIEW_FILTER{};
    EXPECT_TRUE(list->LoadFilter());
    EXPECT_EQ(std::memcmp(&list->Filter(), bytes.data(), 60), 0);
}

// One driver-backed image is open in the process at a time: the list's worker and a job take turns.
TEST_F(PreviewList, TheWorkerAndAJobShareTheOneDriver)
{
    list->DestroyWindow();
    delete list;
    const PrintPageOwners owners = PrintPageOwnersOf(*app);
    auto* probed = new CStartProbedList(owners.road, owners.files, owners.machineConfig, owners.profile, owners.report,
                                        owners.ask);
    list = probed;
    ASSERT_TRUE(list->CreateView(&parent, 1));
    list->MoveWindow(0, 0, 420, 300);
    folder.AddTestDriver(PELLOW_TEST_DRIVER);
    CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    const std::string first = jobs + "/first.tig", held = jobs + "/held.tig";
    AppFixtureBase::WriteBytes(first, TestDriverFile(64, 48, 4).data(), TestDriverFile(64, 48, 4).size());
    AppFixtureBase::WriteBytes(held, TestDriverFile(64, 48, 4).data(), TestDriverFile(64, 48, 4).size());

    // A job holds the driver: the thumbnail cannot be built and the item shows the failed icon.
    ASSERT_TRUE(Browse(jobs)) << "listed first: the listing opens each file once";
    ASSERT_EQ(list->Items().size(), 2u);
    for (CPicItem* i : list->Items())
        fs::remove(i->m_strPreviewPath);
    ASSERT_TRUE(task.OpenImg(held.c_str(), image_mode::kPrintFile));
    for (CPicItem* i : list->Items())
        i->m_bSelected = 1;
    list->RebuildSelectedPreviews();
    list->WaitUntilIdle();
    for (const CPicItem* i : list->Items()) {
        EXPECT_TRUE(i->m_bFailed) << i->m_strTitle;
        EXPECT_FALSE(i->m_pThumbnail);
    }
    task.Close();

    // The worker holds it from the moment its file is open until its preview is written: a job's open is
    // refused meanwhile and taken afterwards. The worker waits while its start report is handled, so the job's
    // open is tried there, once a file, with the worker's file surely open.
    std::vector<bool> refused;
    probed->onStart = [&] {
        const BOOL opened = task.OpenImg(held.c_str(), image_mode::kPrintFile);
        refused.push_back(!opened);
        if (opened) task.Close();
    };
    for (CPicItem* i : list->Items())
        i->m_bFailed = 0;
    list->RebuildSelectedPreviews();
    list->WaitUntilIdle();
    probed->onStart = nullptr;
    EXPECT_EQ(refused, (std::vector<bool>{true, true}));
    EXPECT_TRUE(task.OpenImg(held.c_str(), image_mode::kPrintFile));
    task.Close();
    for (const CPicItem* i : list->Items()) {
        EXPECT_FALSE(i->m_bFailed) << i->m_strTitle;
        EXPECT_TRUE(i->m_pThumbnail);
    }
}

TEST_F(PreviewList, WindowDestroyedWhileTheWorkerBuildsJoinsIt)
{
    // A tall file takes many rows: the window goes while the worker is inside it.
    Job("tall.prt", Layout(640, 64000, 1, 1));
    int reports = 0;
    ASSERT_TRUE(list->BrowseFolder(jobs.c_str()));
    while (list->IsBusy() && reports++ < 20)
        AfxServeSentMessages();
    list->DestroyWindow();
    EXPECT_FALSE(list->IsBusy());
    delete list;
    list = nullptr;
}

} // namespace
