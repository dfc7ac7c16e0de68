/*
 * Tests CAdjPatternGen through its public calls against a temporary pattern folder. Each case
 * builds a parameter block from a PatternConfig, hands it to SetParam, calls Init, and only then
 * calls Generate. It then checks the returned path and the files left under TstFile. The fixture's
 * generator draws with its own tool over a stub text raster. The cases cover refused types and
 * counts, the channel map Init builds, the split counts per head type, the adjust file's header
 * words, failed writes, and the locale-independent step rate.
 */
#include "jobdriver/adjust/adj_pattern_gen.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "jobdriver/adjust/rip_draw_tool.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "platform/kernel/testing/test_util.h"

namespace {

class GeneratorTest : public ::testing::Test
{
  protected:
    // SetParam has to come before Init, because Init builds the channel map from the block it is
    // given and Generate reads that same block again on every call.
    void SetUpGenerator(const PatternConfig& config, bool withTstFile = true)
    {
        // With withTstFile false the folder has no TstFile subfolder, so every write has to fail.
        m_folder = std::make_unique<CPatternFolder>(withTstFile);
        m_param = MakeParam(config);
        m_gen.SetParam(m_param.get());
        m_gen.Init(720.0f, m_opt.get(), m_folder->Home().c_str());
    }

    // Members are built in declaration order, so the stub exists before the tool that points at
    // it, and the tool exists before the generator that draws with it.
    CStubTextRaster m_stub;
    CRipDrawTool m_tool{&m_stub};
    CAdjPatternGen m_gen{&m_tool};
    // m_opt lives as long as the fixture because Init keeps the record's pointer rather than a
    // copy.
    std::unique_ptr<tag_PrintHeadOpt> m_opt = MakeHeadOpt();
    std::unique_ptr<tag_PRINT_PARAM> m_param;
    std::unique_ptr<CPatternFolder> m_folder;
};

TEST_F(GeneratorTest, UnknownTypesAndAMissingPatternFolderWriteNothing)
{
    SetUpGenerator({}, true);
    // 0, 9 and 100 all lie outside the pattern types 1..8.
    for (unsigned type : {0u, 9u, 100u}) {
        EXPECT_EQ(m_gen.Generate(type, 0, 1, 1), "") << type;
        EXPECT_TRUE(m_folder->Files().empty()) << type;
    }
    // The writer never makes the pattern folder itself.
    SetUpGenerator({}, false);
    // Every valid type fails too when TstFile is absent, and the folder is still absent
    // afterwards.
    for (unsigned type = 1; type <= 8; ++type) {
        EXPECT_EQ(m_gen.Generate(type, 0, 1, 1), "") << type;
        EXPECT_TRUE(m_folder->Files().empty()) << type;
        EXPECT_FALSE(std::filesystem::exists(m_folder->Home() + "/TstFile")) << type;
    }
}

TEST_F(GeneratorTest, CountsOutsideTheTablesAndAnUnsetFolderGiveNoPattern)
{
    struct Case
    {
        const char* what;
        void (*spoil)(tag_PRINT_PARAM&);
    };
    // Each case spoils one field after Init has run, so the refusal must come from the check
    // Generate makes on every call.
    const Case cases[] = {
        {"no colours", [](tag_PRINT_PARAM& p) { p.nColours = 0; }},
        {"17 colours", [](tag_PRINT_PARAM& p) { p.nColours = 17; }},
        {"9 groups", [](tag_PRINT_PARAM& p) { p.nGroups = 9; }},
        {"17 splits", [](tag_PRINT_PARAM& p) { p.nSplitCount = 17; }},
        {"no rows left on head type 17", [](tag_PRINT_PARAM& p) { p.nHeadType = 17; }},
        {"jet rate 3", [](tag_PRINT_PARAM& p) { p.nJetRate = 3; }},
        {"no Y resolution", [](tag_PRINT_PARAM& p) { p.fYDpi = 0.0f; }},
        {"a Y resolution beyond any head", [](tag_PRINT_PARAM& p) { p.fYDpi = 3e9f; }},
    };
    for (const Case& c : cases) {
        // A fresh folder and block for each case, so one spoiled field cannot leak into the next
        // case.
        SetUpGenerator({});
        c.spoil(*m_param);
        for (unsigned type = 1; type <= 8; ++type)
            EXPECT_EQ(m_gen.Generate(type, 0, 1, 1), "") << c.what << ", type " << type;
        EXPECT_TRUE(m_folder->Files().empty()) << c.what;
    }
    // The banded pattern divides a group into split parts of at least one row.
    PatternConfig thin;
    thin.jets = 8;
    thin.splits = 16;
    // With 8 rows over 16 split parts no part gets a whole row, so only the banded pattern (type
    // 8) is refused here.
    SetUpGenerator(thin);
    EXPECT_EQ(m_gen.Generate(8, 0, 0, 0), "");
    EXPECT_TRUE(m_folder->Files().empty());

    CAdjPatternGen fresh(&m_tool);
    auto param = MakeParam({});
    fresh.SetParam(param.get());
    // Null record and null folder on a fresh generator leave it with no program folder, so even
    // type 1 is refused.
    fresh.Init(720.0f, nullptr, nullptr);
    EXPECT_EQ(fresh.Generate(1, 0, 0, 0), "");
}

TEST_F(GeneratorTest, ChannelMapCountsUsedChannelsPerEngine)
{
    // Three colours, one group and one split part, giving three map entries: channels 5, 200 and
    // 5.
    SetUpGenerator({3, 1, 1});
    tag_PRINT_PARAM& p = *m_param;
    p.dwChannelMap[0][0][0] = 5;
    p.dwChannelMap[1][0][0] = 200;
    p.dwChannelMap[2][0][0] = 5; // named twice: counted twice, mapped once
    p.nHeadGroups = 64;          // 4 channels an engine: channel 200 lies on engine 50, taken as engine 0
    p.nDataLines = 64;
    // Init has to run again after the edits, because the map is only rebuilt there.
    ASSERT_EQ(m_gen.Init(720.0f, nullptr, nullptr), 0);
    EXPECT_EQ(m_gen.UsedChannelCount(), 3);
    EXPECT_EQ(m_gen.ChannelsPerEngine(), 4);
    EXPECT_EQ(m_gen.EngineMask(), 3u);
    EXPECT_EQ(m_gen.CompactIndex(5), 0);
    EXPECT_EQ(m_gen.CompactIndex(200), 1);
    // Compact indices follow the order channels are first met: channel 5 (engine 1) gets 0 and
    // channel 200 (engine 0) gets 1, so engine 1 starts at 0 and engine 0 at 1.
    EXPECT_EQ(m_gen.EngineFirstChannel(1), 0);
    EXPECT_EQ(m_gen.EngineFirstChannel(0), 1);
    EXPECT_EQ(m_gen.EngineChannelCount(0), 1);
    EXPECT_EQ(m_gen.EngineChannelCount(1), 1);
    // One channel of 64 data lines takes 64 / 32 = 2 column words.
    EXPECT_EQ(m_gen.EngineColumnWords(1), 2);
    // Null pointers keep what was kept.
    EXPECT_EQ(m_gen.ProgramFolder(), m_folder->Home());

    // Channels at or above the limit are left out.
    p.nChannelCount = 100;
    // A limit of 100 drops channel 200 but keeps channel 5 twice, so 2 are used, all on engine 0
    // (mask 1), and only one is mapped.
    p.nHeadGroups = 1;
    m_gen.Init(720.0f, nullptr, nullptr);
    EXPECT_EQ(m_gen.UsedChannelCount(), 2);
    EXPECT_EQ(m_gen.EngineMask(), 1u);
    EXPECT_EQ(m_gen.EngineChannelCount(0), 1);
    // An engine divisor of 0 does not stop the map.
    p.nHeadGroups = 0;
    m_gen.Init(720.0f, nullptr, nullptr);
    // With a divisor of 0 the engine holds the whole channel count of 100.
    EXPECT_EQ(m_gen.ChannelsPerEngine(), 100);
}

TEST_F(GeneratorTest, ChannelsPerSplitFollowTheHeadType)
{
    struct Case
    {
        unsigned headType, splits, jetRate;
        int perSplit, perSlot, mirror;
    };
    // In every row perSlot is perSplit times the split count. For example, head type 17 has 32
    // channels over 5 parts: 32 / 5 truncates to 6, and 6 × 5 = 30.
    const Case cases[] = {
        {7, 2, 1, 2, 4, 0},   // four channels in two split parts
        {0, 1, 2, 2, 2, 0},   // one channel at jet rate 2 takes two
        {0, 1, 1, 1, 1, 0},   //
        {17, 5, 1, 6, 30, 0}, // 32 channels in five parts
        {4, 4, 1, 1, 4, 0},   // at least one channel a part
        {2, 1, 1, 2, 2, 1},   // the mirrored head types
        {13, 2, 1, 2, 4, 1},  //
        {40, 1, 1, 1, 1, 0},  // a head type beyond the table counts one channel
    };
    for (const Case& c : cases) {
        PatternConfig config;
        config.headType = c.headType;
        config.splits = c.splits;
        config.jetRate = c.jetRate;
        SetUpGenerator(config);
        EXPECT_EQ(m_gen.ChannelsPerSplit(), c.perSplit) << "head type " << c.headType;
        EXPECT_EQ(m_gen.ChannelsPerSlot(), c.perSlot) << "head type " << c.headType;
        EXPECT_EQ(m_gen.MirrorOddChannels(), c.mirror) << "head type " << c.headType;
    }
}

TEST_F(GeneratorTest, HeaderWordsAndReservedBytes)
{
    PatternConfig config;
    config.xDpi = 600.0f;
    config.yDpi = 300.0f;
    SetUpGenerator(config);
    // Type 1 with the default block writes VerticalStp.adj.
    const std::string path = m_gen.Generate(1, 0, 0, 0);
    ASSERT_EQ(path, m_folder->Tst("VerticalStp.adj"));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 48u);
    EXPECT_EQ(Word(bytes, 0), 8210);
    EXPECT_EQ(Word(bytes, 4), 600);
    EXPECT_EQ(Word(bytes, 8), 300);
    EXPECT_EQ(Word(bytes, 20), Word(bytes, 12) * 8);
    EXPECT_EQ(Word(bytes, 32), 0);
    EXPECT_EQ(Word(bytes, 36), 1);
    for (size_t offset : {24u, 40u, 44u})
        EXPECT_EQ(Word(bytes, offset), 0) << offset;
    // The image after the 48-byte header is exactly the product of the words at offsets 12, 16 and
    // 28, with nothing after it.
    EXPECT_EQ(bytes.size(), 48u + size_t(Word(bytes, 12)) * size_t(Word(bytes, 16)) * size_t(Word(bytes, 28)));
}

