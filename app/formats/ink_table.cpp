#include "app/formats/ink_table.h"

#include "app/formats/text_rules.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

#include <cstring>

namespace {

// The table is a few hundred bytes; a file far larger than any table is not one.
constexpr size_t kInkTableMaxBytes = 1 << 20;

// One line: "index name colour [value]", fields separated by single blanks (more are skipped before a field).
// Null when the line set an entry or is blank; else why it was skipped.
const char* ParseInkLine(std::string line, tag_InkIdEntry (&table)[kInkIdEntries])
{
    line = TrimBoth(line);
    if (line.empty()) return nullptr;
    const size_t first = line.find(' ');
    if (first == std::string::npos) return "an index alone";
    const long index = LeadingLong(line.substr(0, first));
    const std::string rest = TrimLeft(line.substr(first + 1));
    if (rest.empty()) return "an index alone";
    const size_t second = rest.find(' ');
    if (second == std::string::npos) return "no colour field";
    const std::string name = rest.substr(0, second);
    const std::string tail = TrimLeft(rest.substr(second + 1));
    const size_t third = tail.find(' ');
    const std::string colourText = third == std::string::npos ? tail : tail.substr(0, third);
    // Only the sixteen entries of the table: a negative index would land before it.
    if (index < 0 || index >= kInkIdEntries) return "an index outside 0 to 15";
    tag_InkIdEntry& item = table[index];
    item.bUsed = 1;
    item.dwColour = colourText.empty() ? 0xFFFFFFu : ParseColourText(colourText);
    item.dwValue = third == std::string::npos ? uint32_t(index) : uint32_t(LeadingLong(tail.substr(third + 1)));
    const std::string cut = CutUtf8(name, kInkNameMax);
    std::memset(item.szName, 0, sizeof item.szName);
    std::memcpy(item.szName, cut.data(), cut.size());
    return nullptr;
}

} // namespace

void ParseInkIdTable(const std::string& text, tag_InkIdEntry (&table)[kInkIdEntries])
{
    size_t start = 0, lineNo = 0, skipped = 0, firstSkipped = 0;
    const char* firstWhy = nullptr;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++lineNo;
        if (const char* why = ParseInkLine(text.substr(start, end - start), table)) {
            if (skipped++ == 0) firstSkipped = lineNo, firstWhy = why;
        }
        start = end + 1;
    }
    // One line for the whole table: a damaged file does not flood the log.
    if (skipped)
        Logf(LogLevel::Warning, "app", "ink-id table: %zu line(s) skipped, the first (line %zu) for %s", skipped,
             firstSkipped, firstWhy);
}

void ReadInkIdTable(const char* path, tag_InkIdEntry (&table)[kInkIdEntries])
{
    std::string text;
    if (!path || ReadWholeFile(path, kInkTableMaxBytes, text, MissingFile::Quiet) != ReadResult::Ok) return;
    ParseInkIdTable(text, table);
}

uint32_t ParseColourText(const std::string& text)
{
    std::string t = UpperAscii(TrimLeft(text));
    const bool hexMarked = t.size() >= 2 && t[0] == '0' && t[1] == 'X';
    if (t.size() >= 2 && !hexMarked) return uint32_t(LeadingInt(t));
    if (hexMarked) t = TrimBoth(t.substr(2));
    uint32_t value = 0;
    for (const char c : t) {
        const uint32_t digit = c < 'A' ? uint32_t(c - '0') : uint32_t(c - 'A' + 10);
        value = value * 16u + digit;
    }
    return value;
}
