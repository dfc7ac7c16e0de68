/*
 * Tests the older-format importers on files built by the test writer. It checks the rounding of
 * dot positions and, through one fixture parameterised over both formats, that every header and
 * record field lands where expected while unread ones stay zero. It also checks that refused files
 * leave a set unchanged and that CPcsSet::Load hands a file to the importer for its extension.
 * Bytes are always passed from offset 4, after the first word, as the importers expect.
 */
#include "confmgr/internal/importers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/byte_order.h"
#include "confmgr/testing/oldformat_writer.h"

namespace fs = std::filesystem;

namespace {

// One old format under test, so each parameterised test runs once per kFormats entry.
struct Format
{
    const char* name;
    const OldFormatLayout* layout;
    int (*import)(CPcsSet&, const uint8_t*, size_t);
    const char* ext;
};
const Format kFormats[] = {{"cfg", &kCfgLayout, ImportCfg, ".cfg"}, {"hln", &kHlnLayout, ImportHln, ".hln"}};

// Returns the text of a fixed-width field up to its first NUL or n bytes, so an unterminated field
// is compared whole.
std::string Str(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

// Expected values follow OldDotsToMicrometres. For -2 dots at 1270 dpi, -0.04 mm minus 0.05 is
// -0.09, whose tenths truncate to 0. For 720 dots at 720 dpi, 25.45 truncates to 254 tenths, and
// 25.4f times 1000 truncates to 25399.
TEST(OldFormats, PositionsRoundToTenthsThenTruncateFromSinglePrecision)
{
    struct Case
    {
        int32_t dots;
        float dpi;
        int32_t um;
    } cases[] = {
        {35, 1270.0f, 699},                        // 0.7 mm: 0.7f is just below 0.7
        {15, 1270.0f, 300},                        // 0.3 mm: 0.3f is just above
        {-3, 1270.0f, -100},                       // -0.06 mm rounds away from zero to -0.1 mm
        {-2, 1270.0f, 0},                          // -0.04 mm rounds to 0
        {0, 1270.0f, 0},     {720, 720.0f, 25399}, // 25.4f is just below 25.4
        {-1, 720.0f, 0},     {2, 720.0f, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OldDotsToMicrometres(c.dots, c.dpi), c.um) << c.dots << " dots at " << c.dpi;
}

class Import : public ::testing::TestWithParam<Format>
{
};

// Imports the pattern file with one and then two records. Header fields the old formats lack, such
// as dwVersion, fCalibDpi and dwOptions, must be zero from the importer's memset.
TEST_P(Import, SpreadsHeaderAndRecordsIntoTheSet)
{
    const Format& f = GetParam();
    for (int count : {1, 2}) {
        oldfmt::File file = oldfmt::PatternFile(count);
        std::vector<uint8_t> bytes = oldfmt::Encode(file, *f.layout);
        CPcsSet set;
        ASSERT_EQ(f.import(set, bytes.data() + 4, bytes.size() - 4), 1) << f.name << count;
        EXPECT_EQ(set.IsConverted(), 1);
        ASSERT_EQ(set.RecordCount(), count);
        const tag_PCSHeader& h = *set.Header();
        EXPECT_EQ(h.dwVersion, 0u);
        EXPECT_EQ(h.dwDeviceCode, 0u);
        EXPECT_EQ(h.fEncoderDpi, 1270.0f);
        EXPECT_EQ(h.nControlGroups, 1u);
        EXPECT_EQ(h.dwImported, 1u);
        EXPECT_EQ(h.nMaxFireHz, 12000u);
        EXPECT_EQ(h.nRecordCount, uint32_t(count));
        EXPECT_EQ(h.nChannelCount, 32u);
        EXPECT_EQ(std::memcmp(h.szComment, file.comment, 32), 0);
        // Only the first 8 tank entries are read; entries 8 to 15 must stay zero.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(h.dwTankTable[i], i < 8 ? uint32_t(7 - i) : 0u);
        EXPECT_EQ(h.fCalibDpi, 0.0f);
        EXPECT_EQ(h.nHeadType, 10u);
        EXPECT_EQ(h.nRowsUnit, 1u);
        EXPECT_EQ(h.nMachineType, 2u);
        EXPECT_EQ(h.dwOptions, 0u);

        for (int ri = 0; ri < count; ++ri) {
            const tag_PrintHeadOpt& r = *set.RecordAt(ri);
            const oldfmt::Record& o = file.records[size_t(ri)];
            // Points at the record's raw bytes, so the channel-in-use block is checked against the
            // file itself rather than the pattern.
            const uint8_t* raw = bytes.data() + 4 + f.layout->headerSize + size_t(ri) * f.layout->recordSize;
            SCOPED_TRACE(std::string(f.name) + " record " + std::to_string(ri));
            EXPECT_EQ(r.fHeadDpi, o.headDpi);
            // The new record holds at least 24 steps, rows and comments, and entries from 16 on
            // must come out empty.
            for (int i = 0; i < 24; ++i) {
                EXPECT_EQ(r.fStdStep[i], i < 16 ? o.steps[i] : 0.0f) << i;
                EXPECT_EQ(r.dwPassRow[i], i < 16 ? o.rows[i] : 0u) << i;
                EXPECT_EQ(Str(r.szPassComment[i], 16), i < 16 ? Str(o.comments[i], 16) : "") << i;
            }
            EXPECT_EQ(r.nColours, o.geom[0]);
            EXPECT_EQ(r.nGroups, o.geom[1]);
            EXPECT_EQ(r.nJetsPerGroup, o.geom[2]);
            EXPECT_EQ(r.nSplitCount, o.geom[3]);
            EXPECT_EQ(r.nCombType, o.geom[4]);
            EXPECT_EQ(r.nDataLines, o.geom[5]);
            EXPECT_EQ(r.nDataLineOffset, o.geom[6]);
            for (int i = 0; i < 256; ++i)
                EXPECT_EQ(r.dwChannelInUse[i], i < 64 ? LoadLeU32(raw + f.layout->blockAt + 4 * size_t(i)) : 0u);
            // The new grid is 16 colours by 8 groups, and only the old 8 by 4 corner is filled.
            // fHeadXOffsetMm has no source in the old formats, so it is zero everywhere.
            for (int c = 0; c < 16; ++c)
                for (int g = 0; g < 8; ++g) {
                    const int head = c * 8 + g;
                    const bool old = c < 8 && g < 4;
                    EXPECT_EQ(r.nHeadYOffset[head], old ? o.y[c][g] : 0);
                    EXPECT_EQ(r.dwHeadWord[head], old ? o.headWord[c][g] : 0u);
                    EXPECT_EQ(r.fHeadXOffsetMm[head], 0.0f);
                    for (int k = 0; k < 16; ++k) {
                        const int e = head * 16 + k;
                        // Only splits 0-3 come over, also from an ".hln" record that holds 8.
                        const bool taken = old && k < 4;
                        EXPECT_EQ(r.dwChannel[e], taken ? o.channel[c][g][k] : 0u) << e;
                        for (int w = 0; w < 2; ++w) {
                            // Positions are expected through the same rounding at the 1270 dpi
                            // encoder resolution checked in the header above.
                            EXPECT_EQ(r.nPosA[e][w], taken ? OldDotsToMicrometres(o.posA[c][g][k][w], 1270.0f) : 0);
                            EXPECT_EQ(r.nPosB[e][w], taken ? OldDotsToMicrometres(o.posB[c][g][k][w], 1270.0f) : 0);
                        }
                    }
                }
            // The edge values of the first head.
            EXPECT_EQ(r.nPosA[0][0], 699);
            EXPECT_EQ(r.nPosA[1][0], 300);
            EXPECT_EQ(r.nPosA[2][0], -100);
            EXPECT_EQ(r.nPosA[3][0], 0);
            for (int slot = 0; slot < 16; ++slot) {
                EXPECT_EQ(Str(r.szColourName[slot], 16), slot < 8 ? Str(o.names[slot], 16) : "");
                EXPECT_EQ(r.dwColourRGB[slot], slot < 8 ? o.colours[slot] : 0u);
                EXPECT_EQ(r.ColourKind[slot], 1);
                EXPECT_EQ(r.InkId[slot], slot);
                EXPECT_EQ(r.DataIndex[slot], slot);
            }
            EXPECT_EQ(Str(r.szName, 32), Str(o.name, 32));
        }
    }
}

// Each case must return 0 on a set that already holds one record named kept with head type 3, and
// the set's encoding must equal the one taken before. Without its sum, or cut by 100 bytes, a
// two-record file has room for only one record by the count check. The header-only and four-byte
// empty files fail the minimum length.
TEST_P(Import, RefusedFilesLeaveTheSetAsItWas)
{
    const Format& f = GetParam();
    oldfmt::File file = oldfmt::PatternFile(2);
    std::vector<uint8_t> good = oldfmt::Encode(file, *f.layout);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong sum", oldfmt::Encode(file, *f.layout, 1)},
        {"no sum", std::vector<uint8_t>(good.begin(), good.end() - 4)},
        {"record cut", std::vector<uint8_t>(good.begin(), good.end() - 100)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 4 + long(f.layout->headerSize))},
        {"empty", std::vector<uint8_t>(4, 0)},
    };
    for (const Case& c : cases) {
        CPcsSet set;
        set.NewRecord("kept");
        set.Header()->nHeadType = 3;
        const PcsSet before = set.ToPlain();
        EXPECT_EQ(f.import(set, c.bytes.data() + 4, c.bytes.size() - 4), 0) << f.name << " " << c.what;
        EXPECT_EQ(set.IsConverted(), 0);
        ASSERT_EQ(set.RecordCount(), 1) << c.what;
        EXPECT_EQ(PcsEncode(set.ToPlain(), PcsSumRule::Plain), PcsEncode(before, PcsSumRule::Plain)) << c.what;
    }
}

TEST_P(Import, TheSetLoadHandsTheFileToItsImporterByName)
{
    const Format& f = GetParam();
    // Uses a folder per process and format so parallel runs do not share files; it is removed at
    // the end.
    fs::path dir = fs::temp_directory_path() / ("hollin_import_" + std::to_string(::getpid()) + f.name);
    fs::create_directories(dir);
    std::vector<uint8_t> bytes = oldfmt::Encode(oldfmt::PatternFile(1), *f.layout);
    std::string path = (dir / (std::string("Old") + f.ext)).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    CPcsSet set;
    // Load picks the importer from the file's extension, and the importers are registered in the
    // order cfg, then hln.
    set.SetImporters(ImportCfg, ImportHln);
    EXPECT_EQ(set.Load(path), 1) << f.name;
    EXPECT_EQ(set.IsConverted(), 1);
    EXPECT_EQ(set.RecordCount(), 1);
    fs::remove_all(dir);
}

// Names each instance after its format, so a failure shows cfg or hln.
INSTANTIATE_TEST_SUITE_P(Formats, Import, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

} // namespace
