#pragma once
// Small text rules of the program's data files: trimming, ASCII upper case, the leading number of a text, and
// cutting UTF-8 text to a byte limit without splitting a character.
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
