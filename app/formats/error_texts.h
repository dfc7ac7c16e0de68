#pragma once
// The error texts ("INFODES.edl" of the program folder): for each error code a short text and its details.
//
// The file is an archive stream: u32 magic 0x4D54AABB, u32 count, then count entries of a u32 code and two
// strings, little-endian. A string is its length, then its characters:
//   - the length: one byte below 0xFF; else (0xFF) a u16 below 0xFFFF; else (0xFFFF) a u32;
//   - 0xFF followed by the u16 0xFFFE marks UTF-16 text: the length follows again in the same form and counts
//     16-bit characters; otherwise the length counts bytes of UTF-8 text.
// EncodeErrorTexts is the one writer of the form (the build's error table and the tests use it).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

constexpr const char* kErrorTextFile = "INFODES.edl";
constexpr uint32_t kErrorTextMagic = 0x4D54AABB;
// "Unknown error" with the code in it: the text of a code that the file does not list.
constexpr UINT kUnknownErrorTextId = 51611;

struct ErrorTextEntry
{
    uint32_t code = 0;
    std::string text;    // short description, UTF-8
    std::string details; // UTF-8
};

// The file bytes of entries, in their order. A text that is plain ASCII is written as bytes, any other as
// UTF-16, as the archive writes text of a wide-character program.
std::vector<uint8_t> EncodeErrorTexts(const std::vector<ErrorTextEntry>& entries);
[[nodiscard]] bool WriteErrorTextFile(const std::string& path, const std::vector<ErrorTextEntry>& entries);

enum class ErrorTextParse {
    Ok,
    BadMagic,  // shorter than the magic, or another magic
    Truncated, // the file ends inside the count or an entry: the entries before it were read
};
// Reads the entries of file bytes into out (appended, in file order). No length is trusted beyond the bytes
// left: an entry that would reach past the end ends the reading. UTF-16 text becomes UTF-8; a lone surrogate, and a
// byte of byte text that is not part of a well-formed UTF-8 character, becomes U+FFFD.
ErrorTextParse DecodeErrorTexts(const uint8_t* data, size_t size, std::vector<ErrorTextEntry>& out);

class CErrorTextMan
{
  public:
    // TRUE at once when texts are loaded already; FALSE when the file cannot be read, has another magic, or ends
    // inside an entry (the entries read whole are kept); else TRUE (also for no entries).
    BOOL Load(const char* path);
    // TRUE and both texts when the code is listed (the first entry of the code in file order); otherwise FALSE,
    // text = string 51611 with the code, details empty.
    BOOL GetErrorText(UINT code, CString& text, CString& details) const;
    size_t Count() const { return m_entries.size(); }

  private:
    std::vector<ErrorTextEntry> m_entries; // in file order
    bool m_loaded = false;
};

// The text of string id with a number put in at its "%d" or "%u" (a text without either gets " number" appended).
std::string FormatIdWithNumber(UINT id, long long number);
