#include "jobdriver/testing/kit_job.h"

#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void ApplyJobToParam(const KitFileJob& job, tag_PRINT_PARAM& param)
{
    param.bFixedDirection = job.direction >= 0 ? 1 : 0;
    param.nFixedDirection = job.direction >= 0 ? uint32_t(job.direction) : 0;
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
    // The print mode an operator picks: full density, one mask row a line, the job's feathering, one layer of
    // everything.
    tag_PRTMODE_PARAM& mode = *run.printMode;
    std::memset(&mode, 0, sizeof mode);
    mode.bInUse = 1;
    mode.nFeatherType = uint32_t(job.featherType);
    mode.fDensityFactor = 1.0f;
    mode.nMicroOption = job.wholeLines ? 0 : 1;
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
    task.pPrtMode = job.printMode ? &mode : nullptr;
    task.dwTaskFlags |= job.taskFlags;
    task.nFeedA = job.feedA;
    task.nFeedB = job.feedB;
    if (job.resume) {
        task.dwTaskFlags |= task_flag::kResume;
        task.nStartPass = job.startPass;
        task.fResumeY = float(job.resumeStep);
    }
    run.bitsPerDot = std::max(1, int(task.ImageInfo.nBitsPerPixel));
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
    source.Close();
    if (!read) return false;
    FilePlanes printed;
    if (!JobPlanes(AtHeadDepth(planes, headBits), run.task->Settings, printed, error)) return false;
    // Print lines an image line spans: the passes over the file's lines per nozzle row, when that is whole.
    const int passes = std::max(1, int(run.task->Settings.nPassCount));
    const int fileRatio = std::max(1, int(std::lround(double(run.task->ImageInfo.nYDpi) / printer.Param().fYDpi)));
    const int linesPerImageLine = passes % fileRatio == 0 ? passes / fileRatio : 1;
    // With the X resolution halved a print line prints the file's columns of its own parity only (the pass
    // processor's checkerboard at half the resolution across), a mirrored job's turned with it. An image line of
    // one print line keeps that half of the file; one of two print lines prints its even columns on the first and
    // its odd ones on the second, one print line (half an image line) apart: the sheet is then held against the
    // file's lines laid out on the print lines. Feeds of whole image lines (the print mode's micro option off) put
    // the two on the image line's one place.
    const bool mirrored = run.task->Settings.bMirror != 0;
    const bool wholeLines = run.task->pPrtMode && run.task->pPrtMode->nMicroOption == 0;
    int comparedPasses = passes / linesPerImageLine;
    if (run.xDivider == 2 && (linesPerImageLine == 1 || (linesPerImageLine == 2 && !wholeLines))) {
        FilePlanes halves = printed;
        halves.height = printed.height * linesPerImageLine;
        const size_t width = size_t(printed.width);
        for (size_t p = 0; p < printed.planes.size(); ++p) {
            std::vector<uint8_t>& plane = halves.planes[p];
            plane.assign(width * size_t(halves.height), 0);
            for (int line = 0; line < halves.height; ++line) {
                const uint8_t* from = printed.planes[p].data() + size_t(line / linesPerImageLine) * width;
                for (int col = 0; col < printed.width; ++col) {
                    const int fileCol = mirrored ? printed.width - 1 - col : col;
                    if (fileCol % 2 == line % 2) plane[size_t(line) * width + size_t(col)] = from[col];
                }
            }
        }
        printed = std::move(halves);
        comparedPasses = passes;
    }
    comparison =
        CompareSheet(printer.Sheet().Dots(), printed,
                     CompareSettingsFor(printer.Param().fXDpi, int(run.task->ImageInfo.nXDpi), comparedPasses));
    return true;
}
