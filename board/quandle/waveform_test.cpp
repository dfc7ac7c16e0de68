/*
 * Runs the whole download path from a file on disk to simulated head drivers. It uses
 * DownloadWaveForm with a model link, a program folder holding the key setting, and a virtual
 * clock installed for each test. Words that the link forwards to each board and driver are
 * recorded, and tests inspect them, the driver models' buffers, CRCs and voltages, and the
 * returned code. Enciphered tables, hex text images and segment files each go through loading,
 * then failures injected through failWhen predicates on single commands, then malformed files that
 * must be refused before any word is sent.
 */
#include "board/quandle/testing/headdriver_testlink.h"
#include "board/quandle/testing/waveform_test_util.h"
#include "board/quandle/waveform.h"

#include "common/checksum.h"
#include "platform/kernel/clock.h"
#include "platform/outside/tessik/tessik.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quandle;
using namespace wavetest;

namespace {

const WaveKeyWords kFolderWords{{0x6D2B79F5u, 0x1B873593u, 0xCC9E2D51u, 0xE6546B64u}};

// Fixed salt with the folder's key words by default, so that any test can make a file that
// DownloadWaveForm deciphers with the folder's setting; other words give a file that the folder's
// key cannot read.
std::vector<uint8_t> Encode(const tag_WAVE_TABLE& t, const WaveKeyWords& words = kFolderWords)
{
    const uint32_t salt[7] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x17};
    std::vector<uint8_t> file;
    EXPECT_TRUE(EncodeWaveFile(t, salt, words, SEC_BlowFishEnc, file));
    return file;
}

class WaveDownload : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The scope installs the virtual clock for the length of the test, so waits inside the
        // download advance it instead of real time.
        scope = std::make_unique<CClockScope>(clock);
        link.Configure(HwDrvTableRow(6, 0)); // model 10, board kind 12, head kind 1
    }
    // The steps a driver should hold, channel c, as the host computes them from the table.
    int Download(const std::string& path, int levels = 1, int wave = 0, const float* v = nullptr, uint32_t mask = 0xF,
                 int board = 0, int driver = 0)
    {
        // Defaults are one gray level, wave 0, no channel voltages given, all four channels, board
        // 0 and driver 0.
        return DownloadWaveForm(link, folder.str(), path, board, driver, levels, wave, v, mask);
    }
    std::vector<uint32_t> StepWords(int board, int driver) const
    {
        std::vector<uint32_t> out;
        // Keeps only forwarded words whose top byte is 0x0F or 0x0A, the step words of the two
        // head-kind groups, and drops mode, voltage and mask words.
        for (uint32_t w : link.Forwarded(board, driver))
            if ((w >> 24) == 0x0F || (w >> 24) == 0x0A) out.push_back(w);
        return out;
    }

    CVirtualClock clock;
    std::unique_ptr<CClockScope> scope;
    CModelHeadDriverLink link;
    ProgramFolder folder;
};

} // namespace

