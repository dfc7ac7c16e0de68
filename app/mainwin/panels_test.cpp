#include "app/mainwin/internal/about_dlg.h"
#include "app/mainwin/run_info_ctrl.h"
#include "app/mainwin/startup_check_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/formats/language_pack.h"
#include "platform/kernel/clock.h"
#include "platform/ui/bmp.h"
#include "platform/ui/readable.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

int Count(const CBitmap& pic, COLORREF c, CRect area)
{
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += pic.GetPixel(x, y) == c;
    return n;
}
// Pixels that are not white.
int Inked(const CBitmap& pic, CRect area)
{
    return area.Width() * area.Height() - Count(pic, kWhite, area);
}

// A white picture with a memory device context drawing into it.
struct Picture
{
    CBitmap bmp;
    CDC dc;
    CBitmap* old = nullptr;
    Picture(int cx, int cy)
    {
        bmp.CreateBitmap(cx, cy);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(CRect(0, 0, cx, cy), kWhite);
    }
    ~Picture() { dc.SelectObject(old); }
};

class Panels : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        clockScope = std::make_unique<CClockScope>(clock);
        strings = std::make_shared<CResourcePack>();
        strings->AddString(kCheckListDoneText, "完成");
        strings->AddString(kCheckListFailedText, "失败");
        strings->AddString(kCheckListWarningText, "警告");
        CResourceChain::Get().AddModule("PanelsTest", strings, 0);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("PanelsTest");
        CResourceChain::Get().RemoveModule(kLanguagePackModule);
        clockScope.reset();
    }
    CVirtualClock clock;
    std::unique_ptr<CClockScope> clockScope;
    std::shared_ptr<CResourcePack> strings;
};

// Rows keep their state (4 and more stored as 0), result 4 until set, the result part and the running flag;
// texts are cut to 255 characters; a row out of range changes nothing.
TEST_F(Panels, StartUpRowsKeepStateAndResult)
{
    CStartupCheckList list;
    EXPECT_EQ(list.AddItem("参数", "", 0), 0);
    EXPECT_EQ(list.AddItem("墨水", "偏低", 2), 1);
    EXPECT_EQ(list.AddItem("喷头", "", 3), 2);
    EXPECT_EQ(list.AddItem(CString(std::string(300, 'a').c_str()), "", 7), 3);
    struct Expect
    {
        uint32_t state, hasResult, running, result;
    };
    const Expect before[] = {{0, 0, 0, 4}, {2, 1, 0, 4}, {3, 1, 1, 4}, {0, 0, 0, 4}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const tag_FSINFODATA* r = list.Row(i);
        EXPECT_EQ(r->nState, before[i].state);
        EXPECT_EQ(r->bHasResult, before[i].hasResult);
        EXPECT_EQ(r->bRunning, before[i].running);
        EXPECT_EQ(r->nResult, before[i].result);
    }
    EXPECT_EQ(std::string(list.Row(3)->szText), std::string(255, 'a'));
    EXPECT_STREQ(list.Row(1)->szResult, "偏低");

    EXPECT_TRUE(list.SetItemResultText(2, "", 1));
    EXPECT_EQ(list.Row(2)->bRunning, 0u);
    EXPECT_EQ(list.Row(2)->nResult, 1u);
    EXPECT_STREQ(list.Row(2)->szResult, "");
    EXPECT_TRUE(list.SetItemResultText(1, "", 2));
    EXPECT_STREQ(list.Row(1)->szResult, "偏低") << "an empty text keeps the one there";
    tag_FSINFODATA copy = *list.Row(0);
    list.SetItemResultText(9, "x", 1);
    list.SetItemResultText(-1, "x", 1);
    EXPECT_EQ(std::memcmp(&copy, list.Row(0), sizeof copy), 0);
    EXPECT_EQ(list.DrawAll(nullptr, nullptr), 4 * 20);
}

