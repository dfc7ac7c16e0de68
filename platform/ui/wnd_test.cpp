#include "platform/ui/wnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

constexpr UINT WM_PROBE = WM_USER + 6000;
constexpr UINT WM_ASK = WM_USER + 4118;

// A window that records what reaches it.
class CProbeWnd : public CWnd
{
  public:
    std::vector<std::pair<UINT, WPARAM>> seen;
    std::vector<std::pair<UINT_PTR, uint64_t>> ticks;
    std::thread::id askedOn;
    int asks = 0;
    bool askedInModal = false;
    CWnd* modal = nullptr;
    UINT_PTR killAfter = 0;
    int ticksBeforeKill = -1;
    LRESULT OnProbe(WPARAM w, LPARAM)
    {
        seen.push_back({WM_PROBE, w});
        return LRESULT(w) * 2;
    }
    LRESULT OnAsk(WPARAM w, LPARAM)
    {
        askedOn = std::this_thread::get_id();
        ++asks;
        askedInModal = modal && modal->ContinueModal();
        return LRESULT(w) + 35;
    }
    BOOL OnSetCursor(CWnd*, UINT, UINT)
    {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
        return TRUE;
    }
    void OnTimer(UINT_PTR id)
    {
        ticks.push_back({id, GetTickCount64()});
        if (id == killAfter && --ticksBeforeKill == 0) KillTimer(id);
    }
    void OnCaptureChanged(CWnd*) { seen.push_back({WM_CAPTURECHANGED, 0}); }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(0, 0, 255));
        dc.FillSolidRect(2, 2, 4, 4, RGB(255, 0, 0));
    }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_MESSAGE(WM_PROBE, OnProbe)
ON_MESSAGE(WM_ASK, OnAsk)
ON_WM_SETCURSOR()
ON_WM_TIMER()
ON_WM_CAPTURECHANGED()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// A window whose paint draws one red square where it is told, and nothing else.
class CSquareWnd : public CWnd
{
  public:
    CPoint at{2, 2};
    void OnPaint()
    {
        CPaintDC dc(this);
        dc.FillSolidRect(at.x, at.y, 4, 4, RGB(255, 0, 0));
    }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSquareWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class Wnd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ui_test::SetUnansweredBoxesReturn(true);
        ASSERT_TRUE(probe.CreateEx(0, "VelkorProbe", "probe", WS_POPUP, CRect(0, 0, 40, 30), nullptr, 0));
    }
    void TearDown() override
    {
        probe.DestroyWindow();
        ui_test::ProcessEvents();
    }
    CProbeWnd probe;
};

TEST_F(Wnd, SendOnTheUiThreadCallsTheHandlerAtOnce)
{
    EXPECT_EQ(probe.SendMessage(WM_PROBE, 21), 42);
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.GetClassNameText(), "VelkorProbe");
    CString t;
    probe.GetWindowText(t);
    EXPECT_EQ(t, "probe");
}

TEST_F(Wnd, PostedMessagesArriveInOrderPerSender)
{
    std::thread worker([h = probe.m_hWnd] {
        for (int i = 0; i < 50; ++i)
            ::PostMessage(h, WM_PROBE, WPARAM(1000 + i));
    });
    for (int i = 0; i < 50; ++i)
        probe.PostMessage(WM_PROBE, WPARAM(i));
    worker.join();
    EXPECT_TRUE(probe.seen.empty()); // nothing until the loop runs
    ui_test::ProcessEvents();
    ASSERT_EQ(probe.seen.size(), 100u);
    int mine = 0, theirs = 1000;
    for (auto& [m, w] : probe.seen) {
        if (w < 1000) {
            EXPECT_EQ(int(w), mine++);
        } else {
            EXPECT_EQ(int(w), theirs++);
        }
    }
}

TEST_F(Wnd, SendsToADestroyedWindowFail)
{
    HWND h = probe.m_hWnd;
    probe.DestroyWindow();
    EXPECT_FALSE(IsWindow(h));
    LRESULT r = 7;
    EXPECT_FALSE(TrySendMessage(h, WM_PROBE, 1, 0, &r));
    EXPECT_EQ(r, 0);
    bool workerResult = true;
    std::thread worker([&] { workerResult = TrySendMessage(h, WM_PROBE, 1, 0, nullptr); });
    worker.join(); // returns at once: the UI thread is not pumping
    EXPECT_FALSE(workerResult);
    EXPECT_FALSE(::PostMessage(h, WM_PROBE, 1, 0));
    EXPECT_TRUE(probe.seen.empty());
}

TEST_F(Wnd, PendingSendFailsWhenItsWindowGoes)
{
    std::atomic<bool> started{false};
    std::atomic<int> state{-1};
    std::thread worker([&, h = probe.m_hWnd] {
        started = true;
        state = TrySendMessage(h, WM_PROBE, 5, 0, nullptr) ? 1 : 0;
    });
    while (!started)
        std::this_thread::yield();
    probe.DestroyWindow();
    // Serve the queue until the worker is answered.
    while (state == -1)
        ui_test::ProcessEvents();
    worker.join();
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(probe.seen.empty());
}

