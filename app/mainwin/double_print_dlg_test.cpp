/*
 * Drives the double-print dialog through a recording driver that logs each call as a string and
 * reports the adjusting state from a field the tests set. The fixture builds the dialog template
 * in memory with one control per id, stacked 11 units apart, and registers it in the resource
 * chain. It then loads the fields from the fixture application's settings and creates the dialog
 * modeless. Tests click by sending BN_CLICKED commands and fire the one-second timer with
 * AdvanceTimers.
 */
#include "app/core/print_road.h"
#include "app/mainwin/double_print_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/testing/app_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

// calls keeps the order of driver calls. adjusting starts at 1, so the apply buttons stay disabled
// until a test clears it.
class CRecordingDriver : public CDoublePrintDriver
{
  public:
    std::vector<std::string> calls;
    int adjusting = 1;
    void Pause() override { calls.push_back("Pause"); }
    void Continue() override { calls.push_back("Continue"); }
    void ChangePrtPosition(float dx, float dy1, float dy2, float dy3, int mode) override
    {
        char s[96];
        // %g prints 2.0f as "2" and -1.0f as "-1", which the expected strings rely on.
        std::snprintf(s, sizeof s, "ChangePrtPosition %g %g %g %g %d", dx, dy1, dy2, dy3, mode);
        calls.push_back(s);
    }
    int IsImgPrtPosIsAdjusting() override { return adjusting; }
    void ApplyAndSave() override { calls.push_back("ApplyAndSave"); }
};

class DoublePrint : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        clockScope = std::make_unique<CClockScope>(clock);
        pack = std::make_shared<CResourcePack>();
        CDialogTemplate t;
        t.id = kDoublePrintTemplate;
        t.cx = 300;
        t.cy = 200;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        int y = 0;
        auto add = [&](UINT id, const char* cls, DWORD style) {
            CDlgItemTemplate c;
            c.id = id;
            c.cls = cls;
            c.style = WS_CHILD | WS_VISIBLE | style;
            c.x = 5;
            c.y = (y += 11);
            c.cx = 60;
            c.cy = 10;
            t.items.push_back(c);
        };
        for (UINT id : {kDpValueA, kDpValueB, kDpShiftX, kDpShiftY1, kDpShiftY2, kDpShiftY3, kDpValueC, kDpValueD,
                        kDpValueE, kDpValueF, kDpValueG})
            add(id, "Edit", WS_TABSTOP);
        for (UINT id : {UINT(kDpSwitchH), 1112u, 1113u, 1114u, 1115u})
            add(id, "Button", BS_AUTOCHECKBOX);
        for (UINT id : {kDpPause, kDpApplyContinue, kDpApplyPosition, kDpSave})
            add(id, "Button", BS_PUSHBUTTON);
        pack->AddDialog(t);
        CResourceChain::Get().AddModule("DoublePrintTest", pack, 0);
        // Empties any queued message boxes, so each test counts only the ones it causes.
        ui_test::TakeMessageBoxes();
        // Passing &driver keeps the dialog from making its own application driver, so the calls
        // land in the recording driver.
        dlg = std::make_unique<CDoublePrintDlg>(app->Road(), app->Settings(), nullptr, &driver);
        // Loaded before Create, so the first data exchange during dialog initialisation shows the
        // settings' values.
        dlg->LoadFromParams();
        ASSERT_TRUE(dlg->Create(kDoublePrintTemplate, nullptr));
    }
    void TearDown() override
    {
        dlg->DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("DoublePrintTest");
        clockScope.reset();
    }
    void Set(UINT id, const char* text) { dlg->SetDlgItemText(int(id), text); }
    void Click(UINT id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    BOOL Enabled(UINT id) { return dlg->GetDlgItem(int(id))->IsWindowEnabled(); }
    // Here Y2 - Y1 = 5, inside the allowed spread, so this set passes validation on its own.
    void SetAll()
    {
        const std::pair<UINT, const char*> values[] = {{kDpValueA, "0.5"}, {kDpValueB, "0.6"}, {kDpShiftX, "2"},
                                                       {kDpShiftY1, "5"},  {kDpShiftY2, "10"}, {kDpShiftY3, "1"},
                                                       {kDpValueC, "3"},   {kDpValueD, "4"},   {kDpValueE, "101"},
                                                       {kDpValueF, "102"}, {kDpValueG, "1.5"}};
        for (auto& [id, text] : values)
            Set(id, text);
        dlg->CheckDlgButton(kDpSwitchH, 1);
    }

    CVirtualClock clock;
    std::unique_ptr<CClockScope> clockScope;
    std::shared_ptr<CResourcePack> pack;
    CRecordingDriver driver;
    std::unique_ptr<CDoublePrintDlg> dlg;
};

