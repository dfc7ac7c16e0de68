#include "passproc/phacontroller.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/checksum.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

namespace {

constexpr size_t kMaxKeys = 8;
// A side file is a few lines of ranges a head area; 16 MiB holds hundreds of thousands of ranges, and anything
// larger is no side file.
constexpr size_t kMaxSideFileBytes = size_t{16} << 20;
// Longest integer text, sign included.
constexpr size_t kMaxIntChars = 11;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, const char* b)
{
    const size_t n = std::char_traits<char>::length(b);
    return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// Keys between "{" and the first "}": pieces before a comma trimmed, the last one as it stands; pieces that are
// not integer texts (or empty) passed over; at most kMaxKeys. False when "}" is missing.
bool ReadKeys(const std::string& line, std::vector<int>& keys)
{
    keys.clear();
    const size_t close = line.find('}');
    if (close == std::string::npos) return false;
    std::string_view rest = std::string_view(line).substr(1, close - 1);
    while (keys.size() < kMaxKeys) {
        const size_t comma = rest.find(',');
        int value = 0;
        if (comma == std::string_view::npos) {
            if (!rest.empty() && ParseSideFileInt(rest, value)) keys.push_back(value);
            break;
        }
        const std::string_view piece = Trim(rest.substr(0, comma));
        if (!piece.empty() && ParseSideFileInt(piece, value)) keys.push_back(value);
        rest.remove_prefix(comma + 1);
    }
    return true;
}

// Groups "<...>" after the first "=" of the line, in order; a group is "a~b" (either order) or a comma list of
// single lines.
std::vector<CPHAController::Range> ReadRanges(const std::string& line)
{
    std::vector<CPHAController::Range> out;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return out;
    std::string_view rest = std::string_view(line).substr(eq + 1);
    for (;;) {
        const size_t open = rest.find('<');
        const size_t close = rest.find('>');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) break;
        const std::string_view content = rest.substr(open + 1, close - open - 1);
        rest.remove_prefix(close + 1);
        const size_t tilde = content.find('~');
        if (tilde != std::string_view::npos && tilde >= 1) {
            const std::string_view a = content.substr(0, tilde), b = content.substr(tilde + 1);
            int lo = 0, hi = 0;
            // An empty bound names no line: only a [PHCMB] value may be empty.
            if (!b.empty() && ParseSideFileInt(a, lo) && ParseSideFileInt(b, hi))
                out.push_back({std::min(lo, hi), std::max(lo, hi)});
            continue;
        }
        std::string_view list = content;
        for (;;) {
            const size_t comma = list.find(',');
            const std::string_view piece = list.substr(0, comma);
            if (piece.empty()) break; // an empty piece ends the group
            int v = 0;
            if (ParseSideFileInt(piece, v)) out.push_back({v, v});
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    return out;
}

// The value after the first "=", read the way the C library's atoi does (leading blanks skipped, reading stops
// at the first character that does not fit); values beyond int are held at its limits.
bool ReadIntValue(const std::string& line, int& value)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const char* text = line.c_str() + eq + 1;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    value = int(std::clamp<long>(v, INT_MIN, INT_MAX));
    return true;
}

// The value of a stamp line: digits of the given base only (at most 16 hex or 20 decimal digits), nothing else.
bool ReadStampValue(const std::string& line, int base, uint64_t& value)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string_view text = Trim(std::string_view(line).substr(eq + 1));
    if (text.empty() || text.size() > (base == 16 ? 16u : 20u)) return false;
    for (char c : text)
        if (!(c >= '0' && c <= '9') && !(base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))
            return false;
    errno = 0;
    value = std::strtoull(std::string(text).c_str(), nullptr, base);
    return errno == 0;
}

// Whether the file at path is a regular file of size bytes whose CRC-32 is crc.
bool ImageMatchesStamp(const std::string& path, uint64_t size, uint32_t crc)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == size;
    uint32_t reg = 0xFFFFFFFFu;
    std::vector<uint8_t> buffer(ok ? 1 << 20 : 0);
    for (uint64_t left = size; ok && left > 0;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(std::min<uint64_t>(left, buffer.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        reg = Crc32Update(reg, buffer.data(), size_t(n));
        left -= uint64_t(n);
    }
    ::close(fd);
    return ok && ~reg == crc;
}

bool ReadFloatValue(const std::string& line, float& value)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const double v = std::strtod(line.c_str() + eq + 1, nullptr);
    // A rate that is no number, or beyond float, would poison every feed it scales.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
    value = float(v);
    return true;
}

} // namespace

