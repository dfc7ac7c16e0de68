// Print records: appending with the marks beside a print file, reading past damaged records, the upkeep of the
// file, the texts of a record and the daily export.
#include "app/formats/print_record.h"

#include "app/formats/testing/folder_fixture.h"
#include "common/checksum.h"
#include "platform/kernel/clock.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace {

// Each test gets a program folder from ProgramFolderFixture, the formats language pack in the
// resource chain (the result texts below are its strings), and a virtual clock that stays in scope
// for the whole test.
class PrintRecordTest : public ::testing::Test, public ProgramFolderFixture
{
  protected:
    // clock is declared before clockScope, so it is constructed before the scope takes it;
    // swapping the two members would hand the scope an unbuilt clock.
    PrintRecordTest() : clockScope(clock)
    {
        auto pack = std::make_shared<CResourcePack>();
        std::string error;
        // A failed load is reported with the loader's error, and the result-text checks then show
        // the missing strings.
        EXPECT_TRUE(pack->LoadFile(FORMATS_LANGUAGE_PACK, &error)) << error;
        CResourceChain::Get().AddModule("PrintRecordTest", pack);
    }
    // The module added by each test is taken out again, so none outlives its test.
    ~PrintRecordTest() override { CResourceChain::Get().RemoveModule("PrintRecordTest"); }

    std::string file = PrintRecordFilePath(appDir);
    std::string printFile = BinPath("poster.prt");

    // An unsealed record: the marker is wrong on purpose, to show the writer sets its own; mode 1
    // is a print file chosen by the operator, which is what earns a mark; 40 of 100 passes gives
    // 40%.
    tag_PRINT_RECORD Record(uint32_t id, uint32_t mode = 1, uint32_t result = print_result::Make(0))
    {
        tag_PRINT_RECORD r{};
        r.dwMarker = 0x12345678; // the writer sets its own
        r.Task.nTaskID = id;
        r.Task.Images[0].nMode = mode;
        // printFile must fit szPath with its terminator, since the writer only marks a path that
        // ends inside the field.
        std::strcpy(r.Task.Images[0].szPath, printFile.c_str());
        r.dwResult = result;
        r.nPassTotal = 100;
        r.nPassDone = 40;
        return r;
    }
    // A file of the given records, each made good (sealed) or left as it is.
    void WriteRecords(const std::vector<tag_PRINT_RECORD>& records)
    {
        // The REC folder is made here because these bytes bypass AppendPrintRecord, which would
        // make it.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        WriteBytes(file, records.data(), records.size() * sizeof(tag_PRINT_RECORD));
    }
    // The marker is set before the sum because the sum covers bytes 0..2371, the marker included.
    static tag_PRINT_RECORD Sealed(tag_PRINT_RECORD r)
    {
        r.dwMarker = kPrintRecordMarker;
        r.dwSum = PrintRecordSum(r);
        return r;
    }
    // Task ids in file order, to check which records survived and in what order.
    static std::vector<uint32_t> Ids(const std::vector<tag_PRINT_RECORD>& records)
    {
        std::vector<uint32_t> ids;
        for (const auto& r : records)
            ids.push_back(r.Task.nTaskID);
        return ids;
    }

    CVirtualClock clock;
    CClockScope clockScope;
};

TEST_F(PrintRecordTest, AppendSealsWholeRecords)
{
    tag_PRINT_RECORD first = Record(1);
    ASSERT_TRUE(AppendPrintRecord(file, &first));
    EXPECT_EQ(first.dwMarker, kPrintRecordMarker);
    // 2372 is the offset of dwSum: the sum covers everything before it.
    EXPECT_EQ(first.dwSum, CalcByteSum(&first, 2372));

    // A torn tail (a write cut short elsewhere) is cut back before the next record goes on.
    const std::vector<uint8_t> one = ReadBytes(file);
    ASSERT_EQ(one.size(), 2376u);
    std::vector<uint8_t> torn = one;
    // 2376 + 100 bytes of 0xAB; the append must cut back to 2376 before writing, giving 4752.
    torn.resize(one.size() + 100, 0xAB);
    WriteBytes(file, torn.data(), torn.size());
    tag_PRINT_RECORD second = Record(2);
    ASSERT_TRUE(AppendPrintRecord(file, &second));

    const PrintRecordFile found = ReadPrintRecords(file);
    EXPECT_EQ(found.length, 2u * 2376);
    EXPECT_EQ(found.damaged, 0u);
    EXPECT_EQ(Ids(found.records), (std::vector<uint32_t>{1, 2}));
    // Record left the print-mode slot at 0, so the reader's clearing and resealing give the same
    // bytes as the sealed record.
    EXPECT_EQ(std::memcmp(&found.records[1], &second, sizeof second), 0);

    EXPECT_FALSE(AppendPrintRecord(file, nullptr));
    WriteBytes(printFile, "x", 1);
    tag_PRINT_RECORD lost = Record(3);
    // poster.prt is a regular file, so the folder cannot be made under it and nothing is appended.
    EXPECT_FALSE(AppendPrintRecord(BinPath("poster.prt") + "/under-a-file.dat", &lost));
}

