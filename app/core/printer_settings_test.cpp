/*
 * Tests the load and save of the parameter block as a pair of files, sysparam.cfg and its mirror
 * sysparam.cfg.dat, in the program folder. A file is taken only when its stored checksum matches
 * CalcParamSum over the bytes before kPrintParamSumOffset. The primary is tried first, then the
 * mirror, and the fix-ups run after every load, whether a file was taken or not. Saves write both
 * files and the checksum, but they are skipped before any load, for an all-zero block, and while
 * files that exist but could not be read are held.
 */
#include "app/core/testing/app_fixture.h"
#include "common/checksum.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class SysParamFile : public AppFixtureBase, public ::testing::Test
{
  public:
    // A block that passes its check, told apart from others by its X resolution.
    static std::unique_ptr<tag_PRINT_PARAM> GoodBlock(float xDpi)
    {
        // Machine type 1 gives start mode 2 after a load, and a clamp time of 20 is fixed to 1.0
        // by a load; the checksum is taken last, over every byte before the sum word, so it covers
        // the fields set above.
        auto b = std::make_unique<tag_PRINT_PARAM>();
        b->fXDpi = xDpi;
        b->nMachineType = 1;
        b->fTileClampS = 20.0f;
        b->dwChecksum = CalcParamSum(b.get(), kPrintParamSumOffset);
        return b;
    }
    void WriteBlock(const std::string& name, const tag_PRINT_PARAM& b, size_t n = sizeof(tag_PRINT_PARAM))
    {
        // An n below the block size writes only the block's first n bytes, which makes the older,
        // cut and short files.
        WriteBytes(BinPath(name), &b, n);
    }
};

// What a load leaves whatever it took: the fix-ups with the OEM values (defaults here) and the loaded flag.
void ExpectFixups(const CVelkorApp& app, const tag_PRINT_PARAM& p)
{
    // Checked after every load case, taken or refused, so these values and the loaded flag come
    // from the fix-ups and not from the file.
    EXPECT_EQ(p.fLoadFixed212, 0.588f);
    EXPECT_EQ(p.dwDropWeights, 0x150E0707u);
    EXPECT_EQ(p.nJetRate, 1u);
    EXPECT_EQ(p.nBidirBaseOffset, 0);
    EXPECT_EQ(p.fWiperSpeed, 3.0f);
    EXPECT_EQ(p.fWiperPulsesPerMm, 1000.0f);
    EXPECT_EQ(p.fHeadSpanMm, 20.0f);
    EXPECT_EQ(p.fCapSpeed, 3.0f);
    EXPECT_EQ(p.fCapPulsesPerMm, 1000.0f);
    EXPECT_EQ(p.nVcomExtra, 0u);
    EXPECT_EQ(p.fPrintOpt168, 100.0f);
    EXPECT_TRUE(app.Settings().Loaded());
}

enum class Primary { Good, Older, WrongSum, TooShort, Empty, Missing };
enum class Mirror { Good, WrongSum, Short, Missing };

struct FileCase
{
    const char* name;
    Primary primary;
    Mirror mirror;
    BOOL result;
    float xDpi; // 0: the block as it was (its marker 5.0)
    // Set only for the row written at kPrintParamOldSize; the load must then set bit 29 of
    // dwPrintOptions.
    bool older;
};

