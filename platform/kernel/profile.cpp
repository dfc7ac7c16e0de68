// One small INI parser serves both classes (no outside parser: the private-profile rules — full-line ';'
// comments only, no continuation lines, first key wins — are not what general INI libraries do).
#include "platform/kernel/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameNoCase(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

struct IniSection
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys; // raw values as in the file
};

// Lines that are not a section header or a key line are skipped: a damaged file loses only what is damaged. Each
// skipped line is added to skipped when given, with why.
std::vector<IniSection> ParseIni(const std::string& text, std::vector<CIniReader::SkippedLine>* skipped = nullptr)
{
    std::vector<IniSection> out;
    IniSection* cur = nullptr;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    auto skip = [&](const std::string& line, const char* why) {
        if (skipped) skipped->push_back({number, line, why});
    };
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) {
                cur = nullptr;
                skip(line, "a section name without its closing bracket; its keys are skipped too");
                continue;
            }
            out.push_back({Trim(line.substr(1, close - 1)), {}});
            cur = &out.back();
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            skip(line, "neither a section name nor a key with '='");
            continue;
        }
        std::string key = Trim(line.substr(0, eq));
        if (key.empty()) {
            skip(line, "a value without a key");
            continue;
        }
        if (!cur) {
            skip(line, "a key outside any readable section");
            continue;
        }
        cur->keys.emplace_back(std::move(key), Trim(line.substr(eq + 1)));
    }
    return out;
}

// Settings files are small text; anything larger is no settings file (a link to a device, a file grown without
// end) and is refused rather than read.
constexpr size_t kMaxIniBytes = size_t{1} << 20;

// A missing file is the ordinary "all defaults" case; a pipe, a device or a file over the limit is refused.
bool ReadIniFile(const std::string& path, std::string& text)
{
    return !path.empty() && ReadWholeFile(path, kMaxIniBytes, text, MissingFile::Quiet) == ReadResult::Ok;
}

// First value of section/key, searching every section of that name.
const std::string* Find(const std::vector<IniSection>& doc, const std::string& section, const std::string& key)
{
    for (const IniSection& s : doc) {
        if (!SameNoCase(s.name, section)) continue;
        for (const auto& kv : s.keys)
            if (SameNoCase(kv.first, key)) return &kv.second;
    }
    return nullptr;
}

// ---- values as the profile writes them ----
// A string that would not survive the line format (control characters, whitespace at either end, a leading
// quote) is written in double quotes with C escapes; everything else as it stands.

bool NeedsQuotes(const std::string& v)
{
    if (v.empty()) return false;
    if (v.front() == '"' || v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t') return true;
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::string EncodeValue(const std::string& v)
{
    if (!NeedsQuotes(v)) return v;
    std::string out = "\"";
    for (unsigned char c : v) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string DecodeValue(const std::string& raw)
{
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
    std::string out;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\' || i + 2 >= raw.size()) {
            out += c;
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x':
            if (i + 3 < raw.size() && HexDigit(raw[i + 1]) >= 0 && HexDigit(raw[i + 2]) >= 0) {
                out += static_cast<char>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2]));
                i += 2;
            } else {
                out += 'x';
            }
            break;
        default:
            out += e;
            break;
        }
    }
    return out;
}

// Whole trimmed value a decimal int (registry semantics: anything else reads as missing).
bool ParseStrictInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

std::string SerializeIni(const std::vector<IniSection>& doc)
{
    std::string out;
    for (const IniSection& s : doc) {
        if (!out.empty()) out += '\n';
        out += '[' + s.name + "]\n";
        for (const auto& kv : s.keys)
            out += kv.first + '=' + kv.second + '\n';
    }
    return out;
}

bool ValidSection(const std::string& s)
{
    if (Trim(s).empty() || Trim(s) != s) return false;
    // A path separator is refused: the names were registry key paths once and must not become nested paths.
    return s.find_first_of(std::string("/\\]\n\r\0", 6)) == std::string::npos;
}

