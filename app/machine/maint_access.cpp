#include "app/machine/maint_access.h"

#include <cctype>
#include <cstdio>

#include "app/core/velkor_app.h"
#include "platform/kernel/profile.h"

namespace {

// The fixed part of a pattern "<fixed><field>": the text before field when it has fixedLength characters,
// printable and without '%'; else empty.
std::string PatternPrefix(const std::string& pattern, std::string_view field, size_t fixedLength)
{
    if (pattern.size() != fixedLength + field.size()) return {};
    if (std::string_view(pattern).substr(fixedLength) != field) return {};
    const std::string prefix = pattern.substr(0, fixedLength);
    for (unsigned char c : prefix)
        if (c < 0x21 || c > 0x7E || c == '%') return {};
    return prefix;
}

unsigned char FoldCase(unsigned char c)
{
    // Branch-free ASCII upper to lower case.
    const unsigned upper = unsigned(c - 'A') < 26u;
    return static_cast<unsigned char>(c + upper * 32u);
}

} // namespace

MaintCodes LoadMaintCodes(const std::string& programFolder)
{
    MaintCodes codes;
    const CIniReader ini(programFolder + "/" + kServiceSettingsFile);
    const std::string level1 = ini.GetString(kServiceSection, "Level1Code");
    bool digits = level1.size() == 6;
    for (unsigned char c : level1)
        digits = digits && std::isdigit(c);
    if (digits) codes.level1 = level1;
    codes.prefix2 = PatternPrefix(ini.GetString(kServiceSection, "Level2Pattern"), "%03d", 5);
    codes.prefix3 = PatternPrefix(ini.GetString(kServiceSection, "Level3Pattern"), "%05X", 1);
    if (!codes.prefix3.empty() && !std::isalpha(static_cast<unsigned char>(codes.prefix3[0]))) codes.prefix3.clear();
    const std::string number = ini.GetString(kServiceSection, "MachineNumber");
    if (!number.empty()) {
        codes.hasMachineNumber = true;
        codes.machineNumber = uint32_t(ini.GetInt(kServiceSection, "MachineNumber", 0));
    }
    return codes;
}

std::string Level2Code(const MaintCodes& codes, uint32_t boardId)
{
    if (codes.prefix2.empty()) return {};
    char field[16];
    std::snprintf(field, sizeof field, "%03u", boardId);
    return codes.prefix2 + field;
}

std::string Level3Code(const MaintCodes& codes)
{
    if (codes.prefix3.empty() || !codes.hasMachineNumber) return {};
    char field[16];
    std::snprintf(field, sizeof field, "%05X", codes.machineNumber & 0xFFFFFu);
    return codes.prefix3 + field;
}

std::string MaintLevel3Code(const CVelkorApp& app)
{
    return Level3Code(LoadMaintCodes(app.m_strAppDir));
}

bool CodeMatches(std::string_view entered, std::string_view expected)
{
    const size_t n = entered.size() > expected.size() ? entered.size() : expected.size();
    unsigned diff = unsigned(entered.size() != expected.size()) | unsigned(expected.empty());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = i < entered.size() ? static_cast<unsigned char>(entered[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        diff |= unsigned(FoldCase(a) ^ FoldCase(b));
    }
    return diff == 0;
}

int32_t PasswordSum(std::string_view password)
{
    uint32_t sum = 0;
    for (char c : password)
        sum += uint32_t(int32_t(static_cast<signed char>(c)));
    return int32_t(sum);
}

AccessFlags CommandAccessFlags(uint32_t level)
{
    return {level >= 1 && level <= 3 ? TRUE : FALSE, level == 2 ? TRUE : FALSE};
}

AccessFlags CreationAccessFlags(uint32_t level)
{
    return {level == 1 ? TRUE : FALSE, level >= 2 ? TRUE : FALSE};
}