std::shared_ptr<CResourcePack> SmallDialogPack()
{
    auto pack = std::make_shared<CResourcePack>();
    std::string err;
    EXPECT_TRUE(pack->LoadText(R"(DIALOG 700 0 0 120 60
  CAPTION "wait"
  STYLE WS_POPUP|WS_CAPTION
  CONTROL 1132 Static WS_CHILD|WS_VISIBLE 10 10 100 10 "working"
  CONTROL 1 Button WS_CHILD|WS_VISIBLE|BS_DEFPUSHBUTTON 10 30 40 14 "OK"
END
)",
                               ".", &err))
        << err;
    return pack;
}

TEST_F(Wnd, WorkerSendIsServedInsideANestedModalDialog)
{
    CResourceChain::Get().AddModule("wnd_test", SmallDialogPack());
    CDialog outer(700), inner(700);
    probe.modal = &inner;
    LRESULT answer = 0;
    bool outerWaited = false;
    std::thread worker;
    ui_test::AnswerNextDialog([&](CDialog& o) {
        // The outer dialog opens a second one: the UI thread now runs a modal loop inside a modal loop.
        ui_test::AnswerNextDialog([&](CDialog& d) {
            // A worker asks the probe window from there, then closes the inner dialog.
            worker = std::thread([&, h = probe.m_hWnd, dh = d.m_hWnd] {
                answer = ::SendMessage(h, WM_ASK, 7, 0);
                ::PostMessage(dh, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
        });
        EXPECT_EQ(inner.DoModal(), IDOK);
        outerWaited = o.ContinueModal() != FALSE;
        o.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(probe.askedOn, std::this_thread::get_id());
    EXPECT_TRUE(probe.askedInModal);
    EXPECT_TRUE(outerWaited);
    EXPECT_EQ(outer.m_hWnd, nullptr);
    EXPECT_EQ(inner.m_hWnd, nullptr);
    CResourceChain::Get().RemoveModule("wnd_test");
}

TEST_F(Wnd, JoiningAWorkerServesItsSends)
{
    // No loop runs here: the UI thread waits for the worker, which sends to a window before it ends.
    std::atomic<bool> finished{false};
    LRESULT answer = 0;
    std::thread worker([&, h = probe.m_hWnd] {
        answer = ::SendMessage(h, WM_ASK, 1, 0);
        finished = true;
    });
    AfxWaitServingSends([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(answer, 36);
    EXPECT_EQ(probe.askedOn, std::this_thread::get_id());
    ui_test::ProcessEvents(); // the queued copy of the send finds it served and does nothing
    EXPECT_EQ(probe.asks, 1);
}

TEST_F(Wnd, JoiningAWorkerRunsItsCallsOnTheUiThread)
{
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        AfxRunOnUiThread([&] { ranOn = std::this_thread::get_id(); });
        finished = true;
    });
    // A call nobody serves would wait for ever; give up after a long while so that the test fails instead.
    int rounds = 0;
    AfxWaitServingSends([&] { return finished.load() || ++rounds > 5000; });
    EXPECT_TRUE(finished.load());
    while (!finished)
        ui_test::ProcessEvents();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(Wnd, SendsServedInTheLoopAreNotKeptListed)
{
    std::atomic<int> answered{0};
    std::thread worker([&, h = probe.m_hWnd] {
        for (int i = 0; i < 20; ++i)
            if (::SendMessage(h, WM_PROBE, WPARAM(i), 0) == LRESULT(2 * i)) ++answered;
    });
    while (answered < 20)
        ui_test::ProcessEvents();
    worker.join();
    ui_test::ProcessEvents();
    EXPECT_EQ(probe.seen.size(), 20u);
    // Only the latest may still stand there, until the next send from another thread drops it.
    EXPECT_LE(ui_test::ListedSendCount(), 1u);
    AfxServeSentMessages();
    EXPECT_EQ(ui_test::ListedSendCount(), 0u);
}

// A window that destroys itself, or another window, again while it is being destroyed.
class CDestroyAgainWnd : public CWnd
{
  public:
    CWnd* alsoDestroy = nullptr;
    int destroys = 0, ncDestroys = 0;
    void OnDestroy()
    {
        ++destroys;
        (alsoDestroy ? alsoDestroy : this)->DestroyWindow();
    }
    void PostNcDestroy() override { ++ncDestroys; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDestroyAgainWnd, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(Wnd, DestroyingAgainWhileBeingDestroyedDestroysOnce)
{
    CDestroyAgainWnd self;
    ASSERT_TRUE(self.CreateEx(0, "VelkorProbe", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    HWND h = self.m_hWnd;
    EXPECT_TRUE(self.DestroyWindow());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(self.destroys, 1);
    EXPECT_EQ(self.ncDestroys, 1);

    // A child that takes its parent down from its own WM_DESTROY.
    CDestroyAgainWnd parent, child;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorProbe", "", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, "VelkorProbe", "", WS_CHILD, CRect(0, 0, 5, 5), &parent, 3));
    parent.alsoDestroy = &parent; // a second destroy of the parent from its own handler as well
    child.alsoDestroy = &parent;
    HWND ph = parent.m_hWnd, ch = child.m_hWnd;
    EXPECT_TRUE(child.DestroyWindow());
    EXPECT_FALSE(IsWindow(ph));
    EXPECT_FALSE(IsWindow(ch));
    EXPECT_EQ(parent.destroys, 1);
    EXPECT_EQ(parent.ncDestroys, 1);
    EXPECT_EQ(child.destroys, 1);
    EXPECT_EQ(child.ncDestroys, 1);
}

TEST_F(Wnd, TimersFireByIdOnTheTestClock)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    uint64_t t0 = GetTickCount64();
    probe.SetTimer(1, 100);
    probe.SetTimer(2, 250);
    probe.killAfter = 2;
    probe.ticksBeforeKill = 3;
    ui_test::ProcessEvents();
    EXPECT_TRUE(probe.ticks.empty()); // virtual time does not pass by itself
    ui_test::AdvanceTimers(1000);
    EXPECT_EQ(GetTickCount64(), t0 + 1000);
    std::vector<uint64_t> ones, twos;
    for (auto& [id, at] : probe.ticks)
        (id == 1 ? ones : twos).push_back(at - t0);
    EXPECT_EQ(ones, (std::vector<uint64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(twos, (std::vector<uint64_t>{250, 500, 750})); // killed by its handler on the third tick
    EXPECT_FALSE(ui_test::HasTimer(probe.m_hWnd, 2));
    for (size_t i = 1; i < probe.ticks.size(); ++i)
        EXPECT_LE(probe.ticks[i - 1].second, probe.ticks[i].second);
    // Setting an id again restarts it; killing it stops it.
    probe.ticks.clear();
    probe.SetTimer(1, 300);
    ui_test::AdvanceTimers(299);
    EXPECT_TRUE(probe.ticks.empty());
    ui_test::AdvanceTimers(1);
    EXPECT_EQ(probe.ticks.size(), 1u);
    EXPECT_TRUE(probe.KillTimer(1));
    ui_test::AdvanceTimers(1000);
    EXPECT_EQ(probe.ticks.size(), 1u);
    EXPECT_FALSE(probe.KillTimer(1));
}

TEST_F(Wnd, TimersOfADestroyedWindowStop)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    probe.SetTimer(5, 10);
    HWND h = probe.m_hWnd;
    probe.DestroyWindow();
    EXPECT_FALSE(ui_test::HasTimer(h, 5));
    ui_test::AdvanceTimers(100);
    EXPECT_TRUE(probe.ticks.empty());
}

TEST_F(Wnd, CaptureAndCursor)
{
    CProbeWnd other;
    ASSERT_TRUE(other.CreateEx(0, "VelkorProbe", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    probe.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &probe);
    other.SetCapture(); // taking the capture tells the previous holder
    EXPECT_EQ(GetCapture(), other.m_hWnd);
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0].first, UINT(WM_CAPTURECHANGED));
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(other.seen.size(), 1u);

    probe.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(probe.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    ASSERT_NE(ui_test::CurrentCursor(), nullptr);
    EXPECT_EQ(ui_test::CurrentCursor(), ::LoadCursor(nullptr, IDC_SIZEWE));

    ui_test::SetCursorPos(123, 45);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 45);
    ui_test::ClearCursorPos();
}

TEST_F(Wnd, PaintGoesThroughThePaintDc)
{
    probe.ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(probe.m_hWnd));
    ASSERT_TRUE(shot.IsValid());
    EXPECT_EQ(shot.GetBitmapDimension(), CSize(40, 30));
    EXPECT_EQ(shot.GetPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(shot.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(shot.GetPixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(shot.GetPixel(6, 6), RGB(0, 0, 255));
}

// A window's paint picture is kept from paint to paint: each paint still starts from a clear one, at the window's
// size of the moment.
TEST_F(Wnd, EachPaintStartsFromAClearPicture)
{
    CSquareWnd sq;
    ASSERT_TRUE(sq.CreateEx(0, "VelkorProbe", "", WS_POPUP, CRect(0, 0, 40, 30), nullptr, 0));
    sq.ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    struct Step
    {
        CPoint at;
        CSize size;
    };
    for (const Step& s : {Step{{2, 2}, {40, 30}}, Step{{10, 5}, {40, 30}}, Step{{1, 1}, {20, 10}}}) {
        sq.at = s.at;
        sq.MoveWindow(0, 0, s.size.cx, s.size.cy, TRUE);
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(sq.m_hWnd));
        ASSERT_TRUE(shot.IsValid());
        EXPECT_EQ(shot.GetBitmapDimension(), s.size);
        EXPECT_EQ(ui_test::CountPixels(shot, CRect(s.at, CSize(4, 4)), RGB(255, 0, 0)), 16);
        EXPECT_EQ(ui_test::CountPixels(shot, CRect(CPoint(0, 0), s.size), RGB(255, 0, 0)), 16) << s.at.x;
    }
    sq.DestroyWindow();
}

TEST_F(Wnd, ChildrenIdsStylesAndRegions)
{
    CWnd child;
    ASSERT_TRUE(child.Create("Static", "Width(mm)", WS_CHILD | WS_VISIBLE, CRect(1, 2, 31, 12), &probe, 1000));
    EXPECT_EQ(probe.GetDlgItem(1000), &child);
    EXPECT_EQ(child.GetDlgCtrlID(), 1000);
    EXPECT_EQ(child.GetParent(), &probe);
    EXPECT_EQ(probe.GetChildren(), std::vector<HWND>{child.m_hWnd});
    char cls[32];
    EXPECT_EQ(GetClassName(child.m_hWnd, cls, sizeof cls), 6);
    EXPECT_STREQ(cls, "Static");
    CString t;
    child.GetWindowText(t);
    EXPECT_EQ(t, "Width(mm)");
    EXPECT_TRUE(probe.ModifyStyle(0, WS_CAPTION));
    EXPECT_TRUE(probe.GetStyle() & WS_CAPTION);
    CRect rc;
    child.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 30, 10));

    CRgn corner;
    corner.CreateRectRgn(0, 0, 1, 1);
    {
        // Given without Detach: the object going away does not take the window's region with it.
        CRgn passed;
        passed.CreateRectRgn(0, 0, 40, 30);
        passed.CombineRgn(&passed, &corner, RGN_DIFF);
        probe.SetWindowRgn(passed, TRUE);
    }
    CRgn got;
    got.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(probe.GetWindowRgn(got.GetSafeHandle()), COMPLEXREGION);
    EXPECT_FALSE(got.PtInRegion(0, 0));
    EXPECT_TRUE(got.PtInRegion(1, 0));

    // Destroying the parent destroys the child and unbinds its object.
    HWND ch = child.m_hWnd;
    probe.DestroyWindow();
    EXPECT_FALSE(IsWindow(ch));
    EXPECT_EQ(child.m_hWnd, nullptr);
}

// A window that notes what it is told of its enabled state.
class CEnableWnd : public CWnd
{
  public:
    std::vector<BOOL> told;
    void OnEnable(BOOL enable) { told.push_back(enable); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEnableWnd, CWnd)
ON_WM_ENABLE()
END_MESSAGE_MAP()

// A child keeps its own enabled state, and is told of each change, whether or not its parent is disabled.
TEST_F(Wnd, AChildsOwnEnabledStateUnderADisabledParent)
{
    CEnableWnd child;
    ASSERT_TRUE(child.Create("Static", "", WS_CHILD | WS_VISIBLE, CRect(1, 2, 31, 12), &probe, 1000));
    probe.EnableWindow(FALSE);
    EXPECT_TRUE(child.IsWindowEnabled()) << "its own state";
    EXPECT_FALSE(child.EnableWindow(FALSE)) << "was enabled";
    EXPECT_FALSE(child.IsWindowEnabled());
    probe.EnableWindow(TRUE);
    EXPECT_FALSE(child.IsWindowEnabled()) << "the parent enabled, the child stays disabled";
    EXPECT_TRUE(child.EnableWindow(TRUE)) << "was disabled";
    EXPECT_TRUE(child.IsWindowEnabled());
    EXPECT_EQ(child.told, (std::vector<BOOL>{FALSE, TRUE}));
    child.DestroyWindow();
}

class CPage : public CWnd
{
    DECLARE_DYNCREATE(CPage)
};
IMPLEMENT_DYNCREATE(CPage, CWnd)

class CPlain : public CPage
{
}; // reports the run-time class of its base

TEST(RuntimeClass, NamesBasesAndCreationByClass)
{
    CPage page;
    CPlain plain;
    EXPECT_STREQ(page.GetRuntimeClassName(), "CPage");
    EXPECT_STREQ(plain.GetRuntimeClassName(), "CPage");
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(page.IsKindOf(RUNTIME_CLASS(CButton)));
    EXPECT_TRUE(RUNTIME_CLASS(CButton)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
    std::unique_ptr<CCmdTarget> made(RUNTIME_CLASS(CPage)->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CPage)));
    EXPECT_EQ(RUNTIME_CLASS(CButton)->CreateObject(), nullptr);
}

class CApp : public CWinApp
{
  public:
    std::vector<std::pair<WPARAM, LPARAM>> events;
    void OnDriverEvent(WPARAM w, LPARAM l) { events.push_back({w, l}); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CApp, CWinApp)
ON_THREAD_MESSAGE(WM_USER + 2192, OnDriverEvent)
END_MESSAGE_MAP()

TEST_F(Wnd, ThreadMessagesReachTheApplicationInOrder)
{
    CApp app;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            ::PostThreadMessage(app.m_nThreadID, WM_USER + 2192, WPARAM(i), 2);
    });
    worker.join();
    EXPECT_TRUE(app.PostThreadMessage(WM_USER + 2192, 9, 0));
    ui_test::ProcessEvents();
    ASSERT_EQ(app.events.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(app.events[size_t(i)], (std::pair<WPARAM, LPARAM>(WPARAM(i), 2)));
    EXPECT_EQ(app.events[5].first, 9u);
}

} // namespace

namespace {

// A parent that records the commands of its children.
class CParentWnd : public CWnd
{
  public:
    std::vector<std::pair<int, int>> commands; // (id, code)
    std::vector<DRAWITEMSTRUCT> draws;
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        return TRUE;
    }
};

// A button that keeps the press to itself: without default processing the control never sees it.
class CDeafButton : public CButton
{
  public:
    int downs = 0;
    void OnLButtonDown(UINT, CPoint) { ++downs; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDeafButton, CButton)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class COwnerButton : public CButton
{
  public:
    std::vector<std::pair<UINT, UINT>> drawn; // (action, state)
    void DrawItem(LPDRAWITEMSTRUCT d) override
    {
        drawn.push_back({d->itemAction, d->itemState});
        CDC* dc = CDC::FromHandle(d->hDC);
        dc->FillSolidRect(&d->rcItem, (d->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 255, 0));
    }
};

class Input : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        ui_test::ProcessEvents();
    }
    CParentWnd parent;
};

TEST_F(Input, DefaultProcessingGivesTheControlItsOwnBehaviour)
{
    CButton plain;
    ASSERT_TRUE(plain.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 50, 20), &parent, 1));
    CDeafButton deaf;
    ASSERT_TRUE(deaf.Create("No", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(60, 0, 110, 20), &parent, 2));
    ui_test::Mouse(plain, WM_LBUTTONDOWN, 5, 5);
    ui_test::Mouse(plain, WM_LBUTTONUP, 5, 5);
    ui_test::Mouse(deaf, WM_LBUTTONDOWN, 5, 5);
    ui_test::Mouse(deaf, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{1, int(BN_CLICKED)}}));
    EXPECT_EQ(deaf.downs, 1);
}

TEST_F(Input, OwnerDrawnButtonDrawsItsPressedState)
{
    COwnerButton b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 30, 20), &parent, 5));
    ui_test::Mouse(b, WM_LBUTTONDOWN, 5, 5);
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(b));
    EXPECT_EQ(shot.GetPixel(3, 3), RGB(255, 0, 0));
    ASSERT_FALSE(b.drawn.empty());
    EXPECT_TRUE(b.drawn.back().second & ODS_SELECTED);
    EXPECT_EQ(b.drawn.back().first, ODA_SELECT); // the press changed the selection state
    ui_test::Mouse(b, WM_LBUTTONUP, 5, 5);
    CBitmap after;
    after.Attach(ui_test::GrabWindow(b));
    EXPECT_EQ(after.GetPixel(3, 3), RGB(0, 255, 0));
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{5, int(BN_CLICKED)}}));
}