TEST_F(SysParamFile, LoadTakesOnlyABlockThatPassesItsCheck)
{
    const FileCase cases[] = {
        {"good primary", Primary::Good, Mirror::Good, TRUE, 720.0f, false},
        {"older size, no sum", Primary::Older, Mirror::Missing, TRUE, 720.0f, true},
        {"wrong sum, good mirror", Primary::WrongSum, Mirror::Good, TRUE, 360.0f, false},
        {"too short, good mirror", Primary::TooShort, Mirror::Good, TRUE, 360.0f, false},
        {"both bad", Primary::WrongSum, Mirror::WrongSum, FALSE, 0, false},
        {"wrong sum, mirror cut short", Primary::WrongSum, Mirror::Short, FALSE, 0, false},
        {"empty block in both", Primary::Empty, Mirror::Missing, FALSE, 0, false},
        {"no files", Primary::Missing, Mirror::Missing, FALSE, 0, false},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first so that no case sees the files of the one before.
        std::filesystem::remove(BinPath("sysparam.cfg"));
        std::filesystem::remove(BinPath("sysparam.cfg.dat"));
        auto primary = GoodBlock(720.0f);
        switch (c.primary) {
        case Primary::Good:
            WriteBlock("sysparam.cfg", *primary);
            break;
        case Primary::Older:
            WriteBlock("sysparam.cfg", *primary, kPrintParamOldSize);
            break;
        case Primary::WrongSum:
            // Adding one to the stored sum makes it disagree with the bytes while the rest of the
            // block stays good.
            primary->dwChecksum += 1;
            WriteBlock("sysparam.cfg", *primary);
            break;
        case Primary::TooShort:
            // Ten bytes cannot hold a block, so this row expects the load to fall back to the
            // mirror.
            WriteBlock("sysparam.cfg", *primary, 10);
            break;
        case Primary::Empty: {
            // All zero: its sum counts as 6521, which is never accepted, even when stored.
            auto empty = std::make_unique<tag_PRINT_PARAM>();
            empty->dwChecksum = kEmptyParamSum;
            WriteBlock("sysparam.cfg", *empty);
            WriteBlock("sysparam.cfg.dat", *empty);
            break;
        }
        case Primary::Missing:
            break;
        }
        auto mirror = GoodBlock(360.0f);
        // Flipping bit 8 of the stored sum spoils the mirror in the same way.
        if (c.mirror == Mirror::WrongSum) mirror->dwChecksum ^= 0x100;
        if (c.mirror == Mirror::Good || c.mirror == Mirror::WrongSum) WriteBlock("sysparam.cfg.dat", *mirror);
        // This row expects a mirror four bytes short of the block to be refused.
        if (c.mirror == Mirror::Short) WriteBlock("sysparam.cfg.dat", *mirror, kPrintParamSize - 4);

        auto block = std::make_unique<tag_PRINT_PARAM>();
        // These are markers: 5.0 stays only when no file reached the block, and a clamp time of
        // 2.0 is below the limit of 10 that the fix-up enforces, so it stays too.
        block->fXDpi = 5.0f;
        block->fTileClampS = 2.0f;
        // Each case starts unloaded; ExpectFixups then needs the flag set, even by a refused load.
        app->Settings().SetLoaded(false);
        EXPECT_EQ(app->Settings().Load(block.get()), c.result);
        EXPECT_EQ(block->fXDpi, c.xDpi != 0 ? c.xDpi : 5.0f);
        // A rejected file never reaches the block: its clamp time (20.0, fixed up to 1.0) does not show.
        EXPECT_EQ(block->fTileClampS, c.xDpi != 0 ? 1.0f : 2.0f);
        EXPECT_EQ((block->dwPrintOptions & (1u << 29)) != 0, c.older);
        // Start mode 2 comes from the files' machine type 1; with no file taken it stays 0.
        EXPECT_EQ(block->nStartMode, c.xDpi != 0 ? 2u : 0u); // machine type 1 of the files
        ExpectFixups(*app, *block);
    }
}

// A primary file shorter than the block is checked as it would lie over the block: the sum of its bytes but the last
// four against the checksum word, whose bytes the file does not reach are the block's own in memory.
TEST_F(SysParamFile, AShorterPrimaryIsCheckedAsItLiesOverTheBlock)
{
    const auto good = GoodBlock(720.0f);
    const auto* bytes = reinterpret_cast<const uint8_t*>(good.get());
    std::filesystem::remove(BinPath("sysparam.cfg.dat"));
    for (const size_t n : {size_t{1000}, size_t{kPrintParamSize - 2}}) {
        for (const bool matches : {true, false}) {
            SCOPED_TRACE(std::to_string(n) + (matches ? " bytes, matching" : " bytes, not matching"));
            std::vector<uint8_t> file(bytes, bytes + n);
            // The sum covers the file's bytes except its last four, for example 996 of a 1000-byte
            // file.
            const uint32_t sum = CalcParamSum(file.data(), uint32_t(n - 4));
            // The word's last byte always comes from the block.
            const uint32_t word = matches ? sum : sum ^ 0x01000000u;
            // Only the bytes of the word that the file reaches are written into it, low byte
            // first; the rest stays as the block holds it.
            for (size_t i = 0; kPrintParamSumOffset + i < n; ++i)
                file[kPrintParamSumOffset + i] = uint8_t(word >> (8 * i));
            WriteBytes(BinPath("sysparam.cfg"), file.data(), file.size());
            auto block = std::make_unique<tag_PRINT_PARAM>();
            block->fXDpi = 5.0f;
            // The block's own word carries the same value, so the bytes the file leaves out agree
            // with it; in the non-matching case the flipped top byte comes from here.
            block->dwChecksum = word;
            EXPECT_EQ(app->Settings().Load(block.get()), matches ? TRUE : FALSE);
            EXPECT_EQ(block->fXDpi, matches ? 720.0f : 5.0f);
        }
    }
}