// Apply and continue writes its eight values, applies and saves them, asks for the position change and continues;
// both apply buttons stay disabled until a tick of timer 2015 finds the change done; the shifts go back to 0.
TEST_F(DoublePrint, ApplyAndContinueUntilTheChangeIsDone)
{
    // Pause only pulls the fields in and asks the driver to pause; it writes nothing to the
    // settings.
    Click(kDpPause);
    EXPECT_EQ(driver.calls, std::vector<std::string>{"Pause"});
    driver.calls.clear();
    SetAll();
    Click(kDpApplyContinue);
    // The Continue comes last because StartAdjusting runs after the position change is requested.
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"ApplyAndSave", "ChangePrtPosition 2 5 10 1 0", "Continue"}));
    const tag_PRINT_PARAM& p = app->Settings().Param();
    EXPECT_EQ(p.fMaxXShiftMm, 0.5f);
    EXPECT_EQ(p.fDoubleYLimitMm, 0.6f);
    EXPECT_EQ(p.fDoublePrint[0], 101.0f);
    EXPECT_EQ(p.fDoublePrint[1], 102.0f);
    EXPECT_EQ(p.fDoublePrint[2], 3.0f);
    EXPECT_EQ(p.fDoublePrint[3], 4.0f);
    EXPECT_EQ(p.fXOffsetCorr, 1.5f);
    EXPECT_EQ(p.bXOffsetCorr, 1u);
    EXPECT_FALSE(Enabled(kDpApplyContinue));
    EXPECT_FALSE(Enabled(kDpApplyPosition));
    // Reading back the fields shows the zeroed shifts that StartAdjusting pushed to the edit
    // boxes.
    ASSERT_TRUE(dlg->UpdateData(TRUE));
    EXPECT_EQ(dlg->m_fShiftX, 0.0f);
    EXPECT_EQ(dlg->m_fShiftY2, 0.0f);

    // Three ticks pass while adjusting is still 1, so nothing is re-enabled.
    ui_test::AdvanceTimers(3000);
    EXPECT_FALSE(Enabled(kDpApplyContinue)) << "the driver still moves the print position";
    driver.adjusting = 0;
    ui_test::AdvanceTimers(1000);
    EXPECT_TRUE(Enabled(kDpApplyContinue));
    EXPECT_TRUE(Enabled(kDpApplyPosition));

    driver.calls.clear();
    Set(kDpShiftY1, "-1");
    Click(kDpApplyPosition);
    // Only Y1 was entered after the reset, so the other shifts go as 0, and mode 1 marks the
    // position-only apply.
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"ApplyAndSave", "ChangePrtPosition 0 -1 0 0 1", "Continue"}));
}

// Shifts whose Y2 - Y1 lies outside -40..40 are refused by the validation message: nothing is written and the
// driver is not asked; the limits themselves pass.
TEST_F(DoublePrint, YSpreadOutsideFortyIsRefused)
{
    struct Case
    {
        const char *y1, *y2;
        bool ok;
    };
    // The spreads 40.5 and -40.5 fail; 40 and -40 sit exactly on the limits and pass.
    const Case cases[] = {{"0", "40.5", false}, {"20", "-20.5", false}, {"-10", "30", true}, {"30", "-10", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y1 << " " << c.y2);
        // Zeroed before each case, so a stored value of 0.5 shows that the apply went through.
        app->Settings().MutableParam().fMaxXShiftMm = 0;
        driver.calls.clear();
        driver.adjusting = 0;
        ui_test::AdvanceTimers(1000); // buttons enabled again
        SetAll();
        Set(kDpShiftY1, c.y1);
        Set(kDpShiftY2, c.y2);
        Click(kDpApplyContinue);
        auto boxes = ui_test::TakeMessageBoxes();
        // A refused spread shows one validation message box; an accepted one shows none.
        EXPECT_EQ(boxes.size(), c.ok ? 0u : 1u);
        EXPECT_EQ(app->Settings().Param().fMaxXShiftMm, c.ok ? 0.5f : 0.0f);
        EXPECT_EQ(driver.calls.empty(), !c.ok);
    }
}

// Save with all four option checks cleared stores word 1 and shows check 1112 set; other checks are stored as bits.
TEST_F(DoublePrint, SaveKeepsOneOptionOn)
{
    for (UINT id = 1112; id <= 1115; ++id)
        dlg->CheckDlgButton(int(id), 0);
    Click(kDpSave);
    EXPECT_EQ(app->Settings().Param().dwDoublePrintBits, 1u);
    EXPECT_EQ(dlg->IsDlgButtonChecked(1112), 1u);
    EXPECT_EQ(driver.calls, std::vector<std::string>{"ApplyAndSave"});
    dlg->CheckDlgButton(1112, 0);
    dlg->CheckDlgButton(1113, 1);
    dlg->CheckDlgButton(1115, 1);
    Click(kDpSave);
    // Checks 1113 and 1115 are options 1 and 3, giving 0x2 | 0x8 = 0xA.
    EXPECT_EQ(app->Settings().Param().dwDoublePrintBits, 0xAu);
}

} // namespace