// The press gives the button the focus before it is drawn, also in a window that nothing had activated (the
// offscreen display activates no window by itself): the pressed look of skinned buttons needs both states.
TEST_F(Input, OwnerDrawnButtonHasTheFocusWhenDrawnPressed)
{
    COwnerButton b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 30, 20), &parent, 6));
    ui_test::Mouse(b, WM_LBUTTONDOWN, 5, 5);
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(parent));
    ASSERT_FALSE(b.drawn.empty());
    EXPECT_EQ(b.drawn.back().second & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(CWnd::GetFocus(), &b);
    ui_test::Mouse(b, WM_LBUTTONUP, 5, 5);
    CBitmap after;
    after.Attach(ui_test::GrabWindow(parent));
    EXPECT_EQ(b.drawn.back().second & (ODS_SELECTED | ODS_FOCUS), UINT(ODS_FOCUS));
    // In the window that is active now, a press on another button moves the focus to it.
    COwnerButton other;
    ASSERT_TRUE(other.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(40, 0, 70, 20), &parent, 7));
    ui_test::Mouse(other, WM_LBUTTONDOWN, 5, 5);
    CBitmap second;
    second.Attach(ui_test::GrabWindow(parent));
    ASSERT_FALSE(other.drawn.empty());
    EXPECT_EQ(other.drawn.back().second & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(b.drawn.back().second & ODS_FOCUS, 0u);
    ui_test::Mouse(other, WM_LBUTTONUP, 5, 5);
}

