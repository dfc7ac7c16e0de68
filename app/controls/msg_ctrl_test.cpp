#include "app/controls/msg_ctrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/controls/error_log.h"
#include "app/core/testing/app_fixture.h"
#include "app/core/testing/recording_main_link.h"
#include "platform/ui/bmp.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace {

// 5 March 2024, 09:08:07 (the test runs with TZ=UTC, so this is also the local time).
constexpr int64_t kWallMs = 1709629687000;
constexpr COLORREF kParentColour = RGB(30, 120, 60);
// Icon i of the level strip is one solid colour.
constexpr COLORREF kIconColours[kMsgLevels] = {RGB(10, 200, 10), RGB(20, 20, 200), RGB(200, 100, 20), RGB(90, 0, 90)};

class CPlainParent : public CWnd
{
  public:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, kParentColour);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPlainParent, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class MsgLine : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        clockScope = std::make_unique<CClockScope>(clock);
        pack = std::make_shared<CResourcePack>();
        pack->AddString(51592, "提示(%d)");
        pack->AddString(51594, "警告(%d)");
        pack->AddString(51595, "错误(%d)");
        pack->AddString(51596, "信息(%d)");
        pack->AddString(51653, "%s：%s");
        pack->AddString(51611, "未知错误（代码 %d）");
        CBitmap strip;
        strip.CreateBitmap(16 * kMsgLevels, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16 * kMsgLevels; ++x)
                strip.SetPixel(x, y, kIconColours[x / 16]);
        std::vector<uint8_t> stripBytes = dib::WriteBmp(BitmapToDib24(strip));
        pack->SetFileReader([stripBytes](const std::string& path, std::vector<uint8_t>& bytes) {
            if (path != "levels.bmp") return false;
            bytes = stripBytes;
            return true;
        });
        pack->AddBitmapFile(kMsgLevelIcons, "levels.bmp");
        CResourceChain::Get().AddModule("MsgLineTest", pack, 0);
        ASSERT_TRUE(parent.CreateEx(0, "MsgParent", "", WS_POPUP | WS_VISIBLE, CRect(50, 50, 750, 150), nullptr, 0));
        ASSERT_TRUE(line.Create(CRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), &parent, 13002));
    }
    void TearDown() override
    {
        line.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MsgLineTest");
        clockScope.reset();
    }
    std::unique_ptr<CBitmap> Grab()
    {
        ui_test::ProcessEvents();
        auto b = std::make_unique<CBitmap>();
        b->Attach(ui_test::GrabWindow(line));
        return b;
    }
    static int Count(const CBitmap& pic, COLORREF c, CRect area)
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += pic.GetPixel(x, y) == c;
        return n;
    }
    void WriteErrorTexts()
    {
        ASSERT_TRUE(WriteErrorTextFile(BinPath(kErrorTextFile), {{1001, "喷头温度过高", "请检查加热器"}}));
        ASSERT_TRUE(app->ErrorTexts().Load(BinPath(kErrorTextFile).c_str()));
        line.SetErrorTexts(&app->ErrorTexts());
    }

    static constexpr int kLeft = 10, kTop = 10, kWidth = 600, kHeight = 30;
    // Areas of the line's own picture: the prefix, an empty stretch right of the text, the icon's centre.
    const CRect kPrefix{21, 2, 201, kHeight - 2};
    const CPoint kEmpty{kWidth - 20, kHeight / 2};
    const CPoint kIcon{3 + 8, kHeight / 2};

    CVirtualClock clock{1000000, kWallMs};
    std::unique_ptr<CClockScope> clockScope;
    std::shared_ptr<CResourcePack> pack;
    CPlainParent parent;
    CMsgCtrl line;
};