// Each row in its colours: a running row green without a result; once its result is set, its text in its
// state's colour and the result (its text, or the result's own text) in the result's colour in the row's last 50
// pixels before the 12-pixel margin. The sixth row is 40 pixels high and the rows after it 20 lower, in the full
// and the single-row drawing alike.
TEST_F(Panels, StartUpRowsDrawInTheirColours)
{
    // Each state's colour in the shade that reads on the list's white ground.
    const COLORREF black = RGB(0, 0, 0), red = ReadableOn(kCheckListColours[1], kCheckListGround),
                   yellow = ReadableOn(kCheckListColours[2], kCheckListGround),
                   green = ReadableOn(kCheckListColours[4], kCheckListGround);
    CStartupCheckList list;
    list.AddItem("参数读取", "", 0);
    list.AddItem("配置读取", "", 1);
    list.AddItem("墨水检查", "偏低", 2);
    list.AddItem("喷头检查", "", 3);
    int heating = list.AddItem("加热", "", 3);
    int link = list.AddItem("连接", "", 0);
    int volt = list.AddItem("电压", "", 5);
    list.SetItemResult(heating, 0, 4);
    list.SetItemResultText(link, "", 1);
    list.SetItemResult(volt, 0, 2);
    const CRect area(10, 10, 390, 290);
    Picture all(400, 300);
    list.DrawAll(&all.dc, &area);

    struct Case
    {
        int row;
        COLORREF text;
        COLORREF result; // kWhite: none
        const char* what;
    };
    const Case cases[] = {
        {0, black, kWhite, "plain, no result"},
        {1, red, kWhite, "failed, no result"},
        {2, yellow, green, "warning with its result text, result still 4"},
        {3, green, kWhite, "running"},
        {heating, black, green, "running, then done: 51597"},
        {link, black, red, "failed result: 51598"},
        {volt, black, yellow, "state 5 stored as 0, warning result: 51599"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRect row = list.RowRect(c.row);
        EXPECT_EQ(row.top, area.top + 20 * c.row + (c.row > 5 ? 20 : 0));
        EXPECT_EQ(row.Height(), c.row == 5 ? 40 : 20);
        const CRect result(row.right - 12 - 50, row.top, row.right - 12, row.bottom);
        const CRect text(row.left, row.top, result.left, row.bottom);
        EXPECT_GT(Count(all.bmp, c.text, text), 0);
        for (COLORREF other : {black, red, yellow, green}) {
            if (other == c.text) continue;
            EXPECT_EQ(Count(all.bmp, other, text), 0);
        }
        if (c.result == kWhite) {
            EXPECT_EQ(Inked(all.bmp, result), 0);
        } else {
            EXPECT_GT(Count(all.bmp, c.result, result), 0);
        }
        EXPECT_EQ(Inked(all.bmp, CRect(row.right - 12, row.top, row.right, row.bottom)), 0) << "the right margin";
    }
    // One row drawn alone lands where the full drawing put it.
    Picture one(400, 300);
    list.DrawItem(volt, &one.dc);
    CRect rowVolt = list.RowRect(volt);
    EXPECT_EQ(Inked(one.bmp, CRect(0, 0, 400, rowVolt.top)), 0);
    EXPECT_EQ(Inked(one.bmp, rowVolt), Inked(all.bmp, rowVolt));
    // A row not wholly inside the area is not drawn.
    Picture cut(400, 300);
    const CRect shortArea(10, 10, 390, 10 + 150);
    list.DrawAll(&cut.dc, &shortArea);
    EXPECT_EQ(Inked(cut.bmp, CRect(0, 150, 400, 300)), 0);
    EXPECT_GT(Inked(cut.bmp, list.RowRect(5)), 0);
}

// A failed row whose text needs two lines in the list's width (the parameter file's row, as wide as the main
// window's list on a 1280-pixel screen) is two lines high, both drawn, and the rows after it lower: the part that
// says the printer runs on default parameters shows. Rows that fit keep one line.
TEST_F(Panels, AFailedRowTakesTheLinesItsTextNeeds)
{
    CStartupCheckList list;
    const CRect area(0, 0, 198, 300);
    list.DrawAll(nullptr, &area);
    list.AddItem("读取配置文件", "", 0);
    const int failed = list.AddItem("系统参数文件读取失败，使用默认参数", "", 1);
    const int next = list.AddItem("设置打印参数", "", 0);
    CDC measure;
    ASSERT_TRUE(measure.CreateCompatibleDC(nullptr));
    CRect one(0, 0, 100000, 0);
    // The list's own font: Arial, 14 pixels, bold.
    LOGFONT lf{};
    lf.lfHeight = 14;
    lf.lfWeight = 700;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = measure.SelectObject(&font);
    (void)measure.DrawText(list.Row(failed)->szText, -1, &one, DT_CALCRECT | DT_SINGLELINE);
    measure.SelectObject(old);
    if (one.Width() <= area.Width() - kCheckListMargin) GTEST_SKIP() << "the text fits one line in this font";
    EXPECT_EQ(list.RowRect(failed).Height(), 40);
    EXPECT_EQ(list.RowRect(next).top, list.RowRect(failed).bottom);
    EXPECT_EQ(list.RowRect(0).Height(), 20);
    Picture pic(area.Width(), area.Height());
    list.DrawAll(&pic.dc, &area);
    const CRect row = list.RowRect(failed);
    EXPECT_GT(Count(pic.bmp, ReadableOn(kCheckListColours[1], kCheckListGround),
                    CRect(row.left, row.top + 20, row.right, row.bottom)),
              0)
        << "the second line is drawn";
}

class CWhiteParent : public CWnd
{
  public:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, kWhite);
        ++paints;
    }
    int paints = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CWhiteParent, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The BMP file of a strip of 16 x 16 icons, each one colour.
