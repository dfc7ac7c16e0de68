/*
 * Tests resource packs, the resource chain and CString. They write small BMP and PNG files to the
 * test temp folder, load a pack from text naming them, and check what the Find and Load methods
 * return. Error cases check that the message names the failing line and that a failed load adds
 * nothing. The chain test uses the process-wide CResourceChain::Get(), so it picks module names of
 * its own and removes them again at the end.
 */
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "platform/ui/bmp.h"
#include "platform/ui/wnd.h"

namespace {

TEST(ResourcePack, ParsesEveryKindOfEntry)
{
    // Called before making bitmaps and icons, as every test here that builds pictures does.
    AfxUiInit();
    std::string dir = ::testing::TempDir();
    CDib d = CreateDib(2, 1, 24);
    d.SetPixelValue(1, 0, 0x00FF00);
    ASSERT_TRUE(WriteBmpFile(dir + "/res_test_green.bmp", d));
    CResourcePack pack;
    std::string err;
    // The text covers every entry kind: quoted strings with escapes and trailing comments, a hex
    // id, a cursor with a hot spot, a dialog mixing style words with a number, and nested popups
    // in a menu.
    ASSERT_TRUE(pack.LoadText(R"(# comment line
STRING 101 "关于 \"Velkor\"\n第二行"   # trailing comment
STRING 0x10 "hex id"
BITMAP 12159 "res_test_green.bmp"
ICON 129 "res_test_green.bmp"
CURSOR 12151 "res_test_green.bmp" 1 0
DIALOG 212 10 20 186 95
  CAPTION "消息"
  STYLE WS_POPUP|WS_CAPTION|0x40
  FONT 9 "宋体"
  CONTROL -1 Static WS_CHILD|SS_CENTER 7 7 172 50 "text"
  CONTROL 1 Button WS_CHILD|BS_DEFPUSHBUTTON 7 70 50 14 "OK" EXSTYLE WS_EX_CLIENTEDGE
END
MENU 142
  POPUP "IMGLIST"
    ITEM 32770 "打开" CHECKED
    SEPARATOR
    POPUP "sub"
      ITEM 32829 "x" GRAYED
    END
  END
END
)",
                              dir, &err))
        << err;
    ASSERT_NE(pack.FindString(101), nullptr);
    EXPECT_EQ(*pack.FindString(101), "关于 \"Velkor\"\n第二行");
    // The id written as 0x10 in the pack is looked up as 16.
    EXPECT_EQ(*pack.FindString(16), "hex id");
    const CDialogTemplate* t = pack.FindDialog(212);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "消息");
    EXPECT_EQ(t->style, WS_POPUP | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(t->face, "宋体");
    EXPECT_EQ(t->cx, 186);
    ASSERT_EQ(t->items.size(), 2u);
    // The CONTROL id -1 is expected to come out as IDC_STATIC.
    EXPECT_EQ(t->items[0].id, IDC_STATIC);
    EXPECT_EQ(t->items[0].style, WS_CHILD | SS_CENTER);
    EXPECT_EQ(t->items[1].exStyle, WS_EX_CLIENTEDGE);
    const CMenuTemplateItem* m = pack.FindMenu(142);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->children.size(), 1u);
    const CMenuTemplateItem& img = m->children[0];
    EXPECT_EQ(img.text, "IMGLIST");
    ASSERT_EQ(img.children.size(), 3u);
    EXPECT_TRUE(img.children[0].checked);
    EXPECT_EQ(img.children[1].kind, CMenuTemplateItem::Separator);
    EXPECT_EQ(img.children[2].children[0].id, 32829u);
    EXPECT_TRUE(img.children[2].children[0].grayed);
    CBitmap bmp;
    bmp.Attach(pack.LoadBitmap(12159));
    ASSERT_TRUE(bmp.IsValid());
    EXPECT_EQ(bmp.GetPixel(1, 0), RGB(0, 255, 0));
    HICON ic = pack.LoadIcon(129);
    ASSERT_NE(ic, nullptr);
    // A second LoadIcon of the same id must return the very same handle from the pack's icon
    // cache.
    EXPECT_EQ(pack.LoadIcon(129), ic); // shared
    HCURSOR cur = pack.LoadCursor(12151);
    ASSERT_NE(cur, nullptr);
    // The two numbers after a CURSOR file name are its hot spot, so hotX is 1.
    EXPECT_EQ(cur->hotX, 1);
    std::remove((dir + "/res_test_green.bmp").c_str());
}

