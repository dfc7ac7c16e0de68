/*
 * Tests the wave file formats and the word builders that turn their tables into driver commands,
 * calling each parser or builder directly on bytes held in memory. Enciphered table files are made
 * with EncodeWaveFile and read back with DecodeWaveFile, using the test key words and salt. Key
 * setting files and malformed waveform files are written into a throwaway directory under /tmp.
 * The hex text builder and the segment file readers are checked against images and sums that the
 * tests compute themselves.
 */
#include "board/quandle/testing/waveform_test_util.h"
#include "board/quandle/waveform_file.h"

#include "common/checksum.h"
#include "platform/outside/tessik/tessik.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace quandle;

namespace {

// Fixed key words and salt, so that a file encoded in one test decodes with the same words in
// another; flipping any bit of them must give a different key.
const WaveKeyWords kWords{{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}};
const uint32_t kSalt[7] = {1, 2, 3, 4, 5, 6, 7};

// Builds a table with a known, varied byte pattern up to the checksum field and a valid checksum,
// so that any byte lost or moved in encoding and decoding shows in the comparison.
std::unique_ptr<tag_WAVE_TABLE> SampleTable()
{
    auto t = std::make_unique<tag_WAVE_TABLE>();
    std::memset(t.get(), 0, sizeof *t);
    auto* bytes = reinterpret_cast<uint8_t*>(t.get());
    // The fill stops at dwCheckSum because SetWaveTableSum writes that field; bytes from there to
    // the end of the struct stay zero from the memset.
    for (size_t i = 0; i < offsetof(tag_WAVE_TABLE, dwCheckSum); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    // Without this step the table would fail WaveTableSumOk, and DecodeWaveFile would refuse it
    // with -4.
    SetWaveTableSum(*t);
    return t;
}

// Makes a unique directory on construction and removes it with all its files on destruction, so
// that each case starts without files left by another.
struct TempDir
{
    std::filesystem::path path;
    TempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/wavefile-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // The ofstream is a temporary, so the file is flushed and closed before Write returns and any
    // later read sees the whole text.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
};

} // namespace

TEST(WaveTable, ChecksumIsByteSumPlusAddend)
{
    auto t = SampleTable();
    EXPECT_TRUE(WaveTableSumOk(*t));
    // Checks the rule directly: the stored sum is the byte sum over the first 51708 bytes plus
    // 2005.
    EXPECT_EQ(t->dwCheckSum, CalcByteSum(t.get(), 51708) + 2005);
    // A change of one in the stored sum is enough to be refused.
    t->dwCheckSum += 1;
    EXPECT_FALSE(WaveTableSumOk(*t));
}

TEST(WaveKey, EveryHeaderWordAndSettingWordChangesTheKey)
{
    // Only the first two bytes are set, to the marker values that the encoder also writes; the
    // rest of the header is zero.
    uint8_t header[32] = {0x88, 0x88};
    uint8_t base[16];
    FormWaveKey(kWords, header, base);
    // Word 0 holds the marker bytes and is left alone; for words 1 to 7, flipping the low bit of
    // the word's first byte (offset 4 × w) must change the key.
    for (int w = 1; w < 8; ++w) {
        uint8_t h[32];
        std::memcpy(h, header, 32);
        h[4 * w] ^= 1;
        uint8_t key[16];
        FormWaveKey(kWords, h, key);
        EXPECT_NE(std::memcmp(key, base, 16), 0) << "header word " << w;
    }
    // The top bit of each setting word is flipped in turn, so a key formed from only part of a
    // word would fail here.
    for (int i = 0; i < 4; ++i) {
        WaveKeyWords other = kWords;
        other.word[i] ^= 0x80000000u;
        uint8_t key[16];
        FormWaveKey(other, header, key);
        EXPECT_NE(std::memcmp(key, base, 16), 0) << "setting word " << i;
    }
}

TEST(WaveKey, SettingFileIsReadWholeOrNotAtAll)
{
    struct Case
    {
        const char* text;
        bool ok;
    } cases[] = {
        {"[WaveformKey]\nWord0=1\nWord1=0x2\nWord2=3\nWord3=0xFFFFFFFF\n", true},
        {"[WaveformKey]\nWord0=1\nWord1=2\nWord2=3\n", false},                    // a word missing
        {"[WaveformKey]\nWord0=1\nWord1=2\nWord2=3\nWord3=x\n", false},           // not a number
        {"[WaveformKey]\nWord0=1\nWord1=2\nWord2=3\nWord3=-1\n", false},          // negative
        {"[WaveformKey]\nWord0=1\nWord1=2\nWord2=3\nWord3=0x100000000\n", false}, // over 32 bits
        {"[Other]\nWord0=1\nWord1=2\nWord2=3\nWord3=4\n", false},
    };
    // Each case gets a fresh directory, so a file written by an earlier case can never be the one
    // that gets read.
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write(kWaveKeyFile, c.text);
        WaveKeyWords w;
        EXPECT_EQ(ReadWaveKeyWords(dir.path.string(), w), c.ok) << c.text;
    }
    // A directory with no key setting file at all is refused as well.
    TempDir empty;
    WaveKeyWords w;
    EXPECT_FALSE(ReadWaveKeyWords(empty.path.string(), w));
}