TEST_F(PrintRecordTest, MarksOnlyForFinishedAndFailedPrintFiles)
{
    WriteBytes(printFile, "x", 1);
    struct Case
    {
        const char* name;
        uint32_t mode;
        uint32_t result;
        bool marked;
    };
    const Case cases[] = {
        {"finished", 1, print_result::Make(print_result::kFinished), true},
        {"failed", 1, print_result::Make(print_result::kFailed, 79), true},
        {"stopped", 1, print_result::Make(print_result::kStopped), false},
        {"handed over by a RIP", 0, print_result::Make(print_result::kFinished), false},
    };
    // The mark is compared with this time, taken before the appends; this holds only while the
    // virtual clock does not move.
    SYSTEMTIME now;
    GetLocalTime(&now);
    for (const Case& c : cases) {
        // Each case starts without a marks file, so it sees only its own mark.
        std::filesystem::remove(PrintMarksFilePath(printFile));
        tag_PRINT_RECORD r = Record(7, c.mode, c.result);
        ASSERT_TRUE(AppendPrintRecord(file, &r)) << c.name;
        // An unmarked case expects no bytes, with the marks file absent.
        const std::vector<uint8_t> marks = ReadBytes(printFile + ".rtk");
        if (!c.marked) {
            EXPECT_TRUE(marks.empty()) << c.name;
            continue;
        }
        // One mark is one SYSTEMTIME of 16 bytes.
        ASSERT_EQ(marks.size(), 16u) << c.name;
        EXPECT_EQ(std::memcmp(marks.data(), &now, 16), 0) << c.name;
    }
    // Marks add up.
    for (uint32_t id : {8, 9}) {
        tag_PRINT_RECORD r = Record(id);
        ASSERT_TRUE(AppendPrintRecord(file, &r));
    }
    EXPECT_EQ(ReadBytes(printFile + ".rtk").size(), 32u);
}

// The marks file's name in the print file's folder is a link (to a file of the operator's, or to none) or a pipe:
// the record is kept, the mark is not written through it, and nothing waits.
TEST_F(PrintRecordTest, AMarksFileThatIsALinkOrAPipeIsNotWrittenThrough)
{
    WriteBytes(printFile, "x", 1);
    const std::string marks = PrintMarksFilePath(printFile);
    const std::string victim = printFile + ".victim";
    const std::string missing = printFile + ".missing";
    for (const char* kind : {"a link to a file", "a link to no file", "a pipe"}) {
        std::filesystem::remove(marks);
        WriteBytes(victim, "kept", 4);
        const std::string k = kind;
        // The writer opens with O_NONBLOCK; a write-only open of a pipe with no reader fails at
        // once instead of waiting.
        if (k == "a pipe")
            ASSERT_EQ(::mkfifo(marks.c_str(), 0644), 0);
        else
            std::filesystem::create_symlink(k == "a link to a file" ? victim : missing, marks);
        tag_PRINT_RECORD r = Record(11);
        // A failed mark is only logged: the record is still appended and true is returned.
        EXPECT_TRUE(AppendPrintRecord(file, &r)) << kind;
        EXPECT_EQ(ReadBytes(victim), std::vector<uint8_t>({'k', 'e', 'p', 't'})) << kind;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing))) << kind;
    }
    std::filesystem::remove(marks);
}