// A check box turned owner-drawn when bound, as the skinned buttons do: it keeps its check state itself.
class CSkinnedCheck : public CButton
{
  public:
    int check = 0;
    std::vector<UINT> actions;
    void PreSubclassWindow() override { ModifyStyle(0, BS_OWNERDRAW); }
    void DrawItem(LPDRAWITEMSTRUCT d) override
    {
        actions.push_back(d->itemAction);
        if ((d->itemAction & ODA_SELECT) && (d->itemState & ODS_SELECTED)) check = !check; // toggles at the press
    }
};

TEST_F(Input, OwnerDrawnCheckBoxDoesNotToggleItself)
{
    CWnd box;
    ASSERT_TRUE(box.Create("Button", "Auto", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 80, 20), &parent, 7));
    HWND h = box.Detach();
    CSkinnedCheck skin;
    ASSERT_TRUE(skin.SubclassWindow(h));
    EXPECT_EQ(skin.GetStyle() & BS_TYPEMASK, UINT(BS_OWNERDRAW));
    ui_test::Mouse(h, WM_LBUTTONDOWN, 5, 5);
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(h));
    EXPECT_EQ(skin.check, 1);
    ui_test::Mouse(h, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(skin.GetCheck(), BST_UNCHECKED); // the control's own state did not move
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{7, int(BN_CLICKED)}}));
    CSkinnedCheck second;
    EXPECT_FALSE(second.SubclassWindow(h)); // one object per window
}

