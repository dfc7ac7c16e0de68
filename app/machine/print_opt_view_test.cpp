// The print options page on the simulated printer with the language pack as it ships: its fields loaded and
// applied in each length unit, the option words rebuilt, the machine-type, feature and access rules, the UV lamp
// boxes, the print mode and font choices, and what apply hands the driver and the parameter file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/machine/print_opt_view.h"
#include "app/machine/testing/maint_sim_fixture.h"
#include "common/record_flags.h"
#include "common/units.h"

namespace {

class PrintOptSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        tag_PRINT_PARAM& p = App().Settings().MutableParam();
        p = *App().Machine().Driver().GetCurrentParameter();
        p.fXDpi = 720.0f;
        App().Settings().SetLoaded(true);
        ASSERT_TRUE(parent.CreateEx(0, "OptParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0));
    }
    void TearDown() override
    {
        if (page) page->DestroyWindow();
        delete page;
        parent.DestroyWindow();
        MachineSim::TearDown();
    }
    void SetMachineType(uint32_t type)
    {
        App().Settings().MutableParam().nMachineType = type;
        App().MachineConfig().SetMachineType(type);
    }
    void MakePage()
    {
        if (page) {
            page->DestroyWindow();
            delete page;
        }
        page = CPrintOptView::Make(PrintOptOwnersOf(App()), &parent);
        ASSERT_NE(page, nullptr);
        page->ShowWindow(SW_SHOW);
    }
    std::string Shown(UINT id)
    {
        CString s;
        page->GetDlgItemText(int(id), s);
        return s.GetString();
    }
    float ShownNumber(UINT id) { return std::stof(Shown(id)); }
    void Type(UINT id, const char* text) { page->SetDlgItemText(int(id), text); }
    void Click(UINT id) { page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(UINT id)
    {
        CWnd* w = page->GetDlgItem(int(id));
        return w && w->IsWindowEnabled() != FALSE;
    }
    bool Visible(UINT id)
    {
        CWnd* w = page->GetDlgItem(int(id));
        return w && w->IsWindowVisible() != FALSE;
    }

    CWnd parent;
    CPrintOptView* page = nullptr;
};

// Lengths in millimetres, inches and mils (25.4 mm is 1 inch and goes back as 25.4), dots of the X resolution,
// thousandths, and the values kept at a floor; each shown, then stored back by apply.
TEST_F(PrintOptSim, FieldsAreShownInTheUnitAndStoredBack)
{
    struct Case
    {
        int unit;
        const char* inch; // 25.4 mm as shown
    };
    for (const Case c : {Case{kUnitMm, "25.4"}, Case{kUnitInch, "1"}, Case{kUnitMil, "1000"}}) {
        tag_PRINT_PARAM& p = App().Settings().MutableParam();
        SetMachineType(0);
        App().RunSettings().SetUiUnit(uint32_t(c.unit));
        p.fLabelGapMm = 25.4f;
        p.nXRampDots = 720; // 25.4 mm at 720 dpi
        p.nFlashBeforePatternMs = 2700;
        p.nPurgeTime = 2500;
        p.nPrintOpt192 = 4200;
        p.fPrintOpt168 = 150.0f;
        p.Media.nStartEdge = 80000000 - 1440;
        p.Media.nWidth = 7200;
        p.Media.nThickness = 12345; // 1.2345 mm, shown to 0.1 truncated
        MakePage();
        EXPECT_EQ(ShownNumber(1046), std::stof(c.inch)) << c.unit;
        EXPECT_EQ(ShownNumber(1009), std::stof(c.inch)) << c.unit;
        EXPECT_EQ(ShownNumber(1045), 2.0f) << "the integer quotient";
        EXPECT_EQ(ShownNumber(1040), 2.5f);
        EXPECT_EQ(ShownNumber(1194), 4.0f);
        EXPECT_EQ(ShownNumber(kPoMediaStart), MmToUnit(50.8f, c.unit));
        EXPECT_EQ(ShownNumber(kPoMediaWidth), MmToUnit(254.0f, c.unit));
        EXPECT_EQ(Shown(kPoMediaThickness), "1.2");
        Type(1045, "1.5");
        Type(1192, "50");
        Type(1040, "0.75");
        Click(kPoApply);
        EXPECT_EQ(p.fLabelGapMm, 25.4f) << c.unit;
        EXPECT_EQ(p.nXRampDots, 720) << c.unit;
        EXPECT_EQ(p.nFlashBeforePatternMs, 1500u);
        EXPECT_EQ(p.nPurgeTime, 750);
        EXPECT_EQ(p.nPrintOpt192, 4000u);
        EXPECT_EQ(p.fPrintOpt168, 100.0f);
        EXPECT_EQ(Shown(1192), "100");
        EXPECT_EQ(p.Media.nStartEdge, 80000000 - 1440);
        EXPECT_EQ(p.Media.nWidth, 7200);
        EXPECT_EQ(p.Media.nFarEdge, 80000000 - 1440 - 7200);
        page->LoadSettings();
        EXPECT_EQ(Shown(1045), "1");
    }
}

// Apply rebuilds the option word: the bits it owns cleared first (4, 9..12, 14 and 18 stay so), the boxes' bits
// set, bits 19 and 25 put back as loaded; the clean option word is rebuilt from zero with bit 0 kept; list 1099
// at index 3 turns colour bars off, a loaded block without them shows index 3 whatever bits 6..7 hold.
TEST_F(PrintOptSim, ApplyRebuildsTheOptionWords)
{
    tag_PRINT_PARAM& p = App().Settings().MutableParam();
    SetMachineType(0);
    p.dwConfigOptions |= config_opt::kUvLamps;
    p.dwPrintOptions = 0xFFFFFFFFu & ~print_opt::kLeadInByMargin;
    p.dwCleanOptions = 0xFFFFFFFFu;
    p.bColourBars = 0;
    MakePage();
    EXPECT_EQ(page->m_nColourBarSide, 3);
    EXPECT_EQ(page->IsDlgButtonChecked(1074), UINT(BST_CHECKED)) << "on while its bit is clear";
    Click(kPoApply);
    EXPECT_EQ(p.dwPrintOptions & 0x00045E10u, 0u) << "bits 4, 9..12, 14 and 18";
    EXPECT_EQ(p.dwPrintOptions & (options_page::kKept19 | print_opt::kFlashWhileCapped),
              options_page::kKept19 | print_opt::kFlashWhileCapped);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kColourBarSideMask, 0u);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kLeadInByMargin, 0u);
    // The other bits stay set, among them box 1110's (over-travel feed), which this page holds without showing it.
    EXPECT_EQ(p.dwPrintOptions & 0xFFFFFFFFu & ~(0x00045E10u | print_opt::kLeadInByMargin | 0xC0u),
              0xFFFFFFFFu & ~(0x00045E10u | print_opt::kLeadInByMargin | 0xC0u));
    EXPECT_EQ(p.bColourBars, 0u);
    EXPECT_EQ(p.dwCleanOptions, 0xFu | 0xE00u);
    // A side chosen, the lead-in box cleared, the over-travel box kept from its bit on machine type 1.
    page->m_nColourBarSide = 2;
    page->UpdateData(FALSE);
    page->CheckDlgButton(1074, 0);
    SetMachineType(1);
    Click(kPoApply);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kColourBarSideMask, 2u << 6);
    EXPECT_EQ(p.bColourBars, 1u);
    EXPECT_NE(p.dwPrintOptions & print_opt::kLeadInByMargin, 0u);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kOverTravelFeed, 0u) << "never on machine type 1";
}

