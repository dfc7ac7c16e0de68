#pragma once
// The head waveform file of the program folder ("ricoh_phcfg.rhdat"): read and deciphered by the one reader of the
// board library's waveform files, then taken into the waveform block of the print parameter block.
#include <cstddef>
#include <string>

#include "platform/ui/uitypes.h"

struct tag_PRINT_PARAM;
class CPrinterSettings;
class CProgramFiles;
class CStartState;

constexpr const char* kHeadWaveformFile = "ricoh_phcfg.rhdat";
// Heads of this waveform kind (the table's first word) are driven with one fixed timing word on every channel.
constexpr unsigned kWaveHeadFixedTiming = 0x1001;
constexpr unsigned kWaveFixedTimingWord = 0x07150E07;
// Where those timing words start in the table, and how many there are.
constexpr size_t kWaveFixedTimingOffset = 51508;
constexpr int kWaveFixedTimingCount = 16;

// Reads path (the key setting and the cipher library from programFolder), checks and deciphers it, and copies
// the table into the waveform block of param (parameter byte 76484). False, with param unchanged, for a file
// that is missing, has no enciphered header, does not decipher to a table with a right check, or when the key
// setting or the cipher library is missing (each logged).
bool LoadHeadWaveformFile(const std::string& path, const std::string& programFolder, tag_PRINT_PARAM& param);

// CHeadWaveform: the head waveform file taken into the printer settings' block (the key setting and the cipher
// library from the program folder), noted in the start's state. UI thread only.
class CHeadWaveform
{
  public:
    // Each outlives the waveform.
    CHeadWaveform(CPrinterSettings& settings, const CProgramFiles& files, CStartState& startState)
        : m_settings(settings), m_files(files), m_startState(startState)
    {
    }
    CHeadWaveform(const CHeadWaveform&) = delete;
    CHeadWaveform& operator=(const CHeadWaveform&) = delete;

    // Reads the waveform file at path into the waveform block of the parameter block and sets
    // the start's WaveformLoaded. FALSE, with the block unchanged, when the file is missing, not enciphered, fails its
    // check, or the key setting or cipher library is missing.
    BOOL Load(LPCTSTR path);

  private:
    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    CStartState& m_startState;
};
