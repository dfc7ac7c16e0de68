#pragma once
// Head waveform files: the waveform table and its file of the main format (a 32-byte header and an enciphered
// table), the hex-text image and the segment file, the step words and the per-channel CRC image the head-driver
// boards check. Nothing here talks to the board; the download is in waveform.h.
#include "board/quandle/quandle_export.h"
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

QUANDLE_INTERFACE_BEGIN

namespace quandle {

static_assert(std::endian::native == std::endian::little, "waveform records are little-endian on disk");

#pragma pack(push, 1)
struct tag_WAVE_PHASE
{
    uint32_t dwChannelMask; // bits 0 to 7
    uint32_t dwUnused[8];
    float fDuration[8]; // microseconds a step
    float fLevel[8];    // fraction of the channel voltage at the end of the step
};
struct tag_WAVE_ENTRY
{
    float fBaseVoltage;
    tag_WAVE_PHASE Phase[8];
};
// One set for a number of gray levels.
struct tag_WAVE_SEGMENT
{
    uint32_t dwModeParam;  // mode parameter of the gray-mode set-up
    uint32_t dwTimingWord; // timing word of the gray-mode set-up
    uint32_t dwUnused;
    tag_WAVE_ENTRY Wave[16];
};
// The deciphered payload of a waveform file; also the waveform block of the print parameter block.
struct tag_WAVE_TABLE
{
    uint32_t dwHead;
    tag_WAVE_SEGMENT Segment[3]; // 1, 2, and 3 or more gray levels
    uint8_t Reserved1[13016];
    uint32_t dwFlags; // bit 0: ramps start from 0; bit 2: from half the channel voltage
    uint8_t Reserved2[56];
    uint32_t dwCheckSum; // byte sum of everything before it, plus kWaveTableSumAddend
};
#pragma pack(pop)

static_assert(sizeof(tag_WAVE_PHASE) == 100);
static_assert(offsetof(tag_WAVE_PHASE, fDuration) == 36);
static_assert(offsetof(tag_WAVE_PHASE, fLevel) == 68);
static_assert(sizeof(tag_WAVE_ENTRY) == 804);
static_assert(sizeof(tag_WAVE_SEGMENT) == 12876);
static_assert(offsetof(tag_WAVE_SEGMENT, Wave) == 12);
static_assert(sizeof(tag_WAVE_TABLE) == 51712);
static_assert(offsetof(tag_WAVE_TABLE, Segment) == 4);
static_assert(offsetof(tag_WAVE_TABLE, Reserved1) == 38632);
static_assert(offsetof(tag_WAVE_TABLE, dwFlags) == 51648);
static_assert(offsetof(tag_WAVE_TABLE, dwCheckSum) == 51708);

constexpr uint32_t kWaveTableSumAddend = 2005;
constexpr uint32_t kWaveFileMagic = 0x8888;
constexpr size_t kWaveFileHeaderBytes = 32;
constexpr size_t kWaveFileMaxPayload = 256 * 1024;

uint32_t WaveTableSum(const tag_WAVE_TABLE& table);
bool WaveTableSumOk(const tag_WAVE_TABLE& table);
void SetWaveTableSum(tag_WAVE_TABLE& table);

// ---- The cipher key of the main format.
// The key is formed from four words of the program folder's key setting and from words 1 to 7 of the file
// header, so that no file shares its key with another file of a different header. The setting lives in
// kWaveKeyFile of the program folder, section kWaveKeySection, keys Word0 to Word3 (decimal or 0x hex).
// The key is secret: it is never logged, and copies are wiped after use.
constexpr const char* kWaveKeyFile = "wavekey.ini";
constexpr const char* kWaveKeySection = "WaveformKey";

struct WaveKeyWords
{
    uint32_t word[4] = {};
};
// False when the file or one of the four keys is missing or not a number.
bool ReadWaveKeyWords(const std::string& folder, WaveKeyWords& out);
// The 16-byte key for a file header of 32 bytes.
void FormWaveKey(const WaveKeyWords& words, const uint8_t header[kWaveFileHeaderBytes], uint8_t key[16]);
// Clears a key buffer so that the compiler cannot drop the clearing.
void WipeSecret(void* data, size_t n);

using BlowFishFn = int (*)(const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out, int len);

// Codes of the main-format parse, as the download reports them.
enum WaveParseResult : int {
    kWaveParseOk = 0,
    kWaveFileCannotOpen = -1,
    kWaveFileBadHeader = -2, // header short, magic wrong, or payload shorter than a table
    kWaveCipherMissing = -3, // cipher library missing, or no key configured
    kWaveBadChecksum = -4,   // decipher function missing, or the checksum does not match
};

// Reads a main-format file from disk: the header, then at most kWaveFileMaxPayload bytes of payload.
int ReadWaveFile(const std::string& path, uint8_t header[kWaveFileHeaderBytes], std::vector<uint8_t>& payload);
// Checks the header and deciphers the payload into table with decipher and the key words; then the checksum.
int DecodeWaveFile(const uint8_t* fileBytes, size_t fileLength, const WaveKeyWords& words, BlowFishFn decipher,
                   tag_WAVE_TABLE& table);
// The file bytes of table enciphered under a header whose words 1 to 7 are salt.
bool EncodeWaveFile(const tag_WAVE_TABLE& table, const uint32_t salt[7], const WaveKeyWords& words, BlowFishFn encipher,
                    std::vector<uint8_t>& fileBytes);

// ---- Step words and the CRC image of a channel.
constexpr uint32_t kHeadKindGroupAMask = (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 10);
inline bool IsHeadKindGroupA(uint32_t headKind)
{
    return headKind < 32 && ((kHeadKindGroupAMask >> headKind) & 1);
}

// The step count of a duration: trunc(D x 40 + 0.1), raised to the minimum of the step's place, at most 511.
uint32_t WaveStepCount(float durationUs, int stepIndex, uint32_t modelCode);
// The 8-bit slope magnitude in the fixed point of the head kind (truncated).
uint32_t WaveSlopeMagnitude(float slope, uint32_t headKind);
// A whole step word.
uint32_t WaveStepWord(uint32_t headKind, uint32_t modelCode, int stepIndex, float slope, float durationUs);
// The phase mask word after phase p.
uint32_t WavePhaseMaskWord(uint32_t headKind, const tag_WAVE_ENTRY& wave, int phase);
// The 256 bytes a head-driver board holds for a channel (64 step words, bits 0 to 17, little-endian words).
std::vector<uint8_t> WaveCrcImage(const uint32_t steps[64]);

// ---- Hex-text format.
constexpr size_t kHexFileMin = 4097;
constexpr size_t kHexFileMax = 19999;
constexpr size_t kHexImageBytes = 2048;
// The 2,048-byte image of a hex-text file; false for a length out of range or a character that is not a hex digit
// where one is read.
bool BuildWaveHexImage(const uint8_t* file, size_t length, uint8_t image[kHexImageBytes]);

// ---- Segment format.
constexpr size_t kSegmentFileBytes = 4568;
constexpr size_t kSegmentSumOffset = 4564;
constexpr size_t kSegmentRecordBytes = 284;
constexpr int kSegmentRecordCount = 16; // records that fit before the sum word
struct WaveSegmentRecord
{
    int32_t levelCount = 0;
    uint32_t modeValue = 0;
    uint32_t steps[4][16] = {};
};
bool SegmentFileSumOk(const uint8_t file[kSegmentFileBytes]);
// Record r (0 to 15) of a segment file.
WaveSegmentRecord SegmentFileRecord(const uint8_t file[kSegmentFileBytes], int r);

} // namespace quandle

QUANDLE_INTERFACE_END