// Machine type 1 keeps the media start and width in millimetres at most 1000, the start edge at 80,000,000 and a
// width of 5000 mm in dots; its own controls are hidden or disabled.
TEST_F(PrintOptSim, FlatbedMediaAreMillimetres)
{
    tag_PRINT_PARAM& p = App().Settings().MutableParam();
    SetMachineType(1);
    p.dwConfigOptions |= config_opt::kCleaning;
    p.fMediaStartMm = 12.5f;
    p.fMediaWidthMm = 300.0f;
    MakePage();
    EXPECT_EQ(Shown(kPoMediaStart), "12.5");
    EXPECT_EQ(Shown(kPoMediaWidth), "300");
    EXPECT_FALSE(Visible(1110));
    EXPECT_FALSE(Visible(1074));
    EXPECT_FALSE(Enabled(kPoMediaStart)) << "without a level";
    page->SetAccessLevel(TRUE, FALSE);
    EXPECT_TRUE(Enabled(kPoMediaStart));
    Type(kPoMediaStart, "1200");
    Type(kPoMediaWidth, "640");
    Click(kPoApply);
    EXPECT_EQ(p.fMediaStartMm, 1000.0f);
    EXPECT_EQ(p.fMediaWidthMm, 640.0f);
    EXPECT_EQ(p.Media.nStartEdge, 80000000);
    EXPECT_EQ(p.Media.nWidth, MmToDots(5000.0, 720.0));
}

