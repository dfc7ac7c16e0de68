/*
 * Implements the CString methods over the std::string member m_s: case-insensitive comparison,
 * printf-style formatting, substring replacement, searching, slicing, trimming and a raw buffer
 * interface. Formatting measures the output in one pass and writes it in a second. Slicing clamps
 * positions, so out-of-range arguments give a shorter or empty result rather than an exception.
 * GetBuffer and ReleaseBuffer work as a pair: ReleaseBuffer cuts the string back to what the
 * caller actually wrote.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/ui/uitypes.h"

int CString::CompareNoCase(const char* o) const
{
    // A null argument compares as empty, so any non-empty string compares greater than null.
    return strcasecmp(m_s.c_str(), o ? o : "");
}

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::FormatV(const char* fmt, va_list args)
{
    if (!fmt) {
        m_s.clear();
        return;
    }
    va_list copy;
    va_copy(copy, args);
    // This pass only measures the output. A va_list cannot be read twice, so it reads a copy and
    // leaves args untouched for the real write.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
        return;
    }
    // One extra byte holds the terminator that vsnprintf writes, and the resize drops it again.
    // For example, "%d" with 42 gives n = 2 and a 3-byte buffer.
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(size_t(n));
    m_s = std::move(out);
}

int CString::Replace(const char* from, const char* to)
{
    std::string f = from ? from : "", t = to ? to : "";
    // An empty pattern would match at every position without advancing, so it is refused with a
    // count of 0.
    if (f.empty()) return 0;
    int count = 0;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = m_s.find(f, pos);
        if (hit == std::string::npos) break;
        out.append(m_s, pos, hit - pos);
        out += t;
        pos = hit + f.size();
        ++count;
    }
    if (!count) return 0;
    out.append(m_s, pos, std::string::npos);
    m_s = std::move(out);
    return count;
}

int CString::ReverseFind(char c) const
{
    size_t p = m_s.rfind(c);
    return p == std::string::npos ? -1 : int(p);
}

CString CString::Left(int n) const
{
    return CString(m_s.substr(0, size_t(std::clamp(n, 0, GetLength()))));
}

CString CString::Mid(int first, int n) const
{
    first = std::clamp(first, 0, GetLength());
    // A negative n takes the rest of the string. substr also caps n at the end, so Mid(2, 100) on
    // "abcd" gives "cd".
    if (n < 0) return CString(m_s.substr(size_t(first)));
    return CString(m_s.substr(size_t(first), size_t(n)));
}

static bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && IsSpace(m_s.back()))
        m_s.pop_back();
    return *this;
}

CString& CString::Trim()
{
    return TrimLeft().TrimRight();
}

char* CString::GetBuffer(int minLength)
{
    if (minLength > GetLength()) m_s.resize(size_t(minLength));
    return m_s.data();
}

void CString::ReleaseBuffer(int len)
{
    // A negative len measures up to the first NUL the caller wrote. The clamp keeps the length
    // within the size GetBuffer gave.
    if (len < 0) len = int(std::strlen(m_s.c_str()));
    m_s.resize(size_t(std::clamp(len, 0, GetLength())));
}
