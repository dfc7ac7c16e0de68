// The maintenance view on the simulated printer: its painted tab strip, tab order and clicks, the settings it
// copies into its pages, and what it hands the pages that take it (unit, access flags). Pages of other rooms are
// stood in for by small pages of the test's own with the members the view looks for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/machine/maint_view.h"
#include "app/machine/testing/maint_sim_fixture.h"
#include "common/record_flags.h"

namespace {

// A page of the test: a child dialog with a template of the test's own, noting what the view hands it.
class CStandInPage : public CDialog
{
  public:
    void SetUiUnit(int unit, LPCTSTR text) { calls.push_back("unit " + std::to_string(unit) + " " + text); }
    void SetAccessLevel(BOOL any, BOOL service)
    {
        calls.push_back("access " + std::to_string(any) + " " + std::to_string(service));
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        calls.push_back(dx->m_bSaveAndValidate ? "save" : "show");
        CDialog::DoDataExchange(dx);
    }
    std::vector<std::string> calls;
};
// The temperature and voltage page takes the any-level flag only.
class CStandInTVPage : public CDialog
{
  public:
    void SetAccessLevel(BOOL any) { calls.push_back("access " + std::to_string(any)); }
    void TakeMaintSettings(const MaintSettings& s) { spotColours = s.spotColours; }
    std::vector<std::string> calls;
    uint32_t spotColours = 0;
};
// The calibration page's speed list.
class CStandInAdjustPage : public CStandInPage
{
  public:
    int GetSpeedSelection() const { return speed; }
    void RefreshFields() { calls.push_back("refresh"); }
    int speed = -1;
};

class MaintViewSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        auto pack = std::make_shared<CResourcePack>();
        std::string text;
        for (UINT id : {kTVSetTemplate, kMotionTemplate, kHeadHeightTemplate, kAdjustTemplate})
            text += "DIALOG " + std::to_string(id) + " 0 0 200 100\n  STYLE WS_CHILD\nEND\n";
        std::string error;
        ASSERT_TRUE(pack->LoadText(text, "", &error)) << error;
        CResourceChain::Get().AddModule("MaintViewPages", pack, 0);
        ASSERT_TRUE(parent.CreateEx(0, "MaintParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600), nullptr, 0));
    }
    void TearDown() override
    {
        view.reset();
        parent.DestroyWindow();
        CResourceChain::Get().RemoveModule("MaintViewPages");
        MachineSim::TearDown();
    }
    // The view with the stand-in pages added in an order of their own.
    void MakeView()
    {
        view = std::make_unique<CMaintView>(App());
        view->LoadSettings();
        ASSERT_TRUE(view->Create(CRect(0, 0, 800, 500), &parent));
        view->AddPage(adjust, kAdjustTemplate, kAdjustTitle);
        view->AddPage(headHeight, kHeadHeightTemplate, kHeadHeightTitle);
        view->AddPage(tv, kTVSetTemplate, kTVSetTitle);
        view->AddPage(motion, kMotionTemplate, kMotionTitle);
        view->ShowFirstPage();
        view->UpdateWindow();
    }
    std::vector<UINT> Order() const
    {
        std::vector<UINT> ids;
        for (tag_MaintTabItem* e = view->FirstEntry(); e; e = e->pNext)
            ids.push_back(e->nTemplateId);
        return ids;
    }

    CWnd parent;
    CStandInPage motion, headHeight;
    CStandInTVPage tv;
    CStandInAdjustPage adjust;
    std::unique_ptr<CMaintView> view;
};

TEST_F(MaintViewSim, TabsComeInTheirOrderWithTheHeadHeightPageOnlyWithItsModule)
{
    for (bool module : {false, true}) {
        App().m_SysParam.dwConfigOptions = module ? config_opt::kHeightDetector : 0;
        MakeView();
        const std::vector<UINT> expected =
            module ? std::vector<UINT>{kTVSetTemplate, kMotionTemplate, kHeadHeightTemplate, kAdjustTemplate,
                                       kSysInfoTemplate}
                   : std::vector<UINT>{kTVSetTemplate, kMotionTemplate, kAdjustTemplate, kSysInfoTemplate};
        EXPECT_EQ(Order(), expected) << module;
        EXPECT_EQ(headHeight.GetSafeHwnd() != nullptr, module);
        view.reset();
    }
}

// Each header is its title's width plus 60 pixels, neighbours share a pixel, the current one is drawn with the
// current tab's picture and the others with the strip's; a click on a header shows its page.
TEST_F(MaintViewSim, StripIsPaintedAndAClickChoosesItsPage)
{
    MakeView();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    font.CreatePointFont(100, "Arial");
    dc.SelectObject(&font);
    CBitmap tab, current;
    ASSERT_TRUE(tab.LoadBitmap(kMaintTabBitmap));
    ASSERT_TRUE(current.LoadBitmap(kMaintTabCurrentBitmap));
    auto check = [&](tag_MaintTabItem* chosen) {
        CBitmap picture;
        picture.Attach(ui_test::GrabWindow(view->GetSafeHwnd()));
        int left = -1;
        for (tag_MaintTabItem* e = view->FirstEntry(); e; e = e->pNext) {
            EXPECT_EQ(e->rcHeader, CRect(left, 0, left + dc.GetTextExtent(e->szTitle).cx + 60, 24)) << e->szTitle;
            left = e->rcHeader.right - 1;
            // The pictures are plain along a row; row 2 holds no text.
            const COLORREF want = (e == chosen ? current : tab).GetPixel(0, 2);
            EXPECT_EQ(picture.GetPixel(e->rcHeader.left + 4, 2), want) << e->szTitle;
        }
        EXPECT_EQ(picture.GetPixel(left + 10, 2), tab.GetPixel(0, 2)) << "the rest of the strip";
    };
    ASSERT_EQ(view->CurrentEntry(), view->FirstEntry());
    EXPECT_TRUE(tv.IsWindowVisible());
    check(view->FirstEntry());
    tag_MaintTabItem* second = view->FirstEntry()->pNext;
    ui_test::Mouse(view->GetSafeHwnd(), WM_LBUTTONDOWN, second->rcHeader.left + 5, 10);
    view->UpdateWindow();
    EXPECT_EQ(view->CurrentEntry(), second);
    EXPECT_TRUE(motion.IsWindowVisible());
    EXPECT_FALSE(tv.IsWindowVisible());
    check(second);
}

// The settings: the selected calibration set's positions at the chosen speed go into the working record entry by
// entry through the channel map (a channel of 256 or more leaves its entry), the per-head words, the steps with
// row 0 from the one-pass step factor; the rest into the pages.
TEST_F(MaintViewSim, LoadSettingsMapsTheCalibrationSetIntoTheWorkingRecord)
{
    ASSERT_TRUE(App().m_Hollinager.LoadFromFile(VELKOR_SIMPRINTER "/PCS.pcm"));
    tag_PRINT_PARAM& p = App().m_SysParam;
    p.nColours = 2;
    p.nGroups = 1;
    p.nSplitCount = 2;
    p.nCalibSet = 1;
    // Entry (colour, group, split) -> channel: (0,0,0) 5, (0,0,1) 300, (1,0,0) 7, (1,0,1) 6.
    p.dwChannelMap[0][0][0] = 5;
    p.dwChannelMap[0][0][1] = 300;
    p.dwChannelMap[1][0][0] = 7;
    p.dwChannelMap[1][0][1] = 6;
    for (int speed = 0; speed < 3; ++speed)
        for (int ch : {5, 6, 7})
            for (int d = 0; d < 2; ++d) {
                p.nCalib0[speed][ch][d] = -1;
                p.nCalib1[speed][ch][d] = 1000 * speed + 10 * ch + d;
            }
    p.nHeadBase[0][0] = 41;
    p.nHeadBase[1][0] = 42;
    for (int i = 0; i < 24; ++i)
        p.fStepFactor[i] = 500.0f + float(i);
    p.fPassStepFactor = 1.25f;
    p.nSpotColours = 3;
    const tag_PrintHeadOpt before = *App().m_Hollinager.GetCurHeadOpt();
    struct Case
    {
        int selection; // the calibration page's speed list
        int speed;     // the speed taken
    };
    MakeView();
    for (const Case c : {Case{-1, 0}, Case{1, 1}, Case{5, 2}}) {
        adjust.speed = c.selection;
        ASSERT_TRUE(view->LoadSettings());
        const tag_PrintHeadOpt& r = view->Settings().record;
        const int s = 1000 * c.speed;
        EXPECT_EQ(r.nPosB[0][0], s + 50) << c.selection;
        EXPECT_EQ(r.nPosB[0][1], s + 51);
        EXPECT_EQ(r.nPosB[1][0], before.nPosB[1][0]) << "channel 300 leaves its entry";
        EXPECT_EQ(r.nPosB[1][1], before.nPosB[1][1]);
        EXPECT_EQ(r.nPosB[8 * 16][0], s + 70);
        EXPECT_EQ(r.nPosB[8 * 16 + 1][1], s + 61);
        EXPECT_EQ(r.nPosB[2][0], before.nPosB[2][0]) << "beyond the split count";
    }
    const tag_PrintHeadOpt& r = view->Settings().record;
    EXPECT_EQ(r.dwHeadWord[0], 41u);
    EXPECT_EQ(r.dwHeadWord[8], 42u);
    EXPECT_EQ(r.fStdStep[0], 1.25f);
    EXPECT_EQ(r.fStdStep[23], 523.0f);
    EXPECT_EQ(tv.spotColours, 3u);
    EXPECT_EQ(std::memcmp(view->Settings().motion, reinterpret_cast<const uint8_t*>(&p) + 44, 88), 0);
}

// The unit and the access flags reach each page that takes them; the data exchange reaches the calibration,
// motion and temperature pages, the calibration page refreshing its fields after it.
TEST_F(MaintViewSim, PagesThatExistTakeUnitFlagsAndExchange)
{
    App().m_SysParam.dwConfigOptions = config_opt::kHeightDetector;
    MakeView();
    for (auto* page : {&motion, &headHeight, static_cast<CStandInPage*>(&adjust)})
        page->calls.clear();
    view->SetUiUnit(1, "inch");
    for (uint32_t level = 0; level <= 3; ++level)
        view->ApplyAccessLevel(level);
    view->UpdatePages(TRUE);
    const std::vector<std::string> flags = {"access 0 0", "access 1 0", "access 1 1", "access 1 0"};
    std::vector<std::string> expected = {"unit 1 inch"};
    expected.insert(expected.end(), flags.begin(), flags.end());
    EXPECT_EQ(headHeight.calls, expected);
    expected.push_back("save");
    EXPECT_EQ(motion.calls, expected);
    expected.push_back("refresh");
    EXPECT_EQ(adjust.calls, expected);
    EXPECT_EQ(tv.calls, (std::vector<std::string>{"access 0", "access 1", "access 1", "access 1"}));
}

} // namespace