// The UV lamp boxes: without a level a click writes the option word at once and the last box cannot be cleared;
// with a level the boxes wait for apply.
TEST_F(PrintOptSim, UvLampBoxesWithAndWithoutALevel)
{
    tag_PRINT_PARAM& p = App().Settings().MutableParam();
    p.dwConfigOptions |= config_opt::kUvLamps;
    p.dwPrintOptions = (p.dwPrintOptions & ~print_opt::kUvLampMask) | options_page::kUvLamp2;
    MakePage();
    page->CheckDlgButton(1115, 1);
    Click(1115);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kUvLampMask, options_page::kUvLamp2 | options_page::kUvLamp3);
    page->CheckDlgButton(1114, 0);
    Click(1114);
    page->CheckDlgButton(1115, 0);
    Click(1115);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kUvLampMask, options_page::kUvLamp3) << "the last one stays";
    EXPECT_EQ(page->IsDlgButtonChecked(1115), 1u);
    page->SetAccessLevel(TRUE, TRUE);
    page->CheckDlgButton(1116, 1);
    Click(1116);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kUvLampMask, options_page::kUvLamp3) << "waits for apply";
    Click(kPoApply);
    EXPECT_EQ(p.dwPrintOptions & print_opt::kUvLampMask, options_page::kUvLamp3 | options_page::kUvLamp4);
}

// The template by the feature mask, and the controls each level opens with each mask.
TEST_F(PrintOptSim, TemplateAndEnabledControlsFollowMaskAndLevel)
{
    struct Case
    {
        uint32_t features; // configuration option bits 8..11
        UINT templateId;
    };
    for (const Case c : {Case{0, kPrintOptTemplateSmall}, Case{config_opt::kCleaning, kPrintOptTemplateFull},
                         Case{config_opt::kCapByHeight, kPrintOptTemplateFull},
                         Case{config_opt::kMediaDetection, kPrintOptTemplateSmall}}) {
        App().Settings().MutableParam().dwConfigOptions = c.features;
        MakePage();
        EXPECT_EQ(page->GetTemplateId(), c.templateId) << c.features;
        EXPECT_EQ(page->GetDlgItem(1024) != nullptr, c.templateId == kPrintOptTemplateFull);
        struct Level
        {
            BOOL any, service;
        };
        for (const Level l : {Level{FALSE, FALSE}, Level{TRUE, FALSE}, Level{FALSE, TRUE}, Level{TRUE, TRUE}}) {
            page->SetAccessLevel(l.any, l.service);
            const bool level = l.any || l.service;
            EXPECT_EQ(Enabled(1029), level);
            EXPECT_EQ(Enabled(1192), level && (c.features & config_opt::kCapByHeight));
            EXPECT_EQ(Enabled(1021), level && (c.features & config_opt::kCleaning));
            EXPECT_EQ(Enabled(1009), l.service != FALSE);
            EXPECT_EQ(Visible(kPoModeEditor), level);
            EXPECT_EQ(Visible(1124), level);
        }
    }
}

