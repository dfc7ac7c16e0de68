#pragma once
// The head waveform file of the program folder ("ricoh_phcfg.rhdat"): read and deciphered by the one reader of the
// board library's waveform files, then taken into the waveform block of the print parameter block.
#include <cstddef>
#include <string>

struct tag_PRINT_PARAM;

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
