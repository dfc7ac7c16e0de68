/*
 * Tests DumpFile on files written into a fresh temporary directory for each test. They check the
 * lines printed, the 0/1/2 results, and the reasons given for refusals. Records are built with the
 * system's own encoders and checksum functions, so a good file really passes its checks and a
 * damaged one fails. CommandLine runs the built executable to cover option parsing, help and exit
 * status. The print-header test compares whole dumps exactly, so a field at a wrong offset, a
 * wrong order or an unexpected gap line would fail it.
 */
#include "tools/pcsdump/internal/record_dump.h"

#include "common/checksum.h"
#include "common/pcs_file.h"
#include "common/print_param.h"
#include "common/task_records.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "platform/kernel/file_io.h"
#include "tools/cli/testing/run_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class RecordDumpTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of a
        // std::string is passed. An ASSERT failing in SetUp stops the test before its body runs.
        std::string tmpl = (fs::temp_directory_path() / "pcsdump_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // The whole directory goes, files included.
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    // What the dump wrote to its output, or for a refused file (2) the reason it gave.
    std::string Dump(const std::string& path, int expectRc, DumpOptions options = {})
    {
        // For a refusal (2), out must stay empty and the reason is returned. For anything else,
        // err must stay empty and the dump is returned.
        std::ostringstream out, err;
        EXPECT_EQ(DumpFile(path, options, out, err), expectRc);
        if (expectRc == 2) {
            EXPECT_TRUE(out.str().empty()) << out.str();
            return err.str();
        }
        EXPECT_TRUE(err.str().empty()) << err.str();
        return out.str();
    }
    std::string Write(const char* name, size_t size)
    {
        // Every byte is 0x5A, so only the size tells the kinds apart. Such a file is not refused,
        // but its checksums are not expected to match.
        const std::vector<uint8_t> bytes(size, 0x5A);
        EXPECT_TRUE(WriteFileAtomic(Path(name), bytes.data(), bytes.size()));
        return Path(name);
    }

    fs::path dir_;
};

// Appending "\n" makes the match end at a line's end, so "nColours = 4" does not match "nColours =
// 40".
bool Has(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}

} // namespace

// Writes a two-record set with the Plain rule. It checks scalar, string, hex "dw" and
// multi-dimensional lines in both the header and the records.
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
    // The aggregate DumpOptions{true, ""} sets all, so the zero element is listed.
    EXPECT_TRUE(Has(Dump(path, 0, DumpOptions{true, ""}), "dwChannel[16] = 0x00000000"));
}

TEST_F(RecordDumpTest, DamagedSetIsDumpedAndReported)
{
    PcsSet set;
    PcsInitHeader(set.header);
    set.records.resize(1);
    PcsInitRecord(set.records[0], "only");
    std::vector<uint8_t> bytes = PcsEncode(set, PcsSumRule::Plain);
    // Flipping one bit inside the file breaks its checksum. The fields are still dumped and the
    // result is 1.
    bytes[300] ^= 1;
    ASSERT_TRUE(WriteFileAtomic(Path("bad.pcm"), bytes.data(), bytes.size()));
    const std::string text = Dump(Path("bad.pcm"), 1);
    EXPECT_TRUE(Has(text, "result plain = 0, per part = 0"));
    EXPECT_TRUE(Has(text, "szName = \"only\""));

    bytes.resize(1000); // the count says one record, the file holds none
    ASSERT_TRUE(WriteFileAtomic(Path("short.pcm"), bytes.data(), bytes.size()));
    const std::string shortText = Dump(Path("short.pcm"), 1);
    EXPECT_TRUE(Has(shortText, "nRecordCount = 1"));
    EXPECT_FALSE(Has(shortText, "[record 0]"));
}

TEST_F(RecordDumpTest, ParameterBlockWithChecksumVerdict)
{
    // Built field by field, with the stored sum computed over the bytes before
    // kPrintParamSumOffset, so the block passes its check and gets 0.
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
    // An unaccepted sum gives 1 and the "empty block" verdict, not "(bad)".
    EXPECT_NE(Dump(Path("zero.cfg"), 1).find("(empty block, never accepted)"), std::string::npos);
}

TEST_F(RecordDumpTest, UnknownAndMissingFiles)
{
    // Ten bytes fit no record size, and the dump refuses them with 2.
    const uint8_t junk[10] = {1, 2, 3};
    ASSERT_TRUE(WriteFileAtomic(Path("junk.bin"), junk, sizeof junk));
    EXPECT_NE(Dump(Path("junk.bin"), 2).find("not a record file"), std::string::npos);
    EXPECT_NE(Dump(Path("missing"), 2).find("cannot be read"), std::string::npos);
}