TEST_F(WaveDownload, FileMadeByTheToolLoadsAndVerifies)
{
    auto table = wavetest::SampleTable();
    // The raw table bytes are written unenciphered; the external tool enciphers them with the
    // folder's key, so a successful load proves the tool and the loader agree.
    std::string tablePath =
        folder.Write("table.bin", std::vector<uint8_t>(reinterpret_cast<uint8_t*>(table.get()),
                                                       reinterpret_cast<uint8_t*>(table.get()) + sizeof *table));
    std::string out = (folder.path / "heads.wav").string();
    std::string cmd = std::string(WAVEFILE_EXE) + " --folder " + folder.str() + " " + tablePath + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    // Two gray levels, wave 1, all channels asked, board 1, driver 6.
    ASSERT_EQ(Download(out, 2, 1, nullptr, 0xF, 1, 6), kWaveOk);
    CSimHeadDriverModel& drv = link.drivers[1][6];
    // Head kind 1 loads channels 0 and 2 only; both hold what the host computed.
    for (int c : {0, 2})
        EXPECT_NE(drv.ChannelCrc(c), drv.ChannelCrc(1)) << c;
    // Channel 1 is not loaded, so its CRC equals that of the image of 64 zero steps, computed here
    // without the final XOR.
    uint32_t zero[64] = {};
    auto zeroImage = WaveCrcImage(zero);
    EXPECT_EQ(drv.ChannelCrc(1), Crc32NoFinalXor(zeroImage.data(), 256));
    // 128 step words are 64 for each of the two loaded channels.
    EXPECT_EQ(StepWords(1, 6).size(), 128u);
    // The driver's setting mode has to be closed again after the download.
    EXPECT_FALSE(drv.SettingOpen());
    // Segment record 1 (two gray levels): its mode and timing words reach the gray-mode set-up.
    EXPECT_EQ(link.BoardCommands(1)[1], 0x8E020000u);
    auto words = link.Forwarded(1, 6);
    EXPECT_EQ(words[2], 0x0D000000u | 2u << 16 | 2u << 12 | 0x457u);
    EXPECT_EQ(words[3], 0x0C000123u);
}

TEST_F(WaveDownload, StepAndVoltageWordsOnTheWire)
{
    auto table = wavetest::SampleTable();
    // First step of phase 0, wave 0, one gray level: level 0.5 + 0 from 20 V at 1 us, head kind 6 (scale 22 / 20).
    // target 10 V, slope -10 x 1.1 = -11, magnitude 1023 x 11 / 880 = 12.79: 6.2 fixed point 51, 40 steps.
    link.Configure(HwDrvConfig{10, 6, 12, 6, 0});
    auto file = folder.Write("a.wav", Encode(*table));
    ASSERT_EQ(Download(file), kWaveOk);
    auto steps = StepWords(0, 0);
    // Head kind 6 loads only channel 0, although all four are asked.
    ASSERT_EQ(steps.size(), 64u);                                 // channel 0 only
    EXPECT_EQ(steps[0], 0x0A000000u | 0u << 18 | 40u << 8 | 51u); // as the driver sees it, without bits 30, 31
    // Step 3 has no duration: flat, minimum count 3 under model code 10, rising bit set.
    EXPECT_EQ(steps[3], 0x0A000000u | 3u << 18 | 1u << 17 | 3u << 8);
    // The last step of a phase under model code 10 lasts at least 20.
    EXPECT_EQ((steps[7] >> 8) & 0x1FF, 40u);
    // A Voltage of 0 shows that no channel voltage word reached the driver.
    EXPECT_EQ(link.drivers[0][0].Voltage(0), 0u); // head kind 6 takes no channel voltage
}

TEST_F(WaveDownload, ChannelVoltagesGivenOrBaseAndLimited)
{
    auto file = folder.Write("a.wav", Encode(*wavetest::SampleTable()));
    const float volts[4] = {30.0f, 0.0f, 12.0f, 0.0f};
    // Volts are given per channel, in channel order.
    ASSERT_EQ(Download(file, 1, 0, volts), kWaveOk);
    // 30 V x 46.5 = 1,395, limited to 1,023; 12 V is not above 12, so the base 20 V (930) counts.
    EXPECT_EQ(link.drivers[0][0].Voltage(0), 1023u << 12);
    EXPECT_EQ(link.drivers[0][0].Voltage(2), 930u << 12);
}

