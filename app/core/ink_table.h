#pragma once
// The ink-id table: the inks a machine may carry, by id, with a name, a display colour and a value, read from the
// program folder's "globalink.tbl" (one line an ink: "index name colour [value]").
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core/program_wide.h"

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
