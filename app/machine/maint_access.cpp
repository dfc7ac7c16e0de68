/*
 * Reads the maintenance codes from the service settings file and builds the level-2 and level-3
 * codes from their fixed prefixes. An entered code is compared by a case-folded scan whose length
 * depends only on the longer text. The wrong-code wait is kept in the run settings as a tick
 * deadline. The file is taken only when fstat shows no group or other bits and it fits in 64 KiB.
 * Each unusable setting just leaves its level empty.
 */
#include "app/machine/maint_access.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "app/core/program_files.h"
#include "app/core/run_settings.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/profile.h"

namespace {

// The fixed part of a pattern "<fixed><field>": the text before field when it has fixedLength characters,
// printable and without '%'; else empty.
std::string PatternPrefix(const std::string& pattern, std::string_view field, size_t fixedLength)
{
    // For example, "ABCDE%03d" with field "%03d" and fixedLength 5 has nine characters, the last
    // four equal to the field, giving the prefix "ABCDE".
    if (pattern.size() != fixedLength + field.size()) return {};
    if (std::string_view(pattern).substr(fixedLength) != field) return {};
    const std::string prefix = pattern.substr(0, fixedLength);
    for (unsigned char c : prefix)
        if (c < 0x21 || c > 0x7E || c == '%') return {};
    return prefix;
}

// The longest service settings file read; a longer one is refused.
constexpr size_t kMaxServiceSettingsBytes = 64 * 1024;

// The settings of path when it is a regular file that only its owner may read or write; false (logged, without a
// word of its content) otherwise. A missing file is an installation whose levels are closed: logged at debug level.
bool ReadServiceSettings(const std::string& path, CIniReader& ini)
{
    std::FILE* f = OpenRegularFile(path);
    if (!f) return false;
    struct stat st
    {
    };
    bool ok = ::fstat(::fileno(f), &st) == 0;
    // 077 masks the group and other bits: mode 0600 or 0400 passes, 0644 is refused.
    if (ok && (st.st_mode & 077) != 0) {
        Logf(LogLevel::Warning, "maint",
             "%s may be read or written by others than its owner (mode %04o): its maintenance codes are refused and "
             "every level stays closed; the file must have mode 0600",
             path.c_str(), unsigned(st.st_mode & 07777));
        ok = false;
    }
    std::string text;
    if (ok) {
        // One byte more than the limit is asked for, so a file of exactly the limit passes and a
        // longer one shows as a size over the limit.
        text.resize(kMaxServiceSettingsBytes + 1);
        text.resize(std::fread(text.data(), 1, text.size(), f));
        if (std::ferror(f) || text.size() > kMaxServiceSettingsBytes) {
            Logf(LogLevel::Warning, "maint", "%s cannot be read or is larger than %zu bytes: every level stays closed",
                 path.c_str(), kMaxServiceSettingsBytes);
            ok = false;
        }
    }
    std::fclose(f);
    if (ok) ini.LoadText(text);
    return ok;
}

unsigned char FoldCase(unsigned char c)
{
    // Branch-free ASCII upper to lower case.
    const unsigned upper = unsigned(c - 'A') < 26u;
    // The subtraction wraps below 'A' to a large unsigned value, so only 'A'..'Z' get 32 added:
    // 'Q' becomes 'q', while '[' and 'q' stay.
    return static_cast<unsigned char>(c + upper * 32u);
}

} // namespace

MaintCodes LoadMaintCodes(const std::string& programFolder)
{
    MaintCodes codes;
    const std::string path = programFolder + "/" + kServiceSettingsFile;
    CIniReader ini;
    if (!ReadServiceSettings(path, ini)) return codes;
    // A setting given but not of its form is told by its name only: its value may be a code.
    const auto refused = [&path](const char* key, const char* form) {
        Logf(LogLevel::Warning, "maint", "%s: %s is not %s; its level stays closed", path.c_str(), key, form);
    };
    const std::string level1 = ini.GetString(kServiceSection, "Level1Code");
    bool digits = level1.size() == 6;
    for (unsigned char c : level1)
        digits = digits && std::isdigit(c);
    if (digits)
        codes.level1 = level1;
    else if (!level1.empty())
        refused("Level1Code", "six decimal digits");
    const std::string pattern2 = ini.GetString(kServiceSection, "Level2Pattern");
    codes.prefix2 = PatternPrefix(pattern2, "%03d", 5);
    if (codes.prefix2.empty() && !pattern2.empty()) refused("Level2Pattern", "five fixed characters then %03d");
    const std::string pattern3 = ini.GetString(kServiceSection, "Level3Pattern");
    codes.prefix3 = PatternPrefix(pattern3, "%05X", 1);
    // The one fixed character must also be a letter: "1%05X" leaves level 3 closed.
    if (!codes.prefix3.empty() && !std::isalpha(static_cast<unsigned char>(codes.prefix3[0]))) codes.prefix3.clear();
    if (codes.prefix3.empty() && !pattern3.empty()) refused("Level3Pattern", "one letter then %05X");
    const std::string number = ini.GetString(kServiceSection, "MachineNumber");
    // Presence is tested as text first, so a missing number differs from a number of 0.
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
    // "%03u" pads to at least three digits and never cuts: 7 gives "007", 1234 gives "1234".
    std::snprintf(field, sizeof field, "%03u", boardId);
    return codes.prefix2 + field;
}