// Each case writes a file of the given size and forces the kind with --as. A case that should pass
// must not return 2 and must start its output with the "file =" line. A case that should fail must
// return 2, write nothing to out, and give a reason starting with the expected words.
TEST_F(RecordDumpTest, KindAskedForMustFitTheSize)
{
    const std::string task = std::to_string(sizeof(tag_PRINT_TASKITEM));
    const std::string param = std::to_string(kPrintParamSize);
    const struct
    {
        const char* as;
        size_t size;
        std::string says; // empty: the file is dumped
    } cases[] = {
        {"param", 764, ": 764 bytes, but a parameter block has " + param + " (131272 in the older form)\n"},
        {"param", kPrintParamSize - 1, ": " + std::to_string(kPrintParamSize - 1) + " bytes, but a parameter block"},
        {"param", kPrintParamOldSize, ""},
        {"task", 2000, ": 2000 bytes, but a task record has " + task + " (2316 with its checksum)\n"},
        {"task", sizeof(tag_PRINT_TASKITEM), ""},
        {"task", sizeof(tag_PRINT_TASKITEM) + 4, ""},
        {"pmc", 765, ": 765 bytes, but a print mode has 764\n"},
        {"pmc", 764, ""},
        {"pcs", 100, ": 100 bytes, but a configuration set has at least 204\n"},
        {"cbk", kPrintParamSize, ": " + param + " bytes, but a parameter backup has at least"},
    };
    for (const auto& c : cases) {
        // The same file name is rewritten for each case.
        const std::string path = Write("f.bin", c.size);
        SCOPED_TRACE(std::string(c.as) + " " + std::to_string(c.size));
        std::ostringstream out, err;
        const int rc = DumpFile(path, DumpOptions{false, c.as}, out, err);
        if (c.says.empty()) {
            EXPECT_NE(rc, 2) << err.str();
            EXPECT_EQ(out.str().rfind("file = " + path + "\n", 0), 0u);
        } else {
            EXPECT_EQ(rc, 2);
            // rfind(x, 0) == 0 tests whether the text starts with x.
            EXPECT_EQ(err.str().rfind(path + c.says, 0), 0u) << err.str();
            EXPECT_TRUE(out.str().empty()) << "nothing is dumped: " << out.str().substr(0, 200);
        }
    }
}

