// Print records: the record file, the marks file beside a print file, the texts of a record and the daily export.
#include "app/formats/print_record.h"

#include "app/formats/internal/formats_log.h"
#include "app/formats/task_file.h"
#include "app/formats/text_rules.h"
#include "common/checksum.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/ui/resource.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kRecordSize = sizeof(tag_PRINT_RECORD);
// The result strings: finished, failed (percentage, code), stopped (percentage).
constexpr UINT kFinishedTextId = 51768;
constexpr UINT kFailedTextId = 51769;
constexpr UINT kStoppedTextId = 51770;

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

bool MakeParentFolder(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return !ec;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a regular file for appending (made when missing); -1 for anything else. A named pipe is never waited on.
int OpenForAppend(const std::string& path, int extraFlags)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | extraFlags, 0644);
    if (fd < 0) return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Syncs the folder of path, so that a file just made there is found after a power cut.
bool SyncParentFolder(const std::string& path)
{
    std::string parent = std::filesystem::path(path).parent_path().string();
    if (parent.empty()) parent = ".";
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// How an append ends: left to the system's write-back, or on the disk before it returns.
enum class Durability { Lazy, Synced };

// Appends whole pieces of size bytes: the file is first cut back to a whole number of pieces, and a write that
// fails is taken back, so a reader always finds the pieces at their places. extraFlags: more flags of the open.
// Synced: the piece (and a file just made, in its folder) is on the disk when this returns true.
bool AppendWhole(const std::string& path, const void* data, size_t size, int extraFlags = 0,
                 Durability durability = Durability::Lazy)
{
    if (!MakeParentFolder(path)) return false;
    struct stat before
    {
    };
    const bool existed = ::lstat(path.c_str(), &before) == 0;
    const int fd = OpenForAppend(path, extraFlags);
    if (fd < 0) return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0;
    const off_t whole = ok ? st.st_size - st.st_size % static_cast<off_t>(size) : 0;
    if (ok && whole != st.st_size) ok = ::ftruncate(fd, whole) == 0;
    if (ok) ok = ::lseek(fd, whole, SEEK_SET) == whole;
    if (ok && !WriteAll(fd, data, size)) {
        if (::ftruncate(fd, whole) != 0) {
            // The file keeps a torn piece; the next append cuts it away.
        }
        ok = false;
    }
    if (ok && durability == Durability::Synced) ok = ::fsync(fd) == 0 && (existed || SyncParentFolder(path));
    ::close(fd);
    return ok;
}

// Days since 1970-01-01 of a calendar date.
int64_t DaysOf(int year, int month, int day)
{
    month = std::clamp(month, 1, 12);
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t SecondsOf(const SYSTEMTIME& t)
{
    return DaysOf(t.wYear, t.wMonth, t.wDay) * 86400 + static_cast<int64_t>(t.wHour) * 3600 + t.wMinute * 60 +
           t.wSecond;
}

} // namespace

std::string PrintRecordFilePath(const std::string& appDir)
{
    return appDir + "/REC/print_rec.dat";
}

std::string PrintMarksFilePath(const std::string& printFile)
{
    return printFile + ".rtk";
}

uint32_t PrintRecordSum(const tag_PRINT_RECORD& record)
{
    return CalcByteSum(&record, kPrintRecordSumBytes);
}

bool IsGoodPrintRecord(const tag_PRINT_RECORD& record)
{
    return record.dwMarker == kPrintRecordMarker && record.dwSum == PrintRecordSum(record);
}

bool AppendPrintRecord(const std::string& file, tag_PRINT_RECORD* record)
{
    if (record == nullptr) return false;
    record->dwMarker = kPrintRecordMarker;
    record->dwSum = PrintRecordSum(*record);
    // On the disk before this returns: the usage counters written after it never count a job whose record a
    // power cut could lose.
    if (!AppendWhole(file, record, sizeof *record, 0, Durability::Synced)) {
        Logf(LogLevel::Warning, kAppLogModule, "print record not written to %s", file.c_str());
        return false;
    }
    const tag_TASK_IMAGE& entry = record->Task.Images[0];
    if (entry.nMode == 1 && (record->dwResult & print_result::kStoppedBit) == 0 &&
        std::memchr(entry.szPath, '\0', sizeof entry.szPath) != nullptr && entry.szPath[0] != '\0') {
        SYSTEMTIME now;
        GetLocalTime(&now);
        const std::string marks = PrintMarksFilePath(entry.szPath);
        // The marks file lies beside the print file, in a folder others may write into: a link under its name is
        // not followed (nor is a pipe waited on), so nothing but a regular file of that name is ever written.
        if (!AppendWhole(marks, &now, sizeof now, O_NOFOLLOW))
            Logf(LogLevel::Info, kAppLogModule, "print mark not written to %s", marks.c_str());
    }
    return true;
}

PrintRecordFile ParsePrintRecords(const void* data, size_t size)
{
    PrintRecordFile found;
    found.opened = true;
    found.length = size;
    found.count = size / kRecordSize;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < found.count; ++i) {
        tag_PRINT_RECORD record;
        std::memcpy(&record, bytes + i * kRecordSize, kRecordSize);
        if (!IsGoodPrintRecord(record)) {
            ++found.damaged;
            continue;
        }
        // The print-mode slot belongs to the program that wrote the record; a record taken leaves it out and is
        // sealed again, so that it stays good when the file is written back.
        record.Task.qwPrtModeSlot = 0;
        record.dwSum = PrintRecordSum(record);
        found.records.push_back(record);
    }
    return found;
}