bool ValidKey(const std::string& k)
{
    if (Trim(k).empty() || Trim(k) != k || k[0] == '[' || k[0] == ';') return false;
    return k.find_first_of(std::string("=\n\r\0", 4)) == std::string::npos;
}

// Holds an flock on the profile's side lock file, so that other processes writing the same profile wait.
class FileLock
{
  public:
    explicit FileLock(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) ::close(m_fd); // drops the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

} // namespace

// ---- CProfile ----

CProfile::CProfile(const std::string& program, const std::string& path)
    : m_path(path.empty()
                 ? DefaultPath(program.empty() ? std::string("Velkor") : program, GetUserFolder(UserFolder::Config))
                 : path)
{
}

std::string CProfile::DefaultPath(const std::string& program, const std::string& configFolder)
{
    std::string base = configFolder;
    if (base.empty()) {
        base = GetPrivateCacheFolder();
        if (base.empty()) {
            Logf(LogLevel::Error, "kernel",
                 "no configuration folder and no private cache folder: the %s settings are not kept", program.c_str());
            return {};
        }
    }
    return base + "/JQX/" + program + ".ini";
}

namespace {

bool ReadProfileValue(const std::string& path, const std::string& section, const std::string& key, std::string& value)
{
    std::string text;
    if (!ReadIniFile(path, text)) return false;
    const auto doc = ParseIni(text);
    const std::string* v = Find(doc, section, key);
    if (!v) return false;
    value = DecodeValue(*v);
    return true;
}

} // namespace

int CProfile::GetInt(const std::string& section, const std::string& key, int def)
{
    std::string v;
    int out = def;
    if (ReadProfileValue(m_path, section, key, v) && ParseStrictInt(v, out)) return out;
    return def;
}

std::string CProfile::GetString(const std::string& section, const std::string& key, const std::string& def)
{
    std::string v;
    return ReadProfileValue(m_path, section, key, v) ? v : def;
}

bool CProfile::GetBinary(const std::string& section, const std::string& key, std::vector<uint8_t>& out)
{
    std::string v;
    if (!ReadProfileValue(m_path, section, key, v)) return false; // missing: the caller's default holds
    if (v.size() % 2 != 0) {
        Logf(LogLevel::Warning, "kernel", "%s: [%s] %s is not hex data", m_path.c_str(), section.c_str(), key.c_str());
        return false;
    }
    std::vector<uint8_t> bytes(v.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit(v[2 * i]);
        const int lo = HexDigit(v[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            Logf(LogLevel::Warning, "kernel", "%s: [%s] %s is not hex data", m_path.c_str(), section.c_str(),
                 key.c_str());
            return false;
        }
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    out = std::move(bytes);
    return true;
}

bool CProfile::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteRaw(section, key, std::to_string(value));
}

bool CProfile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    return WriteRaw(section, key, EncodeValue(value));
}

bool CProfile::WriteBinary(const std::string& section, const std::string& key, const void* data, size_t n)
{
    if (!data && n > 0) {
        Log(LogLevel::Error, "kernel", "profile write of binary data without data");
        return false;
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(n * 2);
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        hex += digits[p[i] >> 4];
        hex += digits[p[i] & 15];
    }
    return WriteRaw(section, key, hex);
}

bool CProfile::WriteInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values)
{
    std::vector<std::pair<std::string, std::string>> raw;
    raw.reserve(values.size());
    for (const auto& [key, value] : values)
        raw.emplace_back(key, std::to_string(value));
    return WriteRaw(section, raw);
}

bool CProfile::WriteRaw(const std::string& section, const std::string& key, const std::string& raw)
{
    return WriteRaw(section, {{key, raw}});
}

