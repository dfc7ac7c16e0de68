/*
 * Works out the system menu's model from a SystemMenuState, then writes it onto a loaded popup.
 * BuildSystemMenu shows nothing: the access level and print state decide the password text and
 * which items are enabled or say what they wait for, the record's pass table gives the step-adjust
 * items, and the task names give the recent items. FindSystemMenu finds the popup by its text.
 * ApplySystemMenu changes it by command id and by popup position. DescribeMenu turns any popup
 * into the one-line record the run keeps.
 */
#include "app/mainwin/system_menu.h"

#include <cstdio>
#include <cstring>

namespace {

// Bit 0 of a pass-table row: the row is in use.
constexpr uint32_t kPassRowEnabled = 1;
// The record's pass table has this many rows; row n-1 gives pass count n and menu id
// kStepAdjustBase + n.
constexpr int kPassRows = 24;
// At this level or above, the task-id reset is enabled; lower levels grey it and add a word saying
// what it waits for.
constexpr UINT kSetupAccessLevel = 2;

} // namespace

SystemMenuModel BuildSystemMenu(const SystemMenuState& s)
{
    using namespace sys_cmd;
    SystemMenuModel m;
    // Any level above 0 counts as logged in, so the item offers logout.
    m.passwordText = s.accessLevel > 0 ? kLogoutText : kLoginText;
    m.enabled[kResetTaskId] = s.accessLevel >= kSetupAccessLevel;
    m.enabled[kSystemReset] = !s.printing;
    m.removed = {kWhiteTest, kUsageInfo, kNoticeA, kNoticeB};
    m.enabled[kVerticalStep] = true;
    if (s.record) {
        for (int n = 1; n <= kPassRows; ++n) {
            // A row without bit 0 gives no item, whatever name it carries.
            if (!(s.record->dwPassRow[n - 1] & kPassRowEnabled)) continue;
            const char* name = s.record->szPassComment[n - 1];
            // strnlen bounds the name by its field, so a name filling the field with no
            // terminating zero is taken whole and never read past.
            std::string text(name, strnlen(name, sizeof s.record->szPassComment[0]));
            // An empty name falls back to the pass count: row 4 unnamed gives "4 PASS" with id
            // 19804.
            if (text.empty()) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%d PASS", n);
                text = buf;
            }
            m.stepAdjust.push_back({kStepAdjustBase + UINT(n), text});
        }
    }
    // Only the first kMaxRecent names get items, each with id kRecentBase + place; fourteen tasks
    // still end at id 19910.
    for (size_t row = 0; row < s.tasks.size() && row < size_t(kMaxRecent); ++row)
        m.recent.push_back({kRecentBase + UINT(row), s.tasks[row]});
    m.enabled[kMotionDebug] = s.accessLevel > 0 && !s.printing;
    // An item greyed for the access level says so: the operator sees what to log in for.
    if (s.accessLevel == 0) {
        m.waitsFor[kResetTaskId] = kNeedLoginText;
        m.waitsFor[kMotionDebug] = kNeedLoginText;
    } else if (s.accessLevel < kSetupAccessLevel) {
        m.waitsFor[kResetTaskId] = kNeedLevelTwoText;
    }
    return m;
}

CMenu* FindSystemMenu(CMenu& menu)
{
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        CString text;
        // The first popup whose text equals kSystemMenuName is returned; plain items with that
        // text are passed over.
        if (menu.GetSubMenu(i) && menu.GetMenuString(UINT(i), text, MF_BYPOSITION) > 0 && text == kSystemMenuName)
            return menu.GetSubMenu(i);
    }
    return nullptr;
}

void ApplySystemMenu(const SystemMenuModel& m, CMenu& system, const std::function<CString(UINT)>& texts)
{
    (void)system.ModifyMenu(sys_cmd::kMaintPassword, MF_BYCOMMAND | MF_STRING, sys_cmd::kMaintPassword,
                            texts(m.passwordText));
    for (const auto& [id, on] : m.enabled)
        (void)system.EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    // An id the popup lacks is skipped; otherwise the wait text goes after the item's present
    // text, and the item is greyed in the same change.
    for (const auto& [id, waits] : m.waitsFor) {
        CString text;
        if (system.GetMenuString(id, text, MF_BYCOMMAND) <= 0) continue;
        (void)system.ModifyMenu(id, MF_BYCOMMAND | MF_STRING | MF_GRAYED, id, text + texts(waits));
    }
    for (UINT id : m.removed)
        (void)system.RemoveMenu(id, MF_BYCOMMAND);
    // These popups are found by position, so the places must match the loaded menu; a popup that
    // is not there is left alone.
    if (CMenu* calibration = system.GetSubMenu(kCalibrationPopup)) {
        if (CMenu* steps = calibration->GetSubMenu(kStepAdjustPopup)) {
            (void)steps->RemoveMenu(sys_cmd::kStepAdjustPlaceholder, MF_BYCOMMAND);
            for (const SystemMenuItem& item : m.stepAdjust)
                (void)steps->AppendMenu(MF_STRING, item.id, item.text.c_str());
        }
    }
    if (CMenu* recent = system.GetSubMenu(kRecentPopup)) {
        // The recent popup is emptied whole each time, so a shorter list leaves no stale names.
        while (recent->GetMenuItemCount() > 0)
            (void)recent->RemoveMenu(0, MF_BYPOSITION);
        for (const SystemMenuItem& item : m.recent)
            (void)recent->AppendMenu(MF_STRING, item.id, item.text.c_str());
        // A greyed popup would not say why; open, it says what will come.
        if (m.recent.empty())
            (void)recent->AppendMenu(MF_STRING | MF_GRAYED, sys_cmd::kRecentNone, texts(kRecentNoneText));
    }
}

std::string DescribeMenu(const CMenu& menu)
{
    std::string text;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const UINT state = menu.GetMenuState(UINT(i), MF_BYPOSITION);
        // Separators are left out; a nested popup is described recursively in brackets, any other
        // item by its command id.
        if (state & MF_SEPARATOR) continue;
        if (!text.empty()) text += ' ';
        if (const CMenu* sub = menu.GetSubMenu(i))
            text += "[" + DescribeMenu(*sub) + "]";
        else
            text += std::to_string(menu.GetMenuItemID(i));
        if (state & MF_GRAYED) text += "(grey)";
    }
    return text;
}