class CTrackWnd : public CWnd
{
  public:
    std::vector<UINT> seen;
    void OnMouseMove(UINT, CPoint)
    {
        seen.push_back(WM_MOUSEMOVE);
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_HOVER, m_hWnd, 1};
        TrackMouseEvent(&t);
    }
    void OnMouseLeave() { seen.push_back(WM_MOUSELEAVE); }
    void OnMouseHover(UINT, CPoint p)
    {
        seen.push_back(WM_MOUSEHOVER);
        EXPECT_EQ(p, CPoint(3, 4));
    }
    BOOL OnSetCursor(CWnd*, UINT, UINT msg)
    {
        seen.push_back(WM_SETCURSOR);
        EXPECT_EQ(msg, UINT(WM_MOUSEMOVE));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTrackWnd, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEHOVER()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

TEST_F(Input, MouseMovesAndLeaveWithTracking)
{
    CTrackWnd w;
    ASSERT_TRUE(w.Create("Hot", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &parent, 9));
    ui_test::MouseLeave(w); // not tracked yet: nothing
    ui_test::Mouse(w, WM_MOUSEMOVE, 3, 4);
    ui_test::ProcessEvents();
    ui_test::MouseLeave(w);
    ui_test::MouseLeave(w); // tracking ends with the first leave
    EXPECT_EQ(w.seen, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_MOUSEHOVER, WM_MOUSELEAVE}));
}

