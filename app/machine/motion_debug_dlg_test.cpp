// The motion debug dialog on the simulated printer: the jogs of its held buttons, the stops on release, the state
// display every 500 ms and the stop of every axis when it ends.
#include "app/machine/motion_debug_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/controls/static_box.h"
#include "app/machine/testing/motion_pages_fixture.h"
#include "common/record_flags.h"

namespace {

class MotionDebugSim : public MotionPagesSim
{
  public:
    // A state box as the dialog shows it: the box attached to control id.
    static int BoxState(CWnd& dlg, UINT id)
    {
        auto* box = dynamic_cast<CStaticBox*>(dlg.GetDlgItem(int(id)));
        EXPECT_NE(box, nullptr) << "box " << id;
        return box ? box->GetState() : -1;
    }
    void SetUp() override
    {
        MotionPagesSim::SetUp();
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        p.fHeightCountsPerMm = 10;
        p.fHeightJogMm = 60;
        p.fHeightSpeed = 20;
        p.dwConfigOptions = config_opt::kHeightDetector | config_opt::kCleanerZero;
        app->Machine().Driver().SetPrintParameter(&p, 0);
        PlaceCarriage(double(kXHome) - 100000);
        PlaceFeed(100000);
    }
    // Runs the dialog; fn acts on it while it is open, then it is closed.
    void Run(const std::function<void(CDialog&)>& fn)
    {
        CMotionDebugDlg dlg(app->Settings(), app->Machine(), nullptr);
        ui_test::AnswerNextDialog([&](CDialog& d) {
            fn(d);
            Click(d, IDCANCEL);
        });
        (void)dlg.DoModal();
    }
    static CWnd& Button(CDialog& d, int id) { return *d.GetDlgItem(int(CMotionDebugDlg::kButtonIds[id])); }
    static void SetSpeed(CDialog& d, const char* text)
    {
        d.SetDlgItemText(int(kMdSpeedList), text);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kMdSpeedList, CBN_EDITCHANGE), 0);
    }
    static void SetNoClamp(CDialog& d, bool on)
    {
        d.CheckDlgButton(int(kMdNoClamp), on ? BST_CHECKED : BST_UNCHECKED);
        Click(d, kMdNoClamp);
    }
};

// Each feed button feeds in its direction at the jog speed in feed units (dots at the Y resolution times 48, at
// least 10), both motors with check box 1112 on; with it off buttons 0 and 1 run only the first motor and buttons 2
// and 3 only the second. Release stops the feed.
TEST_F(MotionDebugSim, FeedButtonsJogTheFeed)
{
    struct Case
    {
        int button;
        bool noClamp;
        const char* speed;
        int sign;           // of the feed's change
        uint32_t runSpeed;  // 20 mm/s at 360 dpi: 283 dots
        bool first, second; // which motors move
    };
    const Case cases[] = {
        {0, true, "20", 1, 283 * 48, true, true},   {1, true, "20", -1, 283 * 48, true, true},
        {0, false, "20", 1, 283 * 48, true, false}, {1, false, "20", -1, 283 * 48, true, false},
        {2, false, "20", 1, 283 * 48, false, true}, {3, false, "20", -1, 283 * 48, false, true},
        {2, true, "0", 1, 10, true, true},
    };
    Run([&](CDialog& d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "button " << c.button << " 1112 " << c.noClamp << " speed " << c.speed);
            SetNoClamp(d, c.noClamp);
            SetSpeed(d, c.speed);
            const double first = machine->Position(1), second = machine->Position(2);
            ui_test::Mouse(Button(d, c.button), WM_LBUTTONDOWN, 10, 10);
            clock.Advance(200);
            ASSERT_FALSE(machine->Runs().empty());
            const SimAxisRunRecord run = machine->Runs().back();
            EXPECT_EQ(run.axis, 1);
            EXPECT_EQ(run.run.speed, c.runSpeed);
            EXPECT_EQ((machine->Position(1) - first) * c.sign > 0, c.first);
            EXPECT_EQ((machine->Position(2) - second) * c.sign > 0, c.second);
            ui_test::Mouse(Button(d, c.button), WM_LBUTTONUP, 10, 10);
            EXPECT_FALSE(machine->Running(1));
        }
    });
}

