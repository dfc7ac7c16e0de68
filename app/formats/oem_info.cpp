#include "app/formats/oem_info.h"

#include "app/formats/text_rules.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/profile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

struct StringKey
{
    const char* section;
    const char* key;
    const char* def;
};
struct ValueKey
{
    const char* section;
    const char* key;
    int def;
};

const StringKey kStringKeys[] = {
    {"JQX", "AppTitle", "JQX Printer Control Software"},
    {"JQX", "AppDes", "JQX Printer Control Software"},
    {"JQX", "MachType", ""},
    {"UIOPT", "TitleFont", "Arial"},
    {"JQX", "MsgTitle", "Velkor"},
    {"JQX", "InkCfg", "Murrin"},
};

// TitleColor is read as text and converted on its own (see Load); the rest as numbers.
const ValueKey kValueKeys[] = {
    {"UIOPT", "TitlePos", 0},           {"UIOPT", "TitleSize", 16},
    {"UIOPT", "TitleWeight", 700},      {"UIOPT", "MBtnOffset", 0},
    {"UIOPT", "MBtnTxtColor", 0},       {"UIOPT", "MTabTxtColor", 0},
    {"UIOPT", "MaitTxtColor", 0},       {"UIOPT", "DlgBkColor", 0xFFFFFF},
    {"UIOPT", "InfoNTColor", 0},        {"UIOPT", "InfoWTColor", 30720},
    {"UIOPT", "InfoETColor", 255},      {"OEMSET", "EnablePassDouble", 1},
    {"OEMSET", "EnableSpdModify", 0},   {"OEMSET", "MachineType", 0},
    {"OEMSET", "AdjXDPI", 0},           {"OEMSET", "CapTimer", 120000},
    {"CLNSET", "ClnScpSpd", 3},         {"CLNSET", "ClnScpPlsFactor", 1000},
    {"CLNSET", "ClnScraperWidth", 200}, {"CLNSET", "CapMovSpd", 3},
    {"CLNSET", "CapPlsFactor", 1000},   {"CLNSET", "MIOCFG", 0},
    {"OEMSET", "FunMask", 255},         {"OEMSET", "DrvRefreshMask", 0},
};

const uint32_t kColourDefaults[kOemColours] = {0xEFAE00, 0x8C00EC, 0x00F2FF, 0, 0xF6CF6D, 0xC19AF4, 0xFFFFFF, 0xC0C0C0};

// A text is read into a buffer of 1,024 characters: longer values keep their first 1,023 bytes.
constexpr size_t kTextBufferBytes = 1023;

// Whether an INI value reads as a number the way GetInt reads it (blanks, a sign, then a digit).
bool ReadsAsNumber(const std::string& v)
{
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    return i < v.size() && v[i] >= '0' && v[i] <= '9';
}

// Whether the leading number of a value (read as GetInt reads it: "0x" for hexadecimal) lies within what a setting
// holds, a 32-bit signed number.
bool NumberInRange(const std::string& v)
{
    const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
    errno = 0;
    const long long n = std::strtoll(v.c_str(), nullptr, hex ? 16 : 10);
    return errno != ERANGE && n >= INT32_MIN && n <= INT32_MAX;
}

void LogOutOfRange(const char* iniPath, const std::string& section, const std::string& key, const std::string& text,
                   const std::string& def)
{
    Logf(LogLevel::Warning, "app",
         "%s: [%s] %s = \"%s\" is beyond the range of a setting (%d..%d): refused, the default %s is kept",
         iniPath ? iniPath : "", section.c_str(), key.c_str(), CutUtf8(text, 64).c_str(), INT32_MIN, INT32_MAX,
         def.c_str());
}

// A numeric setting that is present but holds no number is taken as 0, as the settings have always been read; one
// beyond the range of a setting is refused and keeps its default (never cut to the nearest end, which would set
// every bit of a mask). The log says which and where.
int NumberSetting(const CIniReader& ini, const char* iniPath, const std::string& section, const std::string& key,
                  int def)
{
    const std::string missing = "\x01"; // no INI value holds a control character
    const std::string text = ini.GetString(section, key, missing);
    if (text == missing) return def;
    if (!ReadsAsNumber(text)) {
        Logf(LogLevel::Warning, "app", "%s: [%s] %s = \"%s\" is not a number: taken as 0", iniPath ? iniPath : "",
             section.c_str(), key.c_str(), CutUtf8(text, 64).c_str());
    } else if (!NumberInRange(text)) {
        LogOutOfRange(iniPath, section, key, text, std::to_string(def));
        return def;
    }
    return ini.GetInt(section, key, def);
}

