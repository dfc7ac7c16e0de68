#include "app/controls/msg_box_dlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/testing/app_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/ui/bmp.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

// The type word chooses icon, row, buttons in order and the button area's width (count x 125 + 50).
TEST(MsgBoxChoice, TypeWordGivesIconRowAndWidth)
{
    struct Case
    {
        UINT type;
        UINT icon;
        int row;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        {MB_OK, kMsgBoxIconOther, 1, {IDOK}},
        {MB_OKCANCEL, kMsgBoxIconOther, 2, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, kMsgBoxIconOther, 0, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, kMsgBoxIconOther, 5, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, kMsgBoxIconOther, 3, {IDYES, IDNO}},
        {MB_RETRYCANCEL, kMsgBoxIconOther, 4, {IDRETRY, IDCANCEL}},
        {MB_ICONHAND | MB_YESNO, kMsgBoxIconStop, 3, {IDYES, IDNO}},
        {MB_ICONQUESTION | MB_OKCANCEL, kMsgBoxIconQuestion, 2, {IDOK, IDCANCEL}},
        {MB_ICONEXCLAMATION, kMsgBoxIconExclamation, 1, {IDOK}},
        {MB_ICONINFORMATION, kMsgBoxIconOther, 1, {IDOK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        MsgBoxChoice m = ChooseMsgBox(c.type);
        EXPECT_EQ(m.iconId, c.icon);
        EXPECT_EQ(m.row, c.row);
        EXPECT_EQ(m.buttons, c.buttons);
        EXPECT_EQ(m.areaWidth, int(c.buttons.size()) * 125 + 50);
    }
}

// The work area becomes max(text width + 60, button area) wide (the text starts 50 pixels in and keeps 10 from the
// right edge, so its last character is whole) and max(text height + 5, 40) + 30 high, the difference taken half
// from each side; the buttons sit 30 pixels above the bottom, centred in the work area.
TEST(MsgBoxLayout, GrowsAndShrinksEvenly)
{
    const CRect work(10, 30, 210, 130); // 200 x 100
    MsgBoxLayout shortText = LayoutMsgBox(CSize(60, 14), 300, work);
    EXPECT_EQ(shortText.needed, CSize(300, 70));
    EXPECT_EQ(shortText.work, CRect(-40, 45, 260, 115));
    EXPECT_EQ(shortText.button0, CPoint(-40 + 30, 85));
    EXPECT_EQ(shortText.text, CRect(10, 55, 260, 85));
    MsgBoxLayout longText = LayoutMsgBox(CSize(401, 60), 175, work);
    EXPECT_EQ(longText.needed, CSize(461, 95));
    EXPECT_EQ(longText.work, CRect(10 - 130, 30 + 2, 210 + 131, 130 - 3));
    EXPECT_EQ(longText.button0, CPoint(-120 + (461 - 175) / 2 + 30, 127 - 30));
    EXPECT_EQ(longText.text.Width(), 401 + 10) << "the whole text and its margin";
}

class MsgBox : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        clockScope = std::make_unique<CClockScope>(clock);
        pack = std::make_shared<CResourcePack>();
        const char* captions[] = {"", "确定", "取消", "终止", "重试", "忽略", "是", "否"};
        for (int id = 1; id <= 7; ++id)
            pack->AddString(MsgBoxButtonTextId(id), captions[id]);
        pack->AddString(51700, "喷头温度过高");
        CDialogTemplate t;
        t.id = kMsgBoxTemplate;
        t.cx = 150;
        t.cy = 60;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        pack->AddDialog(t);
        // Icon pictures: 32 x 32, one colour each.
        std::map<std::string, std::vector<uint8_t>> files;
        for (UINT id : {kMsgBoxIconOther, kMsgBoxIconQuestion, kMsgBoxIconExclamation, kMsgBoxIconStop}) {
            CBitmap b;
            b.CreateBitmap(32, 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    b.SetPixel(x, y, IconColour(id));
            std::string name = "icon" + std::to_string(id) + ".bmp";
            files[name] = dib::WriteBmp(BitmapToDib24(b));
            pack->AddBitmapFile(id, name);
        }
        pack->SetFileReader([files](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = files.find(path);
            if (it == files.end()) return false;
            bytes = it->second;
            return true;
        });
        CResourceChain::Get().AddModule("MsgBoxTest", pack, 0);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MsgBoxTest");
        clockScope.reset();
    }
    static COLORREF IconColour(UINT id) { return RGB(id - 200, 40, 255 - (id - 200)); }

    // What one run of a box shows, read inside its modal loop after it painted, and how it ended.
    struct Seen
    {
        std::vector<int> ids;
        std::vector<std::string> captions;
        std::vector<CRect> buttons; // client coordinates
        int focus = 0;
        CRect window, client;
        COLORREF iconPixel = 0;
        INT_PTR result = 0;
    };
    Seen Run(const char* text, UINT type, UINT key)
    {
        Seen s;
        CMsgBoxDlg box;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            auto pic = std::make_unique<CBitmap>();
            pic->Attach(ui_test::GrabWindow(d)); // paints, so the box fits its text
            ui_test::ProcessEvents();
            pic = std::make_unique<CBitmap>();
            pic->Attach(ui_test::GrabWindow(d));
            d.GetWindowRect(&s.window);
            d.GetClientRect(&s.client);
            for (int i = 0; i < 3; ++i)
                if (CXPButton* b = box.Button(i)) {
                    s.ids.push_back(b->GetDlgCtrlID());
                    CString c;
                    b->GetWindowText(c);
                    s.captions.push_back(c.GetString());
                    CRect r;
                    b->GetWindowRect(&r);
                    d.ScreenToClient(&r);
                    s.buttons.push_back(r);
                }
            CWnd* f = CWnd::GetFocus();
            s.focus = f ? f->GetDlgCtrlID() : 0;
            s.iconPixel = pic->GetPixel(5 + 16, 4 + 16);
            CWnd* target = f ? f : &d;
            ui_test::Key(*target, key, key == VK_RETURN ? "\r" : "\x1b", true);
            ui_test::Key(*target, key, nullptr, false);
        });
        s.result = box.DoMessageBox(text, "标题", type);
        return s;
    }

    CVirtualClock clock;
    std::unique_ptr<CClockScope> clockScope;
    std::shared_ptr<CResourcePack> pack;
};

