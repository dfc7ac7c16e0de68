#include "app/core/print_road.h"
#include "app/core/testing/app_fixture.h"
#include "common/checksum.h"
#include "common/job_records.h"
#include "platform/kernel/clock.h"

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

// Local dates in UTC, so that the virtual clock's wall time names the day.
struct UtcZone
{
    kernel_test::EnvScope tz{"TZ", "UTC0"};
    UtcZone() { tzset(); }
    ~UtcZone() { tzset(); }
};

constexpr int64_t kMarch15Noon = 1773576000000; // 2026-03-15 12:00 UTC
constexpr uint64_t kDayMs = 86400000;

class UsageFile : public AppFixtureBase, public ::testing::Test
{
  public:
    UsageFile() { app->ProgramFiles().SetUsageFile(BinPath("usage.dat")); }

    // A record written by an earlier run: first used 2020-05-06, some counters, the session counters set.
    static tag_USAGE_BLOCK Earlier(uint32_t area)
    {
        tag_USAGE_BLOCK r{};
        r.FirstUse = {2020, 5, 6};
        r.LastStart = {2026, 3, 1};
        r.dwArea0 = area;
        r.wSession[15] = 9;
        r.dwSession1972 = 9;
        r.dwArea1 = 9;
        r.dwLength1 = 9;
        r.reserved1984[0] = 9; // after the cleared bytes: kept
        r.dwCheck = UsageCheckWord(&r, 2312);
        return r;
    }
    void Put(const std::string& path, const tag_USAGE_BLOCK& r) { WriteBytes(path, &r, sizeof r); }

    UtcZone zone;
    CVirtualClock clock{1000000, kMarch15Noon};
    CClockScope clockScope{clock};
};

bool SameDate(const tag_USAGE_DATE& d, uint16_t y, uint8_t m, uint8_t day)
{
    return d.wYear == y && d.bMonth == m && d.bDay == day;
}

TEST_F(UsageFile, LoadTakesTheFileElseItsMirrorElseStartsFromZero)
{
    enum class Copy { Valid, Damaged, PlainSum, Missing };
    const struct
    {
        const char* name;
        Copy primary;
        Copy mirror;
        BOOL valid;
        uint32_t area; // what the block holds afterwards
    } cases[] = {
        {"valid file", Copy::Valid, Copy::Valid, TRUE, 111},
        {"damaged file, valid mirror", Copy::Damaged, Copy::Valid, TRUE, 222},
        {"missing file, valid mirror", Copy::Missing, Copy::Valid, TRUE, 222},
        {"both damaged", Copy::Damaged, Copy::Damaged, FALSE, 0},
        {"plain sums without the addend", Copy::PlainSum, Copy::PlainSum, FALSE, 0},
        {"no files", Copy::Missing, Copy::Missing, FALSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = app->ProgramFiles().UsageFile();
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().find(".damaged-") != std::string::npos) std::filesystem::remove(e);
        std::map<std::string, tag_USAGE_BLOCK> put;
        for (const auto& [file, copy, area] :
             {std::tuple{path, c.primary, 111u}, std::tuple{path + ".bak", c.mirror, 222u}}) {
            std::filesystem::remove(file);
            tag_USAGE_BLOCK r = Earlier(area);
            if (copy == Copy::Damaged) r.dwArea0 ^= 0x40;
            if (copy == Copy::PlainSum) r.dwCheck = CalcByteSum(&r, 2312);
            if (copy != Copy::Missing) {
                Put(file, r);
                put[file] = r;
            }
        }
        tag_USAGE_BLOCK block;
        std::memset(&block, 0xEE, sizeof block);
        EXPECT_EQ(app->Usage().Load(&block), c.valid);
        EXPECT_EQ(block.dwArea0, c.area);
        if (c.valid)
            EXPECT_TRUE(SameDate(block.FirstUse, 2020, 5, 6));
        else
            EXPECT_TRUE(SameDate(block.FirstUse, 2026, 3, 15));
        EXPECT_TRUE(SameDate(block.LastStart, 2026, 3, 15));
        // The session counters are cleared at each start; the bytes after them stay.
        for (uint16_t w : block.wSession)
            EXPECT_EQ(w, 0);
        EXPECT_EQ(block.dwSession1972, 0u);
        EXPECT_EQ(block.dwArea1, 0u);
        EXPECT_EQ(block.dwLength1, 0u);
        EXPECT_EQ(block.reserved1984[0], c.valid ? 9 : 0);
        // Copies that could not be taken are not left to be written over: each is moved aside whole, under its
        // name with the day and time.
        if (c.valid) continue;
        for (const auto& [file, r] : put) {
            EXPECT_FALSE(std::filesystem::exists(file)) << file;
            int kept = 0;
            const std::string prefix = std::filesystem::path(file).filename().string() + ".damaged-20260315-";
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                if (!e.path().filename().string().starts_with(prefix)) continue;
                const std::vector<uint8_t> bytes = ReadBytes(e.path().string());
                kept += bytes.size() == sizeof r && std::memcmp(bytes.data(), &r, sizeof r) == 0;
            }
            EXPECT_EQ(kept, 1) << file;
        }
    }
}

