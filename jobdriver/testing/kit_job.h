#pragma once
// One print file printed on a kit printer and the sheet held against the file: what the end-to-end tests and the
// virtual printer do with a file.
#include "common/task_records.h"
#include "jobdriver/testing/kit_printer.h"
#include "jobdriver/testing/sheet_compare.h"

#include <memory>
#include <string>

struct KitFileJob
{
    int passes = 1;          // passes per swath
    int direction = -1;      // -1 both directions, else the one fixed direction (0 or 1)
    int featherType = 0;     // the print mode's feather type (0 none)
    bool feather = false;    // the task's feathering
    bool printMode = true;   // false: the task names no print mode and the machine's defaults apply
    bool halveX = false;     // the high-resolution option: images above 500 dpi print in two column phases
    bool wholeLines = false; // the print mode's micro option off: the media moves in whole image lines
    bool stepPrint = false;  // the print mode's step print: each band printed in all its passes before the feed
    bool trim = false;       // passes trimmed to their data columns
    bool mirror = false;     // the task's mirror setting: the image printed turned across X
    int followLayer = 0;     // passes of the first follow-up layer (0 none)
    int followLayer2 = 0;    // passes of the second follow-up layer (0 none)
    int varnishMode = 0;     // the print mode's varnish mode (follow-up layers run only with one)
    uint32_t startPass = 0;  // a resumed job's start pass (with resumeStep, the stored step)
    bool resume = false;
    int resumeStep = 0;
    uint32_t taskFlags = 0; // flag bits set on the task as the main program's calibration prints set them
    uint32_t feedA = 0;     // the task's fixed feed and fixed-step count (with the fixed-step flag bit)
    uint32_t feedB = 0;
    // The task's double print, with the parameter block's double-print sizes and channel bits copied in as the task
    // settings dialog copies them: the scale strips beside the image and the blank blocks above and below it.
    bool doublePrint = false;
    float stretchX = 1.0f; // the task's X stretch (its horizontal scale)
};

// The machine settings a job asks for: fixed direction, the high-resolution option, trimming.
void ApplyJobToParam(const KitFileJob& job, tag_PRINT_PARAM& param);

struct KitPrintRun
{
    std::unique_ptr<tag_PRINT_TASKITEM> task = std::make_unique<tag_PRINT_TASKITEM>();
    // The print mode the task points to: kept alive with it.
    std::unique_ptr<tag_PRTMODE_PARAM> printMode = std::make_unique<tag_PRTMODE_PARAM>();
    KitJobResult job;
    int bitsPerDot = 1;
    int xStep = 1;
    int xDivider = 1;
    // The first fired column of the run's job: the sheet compared is made of the columns fired from it on (0: every
    // column since bring-up), so that an earlier job's dots stay out of it.
    size_t firstColumn = 0;
};

// Builds the task for file as the main program would (with the job's pass count, a print mode with the job's
// feathering, and the resume values) and runs it to its end. False (with why) when the task cannot be built.
bool StartFileJob(CKitPrinter& printer, const std::string& file, const KitFileJob& job, KitPrintRun& run,
                  std::string& error);

// The sheet of every column fired so far (from the run's first column on), decoded at the heads' own bits a dot,
// against the file as the run's task prints it at that depth (AtHeadDepth), put on the job's grid of print lines
// (PrintLineGrid: line for line at a whole ratio, else each print line with the image line the line scale gives it,
// and with the X resolution halved the columns of its own parity). False (with why) when the file cannot be read
// back.
bool CompareWithFile(CKitPrinter& printer, const std::string& file, const KitPrintRun& run, SheetComparison& comparison,
                     std::string& error);
