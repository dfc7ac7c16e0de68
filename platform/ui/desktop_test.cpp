// Tones, the window in front, the device-change broadcast, top-most windows and the system menu.
#include "platform/ui/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing/uitest.h"

namespace {

// A window that notes the device changes and system commands reaching it.
class CDeviceWnd : public CWnd
{
  public:
    // In arrival order, these hold each device event, system command id and virtual key that reach
    // this window's handlers; the tests compare them whole.
    std::vector<UINT> changes, commands, keys;
    BOOL OnDeviceChange(UINT event, uintptr_t)
    {
        changes.push_back(event);
        return TRUE;
    }
    void OnSysCommand(UINT id, LPARAM) { commands.push_back(id); }
    void OnKeyDown(UINT vk, UINT, UINT) { keys.push_back(vk); }
    DECLARE_MESSAGE_MAP()
};
// Without these map entries the messages would not reach the handlers, and the lists would stay
// empty.
BEGIN_MESSAGE_MAP(CDeviceWnd, CWnd)
ON_WM_DEVICECHANGE()
ON_WM_SYSCOMMAND()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class DesktopTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Taking the tones here empties the log, so tones from an earlier test never count in this
        // one.
        AfxUiInit();
        (void)ui_test::TakeTones();
    }
    // scope is declared after clock, so the clock exists before the scope installs it. Beep then
    // advances this virtual clock, and durations can be checked exactly without waiting.
    CVirtualClock clock;
    CClockScope scope{clock};
};

TEST_F(DesktopTest, TonesAreLoggedAndLastTheirDurationUnlessStopped)
{
    const uint64_t start = clock.NowMs();
    EXPECT_TRUE(Beep(1000, 300));
    EXPECT_EQ(clock.NowMs() - start, 300u) << "the tone's duration passes on the kernel's clock";
    int asked = 0;
    // Stopped after its second look: two slices of 50 ms.
    EXPECT_TRUE(Beep(3000, 600, [&asked] { return ++asked > 2; }));
    // 300 ms of the first tone plus two 50 ms slices of the second: the check returns false twice
    // and true on its third call, so 100 ms of its 600 pass.
    EXPECT_EQ(clock.NowMs() - start, 400u);
    EXPECT_TRUE(MessageBeep(0));
    // MessageBeep is logged as a tone of frequency 0. Taking the tones empties the log, as the
    // last check shows.
    const std::vector<ui_test::Tone> tones = ui_test::TakeTones();
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0].frequency, 1000u);
    EXPECT_EQ(tones[0].ms, 300u);
    EXPECT_EQ(tones[1].frequency, 3000u);
    EXPECT_EQ(tones[2].frequency, 0u);
    EXPECT_TRUE(ui_test::TakeTones().empty());
}

TEST_F(DesktopTest, DeviceChangesReachTopLevelWindowsOnly)
{
    CDeviceWnd top, child;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD, CRect(0, 0, 10, 10), &top, 1));
    // From another thread, as the bus reports it.
    std::thread([] { AfxPostDeviceChange(DBT_DEVICEARRIVAL); }).join();
    // This one is posted from the test's own thread, after the other thread's post has finished.
    AfxPostDeviceChange(DBT_DEVICEREMOVECOMPLETE);
    // Posted changes wait in the queue until events are processed.
    ui_test::ProcessEvents();
    EXPECT_EQ(top.changes, (std::vector<UINT>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}));
    // A WS_CHILD window receives none of the broadcast.
    EXPECT_TRUE(child.changes.empty());
    top.DestroyWindow();
}