TEST_F(UsageFile, ADamagedFileWithAValidMirrorIsRewrittenWholeAtTheNextSave)
{
    tag_USAGE_BLOCK damaged = Earlier(111);
    damaged.dwCheck += 1;
    Put(app->ProgramFiles().UsageFile(), damaged);
    Put(app->ProgramFiles().UsageFile() + ".bak", Earlier(222));
    tag_USAGE_BLOCK block;
    ASSERT_TRUE(app->Usage().Load(&block));
    block.dwArea0 += 5;
    clock.Advance(2 * kDayMs);
    EXPECT_TRUE(app->Usage().Save(&block));
    const std::vector<uint8_t> primary = ReadBytes(app->ProgramFiles().UsageFile());
    ASSERT_EQ(primary.size(), sizeof block);
    EXPECT_EQ(primary, ReadBytes(app->ProgramFiles().UsageFile() + ".bak"));
    EXPECT_EQ(std::memcmp(primary.data(), &block, sizeof block), 0);

    // The next run reads it back, dated by its own day.
    tag_USAGE_BLOCK next;
    ASSERT_TRUE(app->Usage().Load(&next));
    EXPECT_EQ(next.dwArea0, 227u);
    EXPECT_TRUE(SameDate(next.FirstUse, 2020, 5, 6));
    EXPECT_TRUE(SameDate(next.LastStart, 2026, 3, 17));
}

// A damaged file that cannot be moved aside (a folder already stands under the name it would be kept as) is
// neither opened nor written over: the run's saves leave it as it is, and the operator is told.
TEST_F(UsageFile, ADamagedFileThatCannotBeKeptAsideIsNotWrittenOver)
{
    CRecordingMainLink link;
    app->Links().SetMainDlgLink(&link);
    tag_USAGE_BLOCK damaged = Earlier(111);
    damaged.dwArea0 ^= 0x40;
    Put(app->ProgramFiles().UsageFile(), damaged);
    const std::vector<uint8_t> before = ReadBytes(app->ProgramFiles().UsageFile());
    // The name the file would be kept as at this clock's time (12:00:00 UTC), taken by a folder with a file in it.
    const std::string taken = app->ProgramFiles().UsageFile() + ".damaged-20260315-120000";
    std::filesystem::create_directories(taken);
    WriteBytes(taken + "/other", "x", 1);

    tag_USAGE_BLOCK block;
    EXPECT_FALSE(app->Usage().Load(&block));
    EXPECT_EQ(block.dwArea0, 0u);
    EXPECT_EQ(link.calls, (std::vector<std::string>{
                              "LogMessage 0 0 The usage file cannot be read: the usage counters of this run are not "
                              "saved."}));
    block.dwArea0 = 5;
    EXPECT_TRUE(app->Usage().Save(&block));
    EXPECT_TRUE(app->Usage().Save(nullptr));
    EXPECT_EQ(ReadBytes(app->ProgramFiles().UsageFile()), before);
    EXPECT_FALSE(std::filesystem::exists(app->ProgramFiles().UsageFile() + ".bak"))
        << "no mirror made beside it either";
    EXPECT_EQ(ReadBytes(taken + "/other"), std::vector<uint8_t>{'x'});

    // Once the name is free, the next start keeps the file aside and counts again from zero.
    std::filesystem::remove_all(taken);
    clock.Advance(kDayMs);
    EXPECT_FALSE(app->Usage().Load(&block));
    EXPECT_EQ(ReadBytes(app->ProgramFiles().UsageFile() + ".damaged-20260316-120000"), before);
    block.dwArea0 = 5;
    EXPECT_TRUE(app->Usage().Save(&block));
    tag_USAGE_BLOCK back;
    ASSERT_TRUE(app->Usage().Load(&back));
    EXPECT_EQ(back.dwArea0, 5u);
    app->Links().SetMainDlgLink(nullptr);
}

