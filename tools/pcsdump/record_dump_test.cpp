#include "tools/pcsdump/record_dump.h"

#include "common/checksum.h"
#include "common/file_io.h"
#include "common/pcs_file.h"
#include "common/print_param.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class RecordDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "pcsdump_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    std::string Dump(const std::string& path, int expectRc, DumpOptions options = {})
    {
        std::ostringstream out;
        EXPECT_EQ(DumpFile(path, options, out), expectRc);
        return out.str();
    }

    fs::path dir_;
};

bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

}  // namespace

TEST_F(RecordDumpTest, ConfigurationSetShowsNamedFieldsOfHeaderAndRecords)
{
    PcsSet set;
    PcsInitHeader(set.header);
    set.header.dwOptions = 0x240;
    std::strcpy(set.header.szComment, "line 2");
    set.records.resize(2);
    PcsInitRecord(set.records[0], "first");
    PcsInitRecord(set.records[1], "second");
    set.records[1].dwChannel[17] = 3;
    std::strcpy(set.records[1].szColourName[2], "Cyan");
    set.records[1].nPosA[4][1] = -250;
    const std::string path = Path("PCS.pcm");
    ASSERT_EQ(PcsWriteFile(path, set, PcsSumRule::Plain), kPcsOk);

    const std::string text = Dump(path, 0);
    EXPECT_TRUE(Has(text, "[record 1]"));
    EXPECT_TRUE(Has(text, "fEncoderDpi = 720"));
    EXPECT_TRUE(Has(text, "nRecordCount = 2"));
    EXPECT_TRUE(Has(text, "dwOptions = 0x00000240"));
    EXPECT_TRUE(Has(text, "szComment = \"line 2\""));
    EXPECT_TRUE(Has(text, "szName = \"second\""));
    EXPECT_TRUE(Has(text, "dwChannel[17] = 0x00000003"));
    EXPECT_TRUE(Has(text, "szColourName[2] = \"Cyan\""));
    EXPECT_TRUE(Has(text, "nPosA[4][1] = -250"));
    EXPECT_TRUE(Has(text, "result plain = 1, per part = 1"));
    // Zero elements stay out unless asked for.
    EXPECT_FALSE(Has(text, "dwChannel[16] = 0x00000000"));
    EXPECT_TRUE(Has(Dump(path, 0, DumpOptions{true, ""}), "dwChannel[16] = 0x00000000"));
}

TEST_F(RecordDumpTest, DamagedSetIsDumpedAndReported)
{
    PcsSet set;
    PcsInitHeader(set.header);
    set.records.resize(1);
    PcsInitRecord(set.records[0], "only");
    std::vector<uint8_t> bytes = PcsEncode(set, PcsSumRule::Plain);
    bytes[300] ^= 1;
    ASSERT_TRUE(WriteFileAtomic(Path("bad.pcm"), bytes.data(), bytes.size()));
    const std::string text = Dump(Path("bad.pcm"), 1);
    EXPECT_TRUE(Has(text, "result plain = 0, per part = 0"));
    EXPECT_TRUE(Has(text, "szName = \"only\""));

    bytes.resize(1000);  // the count says one record, the file holds none
    ASSERT_TRUE(WriteFileAtomic(Path("short.pcm"), bytes.data(), bytes.size()));
    const std::string shortText = Dump(Path("short.pcm"), 1);
    EXPECT_TRUE(Has(shortText, "nRecordCount = 1"));
    EXPECT_FALSE(Has(shortText, "[record 0]"));
}

TEST_F(RecordDumpTest, ParameterBlockWithChecksumVerdict)
{
    auto p = std::make_unique<tag_PRINT_PARAM>();
    std::memset(p.get(), 0, sizeof *p);
    p->fXDpi = 720.0f;
    p->nColours = 4;
    p->dwChannelMap[1][0][3] = 9;
    p->Media.nWidth = 14000;
    p->dwChecksum = CalcParamSum(p.get(), kPrintParamSumOffset);
    ASSERT_TRUE(WriteFileAtomic(Path("sysparam.cfg"), p.get(), sizeof *p));

    const std::string text = Dump(Path("sysparam.cfg"), 0);
    EXPECT_NE(text.find("(good)"), std::string::npos);
    EXPECT_TRUE(Has(text, "fXDpi = 720"));
    EXPECT_TRUE(Has(text, "nColours = 4"));
    EXPECT_TRUE(Has(text, "dwChannelMap[1][0][3] = 0x00000009"));
    EXPECT_TRUE(Has(text, "Media.nWidth = 14000"));

    // An all-zero block sums to 6521 and is never accepted.
    std::memset(p.get(), 0, sizeof *p);
    ASSERT_TRUE(WriteFileAtomic(Path("zero.cfg"), p.get(), sizeof *p));
    EXPECT_NE(Dump(Path("zero.cfg"), 1).find("(empty block, never accepted)"), std::string::npos);
}

TEST_F(RecordDumpTest, UnknownAndMissingFiles)
{
    const uint8_t junk[10] = {1, 2, 3};
    ASSERT_TRUE(WriteFileAtomic(Path("junk.bin"), junk, sizeof junk));
    EXPECT_NE(Dump(Path("junk.bin"), 2).find("not a record file"), std::string::npos);
    EXPECT_NE(Dump(Path("missing"), 2).find("cannot be read"), std::string::npos);
}