TEST(WaveFile, KeySettingAndWaveformFilesThatAreNoRegularFilesAreRefusedAtOnce)
{
    // A named pipe nobody writes to would hold the load for ever; a link to /dev/zero would be read as a key
    // setting without end, or as a waveform of zeros.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "/dev/zero");
        TempDir dir;
        // The key setting file and the waveform file are both replaced, so both readers meet the
        // same kind of non-regular file.
        for (const char* name : {kWaveKeyFile, "head.wf"}) {
            const std::filesystem::path at = dir.path / name;
            if (pipe)
                ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            else
                std::filesystem::create_symlink("/dev/zero", at);
        }
        WaveKeyWords w;
        EXPECT_FALSE(ReadWaveKeyWords(dir.path.string(), w));
        uint8_t header[kWaveFileHeaderBytes];
        std::vector<uint8_t> payload;
        // The waveform reader reports kWaveFileCannotOpen for such a file instead of blocking on
        // the pipe or reading without end.
        EXPECT_EQ(ReadWaveFile((dir.path / "head.wf").string(), header, payload), kWaveFileCannotOpen);
    }
}

TEST(WaveFile, EncipheredFileDecodesToTheSameTable)
{
    auto t = SampleTable();
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeWaveFile(*t, kSalt, kWords, SEC_BlowFishEnc, file));
    // The file is a 32-byte header followed by the 51712-byte enciphered payload.
    ASSERT_EQ(file.size(), 32u + 51712u);
    EXPECT_EQ(file[0], 0x88);
    EXPECT_EQ(file[1], 0x88);
    // The payload is not the table in the clear.
    EXPECT_NE(std::memcmp(file.data() + 32, t.get(), 64), 0);
    // A byte-for-byte comparison of the whole struct, checksum included, proves the round trip
    // keeps every field.
    auto out = std::make_unique<tag_WAVE_TABLE>();
    ASSERT_EQ(DecodeWaveFile(file.data(), file.size(), kWords, SEC_BlowFishDec, *out), kWaveParseOk);
    EXPECT_EQ(std::memcmp(out.get(), t.get(), sizeof *t), 0);
}

TEST(WaveFile, MalformedFilesAreRefusedWithTheirCode)
{
    auto t = SampleTable();
    std::vector<uint8_t> good;
    ASSERT_TRUE(EncodeWaveFile(*t, kSalt, kWords, SEC_BlowFishEnc, good));
    auto badSum = SampleTable();
    badSum->dwCheckSum += 1;
    std::vector<uint8_t> offByOne;
    ASSERT_TRUE(EncodeWaveFile(*badSum, kSalt, kWords, SEC_BlowFishEnc, offByOne));

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        WaveKeyWords words;
        BlowFishFn decipher;
        int code;
    };
    // Header, marker and length faults give -2 before any deciphering. A wrong key, a missing
    // decipher function or a bad sum all give -4, so the sum is what catches a wrong key.
    std::vector<Case> cases = {
        {"header short", std::vector<uint8_t>(good.begin(), good.begin() + 31), kWords, SEC_BlowFishDec, -2},
        {"wrong magic", good, kWords, SEC_BlowFishDec, -2},
        {"payload short", std::vector<uint8_t>(good.begin(), good.end() - 1), kWords, SEC_BlowFishDec, -2},
        {"checksum off by one", offByOne, kWords, SEC_BlowFishDec, -4},
        {"other key", good, WaveKeyWords{{1, 2, 3, 4}}, SEC_BlowFishDec, -4},
        {"no decipher function", good, kWords, nullptr, -4},
    };
    // The wrong marker is set after the vector is built, because that case holds its own copy of
    // the good file and good itself must stay unchanged.
    cases[1].bytes[0] = 0x89;
    for (auto& c : cases) {
        auto out = std::make_unique<tag_WAVE_TABLE>();
        EXPECT_EQ(DecodeWaveFile(c.bytes.data(), c.bytes.size(), c.words, c.decipher, *out), c.code) << c.name;
    }
}