// A tracked window whose pre-translation takes the leave and lets the hover through, and a parent that sees
// both on their way.
class CPreTrackWnd : public CTrackWnd
{
  public:
    std::vector<UINT> pre;
    BOOL PreTranslateMessage(MSG* m) override
    {
        if (m->message == WM_MOUSELEAVE || m->message == WM_MOUSEHOVER) pre.push_back(m->message);
        return m->message == WM_MOUSELEAVE;
    }
};
class CPreParent : public CParentWnd
{
  public:
    std::vector<UINT> pre;
    BOOL PreTranslateMessage(MSG* m) override
    {
        if (m->message == WM_MOUSELEAVE || m->message == WM_MOUSEHOVER) pre.push_back(m->message);
        return FALSE;
    }
};

TEST_F(Input, LeaveAndHoverPassPreTranslation)
{
    CPreParent outer;
    ASSERT_TRUE(outer.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 90, 90), nullptr, 0));
    CPreTrackWnd w;
    ASSERT_TRUE(w.Create("Hot", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &outer, 9));
    ui_test::Mouse(w, WM_MOUSEMOVE, 3, 4);
    ui_test::ProcessEvents();
    ui_test::MouseLeave(w);
    EXPECT_EQ(w.pre, (std::vector<UINT>{WM_MOUSEHOVER, WM_MOUSELEAVE}));
    EXPECT_EQ(outer.pre, (std::vector<UINT>{WM_MOUSEHOVER})); // the window kept the leave to itself
    EXPECT_EQ(w.seen, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_MOUSEHOVER}));
    w.DestroyWindow();
    outer.DestroyWindow();
}

