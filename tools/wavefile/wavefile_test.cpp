/*
 * Runs the built wavefile program as a child process and checks only what it leaves behind and
 * what it prints. One test enciphers a sample table and decodes the result with the folder's key,
 * expecting the original bytes back. The refusal tests expect a nonzero exit and no output file
 * for each bad input. The command-line test pins the exit codes, 2 for usage errors and 1 for
 * failures, and the opening words of each message. The last test checks the key setting that the
 * build places beside the executable.
 */
#include "board/quandle/testing/waveform_test_util.h"
#include "board/quandle/waveform_file.h"
#include "platform/outside/tessik/tessik.h"
#include "tools/cli/testing/run_tool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

using namespace quandle;
using namespace wavetest;

namespace {

int RunTool(const std::string& args)
{
    // Stderr is discarded so that refusals stay quiet; callers only compare the status that
    // std::system returns against zero.
    return std::system((std::string(WAVEFILE_EXE) + " " + args + " 2>/dev/null").c_str());
}

std::vector<uint8_t> Bytes(const tag_WAVE_TABLE& t)
{
    // The table's raw memory becomes the file, so the file is exactly sizeof(tag_WAVE_TABLE)
    // bytes, the one size the tool accepts.
    auto p = reinterpret_cast<const uint8_t*>(&t);
    return std::vector<uint8_t>(p, p + sizeof t);
}

} // namespace

TEST(Wavefile, WritesAFileThatDecodesWithTheFoldersKey)
{
    ProgramFolder folder;
    auto table = SampleTable();
    auto in = folder.Write("t.bin", Bytes(*table));
    auto out = (folder.path / "o.wav").string();
    ASSERT_EQ(RunTool("--folder " + folder.str() + " " + in + " " + out), 0);

    std::vector<uint8_t> file;
    {
        std::ifstream f(out, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(f), {});
    }
    WaveKeyWords words;
    ASSERT_TRUE(ReadWaveKeyWords(folder.str(), words));
    auto decoded = std::make_unique<tag_WAVE_TABLE>();
    // The decipher function is the one linked into the test, not the library the tool loads, so a
    // match shows that both sides form the same key from the folder.
    ASSERT_EQ(DecodeWaveFile(file.data(), file.size(), words, SEC_BlowFishDec, *decoded), kWaveParseOk);
    EXPECT_EQ(std::memcmp(decoded.get(), table.get(), sizeof *table), 0);
}

TEST(Wavefile, RefusesWhatItCannotMakeAndWritesNothing)
{
    ProgramFolder folder, noKey(false, true);
    auto table = SampleTable();
    auto badSum = SampleTable();
    // Flipping one bit breaks the stored checksum but keeps the length right, so only the checksum
    // test can refuse this table.
    badSum->dwCheckSum ^= 1;
    auto good = folder.Write("good.bin", Bytes(*table));
    auto wrongSum = folder.Write("sum.bin", Bytes(*badSum));
    auto shortTable = folder.Write("short.bin", std::vector<uint8_t>(100, 0));
    auto out = (folder.path / "o.wav").string();
    struct Case
    {
        const char* name;
        std::string args;
    } cases[] = {
        {"short table", "--folder " + folder.str() + " " + shortTable + " " + out},
        {"wrong checksum", "--folder " + folder.str() + " " + wrongSum + " " + out},
        {"no key setting", "--folder " + noKey.str() + " " + good + " " + out},
        {"missing table", "--folder " + folder.str() + " " + folder.str() + "/none.bin " + out},
        {"no output named", "--folder " + folder.str() + " " + good},
    };
    // Every case shares one OUT path, so a partial file left by any run fails the exists check;
    // the --set-sum run that does create OUT therefore comes after the loop.
    for (const auto& c : cases) {
        EXPECT_NE(RunTool(c.args), 0) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
    // The checksum written on request.
    EXPECT_EQ(RunTool("--folder " + folder.str() + " --set-sum " + wrongSum + " " + out), 0);
}

TEST(Wavefile, CommandLineSaysWhatItDidOrWhyNot)
{
    using toolcli::testing::RunTool;
    using toolcli::testing::StartsWith;
    ProgramFolder folder;
    auto table = SampleTable();
    const std::string good = folder.Write("good.bin", Bytes(*table));
    // This file is one byte longer than a table, and the tool reads no more than a table's size,
    // so it must refuse the file with exit 1.
    const std::string big = folder.Write("big.bin", std::vector<uint8_t>(sizeof(tag_WAVE_TABLE) + 1, 0));
    const std::string out = (folder.path / "o.wav").string();
    const std::string at = "--folder " + folder.str() + " ";
    const struct
    {
        std::string args;
        int exit;
        std::string says; // the first words of what the tool says
    } cases[] = {
        {"--help", 0, "usage: wavefile [--folder DIR] [--set-sum] TABLE OUT\n"},
        {at + "--setsum " + good + " " + out, 2, "wavefile: unknown option --setsum (see wavefile --help)\n"},
        {at + "--set-sum=1 " + good + " " + out, 2, "wavefile: option --set-sum takes no value"},
        {"--folder", 2, "wavefile: option --folder needs a value"},
        {at, 2, "wavefile: no TABLE named"},
        {at + good, 2, "wavefile: no OUT named"},
        {at + good + " " + out + " " + out, 2, "wavefile: one TABLE and one OUT only"},
        {at + big + " " + out, 1, "wavefile: " + big + " is not a waveform table of 51712 bytes\n"},
        {at + folder.str() + " " + out, 1, "wavefile: " + folder.str() + " cannot be read"},
    };
    for (const auto& c : cases) {
        const auto run = RunTool(WAVEFILE_EXE, c.args);
        EXPECT_EQ(run.exit, c.exit) << c.args << "\n" << run.output;
        EXPECT_TRUE(StartsWith(run.output, c.says)) << c.args << "\n" << run.output;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
    const std::string help = RunTool(WAVEFILE_EXE, "--help").output;
    for (const char* option : {"\n  --folder DIR ", "\n  --set-sum ", "\n  -h, --help "})
        EXPECT_NE(help.find(option), std::string::npos) << option;

    // This run comes last because it creates OUT, which every earlier case requires to be absent;
    // the expected byte count is read back from the file on disk.
    const auto made = RunTool(WAVEFILE_EXE, at + good + " " + out);
    EXPECT_EQ(made.exit, 0) << made.output;
    EXPECT_EQ(made.output, "wavefile: wrote " + out + ": waveform file of " +
                               std::to_string(std::filesystem::file_size(out)) + " bytes, key from " + folder.str() +
                               "\n");
}

// The key setting is for the controller alone: the build makes it in the program folder readable by its owner only,
// with four words the board library reads.
TEST(Wavefile, ProgramFolderKeySettingIsPrivate)
{
    const std::string exe = WAVEFILE_EXE;
    // The default folder is the one that holds the executable, so the key setting is looked for
    // beside it.
    const std::string key = exe.substr(0, exe.rfind('/')) + "/wavekey.ini";
    struct stat st
    {
    };
    ASSERT_EQ(::stat(key.c_str(), &st), 0) << key;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    WaveKeyWords words;
    EXPECT_TRUE(ReadWaveKeyWords(exe.substr(0, exe.rfind('/')), words));
}
