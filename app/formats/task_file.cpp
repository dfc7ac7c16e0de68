/*
 * Writes, reads and renews the task side file, and computes the printed sizes and scan dots that
 * views take from a task. The side file is the copy from TaskForStorage followed by the byte sum
 * of that copy. ParseTaskSideFile checks size and sum before copying anything into out, and
 * RenewStoredTask then fills in the fields tied to the running process.
 */
#include "app/formats/task_file.h"

#include "common/checksum.h"
#include "platform/kernel/file_io.h"

#include <cmath>
#include <cstring>
#include <vector>

std::string TaskSideFilePath(const std::string& printFile)
{
    return printFile + "rec";
}

bool WriteTaskSideFile(const tag_PRINT_TASKITEM& task)
{
    const char* path = task.Images[0].szPath;
    // Refuses an empty path and one with no terminating zero inside the field, since the path is
    // then used as a C string.
    if (path[0] == '\0' || std::memchr(path, '\0', sizeof task.Images[0].szPath) == nullptr) return false;
    uint8_t bytes[kTaskSideFileSize];
    const tag_PRINT_TASKITEM stored = TaskForStorage(task);
    std::memcpy(bytes, &stored, sizeof stored);
    // The sum is taken over the stored copy rather than task, so it matches the bytes actually
    // written.
    const uint32_t sum = CalcByteSum(&stored, sizeof stored);
    std::memcpy(bytes + sizeof stored, &sum, sizeof sum);
    return WriteFileAtomic(TaskSideFilePath(path), bytes, sizeof bytes);
}

bool ParseTaskSideFile(const void* data, size_t size, tag_PRINT_TASKITEM& out)
{
    if (data == nullptr || size != kTaskSideFileSize) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t sum;
    std::memcpy(&sum, bytes + sizeof(tag_PRINT_TASKITEM), sizeof sum);
    // Size and sum are checked on the raw bytes before out is touched, so a rejected file leaves
    // out exactly as it was.
    if (CalcByteSum(bytes, sizeof(tag_PRINT_TASKITEM)) != sum) return false;
    std::memcpy(&out, bytes, sizeof out);
    // The address slot of a stored copy points nowhere in this process.
    out.qwPrtModeSlot = 0;
    return true;
}

bool ReadTaskSideFile(const std::string& printFile, tag_PRINT_TASKITEM& out)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(TaskSideFilePath(printFile), kTaskSideFileSize, bytes, MissingFile::Quiet) != ReadResult::Ok)
        return false;
    return ParseTaskSideFile(bytes.data(), bytes.size(), out);
}

void RenewStoredTask(tag_PRINT_TASKITEM& task, const std::string& printFile, uint32_t taskId,
                     tag_PRTMODE_PARAM* prtMode)
{
    task.nState = 0;
    task.bFollowRun = 0;
    task.qwPrtModeSlot = 0;
    task.pPrtMode = prtMode;
    std::memset(task.Images[0].szPath, 0, sizeof task.Images[0].szPath);
    // The field was zeroed and strncpy copies at most one byte less than its size, so the path
    // always ends in zero; a longer path is cut.
    std::strncpy(task.Images[0].szPath, printFile.c_str(), sizeof task.Images[0].szPath - 1);
    task.nTaskID = taskId;
}

int TaskRepeatGapsX(float repeat)
{
    // Adding 0.99 lifts any repeat more than 0.01 above a whole number: 2.5 gives trunc(3.49) - 1
    // = 2 gaps, 2.0078125 gives trunc(2.9978) - 1 = 1.
    return static_cast<int>(std::trunc(static_cast<double>(repeat) + 0.99)) - 1;
}

int TaskRepeatGapsY(float repeat)
{
    // The larger addend counts smaller part copies too: 2.0078125 gives trunc(3.0077) - 1 = 2
    // gaps.
    return static_cast<int>(std::trunc(static_cast<double>(repeat) + 0.9999)) - 1;
}

double TaskPrintedWidthMm(const tag_TASK_SETTINGS& s)
{
    return (static_cast<double>(s.fCropX1) - s.fCropX0) * s.fRepeatX +
           static_cast<double>(TaskRepeatGapsX(s.fRepeatX)) * s.fGapX;
}

double TaskPrintedHeightMm(const tag_TASK_SETTINGS& s)
{
    return (static_cast<double>(s.fCropY1) - s.fCropY0) * s.fRepeatY +
           static_cast<double>(TaskRepeatGapsY(s.fRepeatY)) * s.fGapY;
}

uint32_t TaskScanDots(const tag_PCSHeader& header, float machineXDpi, const tag_PRT_IMAGE_HEAD& image)
{
    if (image.nXDpi <= 0) return 0;
    const uint32_t value = image.nBitsPerPixel > 1 ? header.nGreyFireHz : header.nMaxFireHz;
    const double dots = static_cast<double>(value) * machineXDpi / image.nXDpi;
    // Written as !(dots > 0) so that a NaN as well as a zero or negative result gives 0.
    if (!(dots > 0)) return 0;
    // Values at or beyond the u32 range are clamped to UINT32_MAX before the cast.
    if (dots >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(dots);
}
