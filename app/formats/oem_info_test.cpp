/*
 * Tests how COemInfoVector loads settings files written to a fresh temporary folder. It covers the
 * defaults with no file or before any load, an override of each kind of key, warnings for number
 * settings that hold no number, malformed lines reported in one log line, a long text cut on whole
 * characters, and indices past either table.
 */
#include "app/formats/oem_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/kernel/log.h"

namespace {

// Each test gets its own folder, made by mkdtemp and removed with everything in it when the object
// goes out of scope.
struct OemFolder
{
    std::filesystem::path path;
    OemFolder()
    {
        // mkdtemp replaces the X's in place, so the template must be a writable array.
        char tmpl[] = "/tmp/oeminfo-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~OemFolder() { std::filesystem::remove_all(path); }
    std::string Write(const std::string& text) const
    {
        // The stream is a temporary that is closed and flushed at the end of this statement, so
        // the file is complete before its path is returned.
        std::ofstream(path / "printer.ini") << text;
        return (path / "printer.ini").string();
    }
};

const char* const kDefaultStrings[] = {
    "JQX Printer Control Software", "JQX Printer Control Software", "", "Arial", "Velkor", "Murrin"};
// Twenty-five values in OemValue order: TitleColor's default first, then the numeric keys in the
// order Load reads them.
const uint32_t kDefaultValues[] = {1052688, 0, 16, 700,    0, 0,    0,   0, 0xFFFFFF, 0, 30720, 255, 1,
                                   0,       0, 0,  120000, 3, 1000, 200, 3, 1000,     0, 255,   0};
const uint32_t kDefaultColours[] = {0xEFAE00, 0x8C00EC, 0x00F2FF, 0, 0xF6CF6D, 0xC19AF4, 0xFFFFFF, 0xC0C0C0};

} // namespace

TEST(OemSettings, EveryKeyTakesItsDefaultWithoutAFile)
{
    COemInfoVector unread; // a file not read yet answers the defaults too
    COemInfoVector oem;
    // Zeroed first, so a filled entry shows that the load wrote it; entry 3's default is itself 0.
    uint32_t colours[kOemColours] = {};
    EXPECT_TRUE(oem.Load("/nonexistent/oem/printer.ini", colours));
    for (const COemInfoVector* o : {&unread, &oem}) {
        for (UINT i = 0; i < std::size(kDefaultStrings); ++i) {
            CString s;
            o->GetString(s, i);
            EXPECT_EQ(s.str(), kDefaultStrings[i]) << "string " << i;
        }
        for (UINT i = 0; i < std::size(kDefaultValues); ++i)
            EXPECT_EQ(o->GetValue(i), kDefaultValues[i]) << "value " << i;
    }
    for (int i = 0; i < kOemColours; ++i)
        EXPECT_EQ(colours[i], kDefaultColours[i]) << "colour " << i;
}

TEST(OemSettings, AFileOverridesEachKindOfKey)
{
    OemFolder folder;
    // The lowercase [jqx] still feeds MsgTitle, so the expectation depends on section names
    // matching without case; the commented-out TitleSize leaves 16.
    const std::string path = folder.Write("[jqx]\n"
                                          "MsgTitle=Tintenwerk\n"
                                          "[UIOPT]\n"
                                          "; TitleSize=99 is a comment\n"
                                          "TitleColor=0x10\n" // read as text and converted as a decimal number
                                          "DlgBkColor=0x00FF00\n"
                                          "InfoETColor=-1\n"
                                          "[OEMSET]\n"
                                          "FunMask=7\n"
                                          "CLR3=0x123456\n"
                                          "[CLNSET]\n"
                                          "ClnScpSpd=12 steps\n");
    COemInfoVector oem;
    uint32_t colours[kOemColours] = {};
    EXPECT_TRUE(oem.Load(path.c_str(), colours));
    CString s;
    oem.GetString(s, kOemMsgTitle);
    EXPECT_EQ(s.str(), "Tintenwerk");
    oem.GetString(s, kOemAppTitle);
    EXPECT_EQ(s.str(), "JQX Printer Control Software");
    EXPECT_EQ(oem.GetValue(kOemTitleSize), 16u);
    // TitleColor goes through LeadingLong as a decimal number: "0x10" reads as its leading 0 and
    // stops at the 'x'.
    EXPECT_EQ(oem.GetValue(kOemTitleColor), 0u);
    EXPECT_EQ(oem.GetValue(kOemDlgBkColor), 0x00FF00u);
    // The -1 stored in a uint32_t wraps to 0xFFFFFFFF.
    EXPECT_EQ(oem.GetValue(kOemInfoETColor), 0xFFFFFFFFu);
    EXPECT_EQ(oem.GetValue(kOemFunMask), 7u);
    // Only the leading number of "12 steps" is taken, and because it reads as a number no warning
    // is logged.
    EXPECT_EQ(oem.GetValue(kOemClnScpSpd), 12u);
    EXPECT_EQ(colours[2], 0x123456u);
    EXPECT_EQ(colours[3], 0u);
}

// A number setting that holds no number is taken as 0, as ever, and told with its section, key and text; numbers,
// also with words after them, and missing keys are not told.
TEST(OemSettings, ANumberSettingWithoutANumberIsTold)
{
    OemFolder folder;
    const std::string path = folder.Write("[UIOPT]\nTitleSize=big\nTitleColor=red\nTitlePos=12 px\n"
                                          "[OEMSET]\nCLR2=\nFunMask=0x0F\n");
    COemInfoVector oem;
    uint32_t colours[kOemColours] = {};
    const CLogCapture log;
    EXPECT_TRUE(oem.Load(path.c_str(), colours));
    EXPECT_EQ(oem.GetValue(kOemTitleSize), 0u);
    EXPECT_EQ(colours[1], 0u);
    std::vector<std::string> told;
    for (const CLogCapture::Line& l : log.Lines())
        told.push_back(l.message.substr(l.message.find(": ") + 2));
    // The order follows Load: TitleColor is read before the value table, TitleSize within it, and
    // the CLR keys last; TitlePos "12 px" and FunMask "0x0F" read as numbers and are not reported.
    EXPECT_EQ(told, (std::vector<std::string>{"[UIOPT] TitleColor = \"red\" is not a number: taken as 0",
                                              "[UIOPT] TitleSize = \"big\" is not a number: taken as 0",
                                              "[OEMSET] CLR2 = \"\" is not a number: taken as 0"}));
}

// Malformed lines of the file are skipped, the rest read, and the load says so in one line: how many, and the first
// with its number, text and why. A file without one says nothing.
TEST(OemSettings, MalformedLinesAreSkippedAndToldOnce)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* told; // nullptr: nothing
    } cases[] = {
        {"well formed", "; settings\n\n[JQX]\nMsgTitle=Mine\n", nullptr},
        {"a line without '='", "[JQX]\nAppTitle Theirs\nMsgTitle=Mine\n",
         "1 malformed line(s) skipped, the first (line 2, \"AppTitle Theirs\"): neither a section name nor a key "
         "with '='"},
        {"an unclosed section name", "[UIOPT\nTitleSize=20\n[JQX]\nMsgTitle=Mine\n",
         "2 malformed line(s) skipped, the first (line 1, \"[UIOPT\"): a section name without its closing bracket; "
         "its keys are skipped too"},
        {"a key before any section", "MsgTitle=Theirs\n[JQX]\n=x\nMsgTitle=Mine\n",
         "2 malformed line(s) skipped, the first (line 1, \"MsgTitle=Theirs\"): a key outside any readable section"},
    };
    // In the unclosed-section case, the key below "[UIOPT" is the second skipped line, so
    // TitleSize keeps 16; in the key-before-section case the two skipped lines are
    // "MsgTitle=Theirs" and "=x".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OemFolder folder;
        const std::string path = folder.Write(c.text);
        COemInfoVector oem;
        const CLogCapture log;
        EXPECT_TRUE(oem.Load(path.c_str(), nullptr));
        EXPECT_EQ(oem.GetString(kOemMsgTitle), "Mine");
        EXPECT_EQ(oem.GetValue(kOemTitleSize), 16u) << "the key under the broken name is not taken";
        std::vector<std::string> told;
        for (const CLogCapture::Line& l : log.Lines())
            told.push_back(l.message);
        if (c.told)
            EXPECT_EQ(told, std::vector<std::string>{path + ": " + c.told});
        else
            EXPECT_TRUE(told.empty());
    }
}

