/*
 * Tests the configuration set reader and writer against the byte layout: a magic word, the
 * 200-byte header, 45,128-byte records and a trailing checksum word. The layout is checked both
 * through the free functions on byte buffers and files and through the CPcsSet object. Each test
 * gets a fresh temporary folder from the fixture, so counting the folder's entries shows whether a
 * write left a temporary file behind. Sets are built in memory, encoded or written, read back and
 * compared byte for byte, while damaged copies are made by overwriting words or cutting the
 * encoded bytes. The object's Load and Store are checked for their 1-or-0 answers, the detailed
 * code kept for GetLoadError, and the hand-off of older formats to importer callbacks.
 */
#include "common/pcs_file.h"

#include "common/checksum.h"
#include "platform/kernel/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class PcsFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the template must be a writable buffer;
        // std::string::data gives one since C++17.
        std::string tmpl = (fs::temp_directory_path() / "pcs_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // Removes the folder and everything a test put in it, including the named pipe and the folder
    // made to block a rename.
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads to end of file; a file that cannot be opened yields an empty vector rather than an
        // error.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // Truncating matters because damaged.pcm is rewritten for each case, and a shorter case
        // must not keep the tail of a longer one.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Two records that differ everywhere it matters, in a header the configuration manager would write.
    static PcsSet TwoRecordSet()
    {
        PcsSet set;
        PcsInitHeader(set.header);
        set.header.dwVersion = kPcsVersion;
        set.header.nChannelCount = 16;
        // 0x10000 lies above the named option bits; the byte-exact round trip shows such high bits
        // are stored back as loaded.
        set.header.dwOptions = kPcsOptHomeRight | kPcsOptCapping | 0x10000;
        std::strcpy(set.header.szComment, "two heads");
        set.header.nRecordCount = 2;
        set.records.resize(2);
        PcsInitRecord(set.records[0], "first");
        PcsInitRecord(set.records[1], "second");
        set.records[0].nColours = 4;
        set.records[0].dwChannel[17] = 3;
        set.records[0].nPosA[5][1] = -1200;
        set.records[1].fHeadDpi = 360.0f;
        // Entry 2047 is the last of the position tables, so a write or read that stops one entry
        // short fails the comparison.
        set.records[1].nPosB[2047][0] = 987654;
        std::strcpy(set.records[1].szColourName[15], "White");
        set.records[1].DataIndex[3] = 9;
        return set;
    }

    static uint32_t PlainSum(const std::vector<uint8_t>& file)
    {
        // Sums everything between the magic and the checksum word: for two records that is 200 + 2
        // × 45,128 = 90,456 bytes starting at offset 4.
        return CalcByteSum(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
    }
    static uint32_t StoredSum(const std::vector<uint8_t>& file)
    {
        uint32_t v;
        // The trailing word is copied out with memcpy because the file size, and so the word's
        // offset, need not be a multiple of four.
        std::memcpy(&v, file.data() + file.size() - 4, 4);
        return v;
    }
    static void ExpectSameSet(const PcsSet& a, const PcsSet& b)
    {
        // Comparing raw bytes also covers the reserved and carried arrays, which the reader must
        // keep unchanged.
        EXPECT_EQ(std::memcmp(&a.header, &b.header, sizeof a.header), 0);
        ASSERT_EQ(a.records.size(), b.records.size());
        for (size_t i = 0; i < a.records.size(); ++i)
            EXPECT_EQ(std::memcmp(&a.records[i], &b.records[i], sizeof(tag_PrintHeadOpt)), 0) << "record " << i;
    }

    fs::path dir_;
};

} // namespace