TEST(WaveStep, StepCountsAndTheirMinimums)
{
    struct Case
    {
        float duration;
        int index;
        uint32_t model;
        uint32_t count;
    } cases[] = {
        {0.0f, 0, 0, 2},    {0.0f, 0, 10, 3},   {0.0f, 7, 10, 20},    {0.0f, 7, 0, 0},     {1.0f, 3, 0, 40},
        {0.3f, 15, 10, 20}, {0.3f, 14, 10, 12}, {12.775f, 0, 0, 511}, {100.0f, 0, 0, 511}, {-5.0f, 1, 0, 2},
    };
    // At one microsecond a step counts 40; results are capped at 511 (12.775 × 40 = 511 and 100 µs
    // is also 511) and have minimums. Zero duration gives 2 at index 0 under model 0 but 3 under
    // model 10. Index 7 gives 20 under model 10 but 0 under model 0. A negative duration falls
    // back to 2, and 0.3 µs gives 12 at index 14 but 20 at index 15.
    for (const auto& c : cases)
        EXPECT_EQ(WaveStepCount(c.duration, c.index, c.model), c.count)
            << c.duration << " at " << c.index << " model " << c.model;
}

TEST(WaveStep, WordLayoutPerHeadKind)
{
    // Each test slope is a multiple of this unit, so the expected magnitudes come out as whole
    // numbers before the fixed-point scaling.
    const float unit = 880.0f / 1023.0f; // slope giving magnitude 1.0
    struct Case
    {
        uint32_t headKind;
        int index;
        float slope;
        float duration;
        uint32_t word;
    } cases[] = {
        // group B, 5.3 fixed point: magnitude 10 -> 80, rising
        {1, 9, 10 * unit, 1.0f, 0x8F000000u | 9u << 18 | 1u << 17 | 40u << 8 | 80u},
        // falling: bit 17 clear
        {0, 0, -2.5f * unit, 0.5f, 0x8F000000u | 0u << 18 | 20u << 8 | 20u},
        // limited to 31.5
        {1, 63, 1000.0f, 0.0f, 0x8F000000u | 63u << 18 | 1u << 17 | 0u << 8 | 252u},
        // group A head kind 4, 6.2 fixed point, limited to 50
        {4, 2, 1000.0f, 1.0f, 0x8A000000u | 2u << 18 | 1u << 17 | 40u << 8 | 200u},
        {6, 2, 10 * unit, 1.0f, 0x8A000000u | 2u << 18 | 1u << 17 | 40u << 8 | 40u},
        // group A head kind 3 keeps 5.3
        {3, 2, 10 * unit, 1.0f, 0x8A000000u | 2u << 18 | 1u << 17 | 40u << 8 | 80u},
    };
    // Model code 0 is passed in every case, so the step counts depend only on duration and index;
    // for example, 1.0 µs gives 40 and 0.5 µs gives 20.
    for (const auto& c : cases)
        EXPECT_EQ(WaveStepWord(c.headKind, 0, c.index, c.slope, c.duration), c.word) << "head kind " << c.headKind;
}

TEST(WaveStep, PhaseMaskWords)
{
    tag_WAVE_ENTRY wave{};
    wave.Phase[0].dwChannelMask = 0x05; // channels 0 and 2
    wave.Phase[1].dwChannelMask = 0x02;
    wave.Phase[3].dwChannelMask = 0x01;
    // Group B: the complement of the phase's own mask.
    EXPECT_EQ(WavePhaseMaskWord(1, wave, 0), 0x91000800u | 0xFAu);
    EXPECT_EQ(WavePhaseMaskWord(1, wave, 1), 0x91000900u | 0xFDu);
    // Group A: bit i is bit p of phase i's mask.
    EXPECT_EQ(WavePhaseMaskWord(3, wave, 0), 0x8D000800u | 0x09u); // phases 0 and 3 have bit 0
    EXPECT_EQ(WavePhaseMaskWord(3, wave, 1), 0x8D000900u | 0x02u);
    EXPECT_EQ(WavePhaseMaskWord(3, wave, 2), 0x8D000A00u | 0x01u);
}

