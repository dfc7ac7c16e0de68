/*
 * Downloads a head waveform into one driver of a head-driver board in one of three file formats,
 * chosen in DownloadWaveForm from the board configuration: model code 19 takes the hex-text image,
 * head kind 9 the segment file, and every other board the enciphered main format. On the main path
 * the file is read and deciphered into a tag_WAVE_TABLE. SendWaveTable then opens setting mode,
 * sets gray mode and the channel voltages, and sends 64 step words and 8 phase mask words for each
 * enabled channel. Last, it compares each channel's driver CRC with one computed over the same
 * step words. All board traffic goes through the IHeadDriverLink passed in; the parsing and word
 * building come from waveform_file.
 */
#include "board/quandle/waveform.h"

#include "common/checksum.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/library.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quandle {

namespace {

// A file over this cap is read as 40,001 bytes, still above kHexFileMax, so BuildWaveHexImage
// rejects it without reading the rest.
constexpr size_t kHexReadMax = 40000;
// The pacing loop sends this many filler words before it yields a millisecond, if the tick has not
// moved.
constexpr int kPacingSendsBeforeSleep = 4;

bool IsKind(uint32_t hk, std::initializer_list<uint32_t> kinds)
{
    return std::find(kinds.begin(), kinds.end(), hk) != kinds.end();
}

// Narrows the caller's channel mask to the channels a head kind has. Kind 1 keeps channels 0 and
// 2, kinds 3 to 5 keep channels 0 and 1, and kinds 6 and 10 get channel 0 whatever was asked;
// others keep the low four. Example: kind 1 with mask 0xF gives 0x5.
uint32_t ChannelMaskFor(uint32_t headKind, uint32_t mask)
{
    if (headKind == 1) return mask & 0x5;
    if (IsKind(headKind, {3, 4, 5})) return mask & 0x3;
    if (headKind == 6 || headKind == 10) return 0x1;
    return mask & 0xF;
}

// trunc(V x 46.5), at most limit; a voltage from a damaged file (huge, negative, not a number) cannot reach an
// out-of-range conversion.
uint32_t VoltageCode(float v, uint32_t limit)
{
    float x = v * 46.5f;
    // The negated test maps negative, zero and NaN all to 0. Example: 10 V gives 465.
    if (!(x > 0.0f)) return 0;
    if (x >= float(limit)) return limit;
    return uint32_t(x);
}

// Returns nonzero on success. Kinds 6 and 10 send nothing; kinds 3 and 4 send only a
// channel-select word. Other kinds select the channel (channel times 16, in bits 4 and 5), then
// send one word with code a from bit 12 up and code b in the low bits.
int SetChannelVoltage(IHeadDriverLink& link, uint32_t hk, int board, int driver, int channel, float v, float v2)
{
    if (hk == 6 || hk == 10) return 1;
    if (hk == 3 || hk == 4) return link.Forward(board, driver, 0xCF000000u | (uint32_t(channel) & 3));
    link.DriverInfo(board, driver, 14);
    if (!link.Forward(board, driver, 0xC1000000u | ((uint32_t(channel) * 16) & 0x30))) return 0;
    uint32_t a = VoltageCode(v, 1023);
    uint32_t b = VoltageCode(v2, 1008);
    return link.Forward(board, driver, 0x8E000000u | a << 12 | b);
}

// Reads the whole of a small file, at most limit bytes; false when it cannot be opened or read.
bool ReadSmallFile(const std::string& path, size_t limit, std::vector<uint8_t>& out)
{
    std::FILE* f = OpenRegularFile(path);
    if (!f) return false;
    out.assign(limit + 1, 0);
    size_t n = std::fread(out.data(), 1, out.size(), f);
    bool error = std::ferror(f) != 0;
    std::fclose(f);
    if (error) return false;
    out.resize(n);
    return true;
}

} // namespace

// Selects the channel the way the head kind expects, waits 10 ms, then reads back the CRC. Kinds 6
// and 10, which have one channel, send no select word. Group A kinds report the CRC as driver info
// 14; others report it as info 21, followed by a closing word.
uint32_t ReadWaveChannelCrc(IHeadDriverLink& link, int board, int driver, int channel)
{
    const uint32_t hk = link.Config().headKind;
    const uint32_t ch = uint32_t(channel);
    if (hk == 6 || hk == 10) {
        link.Forward(board, driver, 0x0E000003u);
    } else if (IsKind(hk, {3, 4, 5})) {
        link.Forward(board, driver, 0xCF000000u | (ch & 3));
        link.Forward(board, driver, 0x0E000003u);
    } else {
        link.Forward(board, driver, 0xC1000000u | ((ch << 4) & 0x30));
        link.Forward(board, driver, 0x12000003u);
    }
    Sleep(10);
    if (IsHeadKindGroupA(hk)) return link.DriverInfo(board, driver, 14);
    uint32_t crc = link.DriverInfo(board, driver, 21);
    link.Forward(board, driver, 0x12000000u);
    return crc;
}