bool ParseSideFileInt(std::string_view text, int& value)
{
    if (text.size() > kMaxIntChars) return false;
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0'); // at most 11 digits: no overflow of a 64-bit long
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = int(v);
    return true;
}

CPHAController::CPHAController() = default;

CPHAController::~CPHAController() = default;

void CPHAController::SetHeadCmb(int rows, int stacked, int lines)
{
    m_headCmb = {rows, stacked, lines};
}

size_t CPHAController::Index(int combination, int row, int stacked, int line, int direction)
{
    return (((size_t(combination) * kHeadRows + size_t(row)) * kStacked + size_t(stacked)) * kLines + size_t(line)) *
               kDirections +
           size_t(direction);
}

const std::vector<CPHAController::Range>* CPHAController::LineMaskList(int combination, int row, int stacked, int line,
                                                                       int direction) const
{
    if (combination < 0 || combination >= kCombinations || row < 0 || row >= kHeadRows || stacked < 0 ||
        stacked >= kStacked || line < 0 || line >= kLines || direction < 0 || direction >= kDirections)
        return nullptr;
    static const std::vector<Range> kNone;
    const auto it = m_lineMask.find(Index(combination, row, stacked, line, direction));
    return it == m_lineMask.end() ? &kNone : &it->second;
}

std::vector<std::pair<CPHAController::LineMaskKey, std::vector<CPHAController::Range>>>
CPHAController::FilledLineMasks() const
{
    std::vector<std::pair<LineMaskKey, std::vector<Range>>> out;
    for (const auto& [index, list] : m_lineMask) {
        if (list.empty()) continue;
        size_t i = index;
        LineMaskKey key{};
        const int sizes[5] = {kCombinations, kHeadRows, kStacked, kLines, kDirections};
        for (int k = 4; k >= 0; --k) {
            key[size_t(k)] = int(i % size_t(sizes[k]));
            i /= size_t(sizes[k]);
        }
        out.emplace_back(key, list);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

void CPHAController::Reset(float lineScale)
{
    m_fLineScale = lineScale;
    for (auto& list : m_dir)
        std::vector<Range>().swap(list);
    m_lineMask.clear();
    m_fStepRate = 1.0f;
    m_nReLines = 0;
    m_nCtlVal = 0;
    m_nCombination = 0;
    m_section = Section::None;
    m_stamp = Stamp::None;
    m_stampParts = 0;
    m_stampSize = 0;
    m_stampCrc = 0;
}

int CPHAController::LoadCtlFile(const char* path, float lineScale)
{
    Reset(lineScale);
    if (!path) return 0;
    // Most print files have no side file: a missing one is no news. A folder, a pipe, a device or a file over
    // the limit is refused (logged), never waited on nor read without end.
    std::string text;
    if (ReadWholeFile(path, kMaxSideFileBytes, text, MissingFile::Quiet) != ReadResult::Ok) return 0;
    LoadCtlText(text, lineScale);
    if (m_stamp == Stamp::None) return 1;
    // A stamped side file holds only beside the very image it was written with (see the header).
    const std::string side = path;
    const bool named = side.size() > 4 && EqualNoCase(std::string_view(side).substr(side.size() - 4), ".ini");
    const std::string image = named ? side.substr(0, side.size() - 4) : std::string();
    if (m_stamp != Stamp::Whole || !named || !ImageMatchesStamp(image, m_stampSize, m_stampCrc)) {
        Logf(LogLevel::Warning, "passproc", "side file %s refused: written for another image than %s", path,
             image.c_str());
        Reset(lineScale);
        return 0;
    }
    return 1;
}

void CPHAController::LoadCtlText(std::string_view text, float lineScale)
{
    Reset(lineScale);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        ReadLine(std::string(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void CPHAController::ReadLine(std::string line)
{
    // The line is a C string to the reader of the text: a zero byte ends it.
    if (const size_t zero = line.find('\0'); zero != std::string::npos) line.resize(zero);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return;
    std::string text(trimmed.substr(0, trimmed.find(';')));
    if (text.front() == '[') {
        const size_t close = text.find(']');
        m_section = Section::None;
        if (close == std::string::npos) return;
        const std::string_view name = std::string_view(text).substr(1, close - 1);
        if (EqualNoCase(name, "PDIR"))
            m_section = Section::Dir;
        else if (EqualNoCase(name, "PHLMASK"))
            m_section = Section::LineMask;
        else if (EqualNoCase(name, "PHCMB"))
            m_section = Section::Combination;
        else if (EqualNoCase(name, "PSTPRATE"))
            m_section = Section::StepRate;
        else if (EqualNoCase(name, "PCTL"))
            m_section = Section::Control;
        else if (EqualNoCase(name, "PIMGUNIT"))
            m_section = Section::ImageUnit;
        else if (EqualNoCase(name, "PIMAGE")) {
            m_section = Section::Image;
            if (m_stamp == Stamp::None) m_stamp = Stamp::Partial;
        }
        return;
    }
    if (text.front() == '{' && m_section != Section::None) ReadData(text);
}

void CPHAController::ReadData(const std::string& line)
{
    std::vector<int> keys;
    switch (m_section) {
    case Section::Dir: {
        if (!ReadKeys(line, keys) || keys.size() != 1 || (keys[0] != 0 && keys[0] != 1)) return;
        auto ranges = ReadRanges(line);
        m_dir[size_t(keys[0])].insert(m_dir[size_t(keys[0])].end(), ranges.begin(), ranges.end());
        return;
    }
    case Section::LineMask: {
        if (!ReadKeys(line, keys) || keys.empty() || keys.size() > 5) return;
        static constexpr int kBounds[5] = {kCombinations, kHeadRows, kStacked, kLines, kDirections};
        int k[5] = {0, 0, 0, 0, 0};
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] < 0 || keys[i] >= kBounds[i]) return;
            k[i] = keys[i];
        }
        const auto ranges = ReadRanges(line);
        if (ranges.empty()) return;
        for (int d = 0; d < kDirections; ++d) {
            if (keys.size() == 5 && d != k[4]) continue;
            auto& list = m_lineMask[Index(k[0], k[1], k[2], k[3], d)];
            list.insert(list.end(), ranges.begin(), ranges.end());
        }
        return;
    }
    case Section::Combination: {
        if (!ReadKeys(line, keys) || keys.size() != 3) return;
        if (keys[0] != m_headCmb[0] || keys[1] != m_headCmb[1] || keys[2] != m_headCmb[2]) return;
        const size_t eq = line.find('=');
        int value = 0;
        if (eq == std::string::npos || !ParseSideFileInt(Trim(std::string_view(line).substr(eq + 1)), value)) return;
        m_nCombination = value < 0 || value >= kCombinations ? 0 : value;
        return;
    }
    case Section::StepRate:
    case Section::Control:
    case Section::ImageUnit: {
        const size_t close = line.find('}');
        if (close == std::string::npos) return;
        const std::string_view key = std::string_view(line).substr(1, close - 1);
        if (m_section == Section::StepRate) {
            if (EqualNoCase(key, "RATE")) ReadFloatValue(line, m_fStepRate);
        } else if (m_section == Section::Control) {
            if (EqualNoCase(key, "CTLVAL")) ReadIntValue(line, m_nCtlVal);
        } else if (EqualNoCase(key, "RE_LINES")) {
            ReadIntValue(line, m_nReLines);
        }
        return;
    }
    case Section::Image: {
        const size_t close = line.find('}');
        if (close == std::string::npos) return;
        const std::string_view key = std::string_view(line).substr(1, close - 1);
        uint64_t value = 0;
        if (EqualNoCase(key, "SIZE") && ReadStampValue(line, 10, value)) {
            m_stampSize = value;
            m_stampParts |= 1;
        } else if (EqualNoCase(key, "CRC") && ReadStampValue(line, 16, value) && value <= 0xFFFFFFFFu) {
            m_stampCrc = uint32_t(value);
            m_stampParts |= 2;
        }
        if (m_stampParts == 3) m_stamp = Stamp::Whole;
        return;
    }
    case Section::None:
        return;
    }
}

bool CPHAController::ImageLine(int printLine, int& x) const
{
    const float scaled = float(printLine) * m_fLineScale;
    // Beyond int no rule can name the line (and converting it would be undefined).
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return false;
    x = int(scaled);
    return true;
}

int CPHAController::GetPassDir(int printLine) const
{
    int x = 0;
    if (!ImageLine(printLine, x)) return -1;
    for (int d = 0; d < 2; ++d)
        for (const Range& r : m_dir[size_t(d)])
            if (r.low <= x && x <= r.high) return d;
    return -1;
}

int CPHAController::CheckLineMask(int printLine, int row, int stacked, int line, int direction) const
{
    const std::vector<Range>* list = LineMaskList(m_nCombination, row, stacked, line, direction);
    int x = 0;
    if (!list || !ImageLine(printLine, x)) return 0;
    for (const Range& r : *list)
        if (r.low <= x && x <= r.high) return 1;
    return 0;
}

CPHAController& ThePHAController()
{
    static CPHAController controller;
    return controller;
}