std::string Level3Code(const MaintCodes& codes)
{
    if (codes.prefix3.empty() || !codes.hasMachineNumber) return {};
    char field[16];
    // Only the low 20 bits fit five hex digits: 0x5ABCDE gives "ABCDE".
    std::snprintf(field, sizeof field, "%05X", codes.machineNumber & 0xFFFFFu);
    return codes.prefix3 + field;
}

std::string MaintLevel3Code(const CProgramFiles& files)
{
    return Level3Code(LoadMaintCodes(files.AppDir()));
}

bool CodeMatches(std::string_view entered, std::string_view expected)
{
    const size_t n = entered.size() > expected.size() ? entered.size() : expected.size();
    // A length mismatch or an empty expected code sets diff before the loop. The shorter text is
    // padded with zeros, so every position of the longer one is still compared.
    unsigned diff = unsigned(entered.size() != expected.size()) | unsigned(expected.empty());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = i < entered.size() ? static_cast<unsigned char>(entered[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        diff |= unsigned(FoldCase(a) ^ FoldCase(b));
    }
    return diff == 0;
}

uint32_t WrongCodeWaitMs(uint32_t wrongInRow)
{
    if (wrongInRow < 3) return 0;
    const uint32_t doublings = wrongInRow - 3;
    // Shifts of 16 or more would pass the cap anyway (1000 << 6 already does), so they are cut
    // short before the shift could overflow. For example, 5 wrong codes give 1000 << 2 = 4000 ms.
    if (doublings >= 16) return kMaxCodeWaitMs;
    const uint32_t wait = 1000u << doublings;
    return wait < kMaxCodeWaitMs ? wait : kMaxCodeWaitMs;
}

uint32_t CodeWaitLeftMs(const CRunSettings& runSettings)
{
    const uint64_t now = GetTickCount64();
    // The retry tick is a GetTickCount64 deadline; 0 or a passed deadline leaves no wait.
    return runSettings.CodeRetryTick() > now ? uint32_t(runSettings.CodeRetryTick() - now) : 0;
}

void NoteCodeCheck(CRunSettings& runSettings, bool matched)
{
    if (matched) {
        runSettings.SetWrongCodes(0);
        runSettings.SetCodeRetryTick(0);
        return;
    }
    // The count saturates instead of wrapping to 0, which would end the waits.
    if (runSettings.WrongCodes() < UINT32_MAX) runSettings.SetWrongCodes(runSettings.WrongCodes() + 1);
    const uint32_t wait = WrongCodeWaitMs(runSettings.WrongCodes());
    if (wait) {
        runSettings.SetCodeRetryTick(GetTickCount64() + wait);
        Logf(LogLevel::Info, "maint", "%u wrong maintenance codes in a row: the next is checked after %u ms",
             runSettings.WrongCodes(), wait);
    }
}

uint32_t StoredCodeWaitLeftMs(uint32_t wrongInRow, int64_t lastWrongMs, int64_t nowMs)
{
    const uint32_t wait = WrongCodeWaitMs(wrongInRow);
    if (wait == 0) return 0;
    // A wall clock set back before the last wrong code gives the full wait rather than a longer
    // one. For example, count 3, last 1000, now 1400 leaves 1000 - 400 = 600 ms.
    if (nowMs < lastWrongMs) return wait;
    const uint64_t since = uint64_t(nowMs - lastWrongMs);
    return since >= wait ? 0 : uint32_t(wait - since);
}

void TakeStoredCodeWait(CRunSettings& runSettings, uint32_t wrongInRow, int64_t lastWrongMs)
{
    // A stored count not above the run's own is ignored, so a wait this run already keeps is never
    // shortened or restarted.
    if (wrongInRow <= runSettings.WrongCodes()) return;
    runSettings.SetWrongCodes(wrongInRow);
    const uint32_t left = StoredCodeWaitLeftMs(wrongInRow, lastWrongMs, GetClock().WallMs());
    runSettings.SetCodeRetryTick(left ? GetTickCount64() + left : 0);
    if (left)
        Logf(LogLevel::Info, "maint",
             "%u wrong maintenance codes in a row before this run: the next is checked after %u ms", wrongInRow, left);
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
