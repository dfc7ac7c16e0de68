#pragma once
// The fixed text fields of the configuration records, read and written by the editors.
#include <algorithm>
#include <cstring>
#include <string>

// A fixed text field up to its zero (or its end).
inline std::string FieldText(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

// Writes at most maxChars of text into a field of size bytes, the rest zero: the field always ends in a zero.
inline void CutInto(char* dst, size_t size, const std::string& text, size_t maxChars)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min({text.size(), maxChars, size - 1}));
}
