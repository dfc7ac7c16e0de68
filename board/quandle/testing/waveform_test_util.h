#pragma once
// Shared by the waveform tests: a sample waveform table, a program folder with the key setting and the cipher
// library, and waveform files made from them.
#include "board/quandle/waveform_file.h"

#include "platform/kernel/system.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace wavetest {

using namespace quandle;

// Base voltage 20 V everywhere; each phase drives channel p mod 4; durations 1 us, levels stepping up and down.
inline std::unique_ptr<tag_WAVE_TABLE> SampleTable(uint32_t flags = 0)
{
    auto t = std::make_unique<tag_WAVE_TABLE>();
    std::memset(t.get(), 0, sizeof *t);
    for (int g = 0; g < 3; ++g) {
        tag_WAVE_SEGMENT& seg = t->Segment[g];
        seg.dwModeParam = uint32_t(g + 1);
        seg.dwTimingWord = 0x00123456u + uint32_t(g);
        for (int w = 0; w < 16; ++w) {
            tag_WAVE_ENTRY& e = seg.Wave[w];
            e.fBaseVoltage = 20.0f;
            for (int p = 0; p < 8; ++p) {
                e.Phase[p].dwChannelMask = 1u << (p % 4);
                for (int s = 0; s < 8; ++s) {
                    e.Phase[p].fDuration[s] = s == 3 ? 0.0f : 1.0f + 0.25f * float(w);
                    e.Phase[p].fLevel[s] = 0.5f + 0.0625f * float((s + p + g) % 8);
                }
            }
        }
    }
    t->dwFlags = flags;
    SetWaveTableSum(*t);
    return t;
}

// A folder of its own with the key setting and the cipher library of the build.
struct ProgramFolder
{
    std::filesystem::path path;
    explicit ProgramFolder(bool withKey = true, bool withCipher = true,
                           const char* words = "0x6D2B79F5\nWord1=0x1B873593\nWord2=0xCC9E2D51\nWord3=0xE6546B64")
    {
        char tmpl[] = "/tmp/wavefolder-XXXXXX";
        path = mkdtemp(tmpl);
        if (withKey) std::ofstream(path / kWaveKeyFile) << "[WaveformKey]\nWord0=" << words << "\n";
        if (withCipher)
            std::filesystem::create_symlink(std::filesystem::path(GetProgramFolder()) / "libTessik.so",
                                            path / "libTessik.so");
    }
    ~ProgramFolder() { std::filesystem::remove_all(path); }
    std::string str() const { return path.string(); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (path / name).string();
    }
};

// A hex-text file holding image bytes 4 to 2,043 and the two header values, laid out as the format reads it.
inline std::vector<uint8_t> HexFile(const uint8_t* data2040, uint32_t b1, uint32_t b23, size_t length = 5000)
{
    const char* digits = "0123456789ABCDEF";
    std::vector<uint8_t> f(length, '0');
    for (size_t i = 0; i < 2040; ++i) {
        size_t j = i ^ 1;
        f[6 + j] = uint8_t(digits[data2040[i] >> 4]);
        f[2046 + j] = uint8_t(digits[data2040[i] & 15]);
    }
    for (int k = 0; k < 3; ++k)
        f[4091 + k] = uint8_t(digits[(b1 >> (4 * (2 - k))) & 15]);
    for (int k = 0; k < 4; ++k)
        f[4086 + k] = uint8_t(digits[(b23 >> (4 * (3 - k))) & 15]);
    return f;
}

// A segment file whose record r holds levelCount, modeValue and steps derived from r; the sum set.
inline std::vector<uint8_t> SegmentFile(int levelCount = 2, uint32_t modeValue = 0x15)
{
    std::vector<uint8_t> f(kSegmentFileBytes, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    for (int r = 0; r < kSegmentRecordCount; ++r) {
        size_t base = 4 + kSegmentRecordBytes * size_t(r);
        put(base, uint32_t(levelCount));
        put(base + 4, modeValue + uint32_t(r));
        for (int k = 0; k < 64; ++k)
            put(base + 12 + 4 * size_t(k), 0xFFF00000u | uint32_t(r * 1000 + k * 37));
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < kSegmentSumOffset; ++i)
        sum += f[i];
    put(kSegmentSumOffset, sum ? sum : 6521);
    return f;
}

} // namespace wavetest
