/*
 * Builds the harness's side of a print job. The program folder writes each default RIP description
 * into its RIP folder and has the process's RIP manager enumerate them. BuildFileTask opens one
 * file through an image data source and fills a zeroed task with that file, its image information
 * and single-layer settings.
 */
#include "jobdriver/testing/print_job.h"

#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "platform/kernel/file_io.h"

#include <cstring>

CKitProgramFolder::CKitProgramFolder()
{
    for (const auto& [name, bytes] : DefaultRipDescriptions())
        AddBytes("Driver/RIP/" + name, bytes);
    CImgDataSrc probe;
    probe.Init(Home().c_str());
    (void)CImgDataSrc::GetRipMan()->EnumAllRiptype(RipFolder().c_str());
}

bool BuildFileTask(const std::string& home, const std::string& file, int passCount, const tag_PRINT_PARAM& param,
                   tag_PRINT_TASKITEM& task, std::string& error)
{
    std::memset(&task, 0, sizeof task);
    // The path must fit with its terminator, because the copy below takes size()+1 bytes.
    if (file.size() >= sizeof task.Images[0].szPath) {
        error = "path too long";
        return false;
    }
    CImgDataSrc source;
    source.Init(home.c_str());
    source.SetSystemEncDPI(param.fXDpi);
    // Only a result of 1 counts as opened; anything else is reported with the source's open-error
    // text.
    if (source.OpenImg(file.c_str(), kOpenFile) != 1) {
        error = "the image data source refused " + file + ": " + ImageOpenErrorText(source.GetOpenError());
        return false;
    }
    task.nTaskID = 1;
    task.nImageCount = 1;
    task.nCopies = 1;
    task.Images[0].nMode = image_mode::kPrintFile;
    std::memcpy(task.Images[0].szPath, file.c_str(), file.size() + 1);
    // The image information is copied while the source is still open, before Close.
    std::memcpy(&task.ImageInfo, source.GetImageInfo(), sizeof task.ImageInfo);
    source.Close();

    tag_TASK_SETTINGS& s = task.Settings;
    s.fRepeatX = 1.0f;
    s.fRepeatY = 1.0f;
    s.fScale = 1.0f;
    s.fStretchX = 1.0f;
    s.nPassCount = uint32_t(passCount);
    s.fMachXDpi = param.fXDpi;
    s.fMachYDpi = param.fYDpi;
    s.bFeather = 1;
    s.fColourBarWidthMm = param.fColourBarWidthMm;
    s.fColourBarGapMm = param.fColourBarGapMm;
    s.fColourBarPitchMm = param.fColourBarPitchMm;
    s.Layers.nLayerCount = 1;
    for (uint32_t& w : s.Layers.dwLayer)
        w = 255;
    s.nLayerValue = 1;
    // With no '/', npos+1 wraps to 0, so the whole path becomes the name.
    const std::string name = file.substr(file.find_last_of('/') + 1);
    // Copying at most size−1 bytes keeps the memset's final zero, so a truncated name is still
    // terminated.
    std::strncpy(task.szName, name.c_str(), sizeof task.szName - 1);
    return true;
}