std::vector<uint8_t> StripFile(const std::vector<COLORREF>& colours)
{
    CBitmap b;
    b.CreateBitmap(16 * int(colours.size()), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 * int(colours.size()); ++x)
            b.SetPixel(x, y, colours[size_t(x / 16)]);
    return dib::WriteBmp(BitmapToDib24(b));
}

// The two lines in their places and in their states' colours; line 0 with the icon bit draws the icon of the
// language pack's strip and its text 16 pixels further right; other line numbers do nothing.
TEST_F(Panels, RunInformationLines)
{
    // The language pack's icon strip, and another picture under the same id first in the chain (as the program's
    // digit strip is): the panel takes the language pack's.
    std::map<std::string, std::vector<uint8_t>> files;
    const std::vector<COLORREF> icons = {RGB(1, 2, 3), RGB(200, 0, 200), RGB(0, 90, 200), RGB(250, 120, 0)};
    files["icons.bmp"] = StripFile(icons);
    files["digits.bmp"] = StripFile({RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9)});
    auto reader = [files](const std::string& path, std::vector<uint8_t>& bytes) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        bytes = it->second;
        return true;
    };
    auto lang = std::make_shared<CResourcePack>();
    lang->SetFileReader(reader);
    lang->AddBitmapFile(kRunInfoIcons, "icons.bmp");
    CResourceChain::Get().AddModule(kLanguagePackModule, lang);
    strings->SetFileReader(reader);
    strings->AddBitmapFile(kRunInfoIcons, "digits.bmp");

    CWhiteParent parent;
    ASSERT_TRUE(parent.CreateEx(0, "RunInfoParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 200), nullptr, 0));
    CRunInfoCtrl info;
    ASSERT_TRUE(info.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 150), &parent, 116));
    const CRect draw(0, 0, 600, 150);
    info.SetDrawRect(&draw);
    const COLORREF c0 = RGB(10, 10, 10), c1 = RGB(0, 125, 0), c2 = RGB(255, 0, 0);
    info.SetColors(c0, c1, c2);
    info.SetLine(0, "正在打印 第3页", kRunInfoWithIcon | 3);
    info.SetLine(1, "剩余 12分钟", 2);
    info.SetLine(2, "不存在", 1);
    ui_test::ProcessEvents();
    CBitmap pic;
    pic.Attach(ui_test::GrabWindow(info));

    const CRect line0 = info.LineRect(0), line1 = info.LineRect(1);
    EXPECT_EQ(line0, CRect(0, 50, 398, 140));
    EXPECT_EQ(line1, CRect(400, 50, 598, 140));
    EXPECT_EQ(pic.GetPixel(line0.left + 8, line0.top + 8), icons[3]);
    // State 0x1003 is state 3, beyond the three colours: the text takes state 0's colour, 16 pixels right.
    EXPECT_GT(Count(pic, c0, line0), 0);
    EXPECT_EQ(Count(pic, c0, CRect(line0.left, line0.top, line0.left + 16, line0.bottom)), 0);
    EXPECT_EQ(info.LineColour(kRunInfoWithIcon | 3), c0);
    EXPECT_EQ(info.LineColour(kRunInfoWithIcon | 1), c1);
    EXPECT_GT(Count(pic, c2, line1), 0);
    EXPECT_EQ(Count(pic, c2, line0), 0);
    info.SetLine(0, "空闲", 1);
    ui_test::ProcessEvents();
    CBitmap pic2;
    pic2.Attach(ui_test::GrabWindow(info));
    EXPECT_GT(Count(pic2, c1, line0), 0);
    EXPECT_EQ(Count(pic2, c1, CRect(line0.left, line0.top, line0.left + 1, line0.bottom)), 0);
    EXPECT_NE(pic2.GetPixel(line0.left + 8, line0.top + 8), icons[1]) << "no icon without the bit";
    info.DestroyWindow();
    parent.DestroyWindow();
}

