#pragma once
// Print records: one record for every finished, stopped or failed job, appended to "REC/print_rec.dat" of the
// program folder, a marks file beside each print file with the times it was printed, and the daily text export of
// the report window. The readers (the report window and the usage dialog) take every whole record whose marker and
// sum are right and pass over a damaged one.
#include "common/task_records.h"
#include "platform/kernel/clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One print record (2,376 bytes).
struct tag_PRINT_RECORD
{
    uint32_t dwMarker;       // +0 kPrintRecordMarker, set by the writer
    uint32_t dwReserved4;    // +4 0
    tag_PRINT_TASKITEM Task; // +8 the task as it was handed to the driver
    SYSTEMTIME tmStart;      // +2320 local start time
    SYSTEMTIME tmEnd;        // +2336 local end time
    uint32_t dwResult;       // +2352 bits 24..27 the result kind (print_result); for a failure bits 0..15 the code
    uint32_t nPassTotal;     // +2356 total passes of the job
    uint32_t nPassDone;      // +2360 passes printed
    float fLength;           // +2364 printed length (mm)
    float fArea;             // +2368 printed area (square metres)
    uint32_t dwSum;          // +2372 byte sum of bytes 0..2371
};

static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(tag_PRINT_RECORD) == 2376);
static_assert(offsetof(tag_PRINT_RECORD, dwMarker) == 0);
static_assert(offsetof(tag_PRINT_RECORD, dwReserved4) == 4);
static_assert(offsetof(tag_PRINT_RECORD, Task) == 8);
static_assert(offsetof(tag_PRINT_RECORD, Task.Images[0].nMode) == 24);
static_assert(offsetof(tag_PRINT_RECORD, Task.Images[0].szPath) == 36);
static_assert(offsetof(tag_PRINT_RECORD, Task.Settings.nPassCount) == 1156);
static_assert(offsetof(tag_PRINT_RECORD, Task.szName) == 2112);
static_assert(offsetof(tag_PRINT_RECORD, tmStart) == 2320);
static_assert(offsetof(tag_PRINT_RECORD, tmEnd) == 2336);
static_assert(offsetof(tag_PRINT_RECORD, dwResult) == 2352);
static_assert(offsetof(tag_PRINT_RECORD, nPassTotal) == 2356);
static_assert(offsetof(tag_PRINT_RECORD, nPassDone) == 2360);
static_assert(offsetof(tag_PRINT_RECORD, fLength) == 2364);
static_assert(offsetof(tag_PRINT_RECORD, fArea) == 2368);
static_assert(offsetof(tag_PRINT_RECORD, dwSum) == 2372);

constexpr uint32_t kPrintRecordMarker = 0xF0F0A35C;
constexpr size_t kPrintRecordSumBytes = offsetof(tag_PRINT_RECORD, dwSum);

// The result word of a record.
namespace print_result {
constexpr uint32_t kFinished = 0;
constexpr uint32_t kStopped = 1;           // stopped before the end
constexpr uint32_t kFailed = 2;            // failed; the code in bits 0..15
constexpr uint32_t kStoppedBit = 1u << 24; // set for a stop: such a record leaves no mark beside its file
constexpr uint32_t Kind(uint32_t result)
{
    return (result >> 24) & 0xFu;
}
constexpr uint32_t Code(uint32_t result)
{
    return result & 0xFFFFu;
}
constexpr uint32_t Make(uint32_t kind, uint32_t code = 0)
{
    return ((kind & 0xFu) << 24) | (code & 0xFFFFu);
}
// A job's failure stores the low twelve bits of its code.
constexpr uint32_t kFailureCodeMask = 0xFFF;
constexpr uint32_t Failed(uint32_t code)
{
    return Make(kFailed, code & kFailureCodeMask);
}
} // namespace print_result

// The record file's limits: above this length the report window says the file is full; above kPrintRecordsMax
// records it keeps the newest kPrintRecordsKept.
constexpr uint64_t kPrintRecordFileFull = 4194304;
constexpr size_t kPrintRecordsMax = 10000;
constexpr size_t kPrintRecordsKept = 5000;