PrintRecordFile ReadPrintRecords(const std::string& file)
{
    std::vector<uint8_t> bytes;
    // Far above what the upkeep lets the file grow to, and still a bound on what one read may take.
    constexpr size_t kReadLimit = 64u << 20;
    if (ReadWholeFile(file, kReadLimit, bytes, MissingFile::Quiet) != ReadResult::Ok) return {};
    return ParsePrintRecords(bytes.data(), bytes.size());
}

bool TidyPrintRecordFile(const std::string& file, const PrintRecordFile& found)
{
    if (!found.opened) return false;
    if (found.count <= kPrintRecordsMax && found.damaged <= 2) return false;
    if (found.records.empty()) {
        std::error_code ec;
        return std::filesystem::remove(file, ec);
    }
    size_t first = 0;
    if (found.count > kPrintRecordsMax && found.records.size() > kPrintRecordsKept)
        first = found.records.size() - kPrintRecordsKept;
    const size_t n = found.records.size() - first;
    if (!WriteFileAtomic(file, found.records.data() + first, n * kRecordSize)) return false;
    Logf(LogLevel::Info, kAppLogModule, "print records: %zu kept of %zu", n, found.count);
    return true;
}

std::string PrintRecordSizeText(const tag_PRINT_RECORD& record)
{
    const double w = TaskPrintedWidthMm(record.Task.Settings);
    const double h = TaskPrintedHeightMm(record.Task.Settings);
    return Printf("W:%0.1fmm H:%0.1fmm [%0.2fsq.m] %dP", w, h, w * h / 1000000.0,
                  static_cast<int>(record.Task.Settings.nPassCount));
}

std::string PrintRecordTimeText(const SYSTEMTIME& t)
{
    const int year = t.wYear > 2000 ? t.wYear - 2000 : 0;
    return Printf("%02d-%02d-%02d %02d:%02d", year, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

int64_t PrintRecordSeconds(const SYSTEMTIME& start, const SYSTEMTIME& end)
{
    return std::max<int64_t>(0, SecondsOf(end) - SecondsOf(start));
}

std::string PrintRecordDurationText(const tag_PRINT_RECORD& record)
{
    const int64_t s = PrintRecordSeconds(record.tmStart, record.tmEnd);
    return Printf("%02lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60));
}

int PrintRecordPercent(const tag_PRINT_RECORD& record)
{
    if (record.nPassTotal == 0) return 0;
    return static_cast<int>(static_cast<uint64_t>(record.nPassDone) * 100 / record.nPassTotal);
}

std::string PrintRecordResultText(const tag_PRINT_RECORD& record)
{
    switch (print_result::Kind(record.dwResult)) {
    case print_result::kFinished:
        return LoadStringId(kFinishedTextId).str();
    case print_result::kStopped:
        return FillMarks(LoadStringId(kStoppedTextId).str(), {std::to_string(PrintRecordPercent(record))});
    case print_result::kFailed:
        return FillMarks(LoadStringId(kFailedTextId).str(), {std::to_string(PrintRecordPercent(record)),
                                                             std::to_string(print_result::Code(record.dwResult))});
    default:
        return {};
    }
}

std::string PrintRecordUsageText(const tag_PRINT_RECORD& record)
{
    return PrintRecordResultText(record) +
           Printf("  %0.2fsq.m %dPass %0.2fm %d/%d", static_cast<double>(record.fArea),
                  static_cast<int>(record.Task.Settings.nPassCount), static_cast<double>(record.fLength) / 1000.0,
                  static_cast<int>(record.nPassDone), static_cast<int>(record.nPassTotal));
}

std::string PrintRecordExportPath(const std::string& appDir, const std::string& name, const SYSTEMTIME& day)
{
    return appDir + "/Reports/" + Printf("%s.%d-%02d-%02d.rechis", name.c_str(), day.wYear, day.wMonth, day.wDay);
}

std::string PrintRecordExportLine(const SYSTEMTIME& now, const std::string& id, const std::string& name,
                                  const std::string& size, const std::string& duration, const std::string& result)
{
    return Printf("[%02d.%02d.%02d]\r\n", now.wHour, now.wMinute, now.wSecond) + " TaskID:" + id + " Name:" + name +
           " Proprity:" + size + " Time:" + duration + " Rate:" + result + "\r\n";
}

bool AppendExportText(const std::string& path, const std::string& text)
{
    if (!MakeParentFolder(path)) return false;
    const int fd = OpenForAppend(path, O_APPEND);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, text.data(), text.size());
    ::close(fd);
    return ok;
}