TEST_F(SysParamFile, FixupsOfEveryLoad)
{
    struct Case
    {
        const char* name;
        void (*set)(tag_PRINT_PARAM&);
        bool (*check)(const tag_PRINT_PARAM&);
    };
    // Each row sets fields on a fresh block, runs only the fix-ups through ApplyFixups and checks
    // one result; the pairs on either side of a limit show that the limit is strict, e.g. a clamp
    // time of 10.0 stays while 10.5 becomes 1.
    const Case cases[] = {
        {"clamp time above 10 becomes 1", [](tag_PRINT_PARAM& p) { p.fTileClampS = 10.5f; },
         [](const tag_PRINT_PARAM& p) { return p.fTileClampS == 1.0f; }},
        {"clamp time of 10 stays", [](tag_PRINT_PARAM& p) { p.fTileClampS = 10.0f; },
         [](const tag_PRINT_PARAM& p) { return p.fTileClampS == 10.0f; }},
        {"release above 100 becomes 10", [](tag_PRINT_PARAM& p) { p.fTileReleaseMm = 100.5f; },
         [](const tag_PRINT_PARAM& p) { return p.fTileReleaseMm == 10.0f; }},
        {"value above 500 becomes 100", [](tag_PRINT_PARAM& p) { p.fTileValue57880 = 501.0f; },
         [](const tag_PRINT_PARAM& p) { return p.fTileValue57880 == 100.0f; }},
        {"clamp cycles of 6 become 3", [](tag_PRINT_PARAM& p) { p.nTileClampCycles = 6; },
         [](const tag_PRINT_PARAM& p) { return p.nTileClampCycles == 3u; }},
        {"clamp cycles of 5 stay", [](tag_PRINT_PARAM& p) { p.nTileClampCycles = 5; },
         [](const tag_PRINT_PARAM& p) { return p.nTileClampCycles == 5u; }},
        {"machine type 2 starts from the carriage",
         [](tag_PRINT_PARAM& p) {
             p.nMachineType = 2;
             p.nStartMode = 1;
         },
         [](const tag_PRINT_PARAM& p) { return p.nStartMode == 2u; }},
        {"machine type 0 keeps its start mode",
         [](tag_PRINT_PARAM& p) {
             p.nMachineType = 0;
             p.nStartMode = 1;
         },
         [](const tag_PRINT_PARAM& p) { return p.nStartMode == 1u; }},
        {"value 168 above 100 stays", [](tag_PRINT_PARAM& p) { p.fPrintOpt168 = 250.0f; },
         [](const tag_PRINT_PARAM& p) { return p.fPrintOpt168 == 250.0f; }},
        {"motion bits 20..23 take the OEM value, the others stay",
         [](tag_PRINT_PARAM& p) { p.dwMotionFlags = 0xFFFFFFFFu; },
         [](const tag_PRINT_PARAM& p) { return p.dwMotionFlags == 0xFF0FFFFFu; }},
        {"the ink curve word is cleared, its neighbours stay",
         [](tag_PRINT_PARAM& p) { std::memset(p.InkCurve, 0xAB, sizeof p.InkCurve); },
         [](const tag_PRINT_PARAM& p) {
             // Reads the block as bytes to check that only the four bytes from
             // kPrintParamInkCurveFixOffset are cleared, with 0xAB kept on each side.
             const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
             return b[kPrintParamInkCurveFixOffset - 1] == 0xAB && b[kPrintParamInkCurveFixOffset] == 0 &&
                    b[kPrintParamInkCurveFixOffset + 3] == 0 && b[kPrintParamInkCurveFixOffset + 4] == 0xAB;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<tag_PRINT_PARAM>();
        c.set(*p);
        app->Settings().ApplyFixups(*p, false);
        EXPECT_TRUE(c.check(*p));
    }
}

TEST_F(SysParamFile, NothingIsWrittenBeforeALoadNorForAnEmptyBlock)
{
    auto good = GoodBlock(720.0f);
    // No load has run yet, so this save is skipped even for a block that passes its check.
    app->Settings().Save(good.get());
    EXPECT_FALSE(std::filesystem::exists(BinPath("sysparam.cfg")));

    auto block = std::make_unique<tag_PRINT_PARAM>();
    // With no files the load fails but still counts as a load, so in the next save only the empty
    // block keeps anything from being written.
    EXPECT_FALSE(app->Settings().Load(block.get()));
    // The fix-ups made the block non-empty: clear it again to the all-zero block, whose sum is 6521.
    std::memset(block.get(), 0, sizeof *block);
    app->Settings().Save(block.get());
    EXPECT_FALSE(std::filesystem::exists(BinPath("sysparam.cfg")));
    EXPECT_FALSE(std::filesystem::exists(BinPath("sysparam.cfg.dat")));
}

// Parameter files that are there but cannot be taken are kept: the program's own saves leave them as they are,
// until the operator saves the block; with no file there at all (a first start) the program's saves write.
TEST_F(SysParamFile, FilesThatCannotBeReadAreKeptUntilTheOperatorSaves)
{
    auto good = GoodBlock(720.0f);
    // The primary has a wrong sum and the mirror is only 100 bytes, so both files exist and
    // neither can be taken.
    good->dwChecksum += 1;
    WriteBlock("sysparam.cfg", *good);
    WriteBlock("sysparam.cfg.dat", *good, 100);
    const std::vector<uint8_t> primary = ReadBytes(BinPath("sysparam.cfg"));
    const std::vector<uint8_t> mirror = ReadBytes(BinPath("sysparam.cfg.dat"));
    EXPECT_FALSE(app->Settings().Load(&app->Settings().MutableParam()));
    EXPECT_TRUE(app->Settings().SavesHeld());
    // A save by the program itself, named by its reason, leaves both held files exactly as they
    // were.
    app->Settings().SaveUnlessHeld("exit");
    EXPECT_EQ(ReadBytes(BinPath("sysparam.cfg")), primary);
    EXPECT_EQ(ReadBytes(BinPath("sysparam.cfg.dat")), mirror);
    // The operator's save writes both and ends the hold.
    app->Settings().Save(&app->Settings().MutableParam());
    EXPECT_FALSE(app->Settings().SavesHeld());
    EXPECT_EQ(ReadBytes(BinPath("sysparam.cfg")).size(), kPrintParamSize);

    // With neither file there, the refused load does not hold saves, so the program's own save
    // writes.
    std::filesystem::remove(BinPath("sysparam.cfg"));
    std::filesystem::remove(BinPath("sysparam.cfg.dat"));
    EXPECT_FALSE(app->Settings().Load(&app->Settings().MutableParam()));
    EXPECT_FALSE(app->Settings().SavesHeld());
    app->Settings().SaveUnlessHeld("exit");
    EXPECT_EQ(ReadBytes(BinPath("sysparam.cfg.dat")).size(), kPrintParamSize);
}

TEST_F(SysParamFile, SaveWritesPrimaryAndMirrorAlikeAndALoadTakesThemBack)
{
    auto block = std::make_unique<tag_PRINT_PARAM>();
    // The load's result is ignored: it only has to run so that the save below is not skipped, and
    // its fix-ups leave the block non-empty.
    static_cast<void>(app->Settings().Load(block.get()));
    block->fXDpi = 635.0f;
    block->nHeadBase[3][1] = -77;
    app->Settings().Save(block.get());

    const std::vector<uint8_t> primary = ReadBytes(BinPath("sysparam.cfg"));
    ASSERT_EQ(primary.size(), kPrintParamSize);
    EXPECT_EQ(primary, ReadBytes(BinPath("sysparam.cfg.dat")));
    EXPECT_EQ(std::memcmp(primary.data(), block.get(), kPrintParamSize), 0);
    // Save also writes the new checksum into the caller's block.
    EXPECT_EQ(block->dwChecksum, CalcParamSum(block.get(), kPrintParamSumOffset));

    auto again = std::make_unique<tag_PRINT_PARAM>();
    EXPECT_TRUE(app->Settings().Load(again.get()));
    EXPECT_EQ(std::memcmp(again.get(), block.get(), kPrintParamSize), 0);

    // A given path names the pair as well.
    const std::string other = BinPath("other.cfg");
    // The given path is the primary, and the same path with .dat appended is the mirror.
    app->Settings().Save(block.get(), other.c_str());
    EXPECT_EQ(ReadBytes(other), primary);
    EXPECT_EQ(ReadBytes(other + ".dat"), primary);
}

} // namespace