TEST_F(PcsFileTest, TwoRecordSetRoundTripsByteExact)
{
    const PcsSet set = TwoRecordSet();
    const std::string path = Path("PCS.pcm");
    ASSERT_EQ(PcsWriteFile(path, set, PcsSumRule::Plain), kPcsOk);

    const std::vector<uint8_t> file = ReadBytes(path);
    // 4 magic + 200 header + 90,256 for the two records + 4 checksum = 90,464 bytes.
    ASSERT_EQ(file.size(), 4u + 200u + 2u * 45128u + 4u);
    uint32_t magic;
    std::memcpy(&magic, file.data(), 4);
    EXPECT_EQ(magic, 0x20160101u);
    // The header follows the magic at offset 4, and the records follow one after another from
    // offset 204 with no gap.
    EXPECT_EQ(std::memcmp(file.data() + 4, &set.header, 200), 0);
    EXPECT_EQ(std::memcmp(file.data() + 204, &set.records[0], 45128), 0);
    EXPECT_EQ(std::memcmp(file.data() + 204 + 45128, &set.records[1], 45128), 0);
    EXPECT_EQ(StoredSum(file), PlainSum(file));

    PcsSet back;
    ASSERT_EQ(PcsReadFile(path, PcsSumRule::Plain, back), kPcsOk);
    ExpectSameSet(back, set);
    const std::string again = Path("again.pcm");
    ASSERT_EQ(PcsWriteFile(again, back, PcsSumRule::Plain), kPcsOk);
    // Writing what was read must reproduce the first file exactly, so nothing is normalised on the
    // way through.
    EXPECT_EQ(ReadBytes(again), file);
    // Nothing but the two files: the temporary file was renamed, not left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(PcsFileTest, EmptySetIs208Bytes)
{
    PcsSet set;
    PcsInitHeader(set.header);
    set.header.nRecordCount = 5; // the writer counts the records it has
    const std::vector<uint8_t> file = PcsEncode(set, PcsSumRule::Plain);
    ASSERT_EQ(file.size(), 208u);
    uint32_t count;
    // Offset 40 is the count word: 4 bytes of magic, then nRecordCount at +36 of the header,
    // holding 0 from the empty record list rather than the 5 set above.
    std::memcpy(&count, file.data() + 4 + 36, 4);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(StoredSum(file), PlainSum(file));
    PcsSet back;
    EXPECT_EQ(PcsDecode(file.data(), file.size(), PcsSumRule::Plain, back), kPcsOk);
    EXPECT_TRUE(back.records.empty());
}

TEST_F(PcsFileTest, ChecksumRules)
{
    // A part whose bytes sum to 0 is where the two rules part: the main program counts it as 6521.
    PcsSet withZero = TwoRecordSet();
    std::memset(&withZero.records[1], 0, sizeof(tag_PrintHeadOpt));
    const std::vector<uint8_t> plain = PcsEncode(withZero, PcsSumRule::Plain);
    const std::vector<uint8_t> perPart = PcsEncode(withZero, PcsSumRule::PerPart);
    EXPECT_EQ(StoredSum(plain), PlainSum(plain));
    // The zeroed record contributes 0 to the plain sum, while the per-part rule counts it as
    // kEmptyParamSum, so the stored words differ by exactly that constant.
    EXPECT_EQ(StoredSum(perPart), PlainSum(plain) + kEmptyParamSum);

    PcsSet out;
    EXPECT_EQ(PcsDecode(plain.data(), plain.size(), PcsSumRule::Plain, out), kPcsOk);
    // Because the words differ, each rule refuses the file written under the other.
    EXPECT_EQ(PcsDecode(plain.data(), plain.size(), PcsSumRule::PerPart, out), kPcsBadSum);
    EXPECT_EQ(PcsDecode(perPart.data(), perPart.size(), PcsSumRule::PerPart, out), kPcsOk);
    EXPECT_EQ(PcsDecode(perPart.data(), perPart.size(), PcsSumRule::Plain, out), kPcsBadSum);

    // Without an all-zero part both rules agree, so the main program reads what the manager writes.
    const std::vector<uint8_t> normal = PcsEncode(TwoRecordSet(), PcsSumRule::Plain);
    EXPECT_EQ(PcsDecode(normal.data(), normal.size(), PcsSumRule::PerPart, out), kPcsOk);
    // With no part summing to zero, the two encodings are byte-identical.
    EXPECT_EQ(normal, PcsEncode(TwoRecordSet(), PcsSumRule::PerPart));

    // The plain sum wraps and does not see two bytes swapped.
    PcsSet swapped = TwoRecordSet();
    std::swap(swapped.records[0].szName[0], swapped.records[0].szName[1]);
    // Addition does not depend on order, so swapping the first two name bytes leaves the stored
    // sum unchanged.
    EXPECT_EQ(StoredSum(PcsEncode(swapped, PcsSumRule::Plain)), StoredSum(normal));
}

TEST_F(PcsFileTest, DamagedSetsAreRefusedAndLeaveTheCallersSetAlone)
{
    const std::vector<uint8_t> good = PcsEncode(TwoRecordSet(), PcsSumRule::Plain);
    // Each call copies the good encoding and overwrites one 4-byte word at off.
    auto withWord = [&](size_t off, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + off, &v, 4);
        return b;
    };
    std::vector<uint8_t> badSum = good;
    // Flips one bit inside the second record, away from the magic and the count, so only the
    // checksum can notice.
    badSum[204 + 45128 + 100] ^= 0x40;
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    // A cut within the magic or header reports truncation; once the header is whole, a count whose
    // records plus checksum do not fit reports the count too large. That holds even with only the
    // last byte gone: 90,463 bytes against the 90,464 needed. Extra bytes, or a count below the
    // records present, report a size mismatch.
    const Case cases[] = {
        {"bad magic", withWord(0, 0x20160102), kPcsBadMagic},
        {"bad sum", badSum, kPcsBadSum},
        {"checksum word damaged", withWord(good.size() - 4, 0), kPcsBadSum},
        {"empty file", {}, kPcsTruncated},
        {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 4), kPcsTruncated},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 150), kPcsTruncated},
        {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1), kPcsCountTooLarge},
        {"second record missing", std::vector<uint8_t>(good.begin(), good.begin() + 204 + 45128 + 4),
         kPcsCountTooLarge},
        {"count larger than the file", withWord(4 + 36, 3), kPcsCountTooLarge},
        {"count far beyond the file", withWord(4 + 36, 0xFFFFFFFF), kPcsCountTooLarge},
        {"count smaller than the records", withWord(4 + 36, 1), kPcsSizeMismatch},
        {"bytes after the checksum", trailing, kPcsSizeMismatch},
    };

    // A loaded set that a damaged file must not disturb.
    const std::string keptPath = Path("kept.pcm");
    PcsSet keptSet = TwoRecordSet();
    // The kept set has one record, so a refused load that leaked the damaged two-record set would
    // show in the count.
    keptSet.records.resize(1);
    keptSet.header.nRecordCount = 1;
    ASSERT_EQ(PcsWriteFile(keptPath, keptSet, PcsSumRule::Plain), kPcsOk);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so a change left by one case cannot hide or cause a failure
        // in the next.
        PcsSet caller = keptSet;
        EXPECT_EQ(PcsDecode(c.bytes.data(), c.bytes.size(), PcsSumRule::Plain, caller), c.result);
        ExpectSameSet(caller, keptSet);

        const std::string path = Path("damaged.pcm");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(PcsReadFile(path, PcsSumRule::Plain, caller), c.result);
        ExpectSameSet(caller, keptSet);

        CPcsSet doc;
        // Reloading the kept file first puts a known set into the object, and the refusal that
        // follows must leave exactly that set.
        ASSERT_EQ(doc.Load(keptPath), 1);
        // The set object answers 1 or 0 only, so that `if (!doc.Load(...))` catches every refusal.
        EXPECT_EQ(doc.Load(path), c.result == kPcsOk ? 1 : 0);
        // Behind the 1-or-0 answer, GetLoadError keeps the same detailed code the free functions
        // return.
        EXPECT_EQ(doc.GetLoadError(), c.result);
        ASSERT_EQ(doc.RecordCount(), 1);
        EXPECT_STREQ(doc.RecordAt(0)->szName, "first");
        EXPECT_EQ(doc.Header()->nRecordCount, 1u);
    }
    PcsSet caller = keptSet;
    // A missing file fails at opening, before any decoding, and leaves the caller's set as it was.
    EXPECT_EQ(PcsReadFile(Path("missing.pcm"), PcsSumRule::Plain, caller), kPcsOpenFailed);
    ExpectSameSet(caller, keptSet);
}