// The file's text as the reader takes it: a line that is not UTF-8 is left out, said with its number. A section
// name that is not UTF-8 becomes a name no setting has, so that its keys are not read into the section before it.
std::string Utf8Lines(const std::string& text, const char* iniPath)
{
    std::string out;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        ++number;
        if (IsUtf8(line)) {
            out += line;
        } else {
            const bool section = TrimLeft(line).rfind('[', 0) == 0;
            Logf(LogLevel::Warning, "app", "%s: line %d (\"%s\") is not UTF-8: %s", iniPath ? iniPath : "", number,
                 EscapedText(line.substr(0, 64)).c_str(),
                 section ? "the section and its keys are skipped, their defaults kept" : "skipped");
            if (section) out += "[\x01]";
        }
        out += '\n';
        start = end + 1;
    }
    return out;
}

// Settings files are small text; anything larger is refused rather than read.
constexpr size_t kMaxOemFileBytes = size_t{1} << 20;

} // namespace

BOOL COemInfoVector::Load(const char* iniPath, uint32_t* colours)
{
    CIniReader ini;
    // A missing or unreadable file leaves every key at its default; lines that are not UTF-8 are skipped, each
    // said; malformed lines are skipped, said in one line.
    std::string text;
    const bool read = iniPath && ReadWholeFile(iniPath, kMaxOemFileBytes, text, MissingFile::Quiet) == ReadResult::Ok;
    if (read) ini.LoadText(Utf8Lines(text, iniPath));
    if (read && !ini.SkippedLines().empty()) {
        const CIniReader::SkippedLine& first = ini.SkippedLines().front();
        Logf(LogLevel::Warning, "app", "%s: %zu malformed line(s) skipped, the first (line %d, \"%s\"): %s", iniPath,
             ini.SkippedLines().size(), first.number, CutUtf8(first.text, 64).c_str(), first.why.c_str());
    }
    m_strings.clear();
    m_values.clear();
    for (const StringKey& k : kStringKeys)
        m_strings.push_back(CutUtf8(ini.GetString(k.section, k.key, k.def), kTextBufferBytes));
    const std::string titleColourDefault = "1052688";
    std::string titleColour = CutUtf8(ini.GetString("UIOPT", "TitleColor", titleColourDefault), kTextBufferBytes);
    if (!ReadsAsNumber(titleColour)) {
        Logf(LogLevel::Warning, "app", "%s: [UIOPT] TitleColor = \"%s\" is not a number: taken as 0",
             iniPath ? iniPath : "", CutUtf8(titleColour, 64).c_str());
    } else if (!NumberInRange(titleColour)) {
        LogOutOfRange(iniPath, "UIOPT", "TitleColor", titleColour, titleColourDefault);
        titleColour = titleColourDefault;
    }
    m_values.push_back(uint32_t(LeadingLong(titleColour)));
    for (const ValueKey& k : kValueKeys)
        m_values.push_back(uint32_t(NumberSetting(ini, iniPath, k.section, k.key, k.def)));
    if (colours)
        for (int i = 0; i < kOemColours; ++i)
            colours[i] =
                uint32_t(NumberSetting(ini, iniPath, "OEMSET", "CLR" + std::to_string(i + 1), int(kColourDefaults[i])));
    return TRUE;
}

void COemInfoVector::GetString(CString& out, UINT index) const
{
    out = index < m_strings.size() ? m_strings[index] : std::string();
}

std::string COemInfoVector::GetString(UINT index) const
{
    return index < m_strings.size() ? m_strings[index] : std::string();
}

uint32_t COemInfoVector::GetValue(UINT index) const
{
    return index < m_values.size() ? m_values[index] : 0;
}
