#pragma once
// Head waveform download: a waveform file (of the format the board configuration calls for) into one head-driver
// board, every channel checked against the CRC the driver reports.
#include "board/quandle/headdriver.h"
#include "board/quandle/quandle_export.h"
#include "board/quandle/waveform_file.h"

QUANDLE_INTERFACE_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

// path null: the default waveform file of the last open. voltages: 4 channel voltages, may be null.
// 0 on success (for the hex-text format of model code 19: the mask of head groups loaded); a negative code on
// failure (see WaveDownloadResult).
QUANDLE_API int DRV_DownLoadWaveForm(const char* path, int board, int driver, int levels, int waveIndex,
                                     const float* voltages, uint32_t channelMask);

#ifdef __cplusplus
}

namespace quandle {

enum WaveDownloadResult : int {
    kWaveOk = 0,
    // Main and segment formats.
    kWaveErrOpen = -1,       // the file cannot be opened
    kWaveErrHeader = -2,     // header short, magic wrong, or file shorter than its format
    kWaveErrCipher = -3,     // cipher library missing, or no key in the setting
    kWaveErrSum = -4,        // decipher function missing, or a checksum does not match
    kWaveErrSegStep = -5,    // a segment step word failed
    kWaveErrSegCommit = -6,  // the segment commit failed
    kWaveErrGray = -10,      // gray-mode set-up failed, or gray levels below 1
    kWaveErrVoltage = -11,   // channel voltage failed
    kWaveErrCrc = -12,       // CRC mismatch after one re-read
    kWaveErrSetting = -13,   // setting mode could not be opened
    kWaveErrBase = -14,      // base voltage below 1.0
    kWaveErrCommands = -15,  // some step or mask commands failed although the CRCs matched
    kWaveErrMalformed = -16, // hex-text file of a wrong length or with a non-hex digit; segment record beyond the file
    kWaveErrNotLoaded = -17, // hex-text: a head group asked for did not load
    // Hex-text format, while sending (their own meanings).
    kHexErrPair = -1,   // a byte-pair word failed
    kHexErrStart = -2,  // a group start word failed
    kHexErrClose = -3,  // the closing word failed
    kHexErrPacing = -4, // the fall-back word after a failed second start failed
};

// The main format's table into a driver (the table already checked).
int SendWaveTable(IHeadDriverLink& link, int board, int driver, int levels, const tag_WAVE_TABLE& table, int waveIndex,
                  const float* voltages, uint32_t channelMask);
// The three formats from a file; folder holds the cipher library and the key setting.
int DownloadMainWaveFile(IHeadDriverLink& link, const std::string& folder, const std::string& path, int board,
                         int driver, int levels, int waveIndex, const float* voltages, uint32_t channelMask);
int LoadWaveHexFile(IHeadDriverLink& link, const std::string& path, int board, int driver, uint32_t engineMask);
int LoadWaveSegmentFile(IHeadDriverLink& link, const std::string& path, int board, int driver, int levels,
                        int recordIndex);
// Chooses the format by the board configuration.
int DownloadWaveForm(IHeadDriverLink& link, const std::string& folder, const std::string& path, int board, int driver,
                     int levels, int waveIndex, const float* voltages, uint32_t channelMask);

// The driver's CRC of a channel (0xFFFFFFFF when it cannot be read).
uint32_t ReadWaveChannelCrc(IHeadDriverLink& link, int board, int driver, int channel);

} // namespace quandle
#endif

QUANDLE_INTERFACE_END