TEST_F(Input, DialogKeysEndTheDialog)
{
    CResourceChain::Get().AddModule("wnd_test", SmallDialogPack());
    CDialog dlg(700);
    ui_test::AnswerNextDialog([](CDialog& d) { ui_test::Key(d.GetDlgItem(1)->m_hWnd, VK_ESCAPE, nullptr, true); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    CDialog again(700);
    ui_test::AnswerNextDialog([](CDialog& d) { ui_test::Key(d.GetDlgItem(1132)->m_hWnd, VK_RETURN, "\r", true); });
    EXPECT_EQ(again.DoModal(), IDOK);
    CResourceChain::Get().RemoveModule("wnd_test");
}

BOOL CollectClass(HWND h, LPARAM lp)
{
    reinterpret_cast<std::vector<std::string>*>(lp)->push_back(CWnd::FromHandle(h)->GetClassNameText().str() + ":" +
                                                               std::to_string(CWnd::FromHandle(h)->GetDlgCtrlID()));
    return TRUE;
}

TEST_F(Input, DescendantsAreWalkedChildThenItsChildren)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(0, 0, 80, 100), &parent, 10));
    CButton after;
    ASSERT_TRUE(after.Create("b", WS_CHILD | WS_VISIBLE, CRect(0, 30, 40, 50), &parent, 11));
    std::vector<std::string> seen;
    EnumChildWindows(parent, CollectClass, reinterpret_cast<LPARAM>(&seen));
    // The edit inside a drop-down combo box is a window of its own, right after its combo box.
    EXPECT_EQ(seen, (std::vector<std::string>{"ComboBox:10", "Edit:1001", "Button:11"}));
    EXPECT_EQ(parent.GetWindow(GW_CHILD), &combo);
    EXPECT_EQ(combo.GetWindow(GW_HWNDNEXT), &after);
    EXPECT_EQ(after.GetWindow(GW_HWNDNEXT), nullptr);
    // Text typed into the edit is the combo box's text.
    CWnd* edit = combo.GetWindow(GW_CHILD);
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("10");
    CString t;
    combo.GetWindowText(t);
    EXPECT_EQ(t, "10");
    // The closed box is one line high whatever height the creator gave.
    CRect rc;
    combo.GetClientRect(&rc);
    EXPECT_LT(rc.Height(), 40);
}