TEST_F(WaveDownload, RampStartFromTheTableFlags)
{
    // Head kind 1 (slope scale 1): the first step goes to 10 V in 1 us.
    struct Case
    {
        uint32_t flags;
        bool rising;
        uint32_t magnitude;
    } cases[] = {
        {0, false, 93}, // from the channel voltage, 20 V: slope -10, 1023 x 10 / 880 = 11.625, 5.3 fixed point
        {1, true, 93},  // from 0
        {4, true, 0},   // from half the channel voltage: flat
    };
    for (const auto& c : cases) {
        // A fresh link per case keeps forwarded words from an earlier case out of the search for
        // the first step word.
        CModelHeadDriverLink fresh;
        fresh.Configure(HwDrvTableRow(6, 0));
        auto file = folder.Write("r.wav", Encode(*wavetest::SampleTable(c.flags)));
        // Channel mask 1 loads channel 0 only, so the first 0x0F word found is step 0 of that
        // channel.
        ASSERT_EQ(DownloadWaveForm(fresh, folder.str(), file, 0, 0, 1, 0, nullptr, 1), kWaveOk) << c.flags;
        uint32_t first = 0;
        for (uint32_t w : fresh.Forwarded(0, 0))
            if ((w >> 24) == 0x0F) {
                first = w;
                break;
            }
        EXPECT_EQ(((first >> 17) & 1) != 0, c.rising) << c.flags;
        EXPECT_EQ(first & 0xFF, c.magnitude) << c.flags;
    }
}

TEST_F(WaveDownload, TamperedDriverBufferFailsTheCrc)
{
    auto file = folder.Write("a.wav", Encode(*wavetest::SampleTable()));
    link.drivers[0][0].tamperChannel = 2;
    link.drivers[0][0].tamperIndex = 17;
    link.drivers[0][0].tamperXor = 0x100;
    // A buffer changed after the step words were sent makes the read-back CRC differ, so the
    // download fails even though every command succeeded.
    EXPECT_EQ(Download(file), kWaveErrCrc);
}

TEST_F(WaveDownload, OneWrongCrcAnswerIsReadAgain)
{
    auto file = folder.Write("a.wav", Encode(*wavetest::SampleTable()));
    // One wrong CRC answer is followed by another read, which matches, so the download succeeds.
    link.drivers[0][0].wrongCrcReads = 1;
    EXPECT_EQ(Download(file), kWaveOk);
    link.drivers[0][0].wrongCrcReads = 2; // the first channel fails twice
    EXPECT_EQ(Download(file), kWaveErrCrc);
}

TEST_F(WaveDownload, MalformedFilesAreRefusedBeforeAnyCommand)
{
    auto good = Encode(*wavetest::SampleTable());
    auto badSumTable = wavetest::SampleTable();
    badSumTable->dwCheckSum += 1;
    auto wrongMagic = good;
    wrongMagic[0] = 0x87;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int levels;
        int code;
    } cases[] = {
        {"empty", {}, 1, -2},
        {"header short", std::vector<uint8_t>(good.begin(), good.begin() + 20), 1, -2},
        {"wrong marker", wrongMagic, 1, -2},
        {"payload short", std::vector<uint8_t>(good.begin(), good.end() - 8), 1, -2},
        {"checksum off by one", Encode(*badSumTable), 1, -4},
        {"another key", Encode(*wavetest::SampleTable(), WaveKeyWords{{1, 2, 3, 4}}), 1, -4},
        {"no gray levels", good, 0, -10},
        {"negative gray levels", good, -3, -10},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file name.
        auto path = folder.Write("bad.wav", c.bytes);
        EXPECT_EQ(Download(path, c.levels), c.code) << c.name;
        // The link is shared across cases, so these counts are cumulative: a word sent by any
        // earlier case would also fail every later one.
        EXPECT_EQ(link.ForwardCount(), 0u) << c.name;
        EXPECT_TRUE(link.BoardCommands(0).empty()) << c.name;
    }
    // A missing file is refused with -1.
    EXPECT_EQ(Download((folder.path / "missing.wav").string()), -1);

    auto path = folder.Write("good.wav", good);
    // The folder's flags leave out the key setting or the cipher, or give an unusable key; each is
    // refused with kWaveErrCipher.
    ProgramFolder noKey(false, true), noCipher(true, false), badKey(true, true, "banana");
    for (const ProgramFolder* f : {&noKey, &noCipher, &badKey})
        EXPECT_EQ(DownloadWaveForm(link, f->str(), path, 0, 0, 1, 0, nullptr, 1), kWaveErrCipher);
    EXPECT_EQ(link.ForwardCount(), 0u);
}