// The status poll sets the idle line again and again: a line set as it is draws nothing (the window under the
// panel is not painted again); a change of its text or its state draws it.
TEST_F(Panels, RunInformationLineSetAsItIsDrawsNothing)
{
    CWhiteParent parent;
    ASSERT_TRUE(parent.CreateEx(0, "RunInfoParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 200), nullptr, 0));
    CRunInfoCtrl info;
    ASSERT_TRUE(info.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 150), &parent, 116));
    info.SetLine(0, "", 0);
    ui_test::ProcessEvents();
    const struct
    {
        const char* text;
        UINT state;
        bool draws;
    } steps[] = {{"", 0, false}, {nullptr, 0, false}, {"空闲", 0, true}, {"空闲", 0, false}, {"空闲", 1, true}};
    for (const auto& step : steps) {
        const int before = parent.paints;
        info.SetLine(0, step.text, step.state);
        ui_test::ProcessEvents();
        EXPECT_EQ(parent.paints > before, step.draws) << (step.text ? step.text : "null") << " " << step.state;
    }
    info.DestroyWindow();
    parent.DestroyWindow();
}

// A key pressed and let go where the focus is (the dialog when nothing has it).
void PressOnFocus(CDialog& d, UINT vk, const char* text)
{
    CWnd* f = CWnd::GetFocus();
    CWnd* target = f ? f : &d;
    ui_test::Key(*target, vk, text, true);
    ui_test::Key(*target, vk, nullptr, false);
}

// The about box from the language pack as it ships: its template's caption and text; Enter and the OK button
// end it with IDOK, Esc with IDCANCEL.
TEST(AboutBox, ShowsItsTemplateAndEndsOnOkOrEsc)
{
    AfxUiInit();
    auto pack = std::make_shared<CResourcePack>();
    std::string error;
    ASSERT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
    CResourceChain::Get().AddModule("AboutTest", pack, 0);
    struct Case
    {
        const char* how;
        std::function<void(CDialog&)> act;
        INT_PTR result;
    };
    const Case cases[] = {
        {"OK button", [](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }, IDOK},
        {"Enter", [](CDialog& d) { PressOnFocus(d, VK_RETURN, "\r"); }, IDOK},
        {"Esc", [](CDialog& d) { PressOnFocus(d, VK_ESCAPE, "\x1b"); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CAboutDlg dlg;
        CString caption;
        bool hasOk = false;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            d.GetWindowText(caption);
            hasOk = d.GetDlgItem(IDOK) != nullptr;
            c.act(d);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_STREQ(caption, "关于 Velkor");
        EXPECT_TRUE(hasOk);
    }
    ui_test::ProcessEvents();
    CResourceChain::Get().RemoveModule("AboutTest");
}

} // namespace
