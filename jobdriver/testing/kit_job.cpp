/*
 * Turns a KitFileJob into a print on a kit printer and checks the result against the file.
 * ApplyJobToParam writes the job's machine settings into the parameter block, StartFileJob builds
 * the task and its print mode, runs it and records in the run the bits a dot, X step and X
 * divider, and CompareWithFile decodes the fired columns with those values and compares them with
 * the file on the job's print-line grid. CompareWithFile therefore needs a run that StartFileJob
 * has already filled.
 */
#include "jobdriver/testing/kit_job.h"

#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void ApplyJobToParam(const KitFileJob& job, tag_PRINT_PARAM& param)
{
    // Direction -1 gives 0 and 0; direction 1 gives 1 and 1.
    param.bFixedDirection = job.direction >= 0 ? 1 : 0;
    param.nFixedDirection = job.direction >= 0 ? uint32_t(job.direction) : 0;
    // The option is cleared as well as set, so a block that an earlier job left with it on does
    // not carry it into this one.
    if (job.halveX)
        param.dwPrintOptions |= print_opt::kHighResolution;
    else
        param.dwPrintOptions &= ~print_opt::kHighResolution;
    param.bTrimPasses = job.trim ? 1 : 0;
}

bool StartFileJob(CKitPrinter& printer, const std::string& file, const KitFileJob& job, KitPrintRun& run,
                  std::string& error)
{
    if (!printer.BuildTask(file, job.passes, *run.task, error)) return false;
    tag_PRINT_TASKITEM& task = *run.task;
    task.Settings.bFeather = job.feather ? 1 : 0;
    task.Settings.bMirror = job.mirror ? 1 : 0;
    task.Settings.fStretchX = job.stretchX;
    // The parameter block's four sizes go into the task in the order 2, 3, 1, 0.
    if (job.doublePrint) {
        const tag_PRINT_PARAM& p = printer.Param();
        task.Settings.bDoublePrint = 1;
        task.Settings.fDoublePrint[0] = p.fDoublePrint[2];
        task.Settings.fDoublePrint[1] = p.fDoublePrint[3];
        task.Settings.fDoublePrint[2] = p.fDoublePrint[1];
        task.Settings.fDoublePrint[3] = p.fDoublePrint[0];
        task.Settings.dwDoublePrintBits = p.dwDoublePrintBits;
    }
    // The print mode an operator picks: full density, one mask row a line, the job's feathering, one layer of
    // everything.
    tag_PRTMODE_PARAM& mode = *run.printMode;
    // Zeroing first lets later steps OR bits into dwFlags and leaves every field not set here at
    // zero.
    std::memset(&mode, 0, sizeof mode);
    mode.bInUse = 1;
    mode.nFeatherType = uint32_t(job.featherType);
    mode.fDensityFactor = 1.0f;
    // Micro option 0 is what CompareWithFile reads as whole-line feeds.
    mode.nMicroOption = job.wholeLines ? 0 : 1;
    if (job.stepPrint) mode.dwFlags |= prtmode_flag::kStepPrint;
    mode.nMaskLineDiv = 1;
    mode.bHighRes = job.halveX ? 1 : 0;
    mode.Layers.nLayerCount = 1;
    for (uint32_t& w : mode.Layers.dwLayer)
        w = 255;
    std::snprintf(mode.szName, sizeof mode.szName, "kit");
    mode.nFollowLayer = uint32_t(job.followLayer);
    mode.nFollowLayer2 = uint32_t(job.followLayer2);
    mode.nVarnishMode = uint32_t(job.varnishMode);
    task.nFollowLayer = uint32_t(job.followLayer);
    task.nFollowLayer2 = uint32_t(job.followLayer2);
    // The mode lives in run.printMode, so this pointer stays valid as long as the run does.
    task.pPrtMode = job.printMode ? &mode : nullptr;
    // ORed in, so the flags BuildTask set on the task are kept.
    task.dwTaskFlags |= job.taskFlags;
    task.nFeedA = job.feedA;
    task.nFeedB = job.feedB;
    if (job.resume) {
        task.dwTaskFlags |= task_flag::kResume;
        task.nStartPass = job.startPass;
        task.fResumeY = float(job.resumeStep);
    }
    run.bitsPerDot = std::max(1, int(task.ImageInfo.nBitsPerPixel));
    // Rounded and then clamped to at least 1, so a step of 0.4 becomes 1 and a unit can never be
    // zero.
    run.xStep = std::max(
        1, int(std::lround(CompareSettingsFor(printer.Param().fXDpi, int(task.ImageInfo.nXDpi), job.passes).xStep)));
    run.job = printer.Run(task);
    // The job start reports the X divider it chose in the task.
    run.xDivider = run.job.started > 0 ? std::max(1, int(task.nProcResult)) : 1;
    return true;
}

bool CompareWithFile(CKitPrinter& printer, const std::string& file, const KitPrintRun& run, SheetComparison& comparison,
                     std::string& error)
{
    // The sheet as the heads fire it, at their own depth, against what the file's values become at that depth.
    const int headBits = printer.Profile().bitsPerDot;
    // The X unit is counts a column times the divider: a step of 2 with a divider of 2 gives 4.
    printer.DecodeSheet(headBits, run.xStep * run.xDivider, run.firstColumn);
    CImgDataSrc source;
    source.Init(printer.Home().c_str());
    source.SetSystemEncDPI(printer.Param().fXDpi);
    if (source.OpenImg(file.c_str(), kOpenFile) != 1) {
        error = "the image data source refused " + file + ": " + ImageOpenErrorText(source.GetOpenError());
        return false;
    }
    FilePlanes planes;
    const bool read = ReadFilePlanes(source, planes, error);
    // Closed before the read result is checked, so a failed read still closes the source.
    source.Close();
    if (!read) return false;
    FilePlanes printed;
    if (!JobPlanes(AtHeadDepth(planes, headBits), run.task->Settings, printed, error)) return false;
    // The file on the job's grid of print lines (sheet_compare.h): line for line, or scaled by the job's line scale.
    const tag_TASK_SETTINGS& settings = run.task->Settings;
    const tag_PRTMODE_PARAM* mode = run.task->pPrtMode;
    // The media moves in whole image lines with the print mode's micro option off, and in paired passes.
    const bool wholeLineFeeds = mode && mode->bInUse &&
                                (mode->nMicroOption == 0 ||
                                 ((mode->dwFlags & prtmode_flag::kPairedPasses) != 0 && settings.nPassCount % 2 == 0));
    const PrintLineGrid grid =
        JobPrintLineGrid(run.task->ImageInfo.nYDpi, printed.height, int(settings.nPassCount), printer.Param().fYDpi,
                         run.xDivider, settings.bExactLineScale != 0, wholeLineFeeds);
    FilePlanes onGrid;
    if (!PlanesOnGrid(printed, grid, settings.bMirror != 0, onGrid, error)) return false;
    comparison = CompareSheet(printer.Sheet().Dots(), onGrid,
                              CompareSettingsOnGrid(printer.Param().fXDpi, int(run.task->ImageInfo.nXDpi), grid));
    return true;
}