TEST_F(PrintRecordTest, DamagedRecordsArePassedOver)
{
    // Six records, the third damaged: five listed, oldest first, and the file left as it is (one damaged record is
    // no reason to rewrite).
    std::vector<tag_PRINT_RECORD> records;
    for (uint32_t id = 1; id <= 6; ++id)
        records.push_back(Sealed(Record(id)));
    // Flipping the lowest bit of the sum damages the third record (id 3).
    records[2].dwSum ^= 1;
    WriteRecords(records);
    PrintRecordFile found = ReadPrintRecords(file);
    EXPECT_EQ(found.count, 6u);
    EXPECT_EQ(found.damaged, 1u);
    EXPECT_EQ(Ids(found.records), (std::vector<uint32_t>{1, 2, 4, 5, 6}));
    // 6 records is within kPrintRecordsMax and 1 damaged is not above two, so there is no rewrite.
    EXPECT_FALSE(TidyPrintRecordFile(file, found));
    EXPECT_EQ(ReadBytes(file).size(), 6u * 2376);

    // Three damaged (a wrong marker counts as much as a wrong sum): the rewrite keeps every good one.
    records[3].dwMarker = 0;
    // Resealing after clearing the marker leaves the sum right, so only the marker fails.
    records[3].dwSum = PrintRecordSum(records[3]);
    // A field under the sum changed after sealing: the sum is wrong. Ids 3, 4 and 5 are now
    // damaged.
    records[4].Task.Settings.nPassCount ^= 2;
    WriteRecords(records);
    found = ReadPrintRecords(file);
    EXPECT_EQ(found.damaged, 3u);
    // Three damaged is above two, so the file is rewritten with ids 1, 2 and 6.
    EXPECT_TRUE(TidyPrintRecordFile(file, found));
    EXPECT_EQ(Ids(ReadPrintRecords(file).records), (std::vector<uint32_t>{1, 2, 6}));

    // Nothing good: the file goes.
    for (auto& r : records)
        r.dwMarker = 1;
    WriteRecords(records);
    found = ReadPrintRecords(file);
    EXPECT_TRUE(found.records.empty());
    // No good record is left, so the file is removed and true returned.
    EXPECT_TRUE(TidyPrintRecordFile(file, found));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(ReadPrintRecords(file).opened);
}

TEST_F(PrintRecordTest, AboveTheLimitTheNewestAreKept)
{
    std::vector<tag_PRINT_RECORD> records;
    records.reserve(10001);
    // 10001 × 2376 = 23,762,376 bytes, above the 4,194,304 that makes the file full.
    for (uint32_t id = 1; id <= 10001; ++id) {
        // Written by a program whose tasks had a print mode: the record holds that program's print-mode slot.
        tag_PRINT_RECORD r = Record(id);
        // The reader zeroes this slot and reseals; without the reseal the written-back records
        // would fail their sums.
        r.Task.qwPrtModeSlot = 0x10000u + id;
        records.push_back(Sealed(r));
    }
    WriteRecords(records);
    const PrintRecordFile found = ReadPrintRecords(file);
    EXPECT_TRUE(found.IsFull());
    ASSERT_EQ(found.records.size(), 10001u);
    // 10001 is above 10000, so the first kept index is 10001 − 5000 = 5001, i.e. ids 5002..10001.
    EXPECT_TRUE(TidyPrintRecordFile(file, found));
    const PrintRecordFile kept = ReadPrintRecords(file);
    EXPECT_EQ(kept.damaged, 0u) << "the records written back are whole";
    ASSERT_EQ(kept.records.size(), 5000u);
    EXPECT_EQ(kept.records.front().Task.nTaskID, 5002u);
    EXPECT_EQ(kept.records.back().Task.nTaskID, 10001u);
    // 5000 records with none damaged is below both limits: no rewrite.
    EXPECT_FALSE(TidyPrintRecordFile(file, kept));
}

SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s)
{
    // Fields not set (day of week, milliseconds) stay zero.
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    return t;
}

