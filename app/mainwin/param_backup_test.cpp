// The parameter backup on the application object with the simulated printer's program folder: a backup written
// and restored gives the block and the set back; a backup that is not whole and sound changes nothing; a backup
// without a set restores the parameters only; the failures of writing one.
#include "app/core/testing/app_fixture.h"
#include "app/mainwin/param_backup.h"
#include "common/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class ParamBackup : public AppFixtureBase, public ::testing::Test
{
  public:
    // The commands' owners as the main window hands them over.
    param_backup::Owners Owners()
    {
        CVelkorApp& a = *app;
        return {a.Settings(), a.ProgramFiles(), a.ConfigSet(),
                [&a](BOOL setDefaults) { return a.ConfigLoad().LoadPrinterConfig(setDefaults); }};
    }
    void SetUp() override
    {
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        for (const char* name : {"sysparam.cfg", "sysparam.cfg.dat", "PCS.pcm"})
            fs::copy_file(std::string(VELKOR_SIMPRINTER) + "/" + name, BinPath(name));
        ASSERT_TRUE(app->ConfigLoad().LoadPrinterConfig(FALSE));
        // The block as the program holds it once the set is loaded and the parameters applied.
        app->Settings().Apply(TRUE, TRUE);
        backup = scratch.Path() + "/params.cbk";
    }

    std::vector<uint8_t> Block() const
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&app->Settings().MutableParam());
        return std::vector<uint8_t>(p, p + sizeof app->Settings().Param());
    }
    // Every byte of the block changed, so that a restore that leaves one out shows.
    void ScrambleBlock()
    {
        auto* p = reinterpret_cast<uint8_t*>(&app->Settings().MutableParam());
        for (size_t i = 0; i < sizeof app->Settings().Param(); ++i)
            p[i] = uint8_t(p[i] ^ 0x5A);
    }
    // The block expected after a restore: the backup's, with the kept bytes of the block it replaced and the check
    // word the save computes over that.
    static std::vector<uint8_t> Restored(std::vector<uint8_t> block, const std::vector<uint8_t>& kept)
    {
        std::copy(kept.begin(), kept.end(), block.begin() + 176);
        const uint32_t sum = CalcParamSum(block.data(), kPrintParamSumOffset);
        std::memcpy(block.data() + kPrintParamSumOffset, &sum, 4);
        return block;
    }
    // A backup with its sum made right again after a change.
    static void Resum(std::vector<uint8_t>& file)
    {
        const size_t body = file.size() - 4;
        const uint32_t sum = CalcByteSum(file.data(), uint32_t(body));
        std::memcpy(file.data() + body, &sum, 4);
    }

    std::string backup;
};

TEST_F(ParamBackup, WrittenAndRestoredGivesTheBlockAndTheSetBack)
{
    const std::vector<uint8_t> block = Block();
    const std::vector<uint8_t> set = ReadBytes(BinPath("PCS.pcm"));
    ASSERT_EQ(param_backup::Backup(Owners(), backup), 0u);
    const std::vector<uint8_t> file = ReadBytes(backup);
    const std::vector<uint8_t> saved = ReadBytes(BinPath("tmp.dat"));
    ASSERT_EQ(file.size(), param_backup::kBlockSize + saved.size() + 4);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), file.begin() + param_backup::kBlockSize))
        << "the set as its save writes it, which stays in the program folder";

    ScrambleBlock();
    const std::vector<uint8_t> scrambled = Block();
    const std::vector<uint8_t> kept(scrambled.begin() + 176, scrambled.begin() + 192);
    AppFixtureBase::WriteBytes(BinPath("PCS.pcm"), "x", 1);
    ASSERT_EQ(param_backup::Restore(Owners(), backup), 0u);
    EXPECT_EQ(ReadBytes(BinPath("PCS.pcm")), saved) << "the embedded set written as it is";
    EXPECT_EQ(saved, set) << "the main program's save writes the set as it was read";
    const std::vector<uint8_t> now = Block();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), now.begin() + 176)) << "the medium's geometry stays";
    EXPECT_TRUE(now == Restored(block, kept)) << "the block back, loaded and applied";
    ASSERT_NE(app->ConfigSet().GetHeader(), nullptr) << "the set loaded";
}

