#pragma once
// What a print mode does to a file's lines, in the operator's words: the pass processor's grid rule
// (common/print_grid.h) for the mode's settings and a file, and the text the task settings and the log of a
// handed-over job show before the job starts: the print resolution along Y, and whether each file line prints once,
// several times or not at all.
#include "common/print_grid.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include <string>

// The file's lines at passes passes of the mode (null: a task without a print mode) on the machine of param, for a
// task of the flag word taskFlags: the X divider, the micro option and the exact line scale as the pass processor
// takes them from the mode, the task and the image.
FileLinesOnGrid ModeLinesOnFile(const tag_PRTMODE_PARAM* mode, const tag_PRINT_PARAM& param,
                                const tag_PRT_IMAGE_HEAD& image, unsigned passes, uint32_t taskFlags);

// "打印 Y 分辨率 720 dpi：逐行打印": the print resolution along Y and what it does to the file's lines.
std::string GridWords(const FileLinesOnGrid& lines);
// What it does to the file's lines alone ("逐行打印", "每行打印 2–3 次，墨量为文件的 2.5 倍", "隔行打印", ...).
std::string FileLineWords(const FileLinesOnGrid& lines);
// The mark of a mode in a list that prints the file line for line.
std::string LineForLineMark();
