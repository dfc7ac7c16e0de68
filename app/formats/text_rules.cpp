/*
 * Small text helpers for the data files: trimming ASCII white space, ASCII upper case, reading a
 * leading integer, cutting and checking UTF-8, escaping bytes for display, and filling %d and %s
 * marks from a list. Each takes its text by value or const reference and returns a new string or
 * number, leaving the argument unchanged.
 */
#include "app/formats/text_rules.h"

#include <cstdint>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool IsSpace(char c)
{
    // A fixed set; bytes of 0x80 and above never count as space.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::string TrimLeft(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    // A text of spaces only gives an empty string.
    return text.substr(i);
}

std::string TrimBoth(const std::string& text)
{
    std::string t = TrimLeft(text);
    while (!t.empty() && IsSpace(t.back()))
        t.pop_back();
    return t;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

long LeadingLong(const std::string& text)
{
    errno = 0;
    // strtol skips leading white space, takes a sign and stops at the first non-digit: " 42mm"
    // gives 42.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return n; // strtol gives LONG_MIN or LONG_MAX beyond the range, and 0 without digits
}

int LeadingInt(const std::string& text)
{
    // Values beyond int are clamped: "3000000000" gives INT_MAX whether long is 32 or 64 bits
    // wide.
    return int(std::clamp<long>(LeadingLong(text), INT_MIN, INT_MAX));
}

std::string CutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    // The early return above keeps text[n] in range. With maxBytes 3 and "ab" followed by a
    // two-byte character, text[3] is that character's second byte, so n backs to 2 and "ab" is
    // kept.
    size_t n = maxBytes;
    // Back over continuation bytes to the start of the character that the limit splits.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        uint32_t cp = 0, min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1Fu, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0Fu, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07u, min = 0x10000;
        } else {
            return false;
        }
        // Checks that len bytes remain from i before any continuation byte is read.
        if (text.size() - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Rejects overlong forms (below min), values above U+10FFFF, and the UTF-16 surrogate
        // range.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string EscapedText(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Printable ASCII is kept; every other byte, each byte of a UTF-8 character included,
        // becomes \xHH, so a tab becomes \x09.
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string FillMarks(const std::string& text, std::initializer_list<std::string> values)
{
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // A % as the last character has no mark after it and is copied as is.
        if (text[i] == '%' && i + 1 < text.size()) {
            const char c = text[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            // %d and %s both take the next value as text; once the values run out, further marks
            // stay as written, and any other letter after % is copied unchanged: "%s of %d%%" with
            // "3" and "5" gives "3 of 5%".
            if ((c == 'd' || c == 's') && next != values.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