bool CProfile::WriteRaw(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& kv : values)
        if (!ValidSection(section) || !ValidKey(kv.first)) {
            Logf(LogLevel::Error, "kernel", "refused profile entry [%s] %s: not a name an INI line can hold",
                 section.c_str(), kv.first.c_str());
            return false;
        }
    if (m_path.empty()) {
        Logf(LogLevel::Error, "kernel", "profile entry [%s] not written: the profile has no file", section.c_str());
        return false;
    }
    // Lock order: m_mutex (this object's threads), then the side file lock (other objects and processes).
    std::lock_guard lk(m_mutex);
    std::error_code ec;
    const std::filesystem::path file(m_path);
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            Logf(LogLevel::Error, "kernel", "cannot make the profile folder of %s: %s", m_path.c_str(),
                 ec.message().c_str());
            return false;
        }
    }
    FileLock lock(m_path + ".lock");
    if (!lock.Held()) {
        Logf(LogLevel::Error, "kernel", "cannot lock %s.lock: %s", m_path.c_str(), std::strerror(errno));
        return false;
    }

    std::string text;
    // A missing file reads as empty; one that is there but cannot be read (not a regular file, over the size of
    // a settings file) must not be replaced by these keys alone.
    struct stat st
    {
    };
    if (!ReadIniFile(m_path, text) && ::lstat(m_path.c_str(), &st) == 0) {
        Logf(LogLevel::Error, "kernel", "%s exists but cannot be read: not rewritten", m_path.c_str());
        return false;
    }
    auto doc = ParseIni(text);
    IniSection* sec = nullptr;
    for (IniSection& s : doc)
        if (SameNoCase(s.name, section)) {
            sec = &s;
            break;
        }
    if (!sec) {
        doc.push_back({section, {}});
        sec = &doc.back();
    }
    for (const auto& [key, raw] : values) {
        bool found = false;
        for (auto& kv : sec->keys)
            if (SameNoCase(kv.first, key)) {
                kv.second = raw;
                found = true;
                break;
            }
        if (!found) sec->keys.emplace_back(key, raw);
    }
    const std::string out = SerializeIni(doc);
    return WriteFileAtomic(m_path, out.data(), out.size(), 0600);
}

// ---- CIniReader ----

bool CIniReader::Load(const std::string& path)
{
    m_values.clear();
    m_skipped.clear();
    std::string text;
    if (!ReadIniFile(path, text)) return false;
    LoadText(text);
    return true;
}

void CIniReader::LoadText(const std::string& text)
{
    m_values.clear();
    m_skipped.clear();
    for (const IniSection& s : ParseIni(text, &m_skipped)) {
        auto& keys = m_values[Lower(s.name)];
        for (const auto& kv : s.keys) {
            std::string v = kv.second;
            // The private-profile reader drops one pair of enclosing quotes.
            if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
                v = v.substr(1, v.size() - 2);
            keys.emplace(Lower(kv.first), std::move(v)); // the first of duplicate keys wins
        }
    }
}

std::string CIniReader::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    const auto s = m_values.find(Lower(section));
    if (s == m_values.end()) return def;
    const auto k = s->second.find(Lower(key));
    return k == s->second.end() ? def : k->second;
}

int CIniReader::GetInt(const std::string& section, const std::string& key, int def) const
{
    const auto s = m_values.find(Lower(section));
    if (s == m_values.end()) return def;
    const auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return def;
    // Private-profile semantics: the leading number of the value ("0x" for hex), 0 when there is none.
    const std::string& v = k->second;
    const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
    errno = 0;
    const long long n = std::strtoll(v.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || n > INT32_MAX || n < INT32_MIN) return n < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int>(n);
}

double CIniReader::GetDouble(const std::string& section, const std::string& key, double def) const
{
    const std::string v = GetString(section, key, {});
    if (v.empty()) return def;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    return end == v.c_str() ? def : d;
}

bool CIniReader::HasSection(const std::string& section) const
{
    return m_values.count(Lower(section)) > 0;
}

std::vector<std::string> CIniReader::Keys(const std::string& section) const
{
    std::vector<std::string> out;
    const auto s = m_values.find(Lower(section));
    if (s != m_values.end())
        for (const auto& kv : s->second)
            out.push_back(kv.first);
    return out;
}
