/*
 * Turns a file job's options into the printer's parameter block and into the built task, then
 * starts the job on the kit printer. StartFileJob fills the run's bit depth, X step and X divider.
 * CompareWithFile needs those values to decode the printed sheet, so it must run after
 * StartFileJob on the same run. It then reads the file's planes, turns them into the planes the
 * job should print, and compares them with the sheet's dots.
 */
#include "jobdriver/testkit/kit_job.h"

#include "imagesrc/pellow/imgdatasrc.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kOptionHighResolution = 1u << 29;
constexpr uint32_t kTaskResume = 0x1;
} // namespace

void ApplyJobToParam(const KitFileJob& job, tag_PRINT_PARAM& param)
{
    // A negative direction fixes none. Any other value is fixed as given: direction 1 gives
    // bFixedDirection 1 and nFixedDirection 1.
    param.bFixedDirection = job.direction >= 0 ? 1 : 0;
    param.nFixedDirection = job.direction >= 0 ? uint32_t(job.direction) : 0;
    if (job.halveX)
        param.dwPrintOptions |= kOptionHighResolution;
    else
        param.dwPrintOptions &= ~kOptionHighResolution;
    param.bTrimPasses = job.trim ? 1 : 0;
}

bool StartFileJob(CKitPrinter& printer, const std::string& file, const KitFileJob& job, KitPrintRun& run,
                  std::string& error)
{
    if (!printer.BuildTask(file, job.passes, *run.task, error)) return false;
    tag_PRINT_TASKITEM& task = *run.task;
    task.Settings.bFeather = job.feather ? 1 : 0;
    task.dwTaskFlags |= job.taskFlags;
    if (job.resume) {
        task.dwTaskFlags |= kTaskResume;
        task.nStartPass = job.startPass;
        task.fResumeY = float(job.resumeStep);
    }
    // Both values are kept at least 1. A zero bit depth still decodes at 1, and a step of 0.4
    // rounds to 0 and becomes 1.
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
    // Decodes with the step times the divider, for example 2 × 3 = 6. A job that never started
    // keeps divider 1.
    printer.DecodeSheet(run.bitsPerDot, run.xStep * run.xDivider);
    CImgDataSrc source;
    source.Init(printer.Home().c_str());
    source.SetSystemEncDPI(printer.Param().fXDpi);
    if (source.OpenImg(file.c_str(), 1) != 1) {
        error = "the image data source refused " + file;
        return false;
    }
    FilePlanes planes;
    const bool read = ReadFilePlanes(source, planes, error);
    // The source is closed whether or not the read succeeded, and only then is the result checked.
    source.Close();
    if (!read) return false;
    FilePlanes printed;
    if (!JobPlanes(planes, run.task->Settings, printed, error)) return false;
    // These settings take the task's stored pass count rather than the job's.
    comparison = CompareSheet(
        printer.Sheet().Dots(), printed,
        CompareSettingsFor(printer.Param().fXDpi, int(run.task->ImageInfo.nXDpi), int(run.task->Settings.nPassCount)));
    return true;
}