int SendWaveTable(IHeadDriverLink& link, int board, int driver, int levels, const tag_WAVE_TABLE& table, int waveIndex,
                  const float* voltages, uint32_t channelMask)
{
    // The record number would be negative below one gray level.
    if (levels < 1) return kWaveErrGray;
    const HwDrvConfig cfg = link.Config();
    const uint32_t hk = cfg.headKind;
    // Levels 1 and 2 pick segments 0 and 1, and 3 or more all share segment 2. Example: 5 levels
    // gives min(5,3)-1 = 2.
    const tag_WAVE_SEGMENT& seg = table.Segment[std::min(levels, 3) - 1];

    if (!EnableDriverSetting(link, board, driver, true)) return kWaveErrSetting;
    if (!SetDriverGrayMode(link, board, driver, uint32_t(levels), seg.dwModeParam, seg.dwTimingWord))
        return kWaveErrGray;

    // An out-of-range wave index falls back to wave 0 rather than failing.
    if (waveIndex < 0 || waveIndex >= 16) waveIndex = 0;
    const tag_WAVE_ENTRY& wave = seg.Wave[waveIndex];
    // The negated test also refuses a NaN base voltage, and it keeps the scale division below away
    // from zero.
    if (!(wave.fBaseVoltage >= 1.0f)) return kWaveErrBase;
    // Kind 1 uses slopes as they are; other kinds scale them to a 22 V base. Example: a base of 44
    // V halves every slope.
    const float scale = hk == 1 ? 1.0f : 22.0f / wave.fBaseVoltage;

    int failed = 0;
    // Keeps the low 18 bits of each channel's step words for the CRC check, which runs after all
    // channels are sent.
    uint32_t steps[4][64] = {};
    for (int c = 0; c < 4; ++c) {
        if (!((channelMask >> c) & 1)) continue;
        // A caller voltage counts only above 12 V. A null array, or a value of 12 or less, falls
        // back to the wave's base voltage.
        float v = voltages && voltages[c] > 12.0f ? voltages[c] : wave.fBaseVoltage;
        if (!SetChannelVoltage(link, hk, board, driver, c, v, 0.0f)) return kWaveErrVoltage;
        // Sets the level the first ramp starts from: 0 for flag bit 0, half the voltage for bit 2,
        // otherwise the full voltage. Bit 0 wins when both bits are set.
        float previous = (table.dwFlags & 1) ? 0.0f : (table.dwFlags & 4) ? v / 2.0f : v;
        for (int p = 0; p < 8; ++p) {
            const tag_WAVE_PHASE& phase = wave.Phase[p];
            for (int s = 0; s < 8; ++s) {
                float duration = phase.fDuration[s];
                float target = v * phase.fLevel[s];
                float slope = 0.0f;
                // A zero-length step keeps slope 0 and leaves previous unchanged, so the next ramp
                // still starts from the last real target.
                if (duration > 0.0f) {
                    // Example: with v = 20, previous 20, level 0.5 (target 10) and duration 2 µs,
                    // the slope is -5; with base 20 the scale is 1.1, giving -5.5.
                    slope = (target - previous) / duration * scale;
                    previous = target;
                }
                int index = p * 8 + s;
                uint32_t word = WaveStepWord(hk, cfg.modelCode, index, slope, duration);
                // A failed step or mask word is counted, not fatal. The CRC check decides success,
                // and a nonzero count turns success into kWaveErrCommands.
                if (!link.Forward(board, driver, word)) ++failed;
                steps[c][index] = word & 0x3FFFF;
            }
            // One mask word follows every eight step words, so each channel sends 72 words.
            if (!link.Forward(board, driver, WavePhaseMaskWord(hk, wave, p))) ++failed;
        }
    }

    for (int c = 0; c < 4; ++c) {
        if (!((channelMask >> c) & 1)) continue;
        std::vector<uint8_t> image = WaveCrcImage(steps[c]);
        uint32_t expected = Crc32NoFinalXor(image.data(), image.size());
        // A mismatch is read once more after 1 ms before it counts as kWaveErrCrc.
        if (ReadWaveChannelCrc(link, board, driver, c) != expected) {
            Sleep(1);
            if (ReadWaveChannelCrc(link, board, driver, c) != expected) return kWaveErrCrc;
        }
    }
    EnableDriverSetting(link, board, driver, false);
    return failed ? kWaveErrCommands : kWaveOk;
}

