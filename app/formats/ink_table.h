#pragma once
// The ink-id table: the inks a machine may carry, by id, with a name, a display colour and a value, read from the
// program folder's "globalink.tbl" (one line an ink: "index name colour [value]").
#include <cstddef>
#include <cstdint>
#include <string>

// One entry of the ink-id table (44 bytes).
struct tag_InkIdEntry
{
    uint32_t bUsed;    // +0 1 when a line of the table set it
    uint32_t dwColour; // +4 display colour 0x00BBGGRR
    uint32_t dwValue;  // +8 the value column
    char szName[32];   // +12 at most 30 characters and a terminating zero
};
static_assert(sizeof(tag_InkIdEntry) == 44);
static_assert(offsetof(tag_InkIdEntry, dwColour) == 4);
static_assert(offsetof(tag_InkIdEntry, dwValue) == 8);
static_assert(offsetof(tag_InkIdEntry, szName) == 12);

constexpr int kInkIdEntries = 16;

constexpr size_t kInkNameMax = 30; // bytes of a name before its terminating zero

constexpr const char* kInkIdTableFile = "globalink.tbl";

// Sets the entries that the table's lines name; entries no line names keep what they held. A missing or
// unreadable file changes nothing. Lines that do not parse, and indices outside 0..15, are skipped.
void ReadInkIdTable(const char* path, tag_InkIdEntry (&table)[kInkIdEntries]);
// The same over the text of a table (one line a line; "\r\n" and "\n" both end a line).
void ParseInkIdTable(const std::string& text, tag_InkIdEntry (&table)[kInkIdEntries]);

// A colour as the table writes it: hexadecimal after "0x" (and a single character, one hexadecimal digit),
// otherwise decimal. The hexadecimal digits are not checked: each character counts by its distance from '0' (below
// 'A') or from 'A' (plus 10), so "0xG" reads as 16. Upper and lower case read the same.
uint32_t ParseColourText(const std::string& text);
