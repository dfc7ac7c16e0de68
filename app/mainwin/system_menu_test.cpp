// The system menu's model over the access level and the print state, the step-adjust items from the current
// configuration record and the recent prints given; and the model put on the program's own popup.
#include "app/controls/velkor_resources.h"
#include "app/mainwin/system_menu.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace sys_cmd;

TEST(SystemMenu, ItemsFollowTheAccessLevelAndThePrintState)
{
    struct Case
    {
        UINT level;
        bool printing;
        UINT passwordText;
        bool resetTaskId, systemReset, motionDebug;
    } cases[] = {
        {0, false, kLoginText, false, true, false}, {0, true, kLoginText, false, false, false},
        {1, false, kLogoutText, false, true, true}, {1, true, kLogoutText, false, false, false},
        {2, false, kLogoutText, true, true, true},  {2, true, kLogoutText, true, false, false},
        {3, false, kLogoutText, true, true, true},
    };
    for (const Case& c : cases) {
        SystemMenuState s;
        s.accessLevel = c.level;
        s.printing = c.printing;
        const SystemMenuModel m = BuildSystemMenu(s);
        const std::string at = "level " + std::to_string(c.level) + (c.printing ? ", printing" : ", idle");
        EXPECT_EQ(m.passwordText, c.passwordText) << at;
        EXPECT_EQ(m.enabled.at(kResetTaskId), c.resetTaskId) << at;
        EXPECT_EQ(m.enabled.at(kSystemReset), c.systemReset) << at;
        EXPECT_EQ(m.enabled.at(kMotionDebug), c.motionDebug) << at;
        EXPECT_TRUE(m.enabled.at(kVerticalStep)) << at;
        EXPECT_EQ(m.removed, (std::set<UINT>{kWhiteTest, kUsageInfo, kNoticeA, kNoticeB})) << at;
        // An item greyed by the access level says what it waits for; one greyed by the print state needs no word.
        std::map<UINT, UINT> waits;
        if (c.level == 0) waits = {{kResetTaskId, kNeedLoginText}, {kMotionDebug, kNeedLoginText}};
        if (c.level == 1) waits = {{kResetTaskId, kNeedLevelTwoText}};
        EXPECT_EQ(m.waitsFor, waits) << at;
    }
}

TEST(SystemMenu, StepAdjustItemsComeFromTheRecordsPassTable)
{
    auto record = std::make_unique<tag_PrintHeadOpt>();
    std::memset(record.get(), 0, sizeof *record);
    record->dwPassRow[0] = (1u << 8) | 1; // in use, no name
    record->dwPassRow[1] = (2u << 8);     // not in use
    record->dwPassRow[3] = (4u << 8) | 1; // in use, named
    record->dwPassRow[23] = (24u << 8) | 1;
    std::strcpy(record->szPassComment[1], "unused");
    std::strcpy(record->szPassComment[3], "Fine 4");
    std::memset(record->szPassComment[23], 'x', sizeof record->szPassComment[23]); // a name without its zero
    SystemMenuState s;
    s.record = record.get();
    const SystemMenuModel m = BuildSystemMenu(s);
    ASSERT_EQ(m.stepAdjust.size(), 3u);
    EXPECT_EQ(m.stepAdjust[0].id, 19801u);
    EXPECT_EQ(m.stepAdjust[0].text, "1 PASS");
    EXPECT_EQ(m.stepAdjust[1].id, 19804u);
    EXPECT_EQ(m.stepAdjust[1].text, "Fine 4");
    EXPECT_EQ(m.stepAdjust[2].id, 19824u);
    EXPECT_EQ(m.stepAdjust[2].text, std::string(16, 'x'));
    EXPECT_TRUE(BuildSystemMenu(SystemMenuState{}).stepAdjust.empty()) << "no record, no items";
}