// Each row's buttons in order with their captions, 100 x 25 and 125 pixels apart; the focus on OK, else Yes, else
// the row's first button; Enter answers with the focused button, Esc with IDCANCEL; the icon picture of the type.
TEST_F(MsgBox, ButtonsFocusAndKeys)
{
    struct Case
    {
        UINT type;
        std::vector<std::string> captions;
        int focus;
        INT_PTR enter;
    };
    const Case cases[] = {
        {MB_OK, {"确定"}, IDOK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, {"确定", "取消"}, IDOK, IDOK},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, {"终止", "重试", "忽略"}, IDABORT, IDABORT},
        {MB_YESNOCANCEL, {"是", "否", "取消"}, IDYES, IDYES},
        {MB_YESNO | MB_ICONEXCLAMATION, {"是", "否"}, IDYES, IDYES},
        {MB_RETRYCANCEL, {"重试", "取消"}, IDRETRY, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
        MsgBoxChoice choice = ChooseMsgBox(c.type);
        Seen s = Run("请确认", c.type, VK_RETURN);
        EXPECT_EQ(s.ids, choice.buttons);
        EXPECT_EQ(s.captions, c.captions);
        for (size_t i = 0; i < s.buttons.size(); ++i) {
            EXPECT_EQ(s.buttons[i].Size(), CSize(kMsgBoxButtonWidth, kMsgBoxButtonHeight));
            EXPECT_EQ(s.buttons[i].left - s.buttons[0].left, int(i) * kMsgBoxButtonStep);
        }
        EXPECT_EQ(s.focus, c.focus);
        EXPECT_EQ(s.iconPixel, IconColour(choice.iconId));
        EXPECT_EQ(s.result, c.enter) << "focus " << s.focus;
        // A short text keeps the button row's width.
        EXPECT_EQ(s.client.Width(), choice.areaWidth);
        EXPECT_EQ(Run("请确认", c.type, VK_ESCAPE).result, IDCANCEL);
    }
}

// A long Chinese text grows the box evenly on both sides of where it was; the buttons stay centred.
TEST_F(MsgBox, LongTextGrowsEvenly)
{
    Seen shortBox = Run("短", MB_OKCANCEL, VK_ESCAPE);
    Seen longBox = Run("喷头温度过高，请检查加热器和温度传感器的连接，然后重新启动打印机。", MB_OKCANCEL, VK_ESCAPE);
    EXPECT_EQ(shortBox.client.Width(), 300);
    EXPECT_GT(longBox.client.Width(), 300);
    int grownLeft = shortBox.window.left - longBox.window.left;
    int grownRight = longBox.window.right - shortBox.window.right;
    EXPECT_GT(grownLeft, 0);
    // Half the growth on each side: an odd growth puts the extra pixel on the right.
    EXPECT_EQ(grownRight - grownLeft, (grownLeft + grownRight) % 2);
    int rowMid = (longBox.buttons.front().left - 30 + longBox.buttons.back().right + 45) / 2;
    EXPECT_NEAR(rowMid, longBox.client.Width() / 2, 1) << "the row is centred up to the halving's rounding";
}

// The application's two boxes: caption and text as given; by string id under the program's message title.
TEST_F(MsgBox, AppBoxesTakeCaptionAndText)
{
    std::vector<std::string> seen;
    auto answer = [&](int result) {
        ui_test::AnswerNextDialog([&seen, result](CDialog& d) {
            auto& box = static_cast<CMsgBoxDlg&>(d);
            seen.push_back(std::string(box.GetCaption().GetString()) + "|" + box.GetText().GetString() + "|" +
                           std::to_string(box.Choice().row));
            d.EndDialog(result);
        });
    };
    answer(IDNO);
    EXPECT_EQ(ShowMsgBox("标题", "文字", MB_YESNO), IDNO);
    app->RunSettings().SetMsgTitle("喷绘机");
    answer(IDOK);
    EXPECT_EQ(ShowMsgBoxID(app->RunSettings(), 51700, MB_OK), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"标题|文字|3", "喷绘机|喷头温度过高|1"}));
}

} // namespace
