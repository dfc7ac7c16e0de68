#pragma once
// The main window's system menu: what it offers is worked out from the state first (a model that tests read
// without showing anything), then put on the popup loaded from the program's own menu 142.
#include "common/pcs_records.h"
#include "platform/ui/menu.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sys_cmd {
constexpr UINT kMaintPassword = 32776;
constexpr UINT kResetTaskId = 32777;
constexpr UINT kLoadParameters = 32790;
constexpr UINT kBackupParameters = 32791;
constexpr UINT kRegisterReport = 32794;
constexpr UINT kSystemReset = 32797;
constexpr UINT kVerticalStep = 32798;
constexpr UINT kNozzleStatus = 32800;
constexpr UINT kNoticeA = 32801;
constexpr UINT kNoticeB = 32802;
constexpr UINT kMotionDebug = 32806;
constexpr UINT kColourOffset = 32807;
constexpr UINT kNothing = 32808;
constexpr UINT kBidirLow = 32809, kBidirMiddle = 32810, kBidirHigh = 32811;
constexpr UINT kUnitMm = 32814, kUnitInch = 32815, kUnitMil = 32816;
constexpr UINT kWhiteTest = 32825;
constexpr UINT kUsageInfo = 32826;
// The step-adjust popup's placeholder, replaced by one item a pass count enabled in the record.
constexpr UINT kStepAdjustPlaceholder = 32772;
constexpr UINT kStepAdjustBase = 19800; // + pass count 1..24
constexpr UINT kRecentBase = 19900;     // + place in the recent prints, newest first
constexpr int kMaxRecent = 11;          // ids 19900..19910
// The recent prints' greyed line without a task (never chosen: no command behind it).
constexpr UINT kRecentNone = kRecentBase + kMaxRecent;
} // namespace sys_cmd

// The system menu's place in menu 142, and its popups' places in it.
constexpr UINT kSystemMenuId = 142;
constexpr const char* kSystemMenuName = "SYSTEM";
constexpr int kRecentPopup = 5;
constexpr int kCalibrationPopup = 6;
constexpr int kStepAdjustPopup = 2; // inside the calibration popup
// The password item's texts: logged out, logged in.
constexpr UINT kLoginText = 51639, kLogoutText = 51640;
// The recent prints' one greyed line while no finished task is there to print again.
constexpr UINT kRecentNoneText = 62504;
// What a greyed item waits for, put after its text: a maintenance login, or a level above 1.
constexpr UINT kNeedLoginText = 62506, kNeedLevelTwoText = 62507;

struct SystemMenuState
{
    UINT accessLevel = 0;
    bool printing = false;
    // The current configuration record (null: none loaded).
    const tag_PrintHeadOpt* record = nullptr;
    // The names of the recent finished print-file tasks (the queue's history), newest first (none without a
    // browser frame).
    std::vector<std::string> tasks;
};

struct SystemMenuItem
{
    UINT id = 0;
    std::string text;
};

struct SystemMenuModel
{
    UINT passwordText = kLoginText;
    std::set<UINT> removed;
    // Items whose state is set: true enabled, false greyed.
    std::map<UINT, bool> enabled;
    // Greyed items that wait for an access level: the text that says which, put after the item's own.
    std::map<UINT, UINT> waitsFor;
    std::vector<SystemMenuItem> stepAdjust;
    // Empty: the popup holds one greyed line that says what will come there.
    std::vector<SystemMenuItem> recent;
};

SystemMenuModel BuildSystemMenu(const SystemMenuState& state);

// The system popup of menu 142 (null when the menu lacks it).
CMenu* FindSystemMenu(CMenu& menu142);
// Puts the model on the system popup; texts gives the text of a string id (the password item's, the recent prints'
// line without a task, what a greyed item waits for).
void ApplySystemMenu(const SystemMenuModel& model, CMenu& system, const std::function<CString(UINT)>& texts);
// What a popup offers, for the run's record: each command's id, "(grey)" after it when greyed, and each nested
// popup's items in brackets, separated by spaces ("32776 32777(grey) [32798 [19801]] [](grey)").
std::string DescribeMenu(const CMenu& menu);