TEST(ResourcePack, OnlyBmpIconsTakeMagentaAsTransparent)
{
    AfxUiInit();
    std::string dir = ::testing::TempDir();
    CBitmap pic;
    ASSERT_TRUE(pic.CreateBitmap(2, 1));
    pic.SetPixel(0, 0, RGB(255, 255, 255));
    pic.SetPixel(1, 0, RGB(255, 0, 255));
    ASSERT_TRUE(SaveBitmapPng(pic, (dir + "/res_test_icon.png").c_str()));
    CDib d = CreateDib(2, 1, 24);
    d.SetPixelValue(0, 0, 0xFFFFFF);
    d.SetPixelValue(1, 0, 0xFF00FF);
    ASSERT_TRUE(WriteBmpFile(dir + "/res_test_icon.bmp", d));
    CResourcePack pack;
    std::string err;
    ASSERT_TRUE(pack.LoadText("ICON 1 \"res_test_icon.png\"\nCURSOR 2 \"res_test_icon.png\" 0 0\n"
                              "ICON 3 \"res_test_icon.bmp\"\nCURSOR 4 \"res_test_icon.bmp\" 0 0\n",
                              dir, &err))
        << err;
    struct Case
    {
        HICON icon;
        uint32_t white, magenta;
    };
    // PNG icons and cursors keep the magenta pixel opaque (0xFFFF00FF). BMP icons and cursors turn
    // it into 0, fully transparent. White stays opaque in both.
    const Case cases[] = {
        {pack.LoadIcon(1), 0xFFFFFFFFu, 0xFFFF00FFu},
        {pack.LoadCursor(2), 0xFFFFFFFFu, 0xFFFF00FFu},
        {pack.LoadIcon(3), 0xFFFFFFFFu, 0u},
        {pack.LoadCursor(4), 0xFFFFFFFFu, 0u},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(cases[i].icon, nullptr);
        ASSERT_EQ(cases[i].icon->bits.size(), 2u);
        EXPECT_EQ(cases[i].icon->bits[0], cases[i].white);
        EXPECT_EQ(cases[i].icon->bits[1], cases[i].magenta);
    }
    std::remove((dir + "/res_test_icon.png").c_str());
    std::remove((dir + "/res_test_icon.bmp").c_str());
}

TEST(ResourcePack, ErrorsNameTheLineAndAddNothing)
{
    struct Case
    {
        const char* text;
        const char* where;
    };
    // Each case pairs a text with the part of the error the message must contain: a line number,
    // or "without END" when a DIALOG or MENU block is never closed.
    const Case cases[] = {
        {"STRING 1 \"ok\"\nSTRING 2 unquoted\n", "line 2"},
        {"STRING 1 \"open\n", "line 1"},
        {"DIALOG 5 0 0 10 10\n  CONTROL 1 Button WS_NOSUCH 0 0 1 1 \"\"\nEND\n", "line 2"},
        {"DIALOG 5 0 0 10 10\n", "without END"},
        {"MENU 3\n POPUP \"a\"\nEND\n", "without END"},
        {"WHATEVER 1\n", "line 1"},
        {"STRING x \"a\"\n", "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CResourcePack pack;
        std::string err;
        EXPECT_FALSE(pack.LoadText(c.text, ".", &err));
        EXPECT_NE(err.find(c.where), std::string::npos) << err;
        EXPECT_EQ(pack.FindString(1), nullptr);
    }
}

TEST(ResourcePack, FileNamesStayInsideThePackFolder)
{
    CResourcePack pack;
    // A parent-relative and an absolute file name both still load without error; only LoadBitmap
    // refuses them and returns null.
    ASSERT_TRUE(pack.LoadText("BITMAP 1 \"../outside.bmp\"\nBITMAP 2 \"/etc/passwd\"\n", ::testing::TempDir()));
    EXPECT_EQ(pack.LoadBitmap(1), nullptr);
    EXPECT_EQ(pack.LoadBitmap(2), nullptr);
}

TEST(ResourceChain, LooksUpModulesInChainOrder)
{
    auto program = std::make_shared<CResourcePack>();
    auto library = std::make_shared<CResourcePack>();
    auto language = std::make_shared<CResourcePack>();
    program->AddString(153, "program");
    language->AddString(153, "language");
    language->AddString(104, "打印");
    library->AddString(12000, "library");
    CResourceChain& chain = CResourceChain::Get();
    // Appending in this order puts program first, so id 153 resolves to the program's text
    // although the language pack has it too.
    chain.AddModule("chain_program", program);
    chain.AddModule("chain_library", library);
    chain.AddModule("chain_language", language);
    EXPECT_EQ(LoadStringId(153), "program");
    EXPECT_EQ(LoadStringId(104), "打印");
    EXPECT_EQ(LoadStringId(12000), "library");
    CString s;
    EXPECT_FALSE(s.LoadString(99999));
    // The language pack put first wins.
    chain.AddModule("chain_language", language, 0);
    EXPECT_EQ(LoadStringId(153), "language");
    chain.RemoveModule("chain_language");
    EXPECT_EQ(LoadStringId(153), "program");
    // Once the language module is gone, no module has 104, and LoadStringId yields an empty
    // string.
    EXPECT_EQ(LoadStringId(104), "");
    chain.RemoveModule("chain_program");
    chain.RemoveModule("chain_library");
}

TEST(Strings, FormatReplaceAndTrim)
{
    CString s;
    s.Format("%d-%s", 7, "mm");
    EXPECT_EQ(s, "7-mm");
    CString unit = "Width(mm) Command";
    // Replace returns the number of replacements; "Command" holds a second "mm", hence 2 and
    // "Coinchand".
    EXPECT_EQ(unit.Replace("mm", "inch"), 2);
    EXPECT_EQ(unit, "Width(inch) Coinchand");
    CString t = "  12.5 \t";
    EXPECT_EQ(t.Trim(), "12.5");
    EXPECT_EQ(CString("abc").Mid(1), "bc");
    EXPECT_EQ(CString("abc").Left(5), "abc");
    EXPECT_EQ(CString("a.b.c").ReverseFind('.'), 3);
    CString buf;
    // GetBuffer(16) leaves room for 16 characters plus a terminator, so snprintf may write 17
    // bytes; ReleaseBuffer then takes the length from the terminator, 6 here.
    std::snprintf(buf.GetBuffer(16), 17, "%s", "filled");
    buf.ReleaseBuffer();
    EXPECT_EQ(buf, "filled");
    EXPECT_EQ(buf.GetLength(), 6);
}

} // namespace