TEST_F(PcsFileTest, DecodeWithFollowingBytesReportsTheSetLength)
{
    // A backup holds the set between other data: the reader takes the set and says where it ended.
    std::vector<uint8_t> bytes(16, 0xAB);
    const std::vector<uint8_t> set = PcsEncode(TwoRecordSet(), PcsSumRule::Plain);
    bytes.insert(bytes.end(), set.begin(), set.end());
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    PcsSet out;
    size_t used = 0;
    // Decoding starts past the 16 leading bytes; with the used-length pointer given, the 4 bytes
    // after the set are not a size mismatch, and used comes back as 90,464.
    ASSERT_EQ(PcsDecode(bytes.data() + 16, bytes.size() - 16, PcsSumRule::Plain, out, &used), kPcsOk);
    EXPECT_EQ(used, set.size());
    ExpectSameSet(out, TwoRecordSet());
}

TEST_F(PcsFileTest, OlderVersionsHaveTheirPositionsScaledToMicrometres)
{
    struct Case
    {
        uint32_t version;
        int32_t factor;
    };
    // The two versions below kPcsVersionMicrometres get factor 10, while that version itself and
    // later ones are read unscaled, pinning the edge exactly.
    for (const Case c : {Case{0x20160401, 10}, Case{0x20160500, 10}, Case{0x20160501, 1}, Case{kPcsVersion, 1}}) {
        SCOPED_TRACE(c.version);
        PcsSet set = TwoRecordSet();
        set.header.dwVersion = c.version;
        set.records[0].nPosA[5][1] = -120;
        set.records[0].nPosB[0][0] = 7;
        set.records[1].nPosA[2047][0] = 33;
        set.records[1].nPosB[9][1] = -4;
        const std::string path = Path("old.pcm");
        // The writer stores dwVersion as given, so the file reads back as the older format.
        ASSERT_EQ(PcsWriteFile(path, set, PcsSumRule::Plain), kPcsOk);
        CPcsSet doc;
        ASSERT_EQ(doc.Load(path), kPcsOk);
        EXPECT_EQ(doc.RecordAt(0)->nPosA[5][1], -120 * c.factor);
        EXPECT_EQ(doc.RecordAt(0)->nPosB[0][0], 7 * c.factor);
        EXPECT_EQ(doc.RecordAt(1)->nPosA[2047][0], 33 * c.factor);
        EXPECT_EQ(doc.RecordAt(1)->nPosB[9][1], -4 * c.factor);
        // An entry not touched above scales too: 987,654 becomes 9,876,540 for the older versions.
        EXPECT_EQ(doc.RecordAt(1)->nPosB[2047][0], 987654 * c.factor);
        // Scaling on load does not mark the set converted; only the importers do that, through
        // SetConverted.
        EXPECT_EQ(doc.IsConverted(), 0);
    }
}

