#pragma once
// The main program's side of a print job, as the harness plays it: a program folder with the RIP descriptions
// and a task built from a print file.
#include "common/print_param.h"
#include "common/task_records.h"
#include "imagesrc/pellow/testing/test_folder.h"

#include <string>

// A private program folder (removed at the end) whose RIP folder holds the shipped RIP descriptions, loaded
// into the process's RIP manager.
class CKitProgramFolder : public CTestFolder
{
  public:
    CKitProgramFolder();
};

// A task for one print file on disk as the main program builds it: image entry 0 the file (opened by the
// operator), one image, the settings block with the job's pass count and the machine's resolutions, one layer
// with the task's own colour settings, and the image information the image data source gives after opening
// the file. False (with why) when the file does not open.
bool BuildFileTask(const std::string& home, const std::string& file, int passCount, const tag_PRINT_PARAM& param,
                   tag_PRINT_TASKITEM& task, std::string& error);