// A file that is not whole and sound is refused with 403, and neither the block nor the set changes.
TEST_F(ParamBackup, AnUnsoundBackupChangesNothing)
{
    ASSERT_EQ(param_backup::Backup(Owners(), backup), 0u);
    const std::vector<uint8_t> good = ReadBytes(backup);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"one byte short of a block and its sum",
         [](std::vector<uint8_t>& f) { f.resize(param_backup::kMinSize - 1); }},
        {"a flipped byte", [](std::vector<uint8_t>& f) { f[1000] ^= 0x10; }},
        {"a flipped byte of the sum", [](std::vector<uint8_t>& f) { f.back() ^= 0x01; }},
        {"the embedded set's own sum wrong",
         [](std::vector<uint8_t>& f) {
             f[f.size() - 5] ^= 0x01; // the set's last byte: its checksum
             Resum(f);
         }},
        {"bytes after the embedded set",
         [](std::vector<uint8_t>& f) {
             f.insert(f.end() - 4, uint8_t(7));
             Resum(f);
         }},
        {"no file at all", nullptr},
    };
    ScrambleBlock();
    const std::vector<uint8_t> block = Block();
    const std::vector<uint8_t> set = ReadBytes(BinPath("PCS.pcm"));
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        std::string path = scratch.Path() + "/missing.cbk";
        if (c.spoil) {
            c.spoil(file);
            path = backup;
            WriteBytes(path, file.data(), file.size());
        }
        EXPECT_EQ(param_backup::Restore(Owners(), path), param_backup::kFileRefused) << c.what;
        EXPECT_TRUE(Block() == block) << c.what;
        EXPECT_EQ(ReadBytes(BinPath("PCS.pcm")), set) << c.what;
    }
}

// A backup of a block and its sum only holds no set: the parameters come back, "PCS.pcm" stays as it is.
TEST_F(ParamBackup, ABackupWithoutASetRestoresTheParametersOnly)
{
    const std::vector<uint8_t> block = Block();
    const std::vector<uint8_t> file = param_backup::Make(app->Settings().Param(), {});
    ASSERT_EQ(file.size(), param_backup::kMinSize);
    WriteBytes(backup, file.data(), file.size());
    const std::vector<uint8_t> set = ReadBytes(BinPath("PCS.pcm"));
    ScrambleBlock();
    const std::vector<uint8_t> scrambled = Block();
    const std::vector<uint8_t> kept(scrambled.begin() + 176, scrambled.begin() + 192);
    ASSERT_EQ(param_backup::Restore(Owners(), backup), 0u);
    EXPECT_EQ(ReadBytes(BinPath("PCS.pcm")), set);
    EXPECT_TRUE(Block() == Restored(block, kept));
}

TEST_F(ParamBackup, WritingABackupThatCannotBeMade)
{
    // The set's save has nowhere to go: a folder stands where it is written.
    fs::create_directories(BinPath("tmp.dat"));
    EXPECT_EQ(param_backup::Backup(Owners(), backup), param_backup::kSetNotSaved);
    EXPECT_FALSE(fs::exists(backup));
    fs::remove(BinPath("tmp.dat"));
    EXPECT_EQ(param_backup::Backup(Owners(), scratch.Path() + "/no/such/folder/params.cbk"),
              param_backup::kFileNotMade);
}

// The set saved, then gone or no longer a file before it is read back: 401, and no backup is written.
TEST_F(ParamBackup, ASavedSetThatCannotBeReadBackGives401)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"removed", [](const std::string& p) { fs::remove(p); }},
        {"replaced by a folder",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
        {"replaced by a named pipe",
         [](const std::string& p) {
             fs::remove(p);
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto saveThenSpoil = [&](const std::string& saved) {
            if (!app->ConfigSet().SaveToFile(saved.c_str())) return false;
            c.spoil(saved);
            return true;
        };
        EXPECT_EQ(param_backup::Backup(Owners(), backup, saveThenSpoil), param_backup::kSetNotSaved);
        EXPECT_FALSE(fs::exists(backup));
        fs::remove_all(BinPath("tmp.dat"));
    }
}

} // namespace