// A plain message rests; a warning starts the blinking on timer 1: the resting look is white with the prefix in
// the level colour, the lit phase is filled with the level colour with the prefix in the inverse colour; the
// phases alternate each second, and a click on the line stops the blinking in the resting look.
TEST_F(MsgLine, WarningBlinksUntilClicked)
{
    line.AddMessage(0, 5, "就绪");
    EXPECT_FALSE(line.IsBlinking());
    EXPECT_FALSE(ui_test::HasTimer(line, kMsgBlinkTimer));
    auto rest0 = Grab();
    EXPECT_EQ(rest0->GetPixel(kEmpty.x, kEmpty.y), RGB(255, 255, 255));
    EXPECT_GT(Count(*rest0, kMsgPlainText, kPrefix), 0);
    EXPECT_EQ(rest0->GetPixel(kIcon.x, kIcon.y), kIconColours[0]);
    ui_test::AdvanceTimers(3000);
    EXPECT_EQ(Grab()->GetPixel(kEmpty.x, kEmpty.y), RGB(255, 255, 255));

    const COLORREF yellow = kMsgLevelLooks[2].colour;
    line.AddMessage(2, 7, "墨水不足");
    EXPECT_TRUE(ui_test::HasTimer(line, kMsgBlinkTimer));
    auto rest = Grab();
    EXPECT_EQ(rest->GetPixel(kEmpty.x, kEmpty.y), RGB(255, 255, 255));
    EXPECT_GT(Count(*rest, yellow, kPrefix), 0);
    EXPECT_EQ(rest->GetPixel(kIcon.x, kIcon.y), kIconColours[2]);
    // The frame in the frame colour on the top edge, away from the rounded corners.
    EXPECT_EQ(rest->GetPixel(kWidth / 2, 0), kMsgFrame);

    ui_test::AdvanceTimers(kMsgBlinkMs);
    auto lit = Grab();
    EXPECT_TRUE(line.IsLit());
    EXPECT_EQ(lit->GetPixel(kEmpty.x, kEmpty.y), yellow);
    EXPECT_GT(Count(*lit, RGB(255, 255, 255) - yellow, kPrefix), 0);
    EXPECT_EQ(lit->GetPixel(kPrefix.right - 2, kHeight / 2), yellow);
    EXPECT_EQ(lit->GetPixel(kIcon.x, kIcon.y), kIconColours[2]);

    ui_test::AdvanceTimers(kMsgBlinkMs);
    EXPECT_EQ(Grab()->GetPixel(kEmpty.x, kEmpty.y), RGB(255, 255, 255));
    ui_test::AdvanceTimers(kMsgBlinkMs);
    EXPECT_EQ(Grab()->GetPixel(kEmpty.x, kEmpty.y), yellow);

    ui_test::Mouse(line, WM_LBUTTONDOWN, 300, 10);
    ui_test::Mouse(line, WM_LBUTTONUP, 300, 10);
    EXPECT_FALSE(line.IsBlinking());
    EXPECT_FALSE(ui_test::HasTimer(line, kMsgBlinkTimer));
    EXPECT_EQ(Grab()->GetPixel(kEmpty.x, kEmpty.y), RGB(255, 255, 255));
    ui_test::AdvanceTimers(3000);
    EXPECT_EQ(Grab()->GetPixel(kEmpty.x, kEmpty.y), RGB(255, 255, 255));
}

// Records: one per added message with the local time; the texts of a code without a text are its descriptions;
// a shown message adds no record and has three blanks after the level text; clearing empties the line.
TEST_F(MsgLine, RecordsTextsShowAndClear)
{
    WriteErrorTexts();
    EXPECT_EQ(line.GetLastMessage(), nullptr);
    line.AddMessage(3, 1001, nullptr);
    EXPECT_STREQ(line.GetPrefix(), "09:08:07 错误(1001)");
    EXPECT_STREQ(line.GetText(), "喷头温度过高");
    EXPECT_STREQ(line.GetText2(), "请检查加热器");
    const MsgRecord* r = line.GetLastMessage();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nLevel, 3);
    EXPECT_EQ(r->nCode, 1001u);
    EXPECT_EQ(r->time.wYear, 2024);
    EXPECT_EQ(r->time.wMonth, 3);
    EXPECT_EQ(r->time.wDay, 5);
    EXPECT_EQ(r->time.wHour, 9);

    clock.Advance(2000);
    line.ShowMessage(1, 42, "加热中");
    EXPECT_EQ(line.Records().size(), 1u);
    EXPECT_STREQ(line.GetPrefix(), "09:08:09 提示(42)   ");
    EXPECT_STREQ(line.GetText(), "加热中");
    EXPECT_EQ(line.GetCode(), 42u);

    line.AddMessage(0, 1001, "自己的文字");
    EXPECT_EQ(line.Records().size(), 2u);
    EXPECT_STREQ(line.GetText(), "自己的文字");
    EXPECT_STREQ(line.GetText2(), "");

    line.ClearMessage();
    EXPECT_EQ(line.GetLevel(), 0);
    EXPECT_EQ(line.GetCode(), UINT(-1));
    EXPECT_STREQ(line.GetText(), "");
    EXPECT_STREQ(line.GetPrefix(), "");
    EXPECT_FALSE(line.IsBlinking());
    EXPECT_FALSE(ui_test::HasTimer(line, kMsgBlinkTimer));
    EXPECT_EQ(line.Records().size(), 2u);
}

