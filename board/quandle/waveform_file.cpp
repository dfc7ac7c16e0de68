/*
 * Builds and parses the waveform file formats and the words derived from them, with no board
 * traffic. It covers the main format's 32-byte header, the forming of its key, deciphering and the
 * byte-sum check. It builds the step and phase-mask words SendWaveTable sends, the 256-byte CRC
 * image it checks against, and the 2,048-byte image of the hex-text format, and it pulls records
 * out of the segment file. Multi-byte values are little-endian, read and written byte by byte
 * through LoadLe32 and StoreLe32. Key words and formed keys are cleared with WipeSecret before
 * each function returns.
 */
#include "board/quandle/waveform_file.h"

#include "common/checksum.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quandle {

namespace {

uint32_t LoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A whole unsigned 32-bit number, decimal or 0x hex; nothing else on the value.
bool ParseWord(const std::string& text, uint32_t& out)
{
    // Empty text is refused here because strtoull would leave end at the terminating zero, and the
    // later checks would accept it as 0.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // strtoull accepts a leading minus and negates the value, so a '-' first character is refused
    // here. Base 0 reads a leading 0 as octal.
    if (errno || !end || *end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

int HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

uint32_t WaveTableSum(const tag_WAVE_TABLE& table)
{
    // Adds kWaveTableSumAddend to the byte sum of the 51,708 bytes before dwCheckSum.
    return CalcByteSum(&table, offsetof(tag_WAVE_TABLE, dwCheckSum)) + kWaveTableSumAddend;
}

bool WaveTableSumOk(const tag_WAVE_TABLE& table)
{
    return WaveTableSum(table) == table.dwCheckSum;
}

void SetWaveTableSum(tag_WAVE_TABLE& table)
{
    table.dwCheckSum = WaveTableSum(table);
}

// Parses into a local copy and copies it to out only when all four words parse, so a failure
// leaves out untouched. Each text value is wiped as well.
bool ReadWaveKeyWords(const std::string& folder, WaveKeyWords& out)
{
    CIniReader ini;
    if (!ini.Load(JoinPath(folder, kWaveKeyFile))) return false;
    WaveKeyWords words;
    for (int i = 0; i < 4; ++i) {
        std::string value = ini.GetString(kWaveKeySection, "Word" + std::to_string(i));
        if (!ParseWord(value, words.word[i])) {
            WipeSecret(&words, sizeof words);
            return false;
        }
        WipeSecret(value.data(), value.size());
    }
    out = words;
    WipeSecret(&words, sizeof words);
    return true;
}

void FormWaveKey(const WaveKeyWords& words, const uint8_t header[kWaveFileHeaderBytes], uint8_t key[16])
{
    // Each key word mixes a setting word with one header word and a rotated second one, so every header word
    // from 1 to 7 changes the key.
    for (int i = 0; i < 4; ++i) {
        // Key word i uses header word 1+i and header word 5+(i mod 3), so i = 0 takes words 1 and
        // 5 and i = 3 takes words 4 and 5. b is rotated left by 3, 11, 19 and 27 bits in turn.
        uint32_t a = LoadLe32(header + 4 * (1 + i));
        uint32_t b = LoadLe32(header + 4 * (5 + i % 3));
        uint32_t w = words.word[i] ^ a ^ std::rotl(b, 8 * i + 3);
        StoreLe32(key + 4 * i, w);
    }
}

void WipeSecret(void* data, size_t n)
{
    // Through the volatile pointer every store is carried out, even though the buffer is not read
    // again.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < n; ++i)
        p[i] = 0;
}

int ReadWaveFile(const std::string& path, uint8_t header[kWaveFileHeaderBytes], std::vector<uint8_t>& payload)
{
    std::FILE* f = OpenRegularFile(path);
    if (!f) return kWaveFileCannotOpen;
    size_t got = std::fread(header, 1, kWaveFileHeaderBytes, f);
    if (got != kWaveFileHeaderBytes) {
        std::fclose(f);
        return kWaveFileBadHeader;
    }
    // The payload read is capped at kWaveFileMaxPayload, and anything after that in the file is
    // ignored.
    payload.assign(kWaveFileMaxPayload, 0);
    size_t n = std::fread(payload.data(), 1, payload.size(), f);
    bool error = std::ferror(f) != 0;
    std::fclose(f);
    if (error) return kWaveFileCannotOpen;
    payload.resize(n);
    return kWaveParseOk;
}

int DecodeWaveFile(const uint8_t* fileBytes, size_t fileLength, const WaveKeyWords& words, BlowFishFn decipher,
                   tag_WAVE_TABLE& table)
{
    if (fileLength < kWaveFileHeaderBytes || LoadLe32(fileBytes) != kWaveFileMagic) return kWaveFileBadHeader;
    // A payload shorter than a table would leave part of the table undeciphered.
    size_t payload = std::min(fileLength - kWaveFileHeaderBytes, kWaveFileMaxPayload);
    if (payload < sizeof(tag_WAVE_TABLE)) return kWaveFileBadHeader;
    if (!decipher) return kWaveBadChecksum;
    uint8_t key[16];
    FormWaveKey(words, fileBytes, key);
    // Only the first sizeof(tag_WAVE_TABLE) bytes of the payload are deciphered. A return of 1
    // from decipher counts as success.
    int ok = decipher(key, 16, fileBytes + kWaveFileHeaderBytes, reinterpret_cast<unsigned char*>(&table),
                      int(sizeof(tag_WAVE_TABLE)));
    WipeSecret(key, sizeof key);
    if (ok != 1) return kWaveBadChecksum;
    return WaveTableSumOk(table) ? kWaveParseOk : kWaveBadChecksum;
}

bool EncodeWaveFile(const tag_WAVE_TABLE& table, const uint32_t salt[7], const WaveKeyWords& words, BlowFishFn encipher,
                    std::vector<uint8_t>& fileBytes)
{
    if (!encipher) return false;
    // The output is the header plus exactly one table, 51,744 bytes: the magic in word 0 and salt
    // in words 1 to 7.
    fileBytes.assign(kWaveFileHeaderBytes + sizeof(tag_WAVE_TABLE), 0);
    StoreLe32(fileBytes.data(), kWaveFileMagic);
    for (int i = 0; i < 7; ++i)
        StoreLe32(fileBytes.data() + 4 * (1 + i), salt[i]);
    uint8_t key[16];
    FormWaveKey(words, fileBytes.data(), key);
    int ok = encipher(key, 16, reinterpret_cast<const unsigned char*>(&table), fileBytes.data() + kWaveFileHeaderBytes,
                      int(sizeof(tag_WAVE_TABLE)));
    WipeSecret(key, sizeof key);
    return ok == 1;
}

uint32_t WaveStepCount(float durationUs, int stepIndex, uint32_t modelCode)
{
    // Example: 2.5 µs gives 100.1, so 100 steps; 13 µs gives 520.1, which is held at 511.
    double scaled = double(durationUs * 40.0f) + 0.1;
    uint32_t n = 0;
    if (scaled >= 512.0)
        n = 511;
    else if (scaled > 0.0)
        n = uint32_t(scaled);
    // The last step of each phase (index 7, 15 and so on) has no minimum, except 20 on model 10.
    // Every other step is at least 2, or at least 3 on model 10.
    if (stepIndex % 8 == 7) {
        if (modelCode == 10) n = std::max(n, 20u);
    } else {
        n = std::max(n, modelCode == 10 ? 3u : 2u);
    }
    return std::min(n, 511u);
}

uint32_t WaveSlopeMagnitude(float slope, uint32_t headKind)
{
    // Example: a slope of 5.5 gives about 6.39, which in the 5.3 fixed point is 51.
    float m = 1023.0f * std::fabs(slope) / 880.0f;
    if (!(m >= 0.0f)) m = 0.0f; // NaN from a damaged table counts as flat
    if (headKind == 4 || headKind == 5 || headKind == 6) {
        // 6 integer and 2 fraction bits, at most 50.
        m = std::min(m, 50.0f);
        return uint32_t(m * 4.0f) & 0xFF;
    }
    // 5 integer and 3 fraction bits, at most 31.5.
    m = std::min(m, 31.5f);
    return uint32_t(m * 8.0f) & 0xFF;
}

uint32_t WaveStepWord(uint32_t headKind, uint32_t modelCode, int stepIndex, float slope, float durationUs)
{
    uint32_t command = IsHeadKindGroupA(headKind) ? 0x8A000000u : 0x8F000000u;
    // A NaN slope counts as rising, to match the flat magnitude it gets. The word holds the step
    // index from bit 18, the direction in bit 17, the count in bits 8 to 16 and the magnitude in
    // bits 0 to 7.
    uint32_t rising = slope >= 0.0f || std::isnan(slope) ? 1u : 0u;
    return command | uint32_t(stepIndex & 63) << 18 | rising << 17 |
           WaveStepCount(durationUs, stepIndex, modelCode) << 8 | WaveSlopeMagnitude(slope, headKind);
}

uint32_t WavePhaseMaskWord(uint32_t headKind, const tag_WAVE_ENTRY& wave, int phase)
{
    uint32_t maskByte = 0;
    // Group A kinds get a transposed mask: bit i is bit phase of phase i's channel mask. Other
    // kinds get this phase's own mask, inverted in the low byte.
    if (IsHeadKindGroupA(headKind)) {
        for (int i = 0; i < 8; ++i)
            maskByte |= ((wave.Phase[i].dwChannelMask >> phase) & 1u) << i;
        return 0x8D000800u | uint32_t(phase) << 8 | maskByte;
    }
    maskByte = ~wave.Phase[phase].dwChannelMask & 0xFF;
    return 0x91000800u | uint32_t(phase) << 8 | maskByte;
}

std::vector<uint8_t> WaveCrcImage(const uint32_t steps[64])
{
    std::vector<uint8_t> image(256);
    for (int i = 0; i < 64; ++i)
        StoreLe32(image.data() + 4 * i, steps[i] & 0x3FFFF);
    return image;
}

bool BuildWaveHexImage(const uint8_t* file, size_t length, uint8_t image[kHexImageBytes])
{
    // The lowest allowed length, 4,097, covers the highest offset read, 4,093.
    if (!file || length < kHexFileMin || length > kHexFileMax) return false;
    std::memset(image, 0, kHexImageBytes);
    image[0] = 200;
    for (size_t i = 0; i < 2040; ++i) {
        // The bytes of each pair are swapped by i ^ 1. High nibbles come from the text at offset 6
        // and low nibbles from offset 2046, so both halves hold 2,040 digits.
        size_t j = i ^ 1;
        int hi = HexDigit(file[6 + j]), lo = HexDigit(file[2046 + j]);
        if (hi < 0 || lo < 0) return false;
        image[4 + i] = uint8_t(hi * 16 + lo);
    }
    uint32_t b1 = 0, b23 = 0;
    // Three hex digits give byte 1, with only the low 8 bits kept; four digits give bytes 2 and 3,
    // little-endian.
    for (size_t o = 4091; o <= 4093; ++o) {
        int d = HexDigit(file[o]);
        if (d < 0) return false;
        b1 = b1 * 16 + uint32_t(d);
    }
    for (size_t o = 4086; o <= 4089; ++o) {
        int d = HexDigit(file[o]);
        if (d < 0) return false;
        b23 = b23 * 16 + uint32_t(d);
    }
    image[1] = uint8_t(b1 % 256);
    image[2] = uint8_t(b23 & 0xFF);
    image[3] = uint8_t(b23 >> 8);
    // The last four bytes hold a standard CRC-32 of the first 2,044 bytes, little-endian.
    StoreLe32(image + 2044, Crc32Standard(image, 2044));
    return true;
}

bool SegmentFileSumOk(const uint8_t file[kSegmentFileBytes])
{
    return CalcParamSum(file, kSegmentSumOffset) == LoadLe32(file + kSegmentSumOffset);
}

WaveSegmentRecord SegmentFileRecord(const uint8_t file[kSegmentFileBytes], int r)
{
    WaveSegmentRecord rec;
    // An out-of-range index returns the all-zero record.
    if (r < 0 || r >= kSegmentRecordCount) return rec;
    // Records follow a 4-byte word, 284 bytes each, so 16 records end at 4 + 16 × 284 = 4,548,
    // before the sum at 4,564. Bytes 8 to 11 of a record are not read.
    const uint8_t* p = file + 4 + kSegmentRecordBytes * size_t(r);
    rec.levelCount = int32_t(LoadLe32(p));
    rec.modeValue = LoadLe32(p + 4);
    for (int g = 0; g < 4; ++g)
        for (int s = 0; s < 16; ++s)
            rec.steps[g][s] = LoadLe32(p + 12 + 4 * size_t(g * 16 + s));
    return rec;
}

} // namespace quandle