// "<program folder>/REC/print_rec.dat".
std::string PrintRecordFilePath(const std::string& appDir);
// "<print file>.rtk".
std::string PrintMarksFilePath(const std::string& printFile);

uint32_t PrintRecordSum(const tag_PRINT_RECORD& record);
// Marker right and sum right.
bool IsGoodPrintRecord(const tag_PRINT_RECORD& record);

// Sets the marker and the sum and appends the whole record to file (made, with its folder, when missing); a file
// that ends in a torn record is first cut back to its last whole record, and a failed write leaves the file as it
// was; the record is synced to the disk (and a file just made, in its folder) before this returns. False when
// nothing was appended or it could not be synced. Then, for a record of a print file chosen by the operator that was
// not stopped, the local time is appended to the file's marks file (a failure there is only logged).
bool AppendPrintRecord(const std::string& file, tag_PRINT_RECORD* record);

// What a reader found in the record file.
struct PrintRecordFile
{
    bool opened = false;                   // the file was there
    uint64_t length = 0;                   // its length in bytes
    size_t count = 0;                      // whole records it holds (length / record size)
    size_t damaged = 0;                    // whole records with a wrong marker or sum
    std::vector<tag_PRINT_RECORD> records; // the good ones, in file order (oldest first)
    bool IsFull() const { return length > kPrintRecordFileFull; }
};

// Reads every whole record of file, passing over damaged ones. The file is not changed.
PrintRecordFile ReadPrintRecords(const std::string& file);
// The same on bytes already read (the fuzz target's entry).
PrintRecordFile ParsePrintRecords(const void* data, size_t size);

// The report window's upkeep after a read: with more than kPrintRecordsMax records the file keeps the newest
// kPrintRecordsKept good ones; with more than two damaged records it keeps every good one; with no good record
// left it is deleted. True when the file was rewritten or deleted.
bool TidyPrintRecordFile(const std::string& file, const PrintRecordFile& found);

// ---- Texts of a record, as the report window and the usage dialog show them.
// "W:%0.1fmm H:%0.1fmm [%0.2fsq.m] %dP" from the task's printed size and pass count.
std::string PrintRecordSizeText(const tag_PRINT_RECORD& record);
// "%02d-%02d-%02d %02d:%02d": year - 2000 (0 up to 2000), month, day, hour, minute, each in two digits.
std::string PrintRecordTimeText(const SYSTEMTIME& time);
// Seconds from start to end as calendar times (0 when the end is not after the start).
int64_t PrintRecordSeconds(const SYSTEMTIME& start, const SYSTEMTIME& end);
// "%02d:%02d:%02d" of the duration (hours may pass 24).
std::string PrintRecordDurationText(const tag_PRINT_RECORD& record);
// Percentage of the passes done, 0 for a record without a total.
int PrintRecordPercent(const tag_PRINT_RECORD& record);
// The result text: finished 51768, stopped 51770 with the percentage, failed 51769 with the percentage and the
// code; empty for another kind.
std::string PrintRecordResultText(const tag_PRINT_RECORD& record);
// The usage dialog's fourth column: the result text and "  %0.2fsq.m %dPass %0.2fm %d/%d".
std::string PrintRecordUsageText(const tag_PRINT_RECORD& record);

// ---- The daily export of the report window.
// "<program folder>/Reports/<name>.<year>-<month>-<day>.rechis" for the day given.
std::string PrintRecordExportPath(const std::string& appDir, const std::string& name, const SYSTEMTIME& day);
// One entry: "[hh.mm.ss]\r\n TaskID:%s Name:%s Proprity:%s Time:%s Rate:%s\r\n".
std::string PrintRecordExportLine(const SYSTEMTIME& now, const std::string& id, const std::string& name,
                                  const std::string& size, const std::string& duration, const std::string& result);
// Appends text to path, making its folder when missing. False when it could not be written.
bool AppendExportText(const std::string& path, const std::string& text);