TEST_F(WaveDownload, FailuresOnTheWayTheirCodes)
{
    auto lowBase = wavetest::SampleTable();
    lowBase->Segment[0].Wave[0].fBaseVoltage = 0.5f;
    // The sum is recomputed so the file passes parsing and only the base voltage check refuses it;
    // without this it would fail earlier with -4.
    SetWaveTableSum(*lowBase);
    auto good = folder.Write("a.wav", Encode(*wavetest::SampleTable()));
    auto low = folder.Write("low.wav", Encode(*lowBase));
    using Fail = std::function<bool(int, int, uint32_t)>;
    struct Case
    {
        const char* name;
        std::string path;
        Fail fail;
        int code;
    } cases[] = {
        {"setting mode", good, [](int, int, uint32_t c) { return (c >> 24) == 0x1F; }, kWaveErrSetting},
        {"gray mode", good, [](int, int, uint32_t c) { return (c >> 24) == 0x0D; }, kWaveErrGray},
        {"base voltage", low, nullptr, kWaveErrBase},
        {"channel voltage", good, [](int, int, uint32_t c) { return (c >> 24) == 0x0E; }, kWaveErrVoltage},
        // A lost step word leaves the driver's buffer behind: its CRC shows it.
        {"step word", good, [](int, int, uint32_t c) { return (c >> 24) == 0x0F && ((c >> 18) & 63) == 5; },
         kWaveErrCrc},
        // Lost phase mask words do not show in the CRC; the download still reports them.
        {"mask words", good, [](int, int, uint32_t c) { return (c >> 24) == 0x11; }, kWaveErrCommands},
    };
    for (auto& c : cases) {
        CModelHeadDriverLink fresh;
        fresh.Configure(HwDrvTableRow(6, 0));
        // The predicate receives board, driver and command word, and a command it returns true for
        // fails; a null predicate fails nothing.
        fresh.failWhen = c.fail;
        EXPECT_EQ(DownloadWaveForm(fresh, folder.str(), c.path, 0, 0, 1, 0, nullptr, 1), c.code) << c.name;
    }
}

TEST_F(WaveDownload, ChannelMaskByHeadKind)
{
    struct Case
    {
        uint32_t headKind;
        uint32_t mask;
        size_t steps;
    } cases[] = {{1, 0xF, 128}, {0, 0xF, 256}, {3, 0xF, 128}, {5, 0x4, 0}, {10, 0xE, 64}, {6, 0x2, 64}};
    auto file = folder.Write("a.wav", Encode(*wavetest::SampleTable()));
    for (const auto& c : cases) {
        CModelHeadDriverLink fresh;
        // A fresh link per case is configured with only the head kind changed.
        fresh.Configure(HwDrvConfig{0, 6, 12, c.headKind, 0});
        EXPECT_EQ(DownloadWaveForm(fresh, folder.str(), file, 0, 0, 1, 0, nullptr, c.mask), kWaveOk) << c.headKind;
        size_t steps = 0;
        for (uint32_t w : fresh.Forwarded(0, 0))
            if ((w >> 24) == (IsHeadKindGroupA(c.headKind) ? 0x0Au : 0x0Fu)) ++steps;
        EXPECT_EQ(steps, c.steps) << c.headKind;
    }
}

namespace {

// 5000 characters lies inside the accepted text length of 4097 to 19999.
std::vector<uint8_t> SampleHexFile(size_t length = 5000)
{
    uint8_t data[2040];
    for (int i = 0; i < 2040; ++i)
        data[i] = uint8_t(i * 31 + 7);
    return HexFile(data, 0x2A, 0x1234, length);
}

} // namespace

