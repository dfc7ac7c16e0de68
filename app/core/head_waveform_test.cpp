/*
 * Tests the head waveform load against files written by the external waveform tool for a scratch
 * program folder's key. They check four things: the deciphered table lands at parameter byte
 * 76484, the fixed-timing kind gets its timing words, every refused file leaves the parameter
 * block byte for byte unchanged, and the application's WaveformLoaded flag is set only by a load
 * that succeeds.
 */
#include "app/core/head_waveform.h"
#include "app/core/velkor_app.h"

#include "board/quandle/testing/waveform_test_util.h"
#include "board/quandle/waveform_file.h"
#include "common/print_param.h"
#include "platform/kernel/file_io.h"
#include "platform/outside/tessik/tessik.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using wavetest::ProgramFolder;
using wavetest::SampleTable;

namespace {

// The block as a test fills it before a load: a failed load must leave every byte so.
std::unique_ptr<tag_PRINT_PARAM> MarkedBlock()
{
    // Each byte gets the value i*13+5 mod 256 (byte 0 is 5, byte 1 is 18, byte 20 is 9). A stray
    // write of zeros or of table bytes therefore shows up as a difference.
    auto p = std::make_unique<tag_PRINT_PARAM>();
    auto* b = reinterpret_cast<uint8_t*>(p.get());
    for (size_t i = 0; i < sizeof *p; ++i)
        b[i] = uint8_t(i * 13 + 5);
    return p;
}

std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    auto b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

std::vector<uint8_t> WaveBlock(const tag_PRINT_PARAM& p)
{
    // These are the bytes of the block from the waveform block's offset, 76484, for the length of
    // one table.
    return Bytes(reinterpret_cast<const uint8_t*>(&p) + 76484, sizeof(quandle::tag_WAVE_TABLE));
}

// A waveform file as the tool writes it for the folder's key.
std::string FileByTool(const ProgramFolder& folder, const quandle::tag_WAVE_TABLE& table, const std::string& name)
{
    const std::string in = folder.Write(name + ".table", Bytes(&table, sizeof table));
    const std::string out = (folder.path / name).string();
    const std::string command = std::string(WAVEFILE_EXE) + " --folder " + folder.str() + " " + in + " " + out;
    // The tool's exit status must be 0 for the file to exist. Its output is discarded so it does
    // not clutter the test log.
    EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0);
    return out;
}

} // namespace

TEST(HeadWaveform, AFileOfTheToolLandsInTheParameterBlock)
{
    ProgramFolder folder;
    const auto table = SampleTable();
    const std::string path = FileByTool(folder, *table, "ricoh_phcfg.rhdat");
    auto param = MarkedBlock();
    const auto before = Bytes(param.get(), sizeof *param);
    ASSERT_TRUE(LoadHeadWaveformFile(path, folder.str(), *param));
    EXPECT_EQ(WaveBlock(*param), Bytes(table.get(), sizeof *table));
    // Nothing outside the waveform block changed.
    auto after = Bytes(param.get(), sizeof *param);
    // The waveform bytes from before the load are put back, so the comparison covers only the
    // bytes outside the waveform block.
    std::memcpy(after.data() + 76484, before.data() + 76484, sizeof *table);
    EXPECT_EQ(after, before);
}

TEST(HeadWaveform, TheFixedTimingKindGetsItsTimingWordsAfterTheCheck)
{
    ProgramFolder folder;
    auto table = SampleTable();
    table->dwHead = 0x1001;
    // The check is recomputed after the kind changes, so the file passes the decoder's check and
    // only the patch differs from the table.
    quandle::SetWaveTableSum(*table);
    auto param = MarkedBlock();
    ASSERT_TRUE(LoadHeadWaveformFile(FileByTool(folder, *table, "fixed.rhdat"), folder.str(), *param));
    std::vector<uint8_t> expected = Bytes(table.get(), sizeof *table);
    for (size_t i = 0; i < 16; ++i) {
        const uint32_t word = 0x07150E07;
        std::memcpy(expected.data() + 51508 + 4 * i, &word, 4);
    }
    EXPECT_EQ(WaveBlock(*param), expected);

    table->dwHead = 0x1002; // any other kind keeps its words
    quandle::SetWaveTableSum(*table);
    // The same block is loaded again. A full copy of the new table must replace the timing words
    // left by the previous load.
    ASSERT_TRUE(LoadHeadWaveformFile(FileByTool(folder, *table, "other.rhdat"), folder.str(), *param));
    EXPECT_EQ(WaveBlock(*param), Bytes(table.get(), sizeof *table));
}