class CLoopWnd : public CWnd
{
  public:
    int ticks = 0;
    void OnTimer(UINT_PTR)
    {
        if (++ticks == 2) EndModalLoop(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLoopWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(Input, ScaledClockTimersFireFromTheLoop)
{
    // A scaled clock runs the real timer path: 2,000 ms of clock time pass in about 2 ms.
    CScaledClock clock(1000);
    CClockScope scope(clock);
    CLoopWnd w;
    ASSERT_TRUE(w.CreateEx(0, "Loop", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    uint64_t t0 = GetTickCount64();
    w.SetTimer(3, 1000);
    w.RunModalLoop();
    EXPECT_EQ(w.ticks, 2);
    EXPECT_GE(GetTickCount64() - t0, 2000u);
    w.DestroyWindow();
}

// A window whose hit test answers caption, recording what reaches it.
class CCaptionWnd : public CWnd
{
  public:
    std::vector<std::string> seen;
    LRESULT OnNcHitTest(CPoint) { return HTCAPTION; }
    void OnNcLButtonDown(UINT hit, CPoint at)
    {
        seen.push_back("nc down " + std::to_string(hit));
        CWnd::OnNcLButtonDown(hit, at); // the default processing starts the drag
    }
    void OnNcLButtonDblClk(UINT hit, CPoint) { seen.push_back("nc double " + std::to_string(hit)); }
    void OnNcRButtonDown(UINT hit, CPoint) { seen.push_back("nc right " + std::to_string(hit)); }
    void OnLButtonDown(UINT, CPoint) { seen.push_back("client down"); }
    void OnRButtonDown(UINT, CPoint) { seen.push_back("client right"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCaptionWnd, CWnd)
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCRBUTTONDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

// A window whose hit test answers caption moves with the mouse while the left button drags its client area, and
// gets double and right clicks as non-client clicks; the client area sees none of them.
TEST_F(Input, CaptionHitTestDragsTheWindowAndMakesClicksNonClient)
{
    CCaptionWnd w;
    ASSERT_TRUE(w.CreateEx(0, "VelkorCaption", "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 220, 160), nullptr, 0));
    ui_test::Mouse(w, WM_LBUTTONDOWN, 10, 10);
    ui_test::Mouse(w, WM_MOUSEMOVE, 40, 30, MK_LBUTTON);
    CRect rc;
    w.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(130, 120, 250, 180)) << "the window follows the mouse";
    // The window moved under the mouse: the release, in its new coordinates, is where the mouse stands.
    ui_test::Mouse(w, WM_LBUTTONUP, 10, 10);
    ui_test::Mouse(w, WM_MOUSEMOVE, 60, 50);
    w.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(130, 120, 250, 180)) << "the drag ends with the release";
    ui_test::Mouse(w, WM_LBUTTONDBLCLK, 10, 10);
    ui_test::Mouse(w, WM_LBUTTONUP, 10, 10);
    ui_test::Mouse(w, WM_RBUTTONDOWN, 10, 10);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"nc down 2", "nc double 2", "nc right 2"}));
    w.DestroyWindow();
}

// A window counting the size changes it is told of.
class CSizeCountingWnd : public CWnd
{
  public:
    int sizes = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SIZE) ++sizes;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// AnimateWindow takes the effect's time on the kernel's clock for a blend or a centre collapse and returns once the
// window is shown or hidden; rolls and slides show it at once. The window keeps its place and size throughout.
TEST_F(Input, AnimateWindowTakesTheEffectsTimeAndKeepsTheWindowsSize)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CSizeCountingWnd w;
    ASSERT_TRUE(w.CreateEx(0, "VelkorAnimated", "", WS_POPUP, CRect(10, 20, 60, 60), nullptr, 0));
    CRect before;
    w.GetWindowRect(&before);
    w.sizes = 0;
    struct Case
    {
        DWORD flags;
        bool visible;
        bool animated;
    };
    const Case cases[] = {
        {AW_BLEND | AW_VER_POSITIVE, true, true},  {AW_HIDE | AW_BLEND, false, true},
        {AW_SLIDE | AW_HOR_NEGATIVE, true, false}, {AW_HIDE | AW_CENTER, false, true},
        {AW_ACTIVATE | AW_CENTER, true, true},     {AW_BLEND, true, false} /* already shown */,
    };
    for (const Case& c : cases) {
        const uint64_t start = GetTickCount64();
        EXPECT_TRUE(w.AnimateWindow(600, c.flags)) << c.flags;
        const uint64_t took = GetTickCount64() - start;
        EXPECT_EQ(bool(w.IsWindowVisible()), c.visible) << c.flags;
        // Only this thread sleeps on the virtual clock here: an effect drawn waits its whole time, one shown at once
        // none of it.
        if (c.animated)
            EXPECT_GE(took, 600u) << c.flags;
        else
            EXPECT_LT(took, 600u) << c.flags;
        CRect now;
        w.GetWindowRect(&now);
        EXPECT_EQ(now, before) << c.flags;
    }
    EXPECT_EQ(w.sizes, 0);
    w.DestroyWindow();
    EXPECT_FALSE(w.AnimateWindow(600, AW_BLEND)) << "no window";
}

// A window recording its key messages' flags (the high word of lParam).
class CKeyWnd : public CWnd
{
  public:
    std::vector<std::string> seen;
    void OnKeyDown(UINT vk, UINT count, UINT flags) { Note("down", vk, count, flags); }
    void OnKeyUp(UINT vk, UINT count, UINT flags) { Note("up", vk, count, flags); }
    void Note(const char* what, UINT vk, UINT count, UINT flags)
    {
        seen.push_back(std::string(what) + " " + std::to_string(vk) + " " + std::to_string(count) +
                       ((flags & 0x4000) ? " was down" : ""));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyWnd, CWnd)
ON_WM_KEYDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

// A held key: a key-down for the press and one for each of the keyboard's repeats, the repeats (and the key up)
// with the key's previous state set.
TEST_F(Input, HeldKeyRepeatsItsKeyDown)
{
    CKeyWnd w;
    ASSERT_TRUE(w.CreateEx(0, "VelkorKeys", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 40), nullptr, 0));
    ui_test::Key(w, VK_UP, nullptr, true);
    for (int i = 0; i < 3; ++i)
        ui_test::KeyRepeat(w, VK_UP, nullptr);
    ui_test::Key(w, VK_UP, nullptr, false);
    const std::string up = std::to_string(VK_UP);
    EXPECT_EQ(w.seen,
              (std::vector<std::string>{"down " + up + " 1", "down " + up + " 1 was down", "down " + up + " 1 was down",
                                        "down " + up + " 1 was down", "up " + up + " 1 was down"}));
    w.DestroyWindow();
}

} // namespace

namespace {

class CScrollWnd : public CWnd
{
  public:
    std::vector<std::pair<UINT, UINT>> scrolls; // (code, pos)
    std::vector<std::pair<int, int>> sizes;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar)
    {
        EXPECT_EQ(bar, nullptr);
        scrolls.push_back({code, pos});
    }
    void OnSize(UINT, int cx, int cy) { sizes.push_back({cx, cy}); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CScrollWnd, CWnd)
ON_WM_VSCROLL()
ON_WM_SIZE()
END_MESSAGE_MAP()

TEST(WindowScrollBars, RangeShowsTheBarAndNarrowsTheClientArea)
{
    AfxUiInit();
    CScrollWnd w;
    ASSERT_TRUE(w.CreateEx(0, "Grid", "", WS_POPUP | WS_VSCROLL, CRect(0, 0, 200, 100), nullptr, 0));
    w.SetScrollRange(SB_VERT, 0, 0); // nothing to scroll: no bar
    CRect rc;
    w.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 200, 100));
    w.SetScrollRange(SB_VERT, 0, 250);
    w.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(w.SetScrollPos(SB_VERT, 400), 0);
    EXPECT_EQ(w.GetScrollPos(SB_VERT), 250); // kept inside the range
    int lo = -1, hi = -1;
    w.GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, 250);
    w.MoveWindow(0, 0, 300, 120);
    ASSERT_FALSE(w.sizes.empty());
    EXPECT_EQ(w.sizes.back(), (std::pair<int, int>(300 - GetSystemMetrics(SM_CXVSCROLL), 120)));
    w.ShowScrollBar(SB_VERT, FALSE);
    w.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 300);
    w.DestroyWindow();
}

} // namespace