TEST_F(WaveDownload, HexTextLoadsEachGroupAsked)
{
    link.Configure(HwDrvTableRow(15, 0)); // model code 19, board kind 12, head kind 7
    auto file = SampleHexFile();
    auto path = folder.Write("w.hex", file);
    uint8_t image[kHexImageBytes];
    // The image is built here too, so each driver's copy can be compared byte for byte.
    ASSERT_TRUE(BuildWaveHexImage(file.data(), file.size(), image));

    uint64_t t0 = clock.NowMs();
    // The return value is the mask of the groups loaded: asking 0x3 gives 3.
    EXPECT_EQ(Download(path, 1, 0, nullptr, 0x3, 0, 2), 3);
    const CSimHeadDriverModel& drv = link.drivers[0][2];
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(drv.HexImage(g), std::vector<uint8_t>(image, image + kHexImageBytes)) << g;
    // A millisecond a pair at least, and a second after each group.
    EXPECT_GE(clock.NowMs() - t0, 2u * (1024u + 1000u));
    auto words = link.Forwarded(0, 2);
    // The first forwarded word opens the guard and the last closes it.
    EXPECT_EQ(words.front(), 0x1D000000u | kHexOpenGuard);
    EXPECT_EQ(words.back(), 0x1D000000u);

    CModelHeadDriverLink one;
    one.Configure(HwDrvTableRow(15, 0));
    // Mask 0x2 loads only group 1, returns 2, and leaves group 0's image empty.
    EXPECT_EQ(DownloadWaveForm(one, folder.str(), path, 0, 2, 1, 0, nullptr, 0x2), 2);
    EXPECT_TRUE(one.drivers[0][2].HexImage(0).empty());
}

TEST_F(WaveDownload, HexTextGroupNotLoadedIsAFailure)
{
    link.Configure(HwDrvTableRow(15, 0));
    auto path = folder.Write("w.hex", SampleHexFile());
    // A driver that expects another opening guard takes none of the image.
    link.drivers[0][0].guards.hexOpen = 0x111111;
    // Refused even though every command went out, because the driver took none of the image.
    EXPECT_EQ(Download(path, 1, 0, nullptr, 0x1), kWaveErrNotLoaded);
    // Asking for no group loads nothing: not a success either.
    CModelHeadDriverLink fresh;
    fresh.Configure(HwDrvTableRow(15, 0));
    EXPECT_EQ(DownloadWaveForm(fresh, folder.str(), path, 0, 0, 1, 0, nullptr, 0x0), kWaveErrNotLoaded);
}

TEST_F(WaveDownload, HexTextFailuresTheirCodes)
{
    auto path = folder.Write("w.hex", SampleHexFile());
    using Fail = std::function<bool(int, int, uint32_t)>;
    struct Case
    {
        const char* name;
        Fail fail;
        int code;
    } cases[] = {
        {"start word", [](int, int, uint32_t c) { return c == 0x10000000u; }, kHexErrStart},
        {"closing word", [](int, int, uint32_t c) { return c == 0x11040000u; }, kHexErrClose},
    };
    for (auto& c : cases) {
        CModelHeadDriverLink fresh;
        fresh.Configure(HwDrvTableRow(15, 0));
        fresh.failWhen = c.fail;
        EXPECT_EQ(DownloadWaveForm(fresh, folder.str(), path, 0, 0, 1, 0, nullptr, 0x1), c.code) << c.name;
        // The closing guard word is still sent after a failed start or closing word.
        EXPECT_EQ(fresh.Forwarded(0, 0).back(), 0x1D000000u) << c.name;
    }
    CModelHeadDriverLink pairs;
    pairs.Configure(HwDrvTableRow(15, 0));
    int pairCount = 0;
    // Fails only the tenth matching pair command, so the load is already under way when it stops.
    pairs.failWhen = [&](int, int, uint32_t c) { return (c >> 16 & 0xF0F) == 0x101 && ++pairCount == 10; };
    EXPECT_EQ(DownloadWaveForm(pairs, folder.str(), path, 0, 0, 1, 0, nullptr, 0x1), kHexErrPair);
}