TEST_F(GeneratorTest, ASectionFileThatCannotBeWrittenFailsThePattern)
{
    struct Case
    {
        unsigned type;
        int a;
        const char* adj;
    };
    // Types 4 and 7 both name APRETDIV-1 because mode b is 1; a = 1 picks the C1 name for type 6.
    const Case cases[] = {
        {1, 0, "VerticalStp.adj"}, {2, 1, "APStpLine.adj"},  {3, 0, "APCLROT-C0.adj"}, {4, 0, "APRETDIV-1.adj"},
        {5, 0, "APPhYDirOff.adj"}, {6, 1, "APCLROT-C1.adj"}, {7, 0, "APRETDIV-1.adj"}, {8, 0, "APCLROT-0.adj"},
    };
    for (const Case& c : cases) {
        PatternConfig config;
        config.groups = 2;
        SetUpGenerator(config);
        // A folder in the section file's place: it cannot be replaced by a file.
        std::filesystem::create_directories(m_folder->Tst(std::string(c.adj) + ".ini") + "/x");
        const std::string path = m_gen.Generate(c.type, c.a, 1, 1);
        EXPECT_EQ(path, "") << c.type;
        // The adjust file stays either way; no temporary is left beside it.
        EXPECT_TRUE(std::filesystem::is_regular_file(m_folder->Tst(c.adj))) << c.type;
        size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder->Home() + "/TstFile"))
            entries += entry.path().filename().string()[0] == '.' ? 100 : 1;
        EXPECT_EQ(entries, 2u) << c.type;
    }
}

