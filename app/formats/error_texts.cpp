/*
 * Reads and writes the error text table as a little-endian archive stream, and looks texts up by
 * code. ArchiveReader walks the bytes against a shrinking count of what is left, so each number or
 * string either fits in the remaining bytes or fails the read. ReadString turns byte or UTF-16
 * strings into UTF-8, and PutString writes them back in the same two forms. CErrorTextMan loads a
 * file once through DecodeErrorTexts, then answers lookups from its entries, falling back to
 * FormatIdWithNumber for codes it lacks.
 */
#include "app/formats/error_texts.h"

#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/ui/resource.h"

#include <cstring>

namespace {

// An error table of a few thousand codes is well below this; anything larger is not one.
constexpr size_t kErrorFileMaxBytes = 64u << 20;

// Cursor over bytes it does not copy, so the data must outlive it.
class ArchiveReader
{
  public:
    ArchiveReader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}
    size_t Left() const { return m_left; }
    bool U8(uint32_t& v) { return Take(1, v); }
    bool U16(uint32_t& v) { return Take(2, v); }
    bool U32(uint32_t& v) { return Take(4, v); }
    // Hands out the next n bytes and advances, or returns null and stays put when fewer than n
    // remain. The check is against m_left, so no n, however large, moves the cursor past the end.
    const uint8_t* Bytes(size_t n)
    {
        if (n > m_left) return nullptr;
        const uint8_t* p = m_p;
        m_p += n;
        m_left -= n;
        return p;
    }

  private:
    // Assembles the bytes least significant first: BB AA 54 4D gives 0x4D54AABB, the magic.
    bool Take(size_t n, uint32_t& v)
    {
        const uint8_t* p = Bytes(n);
        if (!p) return false;
        v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint32_t(p[i]) << (8 * i);
        return true;
    }
    const uint8_t* m_p;
    size_t m_left;
};