// The X buttons run the carriage by the X jog distance at the jog speed in dots, away from home (button 4) and
// back (button 5); the height buttons run the carriage height down (6) and up (7). A release stops only what the
// dialog jogged: a carriage run of another's goes on.
TEST_F(MotionDebugSim, CarriageAndHeightButtonsAndTheStopsOnRelease)
{
    Run([&](CDialog& d) {
        SetSpeed(d, "20");
        bool directions[2] = {};
        for (int b : {4, 5}) {
            ui_test::Mouse(Button(d, b), WM_LBUTTONDOWN, 10, 10);
            const SimAxisRunRecord run = machine->Runs().back();
            EXPECT_EQ(run.axis, 0);
            EXPECT_EQ(run.run.speed, 567u); // 20 mm/s at 720 dpi
            EXPECT_EQ(run.run.pulses, uint32_t(kTravel));
            directions[b - 4] = run.run.direction;
            clock.Advance(100);
            EXPECT_TRUE(machine->Running(0));
            ui_test::Mouse(Button(d, b), WM_LBUTTONUP, 10, 10);
            EXPECT_FALSE(machine->Running(0));
        }
        EXPECT_NE(directions[0], directions[1]);
        for (int b : {6, 7}) {
            const double before = machine->HeightPosition(0);
            ui_test::Mouse(Button(d, b), WM_LBUTTONDOWN, 10, 10);
            clock.Advance(300);
            const double held = machine->HeightPosition(0);
            EXPECT_GT((held - before) * (b == 6 ? 1 : -1), 20) << "button " << b;
            ui_test::Mouse(Button(d, b), WM_LBUTTONUP, 10, 10);
            clock.Advance(300);
            EXPECT_EQ(machine->HeightPosition(0), held) << "button " << b;
        }
        // The carriage runs on its own; a feed jog's release leaves it running.
        ASSERT_EQ(context.Dev().MOV_MoveX(1, 0, 50000, 0), 1);
        ui_test::Mouse(Button(d, 0), WM_LBUTTONDOWN, 10, 10);
        ui_test::Mouse(Button(d, 0), WM_LBUTTONUP, 10, 10);
        EXPECT_FALSE(machine->Running(1));
        EXPECT_TRUE(machine->Running(0));
    });
    // Closing the dialog stopped the carriage too.
    EXPECT_FALSE(machine->Running(0));
}

// Without the carriage-height module the height buttons are disabled, and box 1182 keeps its own text.
TEST_F(MotionDebugSim, HeightButtonsNeedTheModule)
{
    app->Settings().MutableParam().dwConfigOptions = 0;
    Run([&](CDialog& d) {
        EXPECT_FALSE(Button(d, 6).IsWindowEnabled());
        EXPECT_FALSE(Button(d, 7).IsWindowEnabled());
        EXPECT_TRUE(Button(d, 5).IsWindowEnabled());
        EXPECT_EQ(Text(d, 1182), "CLN");
    });
}

// Every 500 ms the positions and the switches follow the machine: the carriage at its positive limit switch turns
// box 1163 red and leaves its other limit's box green; the boxes of bits that show red when clear are red on a
// machine that sets none of them; the carriage shows as its distance from home.
TEST_F(MotionDebugSim, StateDisplayFollowsTheMachine)
{
    CMotionDebugDlg dlg(app->Settings(), app->Machine(), nullptr);
    ui_test::AnswerNextDialog([&](CDialog& d) {
        EXPECT_EQ(Text(d, 1182), "CLN Zero");
        EXPECT_TRUE(ui_test::HasTimer(d.m_hWnd, kMovDbgTimer));
        PlaceCarriage(kFarEnd);
        ui_test::AdvanceTimers(500);
        EXPECT_EQ(BoxState(d, 1163), 1);
        EXPECT_EQ(BoxState(d, 1164), 0);
        EXPECT_EQ(BoxState(d, 1181), 1);
        EXPECT_EQ(BoxState(d, 1188), 1);
        EXPECT_EQ(Text(d, kMdCarriageText), std::to_string(kTravel - kZeroOffset));
        EXPECT_EQ(Text(d, kMdHeightText), std::to_string(0x8000));
        PlaceCarriage(double(kXHome) - 1234);
        ui_test::AdvanceTimers(500);
        EXPECT_EQ(BoxState(d, 1163), 0);
        EXPECT_EQ(Text(d, kMdCarriageText), "001234");
        Click(d, IDCANCEL);
    });
    (void)dlg.DoModal();
}

} // namespace