TEST(OemSettings, ALongTextKeepsItsFirst1023BytesOnWholeCharacters)
{
    OemFolder folder;
    // 1,025 bytes: a three-byte character at bytes 1,021 to 1,023 straddles the limit and goes whole.
    const std::string title = "A" + std::string(1020, 'y') + "\xE4\xB8\xAD" + "z";
    const std::string path = folder.Write("[JQX]\nAppTitle=" + title + "\n");
    COemInfoVector oem;
    EXPECT_TRUE(oem.Load(path.c_str()));
    CString s;
    oem.GetString(s, kOemAppTitle);
    // The 1,021 bytes plus the three-byte character would make 1,024, one past the limit, so that
    // character and the 'z' after it are dropped.
    EXPECT_EQ(s.str(), title.substr(0, 1021));
}

TEST(OemSettings, IndicesBeyondTheArraysGiveEmptyAndZero)
{
    COemInfoVector oem; // before any load: the defaults
    // Starts non-empty to show that GetString overwrites out, rather than leaving it as it was,
    // when the index is past the texts.
    CString s("stale");
    // 6 is the first index past the six texts; 25 below is the first index past the twenty-five
    // values.
    oem.GetString(s, 6);
    EXPECT_EQ(s.str(), "");
    EXPECT_EQ(oem.GetValue(25), 0u);
    EXPECT_EQ(oem.GetValue(99), 0u);
}