// The chosen print mode becomes the current one and is named in the profile; the font dialog's choice is the
// application's font and is stored.
TEST_F(PrintOptSim, PrintModeAndFontChoices)
{
    tag_PRTMODE_PARAM mode{};
    std::strcpy(mode.szName, "Fast");
    std::filesystem::create_directories(App().ConfigLoad().MediumFolder());
    // An empty media folder: the manager takes it and has no modes yet.
    (void)App().DataFiles().PrintModes().Load(App().ConfigLoad().MediumFolder().c_str());
    ASSERT_NE(App().DataFiles().PrintModes().Add(mode, "Fast"), nullptr);
    ASSERT_NE(App().DataFiles().PrintModes().Add(mode, "Fine"), nullptr);
    App().DataFiles().SetCurrentPrintMode(App().DataFiles().PrintModes().GetAt(0));
    MakePage();
    auto* list = static_cast<CComboBox*>(page->GetDlgItem(kPoPrintModes));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetCurSel(), 0);
    list->SetCurSel(1);
    Click(kPoApply);
    EXPECT_EQ(App().DataFiles().CurrentPrintMode(), App().DataFiles().PrintModes().GetAt(1));
    EXPECT_EQ(App().GetProfileString("PRINTER", "RIPPM", ""), "Fine");

    LOGFONT chosen{};
    std::strcpy(chosen.lfFaceName, "Liberation Sans");
    ui_test::AnswerNextFontDialog(true, chosen);
    Click(kPoFont);
    EXPECT_EQ(App().ProgramFiles().FontName(), "Liberation Sans");
    EXPECT_EQ(App().GetProfileString("Option", "FontName", ""), "Liberation Sans");
    EXPECT_EQ(Shown(kPoFontName), "Liberation Sans");
}

// After apply the driver works with the application's block and the parameter file holds it. On the board: flash
// printing that was on went off and on again on every engine, and the ink cycle's timer took the page's two times
// (tenths of a second, the first in the high half of the timer word).
TEST_F(PrintOptSim, ApplyReachesTheDriverTheFileAndTheBoard)
{
    App().Machine().Driver().Ink().SetFlashPrint(1);
    MakePage();
    Type(1029, "3.5");
    Type(1225, "2.5");
    Type(1224, "1.5");
    const size_t flashesBefore = machine->FlashChanges().size();
    board->ClearLogs();
    Click(kPoApply);
    const std::vector<SimFlashChange> all = machine->FlashChanges();
    const std::vector<SimFlashChange> flashes(all.begin() + std::ptrdiff_t(flashesBefore), all.end());
    std::map<int, std::vector<bool>> byEngine;
    for (const SimFlashChange& f : flashes)
        byEngine[f.engine].push_back(f.on);
    ASSERT_FALSE(byEngine.empty()) << "flash printing was not switched";
    for (const auto& [engine, changes] : byEngine)
        EXPECT_EQ(changes, (std::vector<bool>{false, true})) << "engine " << engine;
    constexpr uint16_t kInkCycleTimer = 10; // the board's second timer
    std::vector<uint32_t> timer;
    for (const SimRegisterWrite& w : board->RegisterWrites())
        if (w.reg == kInkCycleTimer) timer.push_back(w.value);
    EXPECT_EQ(timer, (std::vector<uint32_t>{25u << 16 | 15u}));
    const tag_PRINT_PARAM& p = App().Settings().Param();
    EXPECT_EQ(p.fIdleFlashHz, 3.5f);
    // The checksum word is stored into the application's block by the save after the driver took it.
    EXPECT_EQ(std::memcmp(App().Machine().Driver().GetCurrentParameter(), &p, kPrintParamSumOffset), 0);
    std::ifstream f(App().ProgramFiles().AppDir() + "/sysparam.cfg", std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), sizeof p);
    EXPECT_EQ(std::memcmp(file.data(), &p, sizeof p), 0);
    EXPECT_EQ(App().Machine().Driver().Ink().GetFlashPrintState(), 1);
}

} // namespace

namespace {

// On a window narrower than the page, the page scrolls sideways until its apply button is in reach; on a wide one
// it does not scroll.
TEST_F(PrintOptSim, NarrowPageScrollsToItsApplyButton)
{
    MakePage();
    // The page's horizontal scroll bar: its range's top and the position it shows.
    auto range = [&] {
        int low = -1, high = -1;
        page->GetScrollRange(SB_HORZ, &low, &high);
        EXPECT_EQ(low, 0);
        return high;
    };
    page->MoveWindow(0, 0, 1200, 600);
    EXPECT_EQ(range(), 0);
    page->MoveWindow(0, 0, 400, 600);
    ASSERT_GT(range(), 0);
    page->SendMessage(WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(page->GetScrollPos(SB_HORZ), range());
    CRect client, apply;
    page->GetClientRect(&client);
    page->GetDlgItem(kPoApply)->GetWindowRect(&apply);
    page->ScreenToClient(&apply);
    EXPECT_LE(apply.right, client.right);
    EXPECT_GE(apply.left, client.left);
    page->SendMessage(WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(page->GetScrollPos(SB_HORZ), 0);
}

} // namespace
