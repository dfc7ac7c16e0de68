#pragma once
// Small text rules of the program's data files: trimming, ASCII upper case, the leading number of a text, and
// cutting UTF-8 text to a byte limit without splitting a character.
#include <initializer_list>
#include <string>

// Trims white space (blank, tab, line ends, vertical tab, form feed).
std::string TrimLeft(const std::string& text);
std::string TrimBoth(const std::string& text);
std::string UpperAscii(std::string text);
// The leading decimal number after white space and an optional sign, 0 when there is none; beyond the range of
// the type the nearest end of it.
long LeadingLong(const std::string& text);
int LeadingInt(const std::string& text);
// At most maxBytes bytes of text, ending on a whole UTF-8 character.
std::string CutUtf8(const std::string& text, size_t maxBytes);
// Whether text is well-formed UTF-8 (no stray continuation byte, no overlong form, no surrogate, nothing above
// U+10FFFF).
bool IsUtf8(const std::string& text);
// text for a log line: bytes that are not printable ASCII as "\xNN".
std::string EscapedText(const std::string& text);
// A text of the language pack filled with values: its "%d" and "%s" marks, in order, take the given texts, and
// "%%" becomes "%". The text is never used as a format of its own, so a mark it should not hold shows as it is.
std::string FillMarks(const std::string& text, std::initializer_list<std::string> values);