TEST(SystemMenu, RecentPrintsListTheTasksGiven)
{
    SystemMenuState s;
    EXPECT_TRUE(BuildSystemMenu(s).recent.empty());
    s.tasks = {"first", "second"};
    const SystemMenuModel m = BuildSystemMenu(s);
    ASSERT_EQ(m.recent.size(), 2u);
    EXPECT_EQ(m.recent[1].id, 19901u);
    EXPECT_EQ(m.recent[1].text, "second");
    // Eleven ids in all: a longer list shows its first eleven.
    s.tasks.assign(14, "t");
    EXPECT_EQ(BuildSystemMenu(s).recent.back().id, 19910u);
}

// The model on the popup of the program's own menu 142, as the menu would show it.
TEST(SystemMenu, TheProgramsPopupTakesTheModel)
{
    AfxUiInit();
    UseVelkorResources();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kSystemMenuId));
    CMenu* system = FindSystemMenu(menu);
    ASSERT_NE(system, nullptr);
    auto record = std::make_unique<tag_PrintHeadOpt>();
    std::memset(record.get(), 0, sizeof *record);
    record->dwPassRow[1] = 1;
    SystemMenuState s;
    s.accessLevel = 1;
    s.printing = true;
    s.record = record.get();
    const std::map<UINT, CString> texts{
        {kLogoutText, "logout"}, {kRecentNoneText, "none yet"}, {kNeedLevelTwoText, " (level 2)"}};
    ApplySystemMenu(BuildSystemMenu(s), *system, [&](UINT id) { return texts.at(id); });
    std::map<UINT, bool> shown;
    std::string password, resetTaskId;
    for (int i = 0; i < system->GetMenuItemCount(); ++i) {
        const UINT id = system->GetMenuItemID(i);
        shown[id] = !(system->GetMenuState(UINT(i), MF_BYPOSITION) & MF_GRAYED);
        CString text;
        (void)system->GetMenuString(UINT(i), text, MF_BYPOSITION);
        if (id == kMaintPassword) password = text.GetString();
        if (id == kResetTaskId) resetTaskId = text.GetString();
    }
    EXPECT_EQ(password, "logout");
    EXPECT_EQ(resetTaskId, "任务编号清零 (level 2)") << "greyed at level 1: it says what it waits for";
    for (UINT gone : {kWhiteTest, kUsageInfo, kNoticeA, kNoticeB})
        EXPECT_EQ(shown.count(gone), 0u) << gone;
    EXPECT_FALSE(shown.at(kResetTaskId));
    EXPECT_FALSE(shown.at(kSystemReset));
    EXPECT_FALSE(shown.at(kMotionDebug));
    // No task: the popup opens on one greyed line that says why there is nothing to choose.
    EXPECT_FALSE(system->GetMenuState(UINT(kRecentPopup), MF_BYPOSITION) & MF_GRAYED);
    CMenu* recent = system->GetSubMenu(kRecentPopup);
    ASSERT_EQ(recent->GetMenuItemCount(), 1);
    EXPECT_EQ(recent->GetMenuItemID(0), kRecentNone);
    EXPECT_TRUE(recent->GetMenuState(0, MF_BYPOSITION) & MF_GRAYED);
    CString none;
    (void)recent->GetMenuString(0, none, MF_BYPOSITION);
    EXPECT_STREQ(none.GetString(), "none yet");
    CMenu* steps = system->GetSubMenu(kCalibrationPopup)->GetSubMenu(kStepAdjustPopup);
    ASSERT_EQ(steps->GetMenuItemCount(), 1) << "the placeholder gives way to the pass count in use";
    EXPECT_EQ(steps->GetMenuItemID(0), 19802u);
    CString text;
    (void)steps->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_STREQ(text.GetString(), "2 PASS");
    // The run's record of what the popup offers: greyed items marked, the nested popups in brackets.
    const std::string described = DescribeMenu(*system);
    for (const char* part : {"32776 ", "32797(grey)", "32806(grey)", "[19802]", "[19911(grey)]"})
        EXPECT_NE(described.find(part), std::string::npos) << part << " in " << described;
    EXPECT_EQ(described.find("32825"), std::string::npos) << described;
}

} // namespace