TEST_F(DesktopTest, ForegroundTopMostAndSystemMenu)
{
    CDeviceWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    ui_test::SetForegroundWindow(top.GetSafeHwnd());
    EXPECT_EQ(GetForegroundWindow(), top.GetSafeHwnd());
    ui_test::SetForegroundWindow(nullptr);
    // A null foreground window is reported back as null.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    ui_test::ClearForegroundWindow();

    EXPECT_FALSE(IsWindowTopMost(top.GetSafeHwnd()));
    // With SWP_NOMOVE | SWP_NOSIZE the zero place and size are ignored, and only the top-most
    // state changes.
    EXPECT_TRUE(top.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(IsWindowTopMost(top.GetSafeHwnd()));
    EXPECT_TRUE(top.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_FALSE(IsWindowTopMost(top.GetSafeHwnd()));

    // FALSE returns the window's menu, which is made on the first call.
    CMenu* menu = top.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, 16, "About"));
    EXPECT_EQ(top.GetSystemMenu(FALSE), menu) << "the menu stays with its window";
    EXPECT_EQ(menu->GetMenuItemCount(), 1);
    // Sending the id directly shows that WM_SYSCOMMAND reaches OnSysCommand.
    top.SendMessage(WM_SYSCOMMAND, 16, 0);
    EXPECT_EQ(top.commands, (std::vector<UINT>{16}));
    // TRUE reverts the menu and returns null; the next FALSE call makes a new, empty one.
    EXPECT_EQ(top.GetSystemMenu(TRUE), nullptr);
    EXPECT_EQ(top.GetSystemMenu(FALSE)->GetMenuItemCount(), 0) << "reverted: made anew";
    top.DestroyWindow();
}

// Alt+Space on a window, or on a child of it, shows the top-level window's system menu at its top-left corner and
// sends the chosen command as WM_SYSCOMMAND; without Alt, or on a window whose menu is empty, Space is a key as any.
TEST_F(DesktopTest, AltSpaceShowsTheSystemMenu)
{
    CDeviceWnd top, child;
    // The window sits at (30, 20), so the popup point checked below differs from the origin.
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, CRect(30, 20, 130, 120), nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    // Alt down, Space down and up, Alt up, and then processing events, so that the outcome is in
    // place before the checks.
    auto altSpace = [](CWnd& on) {
        ui_test::Key(on.GetSafeHwnd(), VK_MENU, "", true);
        ui_test::Key(on.GetSafeHwnd(), VK_SPACE, " ", true);
        ui_test::Key(on.GetSafeHwnd(), VK_SPACE, " ", false);
        ui_test::Key(on.GetSafeHwnd(), VK_MENU, "", false);
        ui_test::ProcessEvents();
    };
    // No menu items yet: Space arrives as a key.
    (void)top.GetSystemMenu(FALSE);
    altSpace(top);
    EXPECT_TRUE(top.commands.empty());
    EXPECT_NE(std::find(top.keys.begin(), top.keys.end(), UINT(VK_SPACE)), top.keys.end());
    // Only with an item does Alt+Space open the menu.
    ASSERT_TRUE(top.GetSystemMenu(FALSE)->AppendMenu(MF_STRING, 16, "About"));
    struct Case
    {
        const char* name;
        CDeviceWnd* on;
        UINT chosen; // 0: the menu dismissed
    };
    for (const Case& c :
         {Case{"on the window", &top, 16}, Case{"on a child", &child, 16}, Case{"dismissed", &top, 0}}) {
        SCOPED_TRACE(c.name);
        // c.on may be the child, so both its keys and top's lists are cleared.
        top.commands.clear();
        top.keys.clear();
        c.on->keys.clear();
        // The next popup menu is answered with this id without anyone seeing it, and 0 dismisses
        // it.
        ui_test::AnswerNextPopupMenu(c.chosen);
        altSpace(*c.on);
        // Commands always go to the top-level window, even when the keys went to the child.
        EXPECT_EQ(top.commands, c.chosen ? std::vector<UINT>{c.chosen} : std::vector<UINT>{});
        EXPECT_EQ(std::count(c.on->keys.begin(), c.on->keys.end(), UINT(VK_SPACE)), 0) << "the menu took the key";
        const std::vector<ui_test::MenuItemState> items = ui_test::LastPopupMenuItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].id, 16u);
        CRect rc;
        top.GetWindowRect(&rc);
        // In every case, the child's included, the menu opens at the top-level window's top-left
        // corner.
        EXPECT_EQ(CPoint(ui_test::LastPopupMenuPoint()), rc.TopLeft());
    }
    // Without Alt: a key.
    top.commands.clear();
    top.keys.clear();
    // Space without Alt reaches OnKeyDown exactly once and opens no menu.
    ui_test::Key(top.GetSafeHwnd(), VK_SPACE, " ", true);
    ui_test::Key(top.GetSafeHwnd(), VK_SPACE, " ", false);
    ui_test::ProcessEvents();
    EXPECT_TRUE(top.commands.empty());
    EXPECT_EQ(top.keys, std::vector<UINT>{VK_SPACE});
    top.DestroyWindow();
}

} // namespace