// The length of a string in the archive's form, without the text marker.
bool ReadPlainLength(ArchiveReader& r, uint32_t first, uint32_t& length)
{
    // first is the byte already read: 0xFF means a u16 follows, and a u16 of 0xFFFF means a u32
    // follows. This is used only for the length after the text marker, where 0xFFFE is an ordinary
    // length.
    if (first < 0xFF) {
        length = first;
        return true;
    }
    uint32_t w = 0;
    if (!r.U16(w)) return false;
    if (w < 0xFFFF) {
        length = w;
        return true;
    }
    return r.U32(length);
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Utf16ToUtf8(const uint8_t* p, size_t units)
{
    std::string out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
        // A high surrogate joins a following low one: D83D then DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600. The i + 1 < units test keeps the second read inside the buffer.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const uint32_t v = uint32_t(p[2 * i + 2]) | uint32_t(p[2 * i + 3]) << 8;
            if (v >= 0xDC00 && v < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate left unpaired here, either a low one or a high one not followed by a low
        // one, becomes U+FFFD.
        AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}

// UTF-8 to code points; a byte that does not start a well-formed character becomes U+FFFD.
std::vector<uint32_t> CodePoints(const std::string& text)
{
    std::vector<uint32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = s[i];
        // The lead byte gives the length: 110xxxxx gives two, 1110xxxx three and 11110xxx four. A
        // continuation byte, or 0xF8 and above, gives 0, which fails below.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms by the least value each length may carry, and also values past
        // U+10FFFF and surrogates. Only one byte is skipped on failure, so C0 80 yields two
        // U+FFFD, one for each byte.
        if (!ok || cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Byte text is UTF-8 here; a byte that does not belong to a well-formed character is shown as U+FFFD.
std::string ValidUtf8(const std::string& text)
{
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // All-ASCII text is already valid and is returned unchanged without decoding.
    if (ascii) return text;
    std::string out;
    for (const uint32_t cp : CodePoints(text))
        AppendUtf8(out, cp);
    return out;
}

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutLength(std::vector<uint8_t>& out, size_t n)
{
    // The writer's side of ReadPlainLength: up to 254 takes one byte, 255 to 0xFFFD take 0xFF plus
    // a u16, and 0xFFFE and above take 0xFF, 0xFFFF plus a u32.
    if (n < 0xFF) {
        out.push_back(uint8_t(n));
    } else if (n < 0xFFFE) { // 0xFFFE in its place would read as the text marker
        out.push_back(0xFF);
        PutU16(out, uint32_t(n));
    } else {
        out.push_back(0xFF);
        PutU16(out, 0xFFFF);
        PutU32(out, uint32_t(n));
    }
}

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        PutLength(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return;
    }
    // Non-ASCII text goes out as UTF-16 after passing through CodePoints. A malformed byte is
    // therefore written as U+FFFD, and code points above the basic plane become surrogate pairs.
    // The length then counts 16-bit units, not bytes.
    std::vector<uint16_t> units;
    for (const uint32_t cp : CodePoints(text)) {
        if (cp < 0x10000) {
            units.push_back(uint16_t(cp));
        } else {
            units.push_back(uint16_t(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    out.push_back(0xFF);
    PutU16(out, 0xFFFE);
    PutLength(out, units.size());
    for (const uint16_t u : units)
        PutU16(out, u);
}

bool ReadString(ArchiveReader& r, std::string& out)
{
    uint32_t first = 0, length = 0;
    if (!r.U8(first)) return false;
    bool wide = false;
    // 0xFF followed by the marker 0xFFFE switches to UTF-16 and reads the length once more. 0xFFFF
    // selects a u32 length, and any other u16 is the length itself.
    if (first == 0xFF) {
        uint32_t w = 0;
        if (!r.U16(w)) return false;
        if (w == 0xFFFE) {
            // The text marker: the length follows again.
            wide = true;
            if (!r.U8(first) || !ReadPlainLength(r, first, length)) return false;
        } else if (w < 0xFFFF) {
            length = w;
        } else if (!r.U32(length)) {
            return false;
        }
    } else {
        length = first;
    }
    const size_t bytes = wide ? size_t(length) * 2 : size_t(length);
    // Bytes rejects any length longer than what remains before a string is built, so a huge
    // declared length allocates nothing.
    const uint8_t* p = r.Bytes(bytes);
    if (!p) return false;
    out = wide ? Utf16ToUtf8(p, length) : ValidUtf8(std::string(reinterpret_cast<const char*>(p), length));
    return true;
}

} // namespace

std::vector<uint8_t> EncodeErrorTexts(const std::vector<ErrorTextEntry>& entries)
{
    std::vector<uint8_t> out;
    PutU32(out, kErrorTextMagic);
    PutU32(out, uint32_t(entries.size()));
    for (const ErrorTextEntry& e : entries) {
        PutU32(out, e.code);
        PutString(out, e.text);
        PutString(out, e.details);
    }
    return out;
}

bool WriteErrorTextFile(const std::string& path, const std::vector<ErrorTextEntry>& entries)
{
    const std::vector<uint8_t> bytes = EncodeErrorTexts(entries);
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

ErrorTextParse DecodeErrorTexts(const uint8_t* data, size_t size, std::vector<ErrorTextEntry>& out)
{
    ArchiveReader r(data, size);
    uint32_t magic = 0, count = 0;
    // Fewer than four bytes and a different magic both give BadMagic.
    if (!r.U32(magic) || magic != kErrorTextMagic) return ErrorTextParse::BadMagic;
    if (!r.U32(count)) return ErrorTextParse::Truncated;
    // The count is not trusted for memory: entries are added as they are read whole.
    for (uint32_t i = 0; i < count; ++i) {
        ErrorTextEntry e;
        if (!r.U32(e.code) || !ReadString(r, e.text) || !ReadString(r, e.details)) return ErrorTextParse::Truncated;
        out.push_back(std::move(e));
    }
    return ErrorTextParse::Ok;
}

BOOL CErrorTextMan::Load(const char* path)
{
    // A loaded manager never reloads, even for another path. After a failed load m_loaded stays
    // false, so a later call clears the partial entries and tries again.
    if (m_loaded) return TRUE;
    m_entries.clear();
    std::vector<uint8_t> bytes;
    const ReadResult got = path ? ReadWholeFile(path, kErrorFileMaxBytes, bytes) : ReadResult::Unreadable;
    if (got != ReadResult::Ok) {
        Logf(LogLevel::Warning, "app", "error texts %s: %s", path ? path : "(none)", ReadResultText(got));
        return FALSE;
    }
    switch (DecodeErrorTexts(bytes.data(), bytes.size(), m_entries)) {
    case ErrorTextParse::Ok:
        m_loaded = true;
        return TRUE;
    case ErrorTextParse::BadMagic:
        Logf(LogLevel::Warning, "app", "error texts %s: not an error text file", path);
        return FALSE;
    case ErrorTextParse::Truncated:
        Logf(LogLevel::Warning, "app", "error texts %s: the file ends inside an entry; %zu entries read", path,
             m_entries.size());
        return FALSE;
    }
    return FALSE;
}

BOOL CErrorTextMan::GetErrorText(UINT code, CString& text, CString& details) const
{
    for (const ErrorTextEntry& e : m_entries)
        if (e.code == code) {
            text = e.text;
            details = e.details;
            return TRUE;
        }
    // For code 117 the fallback is string kUnknownErrorTextId with 117 placed at its %d or %u.
    text = FormatIdWithNumber(kUnknownErrorTextId, code);
    details.Empty();
    return FALSE;
}

std::string FormatIdWithNumber(UINT id, long long number)
{
    std::string text = LoadStringId(id).str();
    const std::string n = std::to_string(number);
    // Only the first occurrence is replaced, and %d is tried before %u: "Error %d" with 117 gives
    // "Error 117".
    for (const char* mark : {"%d", "%u"}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos) return text.replace(at, 2, n);
    }
    // An empty string resource yields the number alone.
    return text.empty() ? n : text + " " + n;
}