// Section files are read by a parser that knows only the point as the decimal mark.
TEST_F(GeneratorTest, StepRateIsWrittenWithAPointWhateverTheLocale)
{
    // Locale names differ between systems, so several spellings are tried for each language.
    const char* comma[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* chosen = nullptr;
    for (const char* name : comma)
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    SetUpGenerator({});
    const std::string path = m_gen.Generate(1, 0, 0, 0);
    // The locale is restored before any ASSERT can return early, so later tests run in "C".
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_FALSE(path.empty());
    // 0.92 is the step rate of the default block; a comma-locale write would show "0,92" instead.
    EXPECT_NE(ReadText(path + ".ini").find("{RATE}=0.92\r\r\n"), std::string::npos) << chosen;
}

// A write that fails part-way (here: the file size limit) fails the pattern and leaves the previous files whole.
TEST_F(GeneratorTest, AFailedWriteKeepsThePreviousFiles)
{
    SetUpGenerator({});
    std::ofstream(m_folder->Tst("VerticalStp.adj")) << "previous image";
    std::ofstream(m_folder->Tst("VerticalStp.adj.ini")) << "previous sections";
    std::string path;
    {
        // The limit lasts for this scope only; the 32 kB image cannot fit under 4096 bytes.
        const kernel_test::FileSizeLimit limit(4096); // the image needs 32 kB
        if (!limit.Lowered()) GTEST_SKIP() << "the file size limit cannot be lowered here";
        path = m_gen.Generate(1, 0, 0, 0);
    }
    EXPECT_EQ(path, "");
    // The earlier contents survive, and no extra file appears, which means the failed write did
    // not touch the existing files.
    EXPECT_EQ(ReadText(m_folder->Tst("VerticalStp.adj")), "previous image");
    EXPECT_EQ(ReadText(m_folder->Tst("VerticalStp.adj.ini")), "previous sections");
    EXPECT_EQ(m_folder->Files(), (std::vector<std::string>{"TstFile/VerticalStp.adj", "TstFile/VerticalStp.adj.ini"}));
}

TEST_F(GeneratorTest, TwoBidirectionalModesLeaveTwoFilePairs)
{
    SetUpGenerator({});
    // Mode b picks the -1 or -2 suffix, so the second call leaves the first pair in place.
    EXPECT_EQ(m_gen.Generate(4, 0, 1, 0), m_folder->Tst("APRETDIV-1.adj"));
    EXPECT_EQ(m_gen.Generate(4, 0, 2, 0), m_folder->Tst("APRETDIV-2.adj"));
    EXPECT_EQ(m_folder->Files(), (std::vector<std::string>{"TstFile/APRETDIV-1.adj", "TstFile/APRETDIV-1.adj.ini",
                                                           "TstFile/APRETDIV-2.adj", "TstFile/APRETDIV-2.adj.ini"}));
}

} // namespace
