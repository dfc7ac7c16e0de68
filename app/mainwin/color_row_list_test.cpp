// The coloured list: each row in the colour of its data with its text in the inverse colour (in the shade of it that
// reads on the row), whatever the parent does with its notifications.
#include "app/mainwin/internal/color_row_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/readable.h"
#include "platform/ui/testing/uitest.h"

namespace {

TEST(ColorRowList, RowsInTheirColoursWithInverseText)
{
    AfxUiInit();
    const COLORREF colours[] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(20, 40, 190)};
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 220, 160), nullptr, 0));
    CColorRowList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(0, 0, 200, 150), &parent, 21));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, "WWWW");
        list.SetItemData(i, colours[i]);
    }
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(parent));
    // Down the right part, where no text is: each row's band in order; the text of each in the inverse colour's
    // readable shade.
    const std::vector<COLORREF> rows(std::begin(colours), std::end(colours));
    EXPECT_EQ(ui_test::ColourRuns(shot, 190, 0, 150, rows), rows);
    for (COLORREF c : colours)
        EXPECT_GT(ui_test::CountPixels(shot, CRect(0, 0, 120, 150), ReadableOn(0xFFFFFF - c, c)), 0) << std::hex << c;
    parent.DestroyWindow();
}

} // namespace