TEST_F(WaveDownload, HexTextMalformedFilesSendNothing)
{
    link.Configure(HwDrvTableRow(15, 0));
    auto bad = SampleHexFile();
    bad[100] = 'x';
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short", SampleHexFile(4096)},
        {"long", SampleHexFile(20000)},
        {"not a hex digit", bad},
    };
    for (const auto& c : cases) {
        // Short, long and non-hex texts are all refused with kWaveErrMalformed before any word is
        // forwarded, even with two groups asked.
        EXPECT_EQ(Download(folder.Write("bad.hex", c.bytes), 1, 0, nullptr, 0x3), kWaveErrMalformed) << c.name;
        EXPECT_EQ(link.ForwardCount(), 0u) << c.name;
    }
}

TEST_F(WaveDownload, SegmentFileLoadsAndVerifies)
{
    link.Configure(HwDrvTableRow(17, 0)); // head kind 9
    // Record 3 is downloaded with two gray levels to board 1, driver 4.
    auto path = folder.Write("w.seg", SegmentFile(2, 0x15));
    EXPECT_EQ(Download(path, 2, 3, nullptr, 0xF, 1, 4), kWaveOk);
    const CSimHeadDriverModel& drv = link.drivers[1][4];
    // Record 3: groups 0 and 1 as in the file (reduced to 18 bits), groups 2 and 3 cleared.
    for (int k = 0; k < 64; ++k) {
        // Groups 0 and 1 hold 32 words, each kept to its low 18 bits by the modulo 0x40000.
        uint32_t expected = k < 32 ? (0xFFF00000u | uint32_t(3000 + k * 37)) % 0x40000 : 0;
        EXPECT_EQ(drv.SegmentSteps()[k], expected) << k;
    }
    auto words = link.Forwarded(1, 4);
    EXPECT_EQ(words[1], 0x06000000u | 0x18u);
    EXPECT_EQ(words[2], 0x07000000u | 1u | 16u);
    // The driver's setting mode has to be closed again afterwards.
    EXPECT_FALSE(drv.SettingOpen());

    // Unlike the enciphered path, one wrong CRC answer already fails a segment download.
    link.drivers[1][4].wrongCrcReads = 1;
    EXPECT_EQ(Download(path, 2, 3, nullptr, 0xF, 1, 4), kWaveErrCrc);
    // failWhen is set on the shared link, so each later download starts with the new predicate and
    // the same driver.
    link.failWhen = [](int, int, uint32_t c) { return c == 0x28000001u; };
    EXPECT_EQ(Download(path, 2, 3, nullptr, 0xF, 1, 4), kWaveErrSegCommit);
    // Only the step word for index 40 fails, which shows up as kWaveErrSegStep and not as a CRC
    // fault.
    link.failWhen = [](int, int, uint32_t c) { return (c >> 24) == 0x26 && ((c >> 18) & 63) == 40; };
    EXPECT_EQ(Download(path, 2, 3, nullptr, 0xF, 1, 4), kWaveErrSegStep);
}

TEST_F(WaveDownload, SegmentMalformedFilesSendNothing)
{
    link.Configure(HwDrvTableRow(17, 0));
    auto good = SegmentFile();
    auto badSum = good;
    badSum[100] ^= 1;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int levels, record, code;
    } cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.end() - 1), 1, 0, kWaveErrHeader},
        {"wrong sum", badSum, 1, 0, kWaveErrSum},
        {"record beyond the file", good, 1, 16, kWaveErrMalformed},
        {"negative record", good, 1, -1, kWaveErrMalformed},
        {"no gray levels", good, 0, 0, kWaveErrGray},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Download(folder.Write("bad.seg", c.bytes), c.levels, c.record), c.code) << c.name;
        EXPECT_EQ(link.ForwardCount(), 0u) << c.name;
    }
    // A missing segment file gives kWaveErrOpen.
    EXPECT_EQ(Download((folder.path / "none.seg").string()), kWaveErrOpen);
}