TEST(WaveStep, CrcImageKeepsLowEighteenBitsLittleEndian)
{
    uint32_t steps[64] = {};
    steps[0] = 0x8F07FFFFu;
    steps[63] = 0x00012345u;
    // 64 step words at four bytes each make the 256-byte image.
    auto image = WaveCrcImage(steps);
    ASSERT_EQ(image.size(), 256u);
    // 0x8F07FFFF keeps only its low 18 bits, 0x3FFFF, which are stored as FF FF 03 00.
    EXPECT_EQ(image[0], 0xFF);
    EXPECT_EQ(image[1], 0xFF);
    EXPECT_EQ(image[2], 0x03);
    EXPECT_EQ(image[3], 0x00);
    // Word 63 starts at byte 252, and its low 18 bits 0x12345 are stored low byte first.
    EXPECT_EQ(image[252], 0x45);
    EXPECT_EQ(image[254], 0x01);
}

using wavetest::HexFile;

TEST(WaveHex, ImageFromFile)
{
    uint8_t data[2040];
    for (int i = 0; i < 2040; ++i)
        data[i] = uint8_t(i * 13 + 1);
    // The second argument appears in the image modulo 256 and the third as two little-endian
    // bytes.
    auto file = HexFile(data, 0x1F3, 0xBEEF);
    uint8_t image[2048];
    ASSERT_TRUE(BuildWaveHexImage(file.data(), file.size(), image));
    EXPECT_EQ(image[0], 200);
    EXPECT_EQ(image[1], 0xF3); // 0x1F3 modulo 256
    EXPECT_EQ(image[2], 0xEF);
    EXPECT_EQ(image[3], 0xBE);
    // The 2040 data bytes follow the four-byte head unchanged.
    EXPECT_EQ(std::memcmp(image + 4, data, 2040), 0);
    // The last four bytes hold a standard CRC-32 over the 2044 bytes before them, low byte first.
    uint32_t crc =
        uint32_t(image[2044]) | uint32_t(image[2045]) << 8 | uint32_t(image[2046]) << 16 | uint32_t(image[2047]) << 24;
    EXPECT_EQ(crc, Crc32Standard(image, 2044));
}

TEST(WaveHex, LengthsAndDigitsOutsideTheFormatAreRefused)
{
    uint8_t data[2040] = {};
    uint8_t image[2048];
    struct Case
    {
        size_t length;
        size_t badAt; // 0: none
        bool ok;
    } cases[] = {{4096, 0, false}, {4097, 0, true},     {19999, 0, true},  {20000, 0, false},
                 {5000, 6, false}, {5000, 4093, false}, {5000, 4090, true}};
    // Accepted text lengths run from 4097 to 19999; 4096 and 20000 are refused. A 'G' at offset 6
    // or 4093 is refused, but one at offset 4090 is accepted.
    for (const auto& c : cases) {
        auto file = HexFile(data, 0, 0, c.length);
        // An offset of 0 leaves the text as HexFile made it.
        if (c.badAt) file[c.badAt] = 'G';
        EXPECT_EQ(BuildWaveHexImage(file.data(), file.size(), image), c.ok) << c.length << " " << c.badAt;
    }
}

TEST(WaveSegment, SumAndRecords)
{
    // The sum is a little-endian 16-bit word at offsets 4564 and 4565.
    std::vector<uint8_t> f(kSegmentFileBytes, 0);
    // An all-zero body sums to 6521.
    f[4564] = uint8_t(6521 & 0xFF);
    f[4565] = uint8_t(6521 >> 8);
    EXPECT_TRUE(SegmentFileSumOk(f.data()));
    f[4564] = 0;
    f[4565] = 0;
    EXPECT_FALSE(SegmentFileSumOk(f.data()));

    // Records are 284 bytes each and start at offset 4, so record 2 begins at 4 + 568 = 572.
    uint8_t* r2 = f.data() + 4 + 284 * 2;
    r2[0] = 3;              // level count
    r2[4] = 0x21;           // mode value
    // Steps are 32-bit words from record offset 12, with 16 per group, so group 1 step 1 is word
    // 17.
    r2[12 + 4 * 17] = 0x99; // group 1 step 1
    // The sum is not valid at this point; SegmentFileRecord reads a record whether the sum is good
    // or not.
    WaveSegmentRecord rec = SegmentFileRecord(f.data(), 2);
    EXPECT_EQ(rec.levelCount, 3);
    EXPECT_EQ(rec.modeValue, 0x21u);
    EXPECT_EQ(rec.steps[1][1], 0x99u);
    // Record 15 is the last one that fits before the sum word.
    EXPECT_LE(4 + 284 * 16, 4564);
}
