/*
 * Copies a print task's images, settings and image information into the image-processing mode
 * record, resets the pass processor's start fields, then moves layer words one way between the
 * task and the mode's print-mode copy.
 */
#include "jobdriver/internal/imgprocmode.h"

#include "common/record_flags.h"

#include <cstring>

void BuildImgProcMode(tag_IMGPROCMODE& mode, tag_PRINT_TASKITEM& task, uint32_t printOptions)
{
    // The copies below take the mode's sizes, so these asserts keep them from reading past the
    // task's fields.
    static_assert(sizeof mode.Images == sizeof task.Images);
    static_assert(sizeof mode.ImageInfo == sizeof task.ImageInfo);
    std::memcpy(&mode.Images, &task.Images, sizeof mode.Images);
    mode.nImageCount = task.nImageCount;
    std::memcpy(&mode.Settings, &task.Settings, sizeof mode.Settings);
    mode.dwModeFlags = task_flag::ModeFlagsOf(task.dwTaskFlags);
    mode.nSideWord = task.nSideOption;
    std::memcpy(&mode.ImageInfo, &task.ImageInfo, sizeof mode.ImageInfo);

    mode.nColourBarCols = 0;
    mode.nColourBarSide = 0;
    mode.bPairedPass = 0;
    mode.bStepPrint = 0;
    mode.nGrayMode = 1;

    if (task.pPrtMode != nullptr) {
        std::memcpy(&mode.PrtMode, task.pPrtMode, sizeof mode.PrtMode);
    } else {
        mode.PrtMode.bInUse = 0;
    }

    // Only exactly 1 selects the task's own layers; any other value, 2 included, takes the else
    // branch.
    if (task.bOwnLayers == 1) {
        mode.PrtMode.Layers = task.Settings.Layers;
        mode.PrtMode.nWhiteMode = task.Settings.nWhiteMode;
        mode.PrtMode.nVarnishMode = task.Settings.nVarnishMode;
        mode.PrtMode.nWhiteRepeat = task.Settings.nLayerValue;
        // For example, option word 0x00B00004 gives lamp selection 0xB, and the mark makes it
        // 0x10B.
        mode.PrtMode.dwChecks = print_opt::UvLampSelection(printOptions) | prtmode_checks::kLampsFromOptions;
    } else {
        // This runs after the copy above, so the task gets the new print mode's words, or the
        // previous job's when pPrtMode was null.
        task.Settings.nVarnishMode = mode.PrtMode.nVarnishMode;
        task.Settings.nLayerValue = mode.PrtMode.nWhiteRepeat;
    }
}