TEST_F(PcsFileTest, SetObjectRecordsAndStore)
{
    CPcsSet doc;
    // A fresh object starts with a default header and no records.
    EXPECT_FLOAT_EQ(doc.Header()->fEncoderDpi, 720.0f);
    EXPECT_FLOAT_EQ(doc.Header()->fCalibDpi, 720.0f);
    EXPECT_EQ(doc.Header()->nControlGroups, 1u);
    EXPECT_EQ(doc.RecordAt(0), nullptr);

    tag_PrintHeadOpt* a = doc.NewRecord("a name longer than fifteen");
    tag_PrintHeadOpt* b = doc.NewRecord("b");
    EXPECT_EQ(doc.Header()->nRecordCount, 2u);
    // Names are cut to 15 characters and a terminating zero.
    EXPECT_STREQ(a->szName, "a name longer t");
    EXPECT_FLOAT_EQ(a->fStdStep[23], 508.0f);
    EXPECT_EQ(a->dwPassRow[0], 1u << 8);
    // The pass-row default is (row + 1) << 8, so row 23 gives 24 × 256 = 6,144.
    EXPECT_EQ(a->dwPassRow[23], 24u << 8);
    EXPECT_EQ(a->nJetsPerGroup, 128u);
    EXPECT_EQ(a->nCombType, 1u);
    EXPECT_EQ(a->nDataLines, 128u);
    EXPECT_EQ(a->nJetRate, 0u);

    tag_PrintHeadOpt stranger;
    // A record the object does not hold is refused with 0, and the count is left unchanged.
    EXPECT_EQ(doc.DeleteRecord(&stranger), 0);
    EXPECT_EQ(doc.DeleteRecord(a), 1);
    EXPECT_EQ(doc.Header()->nRecordCount, 1u);
    // After the first record is deleted, b keeps its address while moving to index 0, so the
    // record pointers held by callers stay valid.
    EXPECT_EQ(doc.RecordAt(0), b);
    EXPECT_EQ(doc.RecordAt(1), nullptr);
    EXPECT_EQ(doc.RecordAt(-1), nullptr);

    // Store refreshes a count that drifted and writes the plain sum.
    doc.Header()->nRecordCount = 9;
    const std::string path = Path("doc.pcm");
    ASSERT_EQ(doc.Store(path), kPcsOk);
    EXPECT_EQ(doc.Header()->nRecordCount, 1u);
    const std::vector<uint8_t> file = ReadBytes(path);
    // One record gives 4 + 200 + 45,128 + 4 = 45,336 bytes.
    EXPECT_EQ(file.size(), PcsFileSize(1));
    EXPECT_EQ(StoredSum(file), PlainSum(file));

    doc.Empty();
    EXPECT_EQ(doc.RecordCount(), 0);
    EXPECT_EQ(doc.Header()->nRecordCount, 1u); // left to the caller
    // Load replaces the emptied record list with the file's single record.
    ASSERT_EQ(doc.Load(path), kPcsOk);
    ASSERT_EQ(doc.RecordCount(), 1);
    EXPECT_STREQ(doc.RecordAt(0)->szName, "b");
}

