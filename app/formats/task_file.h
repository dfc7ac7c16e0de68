#pragma once
// The task record's own file forms and the quantities every view derives from a task the same way.
//
// The side file beside a print file ("<print file>rec") keeps the task as the driver last accepted it: the
// 2,312-byte record (a stored copy, without the print-mode address) followed by its byte sum.
#include "common/pcs_records.h"
#include "common/record_flags.h"
#include "common/task_records.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The side file: the record and the u32 byte sum of its bytes.
constexpr size_t kTaskSideFileSize = sizeof(tag_PRINT_TASKITEM) + sizeof(uint32_t);

// "<print file>rec", no dot between.
std::string TaskSideFilePath(const std::string& printFile);

// Writes the stored copy of task beside the print file of its entry 0, whole or not at all. False when the task
// names no file or the write failed (the old side file then stays as it was).
bool WriteTaskSideFile(const tag_PRINT_TASKITEM& task);

// Reads the side file of printFile into out: only a file of exactly the side file's size whose sum matches is
// taken; anything else leaves out untouched. The stored copy comes back as it was written (no print-mode address).
bool ReadTaskSideFile(const std::string& printFile, tag_PRINT_TASKITEM& out);

// The same check on bytes already read (the fuzz target's entry).
bool ParseTaskSideFile(const void* data, size_t size, tag_PRINT_TASKITEM& out);

// A task taken from a side file for a new use: waiting, not a follow-up run, the given print mode (may be null),
// entry 0 pointing at printFile and the given task id. Everything else stays as stored.
void RenewStoredTask(tag_PRINT_TASKITEM& task, const std::string& printFile, uint32_t taskId,
                     tag_PRTMODE_PARAM* prtMode);

// The job options the driver takes from a task's flag word.
inline uint32_t TaskJobOptions(const tag_PRINT_TASKITEM& task)
{
    return task_flag::ModeFlagsOf(task.dwTaskFlags);
}

// The printed width and height in mm of a task's settings, crop and repeat with their gaps: a fractional repeat
// prints a part copy, and every started copy after the first brings its gap. The queue, the print records and the
// work view show these.
double TaskPrintedWidthMm(const tag_TASK_SETTINGS& settings);
double TaskPrintedHeightMm(const tag_TASK_SETTINGS& settings);
// The gaps a repeat count brings across (trunc(repeat + 0.99) - 1), as the printed width counts them.
int TaskRepeatGapsX(float repeat);
// Down the media (trunc(repeat + 0.9999) - 1).
int TaskRepeatGapsY(float repeat);

// The scan-width value of the configuration header at the image's X resolution: the one-bit value, or for images
// of more than one bit per pixel the grey value, times the machine X dpi over the image X dpi, truncated. 0 for an
// image without an X resolution.
uint32_t TaskScanDots(const tag_PCSHeader& header, float machineXDpi, const tag_PRT_IMAGE_HEAD& image);