TEST(HeadWaveform, ARefusedFileLeavesTheBlockUnchanged)
{
    ProgramFolder folder;
    const auto table = SampleTable();
    const std::string good = FileByTool(folder, *table, "good.rhdat");
    std::vector<uint8_t> goodBytes;
    ASSERT_EQ(ReadWholeFile(good, 1 << 20, goodBytes), ReadResult::Ok);

    std::vector<uint8_t> noMagic = goodBytes;
    noMagic[0] = 0x87;
    // A check one off: enciphered with the folder's key, so only the check refuses it.
    auto offByOne = SampleTable();
    // The table is enciphered here with the folder's own key. Only the check, one too high, makes
    // the decoder refuse it.
    offByOne->dwCheckSum += 1;
    std::vector<uint8_t> wrongCheck;
    const uint32_t salt[7] = {1, 2, 3, 4, 5, 6, 7};
    quandle::WaveKeyWords words;
    ASSERT_TRUE(quandle::ReadWaveKeyWords(folder.str(), words));
    ASSERT_TRUE(quandle::EncodeWaveFile(*offByOne, salt, words, SEC_BlowFishEnc, wrongCheck));
    ProgramFolder noCipher(true, false);
    ProgramFolder noKey(false, true);

    const struct
    {
        const char* name;
        std::string path;
        std::string folder;
    } cases[] = {
        {"no file", (folder.path / "missing.rhdat").string(), folder.str()},
        {"no magic", folder.Write("nomagic.rhdat", noMagic), folder.str()},
        {"wrong check", folder.Write("wrongcheck.rhdat", wrongCheck), folder.str()},
        {"payload short", folder.Write("short.rhdat", {goodBytes.begin(), goodBytes.end() - 1}), folder.str()},
        {"no cipher library", good, noCipher.str()},
        {"no key setting", good, noKey.str()},
    };
    for (const auto& c : cases) {
        // Each case starts from a freshly marked block, so one case's outcome cannot affect the
        // next.
        auto param = MarkedBlock();
        const auto before = Bytes(param.get(), sizeof *param);
        EXPECT_FALSE(LoadHeadWaveformFile(c.path, c.folder, *param)) << c.name;
        EXPECT_EQ(Bytes(param.get(), sizeof *param), before) << c.name;
    }
}

TEST(HeadWaveform, TheApplicationSetsItsFlagOnlyForAWaveformItTook)
{
    ProgramFolder folder;
    const auto table = SampleTable();
    auto app = std::make_unique<CVelkorApp>();
    // The application's program folder is pointed at the scratch folder, so Load finds that
    // folder's key setting and cipher library.
    app->ProgramFiles().SetAppDir(folder.str());
    auto wrong = SampleTable();
    // Flipping the low bit of the check makes it wrong while the table still deciphers.
    wrong->dwCheckSum ^= 1;
    std::vector<uint8_t> wrongFile;
    const uint32_t salt[7] = {7, 6, 5, 4, 3, 2, 1};
    quandle::WaveKeyWords words;
    ASSERT_TRUE(quandle::ReadWaveKeyWords(folder.str(), words));
    ASSERT_TRUE(quandle::EncodeWaveFile(*wrong, salt, words, SEC_BlowFishEnc, wrongFile));
    const auto before = Bytes(&app->Settings().MutableParam(), sizeof app->Settings().Param());
    // The refused load must leave WaveformLoaded at 0 and the whole parameter block as it was.
    EXPECT_FALSE(app->Waveform().Load(folder.Write("wrong.rhdat", wrongFile).c_str()));
    EXPECT_EQ(app->StartState().WaveformLoaded(), 0u);
    EXPECT_EQ(Bytes(&app->Settings().MutableParam(), sizeof app->Settings().Param()), before);

    // The same application then loads a good file, which sets the flag to 1 and brings in the
    // table.
    EXPECT_TRUE(app->Waveform().Load(FileByTool(folder, *table, "ricoh_phcfg.rhdat").c_str()));
    EXPECT_EQ(app->StartState().WaveformLoaded(), 1u);
    EXPECT_EQ(WaveBlock(app->Settings().Param()), Bytes(table.get(), sizeof *table));
}
