/*
 * Tests the ink curve file functions on files in a scratch folder. The fixture scans that folder
 * at construction so that relative names passed to ReadInkFile resolve into it; FileBytes builds a
 * valid file whose four curve blocks are told apart by their fill, and Put writes bytes under a
 * name. The cases cover the block rotation on reading, refusal of a bad sum or short file, a write
 * and read round trip, and the scan's filtering and order.
 */
#include "app/formats/ink_files.h"
#include "common/byte_order.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"
#include "platform/kernel/testing/test_util.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class InkFiles : public ::testing::Test
{
  public:
    // The trailing "/" matters: ReadInkFile joins folder and name without adding one.
    InkFiles() { man.ScanFolder(scratch.Path() + "/"); }

    // A file whose block f is filled with 0x10 + f, the rest with a pattern, the loaded word 0, the sum good.
    static std::vector<uint8_t> FileBytes()
    {
        std::vector<uint8_t> f(kInkCurveFileBytes);
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = uint8_t(i * 7 + 3);
        for (int b = 0; b < 4; ++b)
            std::memset(&f[4 + size_t(b) * 200], 0x10 + b, 200);
        // Zero in the file lets the tests see that reading sets the flag rather than copying it.
        StoreLeU32(&f[1620], 0);
        // The sum is computed last, over every byte already set.
        StoreLeU32(&f[1748], CalcByteSum(f.data(), 1748));
        return f;
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream o(scratch / name, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    kernel_test::ScratchDir scratch;
    CInkCurveFileMan man;
};

TEST_F(InkFiles, ReadingRotatesTheBlocksAndSetsTheLoadedFlag)
{
    const auto file = FileBytes();
    Put("curve.ifg", file);
    tag_InkCurveCfg cfg{};
    ASSERT_TRUE(man.ReadInkFile("curve", &cfg, 0));
    // File block 0 is record block 3, file blocks 1..3 are record blocks 0..2.
    const int fileBlockOf[4] = {1, 2, 3, 0};
    for (int k = 0; k < 4; ++k)
        for (uint8_t b : cfg.Curve[k])
            ASSERT_EQ(b, 0x10 + fileBlockOf[k]) << "block " << k;
    EXPECT_EQ(cfg.bLoaded, 1u);
    EXPECT_EQ(cfg.dwFirst, LoadLeU32(&file[0]));
    EXPECT_EQ(std::memcmp(cfg.data804, &file[804], 816), 0);
    EXPECT_EQ(std::memcmp(cfg.data1624, &file[1624], 124), 0);
    EXPECT_EQ(cfg.dwSum, LoadLeU32(&file[1748]));

    // The name with its extension, and the full path, find the same file; no record asked for: only the check.
    EXPECT_TRUE(man.ReadInkFile("curve.ifg", nullptr, 0));
    EXPECT_TRUE(man.ReadInkFile((scratch / "curve.ifg").c_str(), nullptr, 1));
    // With bFullPath the bare "curve" is used as a path of its own, outside the scratch folder, so
    // it is not found.
    EXPECT_FALSE(man.ReadInkFile("curve", nullptr, 1));
}

TEST_F(InkFiles, AWrongSumOrAShortFileIsRefused)
{
    auto wrong = FileBytes();
    // Byte 900 lies in data804, so only the sum catches it; 1751 is one byte short of the record.
    wrong[900] ^= 0x40;
    auto shorter = FileBytes();
    shorter.resize(1751);
    for (const auto& bytes : {wrong, shorter}) {
        Put("bad.ifg", bytes);
        tag_InkCurveCfg cfg{};
        cfg.dwFirst = 77;
        const CLogCapture log;
        EXPECT_FALSE(man.ReadInkFile("bad", &cfg, 0));
        EXPECT_TRUE(log.Contains("app", "bad.ifg refused")) << "told with the file's name";
        // On refusal the output record keeps its earlier contents.
        EXPECT_EQ(cfg.dwFirst, 77u); // untouched
        EXPECT_EQ(cfg.bLoaded, 0u);
    }
    EXPECT_FALSE(man.ReadInkFile("missing", nullptr, 0));
}

TEST_F(InkFiles, AWrittenFileReadsBackEqual)
{
    tag_InkCurveCfg cfg{};
    InkCurveFromFile(FileBytes().data(), cfg);
    // The flag must be 1 for the final comparison, since reading back sets it.
    cfg.bLoaded = 1;
    for (int k = 0; k < 4; ++k)
        cfg.Curve[k][k] = uint8_t(0xA0 + k);
    const std::string path = scratch / "out.ifg";
    ASSERT_TRUE(CInkCurveFileMan::WriteInkFile(path, cfg));
    EXPECT_EQ(std::filesystem::file_size(path), kInkCurveFileBytes);
    tag_InkCurveCfg back{};
    ASSERT_TRUE(man.ReadInkFile(path.c_str(), &back, 1));
    // The byte sum does not depend on where the blocks lie: the record's own sum is the file's.
    cfg.dwSum = CalcByteSum(&cfg, 1748);
    // The comparison covers every byte, the flag and the sum included.
    EXPECT_EQ(std::memcmp(&back, &cfg, sizeof cfg), 0);
}

TEST_F(InkFiles, ScanListsTheConfigurationsByNameWithoutRegardToCase)
{
    // Only "b.ifg", "A.IFG" and "a2.Ifg" end in the extension; "ifg" has no dot and "x.ifg.bak"
    // ends otherwise.
    for (const char* name : {"b.ifg", "A.IFG", "a2.Ifg", "c.txt", "ifg", "x.ifg.bak"})
        Put(name, FileBytes());
    // A directory with a matching name is not a regular file and must not be counted.
    std::filesystem::create_directory(scratch / "d.ifg");
    man.ScanFolder(scratch.Path() + "/");
    ASSERT_EQ(man.GetCount(), 3);
    std::string name;
    // Compared case-blind, "A" is a prefix of "a2" and sorts first; "b" comes last.
    const char* expected[] = {"A", "a2", "b"};
    for (int i = 0; i < 3; ++i) {
        man.GetName(name, i);
        EXPECT_EQ(name, expected[i]);
    }
    EXPECT_THROW(man.GetName(name, 3), std::invalid_argument);
    EXPECT_THROW(man.GetName(name, -1), std::invalid_argument);
    EXPECT_TRUE(man.IsNameExist("A"));
    // IsNameExist is exact, so the lower-case name is not found.
    EXPECT_FALSE(man.IsNameExist("a"));
    std::string path;
    man.GetFilePath(path, "A");
    EXPECT_EQ(path, scratch / "A.ifg");
    EXPECT_EQ(InkCfgFolder("/opt/velkor"), "/opt/velkor/InkCfg/");
}

} // namespace