// Reads the file and checks its header before the key setting or the library is touched. After the
// key words are read, they are wiped on every return path.
int DownloadMainWaveFile(IHeadDriverLink& link, const std::string& folder, const std::string& path, int board,
                         int driver, int levels, int waveIndex, const float* voltages, uint32_t channelMask)
{
    if (levels < 1) return kWaveErrGray;
    const uint32_t mask = ChannelMaskFor(link.Config().headKind, channelMask);

    uint8_t header[kWaveFileHeaderBytes];
    std::vector<uint8_t> payload;
    int r = ReadWaveFile(path, header, payload);
    if (r != kWaveParseOk) return r;
    // The first four bytes must be 88 88 00 00, which is kWaveFileMagic stored little-endian.
    if (header[0] != 0x88 || header[1] != 0x88 || header[2] || header[3]) return kWaveErrHeader;
    // Checked here too, so a short payload fails before the key is read and the library is loaded.
    if (payload.size() < sizeof(tag_WAVE_TABLE)) return kWaveErrHeader;

    WaveKeyWords words;
    if (!ReadWaveKeyWords(folder, words)) {
        Logf(LogLevel::Error, "board", "no waveform key in %s/%s; waveform not loaded", folder.c_str(), kWaveKeyFile);
        return kWaveErrCipher;
    }
    CLibrary cipher;
    if (!cipher.Load(folder, "Tessik.dll")) {
        WipeSecret(&words, sizeof words);
        return kWaveErrCipher;
    }
    auto decipher = cipher.GetProcAs<BlowFishFn>("SEC_BlowFishDec");
    if (!decipher) {
        WipeSecret(&words, sizeof words);
        return kWaveErrSum;
    }
    // DecodeWaveFile takes the header and payload as one buffer, so they are joined again here.
    std::vector<uint8_t> file(header, header + kWaveFileHeaderBytes);
    file.insert(file.end(), payload.begin(), payload.end());
    // The 51,712-byte table goes on the heap rather than the stack.
    auto table = std::make_unique<tag_WAVE_TABLE>();
    r = DecodeWaveFile(file.data(), file.size(), words, decipher, *table);
    WipeSecret(&words, sizeof words);
    cipher.Unload();
    if (r != kWaveParseOk) return r;
    return SendWaveTable(link, board, driver, levels, *table, waveIndex, voltages, mask);
}

// Returns the mask of head groups loaded, or a negative code. The send errors reuse the values -1
// to -4 with their own meanings.
int LoadWaveHexFile(IHeadDriverLink& link, const std::string& path, int board, int driver, uint32_t engineMask)
{
    std::vector<uint8_t> file;
    if (!ReadSmallFile(path, kHexReadMax, file)) return kWaveErrOpen;
    uint8_t image[kHexImageBytes];
    if (!BuildWaveHexImage(file.data(), file.size(), image)) return kWaveErrMalformed;

    // If the first guard word fails, it is sent once more; the result of the second send is not
    // checked.
    if (!link.Forward(board, driver, 0x1D000000u | kHexOpenGuard))
        link.Forward(board, driver, 0x1D000000u | kHexOpenGuard);
    int result = 0;
    uint32_t loaded = 0;
    // Only bits 0 and 1 of engineMask are read, and a failure in group 0 stops group 1 from being
    // sent.
    for (uint32_t group = 0; group < 2 && result >= 0; ++group) {
        if (!((engineMask >> group) & 1)) continue;
        // Group 1 sets bit 11, so the start word is 0x10000000 for group 0 and 0x10000800 for
        // group 1.
        const uint32_t start = 0x10000000u | group << 11;
        if (!link.Forward(board, driver, start)) {
            result = kHexErrStart;
            break;
        }
        Sleep(30);
        for (uint32_t k = 0; k < kHexImageBytes; k += 2) {
            // Each word carries two image bytes: image[k+1] in bits 8 to 15, image[k] in bits 0 to
            // 7, and the pair number modulo 16 from bit 20. Example: k = 34 is pair 17, which puts
            // 1 at bit 20.
            uint32_t pair = 0x11010000u | ((k / 2) % 16) << 20 | uint32_t(image[k + 1]) << 8 | image[k];
            if (!link.Forward(board, driver, pair)) {
                result = kHexErrPair;
                break;
            }
            // The driver needs a millisecond a pair; keep it busy until the tick moves on.
            uint32_t t0 = GetTickCount();
            int sends = 0;
            // The filler word carries k's low byte in bits 8 to 15; the loop ends only when
            // GetTickCount changes.
            do {
                link.Forward(board, driver, 0xC3000010u | (k & 0xFF) << 8);
                if (++sends % kPacingSendsBeforeSleep == 0 && GetTickCount() == t0) Sleep(1);
            } while (GetTickCount() == t0);
        }
        if (result < 0) break;
        // A second start word ends the group. If it is accepted, the closing word follows; if not,
        // the filler word is sent instead, and only that send's failure is an error.
        if (link.Forward(board, driver, start)) {
            if (!link.Forward(board, driver, 0x11040000u)) result = kHexErrClose;
        } else if (!link.Forward(board, driver, 0xC3000010u)) {
            result = kHexErrPacing;
        }
        if (result < 0) break;
        // Waits a second before reading status. Bit 16 of a nonnegative status marks the group as
        // loaded.
        Sleep(1000);
        int status = link.DriverStatus(board, driver);
        if (status >= 0 && (uint32_t(status) & 0x10000)) loaded |= 1u << group;
    }
    // The guard is cleared with argument 0 once the loop has run, whether it stopped on an error
    // or not.
    link.Forward(board, driver, 0x1D000000u);
    if (result < 0) return result;
    // A group that did not load is a failed download, not a smaller success.
    if (loaded == 0 || loaded != (engineMask & 3)) return kWaveErrNotLoaded;
    // Example: engineMask 3 with both groups loaded returns 3. engineMask 0 never gets here,
    // because loaded stays 0.
    return int(loaded);
}

