#include "app/formats/ink_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/log.h"

namespace {

struct InkLineCase
{
    const char* line;
    int index; // the entry the line sets, -1 when it changes nothing
    uint32_t colour;
    uint32_t value;
    const char* name;
};

// The table as the program keeps it, cleared.
struct InkTable
{
    tag_InkIdEntry Items[kInkIdEntries] = {};
};

} // namespace

TEST(ColourText, ReadsHexadecimalDecimalAndSingleDigitsAsTheTableWritesThem)
{
    const struct
    {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"F", 15},    // one character: a hexadecimal digit
        {"7", 7},     //
        {"15", 15},   // two or more without 0x: decimal
        {"0x1f", 31}, // hexadecimal, either case
        {"0X00FFFF", 0xFFFF},
        {"  0x 1F ", 31},     // trimmed around the digits
        {"", 0},              //
        {"0x", 0},            // no digits
        {"0xG", 16},          // digits are not checked: G counts as 16
        {"65535", 65535},     //
        {"-5", uint32_t(-5)}, // decimal keeps its sign, as a 32-bit word
        {"12abc", 12},        // the leading number
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColourText(c.text), c.value) << '"' << c.text << '"';
}

TEST(InkIdTable, EachLineSetsItsEntryOrNothing)
{
    const InkLineCase cases[] = {
        {"3 Cyan 0x00FFFF", 3, 0x00FFFF, 3, "Cyan"},
        {"3 Cyan 65535 7", 3, 65535, 7, "Cyan"},
        {"  15   Spot   F  ", 15, 15, 15, "Spot"},
        {"0 Black 0 2 extra words", 0, 0, 2, "Black"},
        {"5 0123456789012345678901234567890123456789 1", 5, 1, 5, "012345678901234567890123456789"},
        {"abc Name 1", 0, 1, 0, "Name"}, // an index that is not a number counts as 0
        {"16 Beyond 1", -1, 0, 0, ""},   // only entries 0 to 15
        {"-1 Before 1", -1, 0, 0, ""},   // not before the table either
        {"3", -1, 0, 0, ""},             // an index alone
        {"3 Cyan", -1, 0, 0, ""},        // no colour field
        {"", -1, 0, 0, ""},
    };
    for (const InkLineCase& c : cases) {
        InkTable t;
        ParseInkIdTable(c.line, t.Items);
        InkTable expected;
        if (c.index >= 0) {
            tag_InkIdEntry& e = expected.Items[c.index];
            e.bUsed = 1;
            e.dwColour = c.colour;
            e.dwValue = c.value;
            std::strcpy(e.szName, c.name);
        }
        EXPECT_EQ(std::memcmp(&t, &expected, sizeof t), 0) << '"' << c.line << '"';
    }
}

// Lines that set nothing are told in one line for the whole table: how many, and the first with its reason.
TEST(InkIdTable, SkippedLinesAreToldOnceATable)
{
    const struct
    {
        const char* text;
        const char* logged; // null: nothing told
    } cases[] = {
        {"0 Cyan 0xFFFF00\n\n1 Magenta 0xFF00FF\n", nullptr},
        {"0 Cyan 0xFFFF00\n3\n16 Beyond 1\n3 Cyan\n", "3 line(s) skipped, the first (line 2) for an index alone"},
        {"-1 Before 1\n", "1 line(s) skipped, the first (line 1) for an index outside 0 to 15"},
        {"2 Yellow\n", "1 line(s) skipped, the first (line 1) for no colour field"},
    };
    for (const auto& c : cases) {
        InkTable t;
        const CLogCapture log;
        ParseInkIdTable(c.text, t.Items);
        const std::vector<CLogCapture::Line> lines = log.Lines();
        if (!c.logged) {
            EXPECT_TRUE(lines.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_NE(lines[0].message.find(c.logged), std::string::npos) << lines[0].message;
    }
}

TEST(InkIdTable, LinesKeepTheEntriesTheyDoNotNameAndAMissingFileChangesNothing)
{
    InkTable t;
    ParseInkIdTable("1 Magenta 0xFF00FF\r\n2 Yellow 0x00FFFF\n1 Again 0x1\n", t.Items);
    EXPECT_EQ(t.Items[1].dwColour, 1u) << "the later line of an index wins";
    EXPECT_STREQ(t.Items[1].szName, "Again");
    EXPECT_STREQ(t.Items[2].szName, "Yellow");
    EXPECT_EQ(t.Items[0].bUsed, 0u);

    const InkTable before = t;
    ReadInkIdTable("/nonexistent/globalink.tbl", t.Items);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
}