TEST_F(UsageFile, SaveWithoutABlockTakesTheDriversUsageBlock)
{
    tag_USAGE_BLOCK& driver = app->Machine().Driver().GetCurPrinterInfo()->Usage;
    driver.dwLength0 = 4321;
    EXPECT_TRUE(app->Usage().Save(nullptr));
    tag_USAGE_BLOCK back;
    ASSERT_TRUE(app->Usage().Load(&back));
    EXPECT_EQ(back.dwLength0, 4321u);
}

TEST_F(UsageFile, TheFileLivesInTheUsersDataFolderElseInTheProgramFolder)
{
    app->ProgramFiles().SetUsageFile("");
    app->Usage().Choose();
    const std::string folder = scratch.Path() + "/data/JQX";
    EXPECT_EQ(app->ProgramFiles().UsageFile(), folder + "/RURUVID.dat");
    struct stat st
    {
    };
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A data folder that cannot be a private folder (a file in its place): the program folder's file.
    {
        WriteBytes(scratch.Path() + "/blocked", "x", 1);
        kernel_test::EnvScope data("XDG_DATA_HOME", (scratch.Path() + "/blocked").c_str());
        app->ProgramFiles().SetUsageFile("unchanged");
        EXPECT_FALSE(app->Usage().Find());
        EXPECT_EQ(app->ProgramFiles().UsageFile(), "unchanged");
        app->Usage().Choose();
        EXPECT_EQ(app->ProgramFiles().UsageFile(), BinPath("global_usage.dat"));
    }
}

// Jobs far smaller than a counter's unit add up instead of each being cut to nothing; the session counters in
// hundredths, the life-time length in metres, each with its rest below the unit.
TEST(UsageCounting, SmallJobsAddUpToTheMillimetre)
{
    struct Case
    {
        const char* name;
        int jobs;
        float area;     // square metres a job
        float lengthMm; // a job
        uint32_t area0, area0Rest, length0, length0Rest, length1, length1Rest;
    } cases[] = {
        {"three jobs of 0.106 m", 3, 0.0f, 106.0f, 0, 0, 0, 318, 31, 8},
        {"ten jobs of 0.106 m", 10, 0.0f, 106.0f, 0, 0, 1, 60, 106, 0},
        // 0.0115 m2 in all: 885 mm2 a job (rounded to the square millimetre).
        {"13 jobs of 0.0115 m2 in all", 13, 0.0115f / 13.0f, 0.0f, 1, 1505, 0, 0, 0, 0},
        {"nothing printed", 4, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        tag_USAGE_BLOCK u{};
        for (int i = 0; i < c.jobs; ++i)
            CountUsage(u, c.area, c.lengthMm);
        // Both area counters alike; each counter with its rest.
        const std::array<uint32_t, 8> got = {u.dwArea0,   u.dwArea0Rest,   u.dwArea1,   u.dwArea1Rest,
                                             u.dwLength0, u.dwLength0Rest, u.dwLength1, u.dwLength1Rest};
        const std::array<uint32_t, 8> want = {c.area0,   c.area0Rest,   c.area0,   c.area0Rest,
                                              c.length0, c.length0Rest, c.length1, c.length1Rest};
        EXPECT_EQ(got, want) << c.name;
    }
    // A counter at its largest value stays there.
    tag_USAGE_BLOCK full{};
    full.dwArea0 = UINT32_MAX;
    CountUsage(full, 1.0f, 0.0f);
    EXPECT_EQ(full.dwArea0, UINT32_MAX);
    EXPECT_EQ(full.dwArea1, 100u);
}

} // namespace