TEST(ErrorLogName, MonthDayYearWithoutLeadingZeros)
{
    struct Case
    {
        uint16_t year, month, day;
        const char* name;
    };
    const Case cases[] = {{2024, 3, 5, "error.3-5-2024.log"},
                          {2024, 12, 31, "error.12-31-2024.log"},
                          {2025, 10, 1, "error.10-1-2025.log"}};
    for (const Case& c : cases) {
        SYSTEMTIME t{};
        t.wYear = c.year;
        t.wMonth = c.month;
        t.wDay = c.day;
        EXPECT_EQ(ErrorLogFileName(t), c.name);
    }
}

// The reporter puts the message on the line and appends its record to the day's log byte for byte, making the
// log folder; a second message appends; a log that cannot be written drops the record while the line still
// shows the message.
TEST_F(MsgLine, ReporterAppendsTheDailyLog)
{
    WriteErrorTexts();
    const std::string log = BinPath("LogFile/Tips/error.3-5-2024.log");
    ASSERT_FALSE(std::filesystem::exists(BinPath("LogFile")));
    std::vector<std::string> shown;
    LogMessageTo(line, app->ProgramFiles(), app->ErrorTexts(), 3, 1001, nullptr,
                 [&](const MsgRecord& rec) { shown.push_back(std::to_string(rec.nCode)); });
    EXPECT_EQ(shown, std::vector<std::string>{"1001"});
    EXPECT_STREQ(line.GetText(), "喷头温度过高");
    const std::string first = "[09:08:07]\r\nError Code:\r\n   1001\r\n喷头温度过高：请检查加热器 \r\n\r\n";
    auto bytes = ReadBytes(log);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first);

    clock.Advance(61000);
    LogMessageTo(line, app->ProgramFiles(), app->ErrorTexts(), 1, 77, "自己的文字");
    bytes = ReadBytes(log);
    const std::string second = "[09:09:08]\r\nError Code:\r\n   77\r\n未知错误（代码 77）： \r\n\r\n";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first + second);

    // A file where the folder should be: nothing can be written below it.
    const std::string other = scratch.Path() + "/other";
    std::filesystem::create_directories(other);
    AppFixtureBase::WriteBytes(other + "/LogFile", "x", 1);
    app->ProgramFiles().SetAppDir(other);
    LogMessageTo(line, app->ProgramFiles(), app->ErrorTexts(), 2, 1001, "仍然显示");
    EXPECT_STREQ(line.GetText(), "仍然显示");
    EXPECT_TRUE(line.IsBlinking());
    EXPECT_TRUE(std::filesystem::is_regular_file(other + "/LogFile"));
}

// The application's reports reach the line at the level their callers give, as the line's own level: a caller's
// error (0) shows as a plain message without blinking, a caller's warning or notice (1) as a note that blinks.
// Nothing maps one scale onto the other.
TEST_F(MsgLine, ReportedLevelsReachTheLineAsGiven)
{
    WriteErrorTexts();
    class CLineLink : public CRecordingMainLink
    {
      public:
        CLineLink(CMsgCtrl& line, CVelkorApp& app) : m_line(line), m_app(app) {}
        void LogMessage(UINT level, UINT code, LPCTSTR text) override
        {
            LogMessageTo(m_line, m_app.ProgramFiles(), m_app.ErrorTexts(), int(level), code, text);
        }

      private:
        CMsgCtrl& m_line;
        CVelkorApp& m_app;
    } link(line, *app);
    app->Links().SetMainDlgLink(&link);
    struct Case
    {
        UINT level;
        const char* prefix;
        bool blinks;
    };
    const Case cases[] = {{0, "09:08:07 信息(1001)", false}, {1, "09:08:07 提示(1001)", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        line.ClearMessage();
        app->Links().Report(c.level, 1001, nullptr);
        EXPECT_EQ(line.GetLevel(), int(c.level));
        EXPECT_STREQ(line.GetPrefix(), c.prefix);
        EXPECT_STREQ(line.GetText(), "喷头温度过高");
        EXPECT_EQ(bool(line.IsBlinking()), c.blinks);
    }
    app->Links().SetMainDlgLink(nullptr);
}

} // namespace