// Runs the built executable with each argument string. It checks the exit status and the opening
// words of the tool's output, then checks that --help lists every option.
TEST_F(RecordDumpTest, CommandLine)
{
    using toolcli::testing::RunTool;
    using toolcli::testing::StartsWith;
    // A zeroed print mode with its sum over the bytes before dwSum passes its check. Detected as
    // pmc, it gives exit 0.
    auto mode = std::make_unique<tag_PRTMODE_PARAM>();
    std::memset(mode.get(), 0, sizeof *mode);
    mode->nSpeedLevel = 2;
    mode->dwSum = CalcByteSum(mode.get(), offsetof(tag_PRTMODE_PARAM, dwSum));
    ASSERT_TRUE(WriteFileAtomic(Path("a.pmc"), mode.get(), sizeof *mode));
    const std::string pmc = Path("a.pmc");
    const struct
    {
        std::string args;
        int exit;
        std::string says; // the first words of what the tool says
    } cases[] = {
        {"--help", 0, "usage: pcsdump [--all] [--as KIND] FILE...\n"},
        {pmc, 0, "file = " + pmc + "\n[print mode]\n"},
        {"--as pmc " + pmc, 0, "file = " + pmc + "\n"},
        {"--al " + pmc, 0, "file = " + pmc + "\n"}, // a shortened name that fits one option only
        {"", 2, "pcsdump: no FILE named (see pcsdump --help)\n"},
        {"--as prm " + pmc, 2, "pcsdump: unknown --as prm (pcs, param, cbk, task or pmc) (see pcsdump --help)\n"},
        {"--as", 2, "pcsdump: option --as needs a value (see pcsdump --help)\n"},
        {"--verbose " + pmc, 2, "pcsdump: unknown option --verbose (see pcsdump --help)\n"},
        {"--as param " + pmc, 2, pmc + ": 764 bytes, but a parameter block has"},
        {Path("none.pmc") + " " + pmc, 2, Path("none.pmc") + ": cannot be read"},
        {"--print-header 48 " + pmc, 0, "file = " + pmc + "\n[print-file header]\nkind = generic 48-byte header\n"},
        {"--print-header 3 " + pmc, 2, "pcsdump: --print-header wants a whole number from 4 to 280, not \"3\""},
        {"--as pmc --print-header 48 " + pmc, 2, "pcsdump: --as and --print-header each name what FILE is"},
    };
    for (const auto& c : cases) {
        const auto run = RunTool(PCSDUMP_EXE, c.args);
        EXPECT_EQ(run.exit, c.exit) << c.args << "\n" << run.output;
        EXPECT_TRUE(StartsWith(run.output, c.says)) << c.args << "\n" << run.output;
    }
    const std::string help = RunTool(PCSDUMP_EXE, "--help").output;
    for (const char* option : {"\n  --all ", "\n  --as KIND ", "\n  -h, --help "})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Builds a header of each kind with the same values and dumps it with --print-header at its size.
// It expects the exact output: each format's fields in its own order, and no line for unnamed
// bytes.
TEST_F(RecordDumpTest, PrintHeaderFieldsAsTheImageSourceReadsThem)
{
    // Every value differs, so a field read at a wrong offset shows.
    PrintFileLayout desc;
    desc.signature = 0x47454E31;
    desc.width = 13;
    desc.height = 5;
    desc.planes = 3;
    desc.bitsPerPixel = 2;
    desc.xDpi = 720;
    desc.yDpi = 540;
    desc.bytesPerLine = 6;
    desc.extra = 0xE0D0C0B0;
    const struct
    {
        PrintHeaderKind kind;
        uint32_t size;                   // of the header as written and as dumped
        std::vector<std::string> fields; // every field line of the dump
    } cases[] = {
        {PrintHeaderKind::Own48,
         48,
         {"dwSignature = 0x51560000", "nXDpi = 720", "nYDpi = 540", "nWidth = 13", "nHeight = 5", "nBytesPerLine = 6",
          "nPlanes = 3", "nBitsPerPixel = 2"}},
        {PrintHeaderKind::Generic48,
         48,
         {"dwSignature = 0x47454E31", "nXDpi = 720", "nYDpi = 540", "nBytesPerLine = 6", "nHeight = 5", "nWidth = 13",
          "nPlanes = 3", "dwExtra = 0xE0D0C0B0", "nBitsPerPixel = 2"}},
        {PrintHeaderKind::Header280,
         280,
         {"nXDpi = 720", "nYDpi = 540", "nWidth = 13", "nHeight = 5", "nBitsPerPixel = 2", "nPlanes = 3"}},
        {PrintHeaderKind::Header152,
         152,
         {"nWidth = 13", "nHeight = 5", "nXDpi = 720", "nYDpi = 540", "nPlanes = 3", "nBitsPerPixel = 2"}},
        {PrintHeaderKind::General,
         64,
         {"dwSignature = 0x47454E31", "nWidth = 13", "nHeight = 5", "nPlanes = 3", "nBitsPerPixel = 2", "nXDpi = 720",
          "nYDpi = 540", "nBytesPerLine = 6", "dwExtra = 0xE0D0C0B0"}},
        // A shorter general header holds only the fields that fit.
        {PrintHeaderKind::General, 22, {"dwSignature = 0x47454E31", "nWidth = 13", "nHeight = 5", "nPlanes = 3"}},
    };
    for (const auto& c : cases) {
        const std::string name = HeaderFormatOf(c.kind).name;
        SCOPED_TRACE(name + " " + std::to_string(c.size));
        desc.kind = c.kind;
        desc.headerSize = c.size;
        std::vector<uint8_t> bytes = BuildPrintHeader(desc);
        // The 10 extra bytes stand for raster data. DumpPrintHeader reads only the header, so the
        // expected output does not change.
        bytes.resize(bytes.size() + 10, 0x77); // raster, not read
        ASSERT_TRUE(WriteFileAtomic(Path("f.prn"), bytes.data(), bytes.size()));
        std::string expected = "file = " + Path("f.prn") + "\n[print-file header]\nkind = " + name +
                               "\nsize = " + std::to_string(c.size) + "\n";
        for (const std::string& line : c.fields)
            expected += line + "\n";
        EXPECT_EQ(Dump(Path("f.prn"), 0, DumpOptions{false, "", c.size}), expected);
    }

    // Bytes that no field names are reported; a file shorter than its header is refused.
    desc.kind = PrintHeaderKind::Header280;
    std::vector<uint8_t> bytes = BuildPrintHeader(desc);
    bytes[100] = 1;
    ASSERT_TRUE(WriteFileAtomic(Path("g.prn"), bytes.data(), bytes.size()));
    // A single non-zero byte past the last named field shows up in the gap line.
    EXPECT_TRUE(Has(Dump(Path("g.prn"), 0, DumpOptions{false, "", 280}), "(+24..+279: 1 non-zero unnamed bytes)"));
    // Dropping the last byte leaves 279 bytes for a 280-byte header, which is refused with the
    // exact "shorter than" message.
    bytes.pop_back();
    ASSERT_TRUE(WriteFileAtomic(Path("g.prn"), bytes.data(), bytes.size()));
    EXPECT_EQ(Dump(Path("g.prn"), 2, DumpOptions{false, "", 280}),
              Path("g.prn") + ": shorter than a 280-byte header\n");
}
