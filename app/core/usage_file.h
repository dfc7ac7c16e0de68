#pragma once
// CUsageFile: the driver's usage block kept across runs in the usage file (RURUVID.dat in the user's data folder,
// else global_usage.dat of the program folder) with a ".bak" mirror; a copy that is there but not valid is moved
// aside under a dated name, and when that cannot be done the file is not written in the run.
// UI thread only.
#include "app/core/error_report.h"
#include "platform/ui/uitypes.h"

#include <cstdint>
#include <vector>

class CMachineOps;
class CProgramFiles;

// The folder of the user's data folder that holds the usage file (the profile's company key).
constexpr const char* kUsageDataFolder = "JQX";

// The check word of the usage record: the byte sum plus this addend. It guards the file against damage (a plain
// byte sum of a zeroed or foreign file does not pass); it is no secret and protects nothing against an editor.
// Files written by one run must stay valid for the next, so it never changes.
constexpr uint32_t kUsageCheckAddend = 0x5A3C9E71;
uint32_t UsageCheckWord(const void* data, UINT n);

class CUsageFile
{
  public:
    // The usage file whose path files holds (Find and Choose set it), of the driver of machine; report tells
    // the operator when a file can be neither read nor moved aside. Each outlives the usage file.
    CUsageFile(CProgramFiles& files, CMachineOps& machine, ErrorReport report)
        : m_files(files), m_machine(machine), m_report(std::move(report))
    {
    }
    CUsageFile(const CUsageFile&) = delete;
    CUsageFile& operator=(const CUsageFile&) = delete;

    // The files' usage file = RURUVID.dat in the user's data folder ($XDG_DATA_HOME/JQX, made 0700); FALSE, the
    // path unchanged, when that folder cannot be had.
    BOOL Find();
    // The usage file's path as start-up chooses it: Find, else global_usage.dat of the program folder.
    void Choose();
    // Reads the usage record (the file, else its ".bak") into block (2,316 bytes) and dates it: a valid record gets
    // today as its last start; without one the record starts from zero with today as first use and last start.
    // The session counters are cleared either way. TRUE when a valid record was read. Copies that are there but
    // not valid (damaged, cut, not a regular file) are moved aside under a dated name and the operator is told;
    // when that cannot be done, the usage file is not written in this run.
    BOOL Load(void* block);
    // The record and its dates from the file's and the ".bak"'s bytes as read (null: could not be read), as Load
    // takes them, without touching any file. TRUE when a valid record was taken.
    static BOOL RecordFromBytes(void* block, const std::vector<uint8_t>* primary, const std::vector<uint8_t>* mirror);
    // Stores the check word in block (null: the driver's usage block) and writes the file, then its ".bak". TRUE.
    BOOL Save(void* block);
    // Moves whatever stands under the usage file's names aside under a dated name and tells the operator.
    void KeepDamaged();

  private:
    CProgramFiles& m_files;
    CMachineOps& m_machine;
    ErrorReport m_report;
    // The usage file is there but could not be read nor moved aside: it is not written in this run.
    uint32_t m_bSaveHeld = 0;
};
