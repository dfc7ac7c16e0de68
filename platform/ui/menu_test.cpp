/*
 * Loads a menu from resource-pack text and checks its item ids, checking, graying, removing and
 * appending a sub-menu. It then tracks the popup with the person's answer queued beforehand: once
 * sent as WM_COMMAND to a window, once returned, once with no answer. Last it checks where a
 * bottom-aligned popup is placed.
 */
#include "platform/ui/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

// Records the id from the last WM_COMMAND, so the test can see what TrackPopupMenu sent when
// TPM_RETURNCMD is not given.
class CCmdWnd : public CWnd
{
  public:
    UINT last = 0;
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        last = LOWORD(wParam);
        return TRUE;
    }
};

TEST(Menus, LoadChangeAndTrackByCommand)
{
    AfxUiInit();
    auto pack = std::make_shared<CResourcePack>();
    std::string err;
    ASSERT_TRUE(pack->LoadText(R"(MENU 142
  POPUP "IMGLIST"
    ITEM 32770 "打开"
    ITEM 32789 "删除"
    SEPARATOR
    POPUP "排序"
      ITEM 32829 "名称"
      ITEM 32828 "时间" CHECKED
    END
  END
END
)",
                               ".", &err))
        << err;
    CResourceChain::Get().AddModule("menu_test", pack);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(142));
    CMenu* pop = menu.GetSubMenu(0);
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->GetMenuItemCount(), 4);
    EXPECT_EQ(pop->GetMenuItemID(0), 32770u);
    // Position 2 is the SEPARATOR (id 0) and position 3 the nested popup (UINT(-1)).
    EXPECT_EQ(pop->GetMenuItemID(2), 0u);
    EXPECT_EQ(pop->GetMenuItemID(3), UINT(-1));
    EXPECT_EQ(pop->CheckMenuItem(32828, MF_UNCHECKED), UINT(MF_CHECKED)); // found inside the nested popup
    EXPECT_EQ(pop->EnableMenuItem(32789, MF_GRAYED), UINT(MF_ENABLED));
    EXPECT_EQ(pop->GetMenuState(32789, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_TRUE(pop->RemoveMenu(32770, MF_BYCOMMAND));
    EXPECT_EQ(pop->GetMenuItemCount(), 3);
    CMenu steps;
    steps.CreatePopupMenu();
    steps.AppendMenu(MF_STRING, 19801, "步进 1");
    // Detach takes the handle from steps; with MF_POPUP, pop then owns that sub-menu.
    EXPECT_TRUE(pop->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(steps.Detach()), "Steps"));
    CString s;
    // Found by command although 19801 lies in the appended sub-menu.
    pop->GetMenuString(19801, s, MF_BYCOMMAND);
    EXPECT_EQ(s, "步进 1");

    CCmdWnd w;
    ASSERT_TRUE(w.CreateEx(0, "MenuHost", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // The answer is queued before tracking; 32829 lies in the nested popup, not in pop itself.
    ui_test::AnswerNextPopupMenu(32829);
    EXPECT_TRUE(pop->TrackPopupMenu(TPM_LEFTALIGN, 0, 0, &w));
    EXPECT_EQ(w.last, 32829u);
    ui_test::AnswerNextPopupMenu(19801);
    EXPECT_EQ(pop->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &w), 19801);
    EXPECT_EQ(pop->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &w), 0); // unanswered in a test: dismissed
    // Bottom-aligned, the menu's bottom edge lies on the point; a longer menu is taller.
    const int height = pop->PopupHeight();
    EXPECT_GT(height, 0);
    (void)pop->TrackPopupMenu(TPM_RETURNCMD | TPM_BOTTOMALIGN, 30, 500, &w);
    // With a height h, bottom alignment at (30, 500) puts the top-left corner at (30, 500 - h).
    EXPECT_EQ(ui_test::LastPopupMenuPoint().x, 30);
    EXPECT_EQ(ui_test::LastPopupMenuPoint().y, 500 - height);
    (void)pop->TrackPopupMenu(TPM_RETURNCMD, 30, 500, &w);
    EXPECT_EQ(ui_test::LastPopupMenuPoint().y, 500);
    pop->AppendMenu(MF_STRING, 32830, "one more");
    EXPECT_GT(pop->PopupHeight(), height);
    // Takes the pack out of the global chain so that it does not stay there after this test.
    CResourceChain::Get().RemoveModule("menu_test");
}

} // namespace
