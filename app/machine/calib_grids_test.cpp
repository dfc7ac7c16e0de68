#include "app/machine/calib_grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/machine/testing/head_test_util.h"
#include "platform/ui/testing/uitest.h"

namespace {

// Each range of cell heights takes its own picture, at both ends of the range.
TEST(GridCells, HeaderPictureByCellHeight)
{
    const struct
    {
        int height;
        UINT bitmap;
    } cases[] = {{1, 191},   {40, 191},  {41, 194},  {60, 194},  {61, 265},  {90, 265},  {91, 193},
                 {110, 193}, {111, 267}, {130, 267}, {131, 266}, {138, 266}, {139, 327}, {400, 327}};
    for (const auto& c : cases)
        EXPECT_EQ(HeaderCellBitmap(c.height), c.bitmap) << c.height;
}

// A header cell: the grey frame on its edge, inside it the picture of its height repeating from the device
// origin, the text centred in its colour; by id the same pixels as with the loaded text.
TEST(GridCells, HeaderCellFrameFaceAndText)
{
    ShippedPackScope pack("GridCellsTest");
    for (const int height : {23, 54, 150}) {
        SCOPED_TRACE(height);
        MachineCanvas canvas(120, 160);
        const CRect cell(10, 2, 90, 2 + height);
        DrawHeaderCell(&canvas.dc, &cell, "Head", RGB(255, 0, 0), 14);
        EXPECT_EQ(canvas.at(10, 2), kHeaderCellFrame);
        EXPECT_EQ(canvas.at(89, 2 + height - 1), kHeaderCellFrame);
        CBitmap picture;
        ASSERT_TRUE(picture.LoadBitmap(HeaderCellBitmap(height)));
        const CSize size = picture.GetBitmapDimension();
        // A face pixel away from the text: the picture's pixel at the same place modulo its size.
        EXPECT_EQ(canvas.at(12, 4), picture.GetPixel(12 % size.cx, 4 % size.cy));
        // The text in a shade of its red that reads on every pixel of the face.
        std::map<COLORREF, int> reds;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                if (const COLORREF c = canvas.at(x, y); GetRValue(c) > 0 && GetGValue(c) == 0 && GetBValue(c) == 0)
                    ++reds[c];
        ASSERT_FALSE(reds.empty()) << "the text in a shade of its colour";
        const COLORREF shade =
            std::max_element(reds.begin(), reds.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                ASSERT_GE(ui_test::ContrastRatio(shade, picture.GetPixel(x, y) & 0xFFFFFF), 4.5) << x << "," << y;
        EXPECT_EQ(canvas.Count(CRect(91, 0, 120, 160), RGB(255, 255, 255)), 29 * 160) << "nothing outside";

        MachineCanvas byText(120, 160), byId(120, 160);
        CString text;
        text.LoadString(51459);
        ASSERT_FALSE(text.IsEmpty());
        DrawHeaderCell(&byText.dc, &cell, text, RGB(0, 0, 0), 0);
        DrawHeaderCellId(&byId.dc, &cell, 51459, RGB(0, 0, 0), 0);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(byText.at(x, y), byId.at(x, y)) << x << "," << y;
    }
}

// A value cell: its edge pixel untouched, the inside in the background, the text in the inverse colour.
TEST(GridCells, ValueCellInsetWithTextThatReadsOnIt)
{
    // Black on a light field, white on a dark one: the complement of magenta or cyan would be pale on it.
    const struct
    {
        COLORREF back, text;
    } cases[] = {{RGB(0, 173, 239), RGB(255, 255, 255)},
                 {RGB(255, 0, 255), RGB(255, 255, 255)},
                 {RGB(0, 255, 255), RGB(0, 0, 0)},
                 {RGB(255, 255, 0), RGB(0, 0, 0)}};
    for (const auto& c : cases) {
        MachineCanvas canvas(80, 30);
        const CRect cell(0, 0, 54, 23);
        DrawValueCell(&canvas.dc, &cell, "12", c.back);
        EXPECT_EQ(canvas.at(0, 0), RGB(255, 255, 255));
        EXPECT_EQ(canvas.at(53, 22), RGB(255, 255, 255));
        EXPECT_EQ(canvas.at(1, 1), c.back);
        EXPECT_EQ(canvas.at(52, 21), c.back);
        EXPECT_GT(canvas.Count(cell, c.text), 0) << std::hex << c.back;
    }
}

} // namespace