// recordIndex picks one of 16 records; DownloadWaveForm passes waveIndex here. The function sends
// the mode word, the level-count word and 64 step words, commits them, then compares driver info
// 40 with the CRC of the same step words.
int LoadWaveSegmentFile(IHeadDriverLink& link, const std::string& path, int board, int driver, int levels,
                        int recordIndex)
{
    if (levels < 1) return kWaveErrGray;
    if (recordIndex < 0 || recordIndex >= kSegmentRecordCount) return kWaveErrMalformed;
    std::vector<uint8_t> file;
    if (!ReadSmallFile(path, kSegmentFileBytes, file)) return kWaveErrOpen;
    // ReadSmallFile reads one byte past the limit, so a longer file is accepted with its extra
    // bytes ignored; only shorter files fail.
    if (file.size() < kSegmentFileBytes) return kWaveErrHeader;
    if (!SegmentFileSumOk(file.data())) return kWaveErrSum;
    const WaveSegmentRecord rec = SegmentFileRecord(file.data(), recordIndex);

    EnableDriverSetting(link, board, driver, true);
    // The mode value is the command's argument only; it must not reach the opcode bits.
    if (!link.Forward(board, driver, 0x06000000u | (rec.modeValue & 0xFFFFFF))) return kWaveErrGray;
    // The level count minus 1, held to 0 to 3: a count of 0 or 1 gives 0, and 7 gives 3. Bit 4 is
    // set when more than one gray level is asked for.
    uint32_t count = uint32_t(std::min(std::max(rec.levelCount - 1, 0), 3));
    link.Forward(board, driver, 0x07000000u | count | (levels > 1 ? 16u : 0u));

    uint32_t steps[64];
    for (int g = 0; g < 4; ++g) {
        for (int s = 0; s < 16; ++s) {
            // Groups at or above the record's level count are sent as zero. Each word is held to
            // 18 bits, the bits WaveCrcImage keeps. The step index goes in from bit 18, so g = 1,
            // s = 2 is index 18.
            uint32_t w = g >= rec.levelCount ? 0 : rec.steps[g][s] % 0x40000;
            steps[g * 16 + s] = w;
            if (!link.Forward(board, driver, 0x26000000u | uint32_t(g * 16 + s) << 18 | w)) return kWaveErrSegStep;
        }
    }
    int result = kWaveOk;
    if (!link.Forward(board, driver, 0x28000001u)) {
        result = kWaveErrSegCommit;
    } else {
        std::vector<uint8_t> image = WaveCrcImage(steps);
        if (link.DriverInfo(board, driver, 40) != Crc32NoFinalXor(image.data(), image.size())) result = kWaveErrCrc;
    }
    EnableDriverSetting(link, board, driver, false);
    return result;
}

// Model code 19 is tested before head kind 9, so a board that matches both takes the hex-text
// path, which reads channelMask as its group mask.
int DownloadWaveForm(IHeadDriverLink& link, const std::string& folder, const std::string& path, int board, int driver,
                     int levels, int waveIndex, const float* voltages, uint32_t channelMask)
{
    const HwDrvConfig cfg = link.Config();
    if (cfg.modelCode == 19) return LoadWaveHexFile(link, path, board, driver, channelMask);
    if (cfg.headKind == 9) return LoadWaveSegmentFile(link, path, board, driver, levels, waveIndex);
    return DownloadMainWaveFile(link, folder, path, board, driver, levels, waveIndex, voltages, channelMask);
}

} // namespace quandle