TEST_F(PcsFileTest, WriteFailureLeavesTheOldFile)
{
    const std::string path = Path("PCS.pcm");
    ASSERT_EQ(PcsWriteFile(path, TwoRecordSet(), PcsSumRule::Plain), kPcsOk);
    const std::vector<uint8_t> before = ReadBytes(path);
    // The parent folder does not exist, so the write fails before anything is created.
    EXPECT_EQ(PcsWriteFile(Path("no/such/folder/PCS.pcm"), TwoRecordSet(), PcsSumRule::Plain), kPcsWriteFailed);
    // A folder where the file should be: the rename fails and nothing is left over.
    fs::create_directory(Path("taken.pcm"));
    EXPECT_EQ(PcsWriteFile(Path("taken.pcm"), TwoRecordSet(), PcsSumRule::Plain), kPcsWriteFailed);
    // The set object reports a failed store as 0, never as a negative (true) value.
    CPcsSet doc;
    // The failed store answers 0 and keeps kPcsWriteFailed for GetLoadError.
    EXPECT_EQ(doc.Store(Path("taken.pcm")), 0);
    EXPECT_EQ(doc.GetLoadError(), kPcsWriteFailed);
    EXPECT_EQ(ReadBytes(path), before);
    // The folder holds just two entries, PCS.pcm and the taken.pcm folder, so neither failed write
    // left a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

namespace {
std::vector<uint8_t> g_imported;
// An importer stub that keeps the bytes it was handed and marks the set converted, so tests can
// see what followed the magic.
int RecordImport(CPcsSet& set, const uint8_t* rest, size_t size)
{
    g_imported.assign(rest, rest + size);
    set.SetConverted(1);
    return 1;
}
} // namespace

TEST_F(PcsFileTest, OlderFormatsGoToTheirImporters)
{
    // Four bytes of older magic, then the payload; the importer receives only what follows those
    // four bytes.
    const std::vector<uint8_t> cfg = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB};
    const std::vector<uint8_t> hln = {0x16, 0x10, 0x05, 0x20, 0xCC};
    WriteBytes(Path("old.CFG"), cfg);
    WriteBytes(Path("old.hln"), hln);

    CPcsSet doc;
    EXPECT_EQ(doc.Load(Path("old.CFG")), 0);
    // With no importers set, an older-format file is refused with kPcsNoImporter rather than
    // parsed as a set.
    EXPECT_EQ(doc.GetLoadError(), kPcsNoImporter);
    // Both slots get the same stub, so the test checks the payload handed over, not which slot
    // ran.
    doc.SetImporters(RecordImport, RecordImport);
    ASSERT_EQ(doc.Load(Path("old.CFG")), 1);
    EXPECT_EQ(doc.GetLoadError(), kPcsOk);
    EXPECT_EQ(g_imported, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(doc.IsConverted(), 1);
    ASSERT_EQ(doc.Load(Path("old.hln")), 1);
    EXPECT_EQ(g_imported, (std::vector<uint8_t>{0xCC}));

    // A ".hln" name without the older magic must be a set file.
    WriteBytes(Path("odd.hln"), {0x00, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(doc.Load(Path("odd.hln")), 0);
    // With five bytes in the file, the bad magic is reported rather than truncation.
    EXPECT_EQ(doc.GetLoadError(), kPcsBadMagic);

    // An importer that refuses its file fails the load.
    doc.SetImporters([](CPcsSet&, const uint8_t*, size_t) { return 0; }, RecordImport);
    EXPECT_EQ(doc.Load(Path("old.CFG")), 0);
    EXPECT_EQ(doc.GetLoadError(), kPcsImportFailed);
}

TEST_F(PcsFileTest, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    // Nobody ever writes to this pipe: opening it for reading would wait for ever.
    const std::string pipe = Path("pipe.cfg");
    // A pipe that no process ever opens for writing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<uint8_t> bytes{1, 2, 3};
    // ReadWholeFile refuses the pipe without blocking and leaves the output vector as it was.
    EXPECT_EQ(ReadWholeFile(pipe, 1024, bytes), ReadResult::Unreadable);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    CPcsSet doc;
    doc.SetImporters(RecordImport, RecordImport);
    // Even with importers set, the object reports an open failure and never hands the pipe to an
    // importer.
    EXPECT_EQ(doc.Load(pipe), 0);
    EXPECT_EQ(doc.GetLoadError(), kPcsOpenFailed);
}
