#pragma once
// The maintenance access of this installation: the codes that open the machine pages, read from the service
// settings of the program folder (oem/service.ini, readable by the program's user only), the comparison of an
// entered code with them, the wait after repeated wrong codes, and the two flags the pages take from a level.
//
// The settings hold the level-1 code (six decimal digits), the level-2 pattern (five fixed characters, then the
// board identification number as at least three decimal digits: "ABCDE%03d"), the level-3 pattern (one letter,
// then the low 20 bits of the machine number as five upper-case hex digits: "K%05X") and the machine number. A
// setting that is missing or not of its form leaves its level unreachable: no value is built in (the file the build
// installs has every level closed). A settings file that others than its owner may read or write is refused with
// a line on the log: every level stays closed until its mode is 0600 (or 0400). Codes are never logged nor shown.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/uitypes.h"

class CProgramFiles;
class CRunSettings;

// The service settings file, relative to the program folder.
constexpr const char* kServiceSettingsFile = "oem/service.ini";
constexpr const char* kServiceSection = "Maintenance";

struct MaintCodes
{
    std::string level1;  // the level-1 code; empty: unreachable
    std::string prefix2; // the fixed part of the level-2 pattern; empty: unreachable
    std::string prefix3; // the letter of the level-3 pattern; empty: unreachable
    bool hasMachineNumber = false;
    uint32_t machineNumber = 0;
};

// The codes of the service settings of a program folder; none when the file is missing or refused.
MaintCodes LoadMaintCodes(const std::string& programFolder);
// The level-2 code of a board identification number; empty when the pattern is unusable.
std::string Level2Code(const MaintCodes& codes, uint32_t boardId);
// The level-3 code of the machine number; empty when the pattern or the number is missing.
std::string Level3Code(const MaintCodes& codes);
// The level-3 code of the installation, from the service settings of the program folder (what the password
// command hands the dialog).
std::string MaintLevel3Code(const CProgramFiles& files);

// Whether two codes are equal without regard to (ASCII) case. An empty expected code never matches. The time
// taken depends only on the lengths, not on where the texts differ.
bool CodeMatches(std::string_view entered, std::string_view expected);

// How long no code is checked after wrongInRow wrong codes in a row: none for the first two, then a second,
// doubled with each further wrong code, at most kMaxCodeWaitMs.
constexpr uint32_t kMaxCodeWaitMs = 60'000;
uint32_t WrongCodeWaitMs(uint32_t wrongInRow);
// The milliseconds left before a code is checked again (0: at once): the wrong-code count and retry tick are the
// run settings'.
uint32_t CodeWaitLeftMs(const CRunSettings& runSettings);
// Notes the result of a check: a right code clears the count, a wrong one counts and may start a wait.
void NoteCodeCheck(CRunSettings& runSettings, bool matched);

// The wait kept across runs: the user's profile holds the wrong-code count and the wall-clock time of the last wrong
// code (milliseconds since 1970), never a code. The milliseconds still to wait at nowMs: the count's wait from that
// time, never more than the count's whole wait (a clock set back does not lengthen it).
uint32_t StoredCodeWaitLeftMs(uint32_t wrongInRow, int64_t lastWrongMs, int64_t nowMs);
// Takes a count and time kept by an earlier run into the run settings when they know fewer wrong codes (the
// program started again since): the wait goes on where it stood.
void TakeStoredCodeWait(CRunSettings& runSettings, uint32_t wrongInRow, int64_t lastWrongMs);

// The sum of a password's characters, each taken as a signed byte (the stored user-password sum).
int32_t PasswordSum(std::string_view password);

// The flags a page takes from the access level: any level, and the service level.
struct AccessFlags
{
    BOOL any = FALSE;
    BOOL service = FALSE;
    bool operator==(const AccessFlags&) const = default;
};
// As the password command hands them to the pages: any level 1 to 3, the service level at level 2 only.
AccessFlags CommandAccessFlags(uint32_t level);
// As a page made while a level is in force takes them: (level 1, level 2 or above).
AccessFlags CreationAccessFlags(uint32_t level);