TEST_F(PrintRecordTest, RowTexts)
{
    // 2026 prints 26; 1999 and 2000 both print 00, since only years above 2000 lose 2000.
    EXPECT_EQ(PrintRecordTimeText(At(2026, 3, 7, 9, 5, 0)), "26-03-07 09:05");
    EXPECT_EQ(PrintRecordTimeText(At(1999, 12, 31, 23, 59, 0)), "00-12-31 23:59");
    EXPECT_EQ(PrintRecordTimeText(At(2000, 1, 1, 0, 0, 0)), "00-01-01 00:00");

    struct Span
    {
        const char* name;
        SYSTEMTIME start, end;
        const char* text;
    };
    const Span spans[] = {
        {"same hour", At(2026, 5, 4, 10, 0, 50), At(2026, 5, 4, 10, 2, 10), "00:01:20"},
        {"across midnight", At(2026, 5, 4, 23, 30, 0), At(2026, 5, 5, 0, 15, 30), "00:45:30"},
        {"a month's end", At(2026, 1, 31, 23, 0, 0), At(2026, 2, 1, 1, 0, 0), "02:00:00"},
        {"a leap month's end", At(2028, 2, 28, 12, 0, 0), At(2028, 3, 1, 12, 0, 0), "48:00:00"},
        {"a year's end", At(2026, 12, 31, 22, 59, 59), At(2027, 1, 1, 0, 0, 0), "01:00:01"},
        {"end before start", At(2026, 5, 4, 10, 0, 0), At(2026, 5, 4, 9, 0, 0), "00:00:00"},
    };
    for (const Span& s : spans) {
        tag_PRINT_RECORD r{};
        r.tmStart = s.start;
        r.tmEnd = s.end;
        EXPECT_EQ(PrintRecordDurationText(r), s.text) << s.name;
    }

    struct Result
    {
        const char* name;
        uint32_t result, done, total;
        const char* text;
    };
    const Result results[] = {
        {"finished", print_result::Make(print_result::kFinished), 100, 100, "完成"},
        {"stopped", print_result::Make(print_result::kStopped), 40, 100, "中止 40%"},
        {"failed", print_result::Make(print_result::kFailed, 79), 3, 8, "失败 37% 错误 79"},
        {"stopped before a pass was counted", print_result::Make(print_result::kStopped), 0, 0, "中止 0%"},
        {"failed without a total", print_result::Make(print_result::kFailed, 5), 7, 0, "失败 0% 错误 5"},
        {"another kind", print_result::Make(5), 1, 2, ""},
    };
    for (const Result& c : results) {
        tag_PRINT_RECORD r{};
        r.dwResult = c.result;
        r.nPassDone = c.done;
        r.nPassTotal = c.total;
        EXPECT_EQ(PrintRecordResultText(r), c.text) << c.name;
    }

    tag_PRINT_RECORD r{};
    r.Task.Settings.fCropX0 = 0;
    r.Task.Settings.fCropX1 = 1000;
    r.Task.Settings.fCropY0 = 100;
    r.Task.Settings.fCropY1 = 600;
    r.Task.Settings.fRepeatX = 2.5f;
    r.Task.Settings.fRepeatY = 1;
    r.Task.Settings.fGapX = 20;
    r.Task.Settings.nPassCount = 6;
    // 2540 mm is what the task size helpers give for these settings; height 600 − 100 = 500; area
    // 2540 × 500 / 1,000,000 = 1.27 sq.m.
    EXPECT_EQ(PrintRecordSizeText(r), "W:2540.0mm H:500.0mm [1.27sq.m] 6P");

    r.dwResult = print_result::Make(print_result::kStopped);
    r.nPassDone = 1;
    r.nPassTotal = 4;
    r.fArea = 1.5f;
    r.fLength = 2250;
    // 1 × 100 / 4 = 25%; fLength 2250 mm shows as 2.25 m.
    EXPECT_EQ(PrintRecordUsageText(r), "中止 25%  1.50sq.m 6Pass 2.25m 1/4");
}

TEST_F(PrintRecordTest, DailyExport)
{
    // Only the date of the time given goes into the name.
    const std::string path = PrintRecordExportPath(appDir, "PRT", At(2026, 3, 7, 9, 5, 0));
    EXPECT_EQ(path, appDir + "/Reports/PRT.2026-03-07.rechis");
    const std::string line =
        PrintRecordExportLine(At(2026, 3, 7, 9, 5, 4), "12", "poster", "W:1.0mm", "00:01:00", "完成");
    EXPECT_EQ(line, "[09.05.04]\r\n TaskID:12 Name:poster Proprity:W:1.0mm Time:00:01:00 Rate:完成\r\n");
    // The first append makes the Reports folder; the file is opened with O_APPEND, so the second
    // line lands after the first.
    ASSERT_TRUE(AppendExportText(path, line)); // the folder is made
    ASSERT_TRUE(AppendExportText(path, line));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), line + line);
}

} // namespace
