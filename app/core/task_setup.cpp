// The task settings dialog's rules over one value per control.
#include "app/core/task_setup.h"

#include "app/core/config_set.h"
#include "app/core/data_files.h"
#include "app/core/internal/file_name.h"
#include "app/core/internal/print_grid_words.h"
#include "app/core/machine_config.h"
#include "app/core/next_task_id.h"
#include "app/core/printer_settings.h"
#include "app/core/run_settings.h"
#include "app/core/settings_file.h"
#include "app/formats/task_file.h"
#include "app/formats/text_rules.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Only the header's own size is compared with a side file's header and copied into a new task's
// ImageInfo, not the size of the info the source returns.
constexpr size_t kImageInfoBytes = sizeof(tag_PRT_IMAGE_HEAD);

// A crop length of the operator's in millimetres, to the micrometre. The lengths' usual way back, to 0.01 mm
// truncated, would move an edge of the window by more than a column at 2,880 dpi and cut a window of the whole
// image short of its first column; to the micrometre every edge stays on its pixel at any resolution, and a length
// given in inches or mils comes back as the millimetres it stands for.
float CropMm(float value, int unit)
{
    // Inches are multiplied by 25.4 and mils by 0.0254; any other unit is taken as millimetres
    // already. For example, 2 inch gives 50.8 mm and 500 mil gives 12.7 mm.
    const double mm = unit == kUnitInch ? value * 25.4 : unit == kUnitMil ? value * 0.0254 : double(value);
    // Rounds to three decimals: 12.34567 mm becomes 12346 / 1000 = 12.346 mm, then narrows back to
    // float.
    return static_cast<float>(std::round(mm * 1000.0) / 1000.0);
}

// Messages whose texts are the numbers themselves.
// The file, the bytes its image needs and those it holds; the file and its header's signature.
constexpr UINT kShortDataText = 52815;
constexpr UINT kUnknownFormatText = 52816;

// The level sits in the flag bits from bit 17 up. Bits outside the mask are kept, and any part of
// the shifted level outside it is dropped.
void SetTaskSpeedLevel(tag_PRINT_TASKITEM& task, uint32_t level)
{
    // For example, level 3 shifts to 0x60000 and replaces only the old level bits.
    task.dwTaskFlags = (task.dwTaskFlags & ~task_flag::kSpeedLevelMask) | ((level << 17) & task_flag::kSpeedLevelMask);
}

// Whole millimetres of a length in dots at a resolution.
int WholeMm(int dots, float dpi)
{
    // A resolution of zero or below gives 0 mm instead of reaching the conversion.
    return dpi > 0 ? DotsToWholeMm(dots, dpi) : 0;
}

} // namespace

// There is one instance for the whole program, built on first use. It carries the last OK's
// choices and mode into the next dialog's LoadFromFile and Open.
TaskSetupMemory& TaskSetupRemembered()
{
    static TaskSetupMemory memory;
    return memory;
}

CTaskSetup::CTaskSetup(TaskSetupOwners owners, MessageFn message) : m_owners(owners), m_message(std::move(message))
{
    // The unit is read once, at construction. Every ToUnit and ToMm of this dialog uses it, so
    // values already held do not follow a later change of the setting.
    m_nUnit = static_cast<int>(m_owners.runSettings.UiUnit());
    // Any unit other than inch or mil is labelled mm, matching CropMm's fallback.
    m_strUnit = m_nUnit == kUnitInch ? "inch" : m_nUnit == kUnitMil ? "mil" : "mm";
}

// The ownership flag is cleared by ReleaseTask, OnOk and LoadTaskItem, so a task handed on there
// is left alone here.
CTaskSetup::~CTaskSetup()
{
    // A task built here that the caller never took (no OK, no Cancel) goes with the dialog.
    if (m_bOwnsTask) delete m_pTask;
}

const tag_PRINT_PARAM& CTaskSetup::Param() const
{
    // m_pParam is set only by LoadFromFile. Until then, or when it was given null, the settings'
    // own parameters are used.
    return m_pParam ? *m_pParam : m_owners.settings.Param();
}

float CTaskSetup::ToUnit(float mm) const
{
    return MmToUnit(mm, m_nUnit);
}

float CTaskSetup::ToMm(float value) const
{
    return UnitToMm(value, m_nUnit);
}

INT_PTR CTaskSetup::Message(UINT id, UINT type) const
{
    // Without a callback every question answers IDCANCEL, so OnOk's question about an interrupted
    // task then returns Stay.
    return m_message ? m_message(LoadStringId(id).str(), type) : IDCANCEL;
}

tag_RIPITEM* CTaskSetup::RipItemOf(uint32_t signature) const
{
    CRipManager* rips = CImgDataSrc::GetRipMan();
    // Without a RIP manager no signature is known, and both loaders then refuse the image.
    return rips ? rips->GetRipItemBySignature(signature) : nullptr;
}

tag_PRINT_TASKITEM* CTaskSetup::ReleaseTask()
{
    // Hands the task to the caller. With the flag cleared, neither the destructor nor OnCancel
    // deletes it afterwards.
    tag_PRINT_TASKITEM* task = m_pTask;
    m_pTask = nullptr;
    m_bOwnsTask = false;
    return task;
}

// ---- The rules.

int CTaskSetup::ResolutionFactor(const tag_PRTMODE_PARAM& mode, int imageXDpi)
{
    // The factor is 2 only when both hold: the image is above 500 dpi across and the mode allows
    // high resolution. A 720 dpi image in such a mode gives 2; a 360 dpi image gives 1.
    return imageXDpi > 500 && mode.bHighRes != 0 ? 2 : 1;
}

UINT CTaskSetup::PassCountOf(const tag_PRTMODE_PARAM& mode, int imageXDpi, float yRatio)
{
    // A fixed pass count bypasses the formula, the factor and the mask division.
    if (mode.nFixedPass != 0) return mode.nFixedPass;
    const int k = ResolutionFactor(mode, imageXDpi);
    // The 0.1 lifts a product a hair below a whole number before truncation. For example, k 1,
    // yRatio 2.0 and ink volume 1.5 give trunc(3.1) = 3.
    const double base = std::trunc(static_cast<double>(k) * yRatio * mode.fInkVolume + 0.1);
    // Zero, negative, NaN or absurdly large products give 0 passes, which IsPassCountAllowed then
    // judges.
    if (!(base > 0) || base > 1e6) return 0;
    // Continuing the example, a mask line division of 2 gives 6 passes.
    return static_cast<UINT>(base) * mode.nMaskLineDiv;
}

int CTaskSetup::SpeedLevelsAllowed(const tag_PRINT_PARAM& param, uint32_t scanDots, int k)
{
    // The multiplication is done in 64 bits so a large dot count times the factor cannot overflow.
    // A factor below 1 counts as 1.
    const uint64_t scan = static_cast<uint64_t>(scanDots) * static_cast<uint64_t>(std::max(k, 1));
    int levels = 1;
    if (scan > param.dwXSpeed[2]) levels = 2;
    if (scan > param.dwXSpeed[3]) levels = 3;
    // The count is raised past each threshold. For example, 10000 scan dots at factor 2 give
    // 20000: with thresholds [2] = 15000 and [3] = 25000 that allows 2 levels.
    return levels;
}

float CTaskSetup::DefaultRepeatX(const tag_PRINT_PARAM& param, float startXMm, int imageWholeMm)
{
    // Machine type 1, or a machine with UV lamps, always starts at one repeat.
    if (param.nMachineType == 1 || (param.dwConfigOptions & config_opt::kUvLamps) != 0) return 1.0f;
    const double mediaMm = param.fXDpi > 0 ? DotsToWholeMm(param.Media.nWidth, param.fXDpi) : 0;
    // This is the room from the start to the media's edge in image widths, less 0.02, truncated to
    // hundredths. For example, media 1600 mm, start 100 mm and image 500 mm give trunc(300 - 2) /
    // 100 = 2.98. The max keeps a zero-width image from dividing by zero.
    const double fit = std::trunc((mediaMm - startXMm) * 100.0 / std::max(1, imageWholeMm) - 2.0) / 100.0;
    return static_cast<float>(fit);
}

bool CTaskSetup::IsModeListed(const tag_PRTMODE_PARAM& mode, UINT* passes) const
{
    // Before a task is loaded the resolution counts as 0, which gives a factor of 1.
    const int xDpi = m_pTask ? m_pTask->ImageInfo.nXDpi : 0;
    const UINT n = PassCountOf(mode, xDpi, m_fYRatio);
    // The count is handed out before the allowance check, so BuildModeList can label each mode it
    // keeps with its passes.
    if (passes) *passes = n;
    if (!m_owners.settings.IsPassCountAllowed(n)) return false;
    // An odd computed count at the doubled resolution needs the mode's own leave.
    if (mode.nFixedPass == 0 && ResolutionFactor(mode, xDpi) == 2 && n % 2 == 1 &&
        (mode.dwFlags & prtmode_flag::kStepPrint) == 0)
        return false;
    // For example, a computed 3 passes at factor 2 hides a mode without step print; 4 passes would
    // show it.
    return true;
}

// ---- Loading.

void CTaskSetup::SetImageSize()
{
    const tag_PRT_IMAGE_HEAD& info = m_pTask->ImageInfo;
    // The crop window is measured from the image's far edge (its left distance is the image's width less the
    // window's end): the size stays as exact as the pixels give it, for a size rounded to 0.1 mm would move the
    // window by up to 0.05 mm (more than a column above 500 dpi) and cut a whole-image window short.
    m_fImageWidthMm = info.nXDpi > 0 ? static_cast<float>(PixelsToMm(info.nWidth, info.nXDpi)) : 0;
    // A zero resolution leaves the size at 0 instead of dividing by it.
    m_fImageHeightMm = info.nYDpi > 0 ? static_cast<float>(PixelsToMm(info.nHeight, info.nYDpi)) : 0;
    const float machineY = Param().fYDpi;
    // This is the image's lines per machine line, fed to PassCountOf. For example, 1200 dpi on a
    // 600 dpi machine gives 2.0; a machine Y resolution of 0 counts as 1.0.
    m_fYRatio = machineY > 0 ? static_cast<float>(info.nYDpi) / machineY : 1.0f;
}

std::string CTaskSetup::DescriptionOf(const tag_RIPITEM* item) const
{
    const tag_PRT_IMAGE_HEAD& info = m_pTask->ImageInfo;
    // One bit per pixel shows 2 levels, two or three bits show 4, and anything more shows 8.
    const int levels = info.nBitsPerPixel <= 1 ? 2 : info.nBitsPerPixel <= 3 ? 4 : 8;
    std::string name;
    // The RIP name field need not end in a terminator, so strnlen bounds it by the field.
    if (item) name.assign(item->szName, strnlen(item->szName, sizeof item->szName));
    // The marks are filled in this order: width mm, height mm, X dpi, Y dpi, planes, levels, name.
    return FillMarks(LoadStringId(kDescription).str(),
                     {std::to_string(WholeMm(info.nWidth, static_cast<float>(info.nXDpi))),
                      std::to_string(WholeMm(info.nHeight, static_cast<float>(info.nYDpi))), std::to_string(info.nXDpi),
                      std::to_string(info.nYDpi), std::to_string(info.nPlanes), std::to_string(levels), name});
}

BOOL CTaskSetup::LoadFromFile(const std::string& path, const tag_PRINT_PARAM* param)
{
    // This is stored before any check, so even a failed load leaves Param() reading the given
    // parameters.
    m_pParam = param;
    CImgDataSrc* source = m_owners.machineConfig.TaskSource();
    // Only a return of 1 from OpenImg counts as opened.
    if (source == nullptr || source->OpenImg(path.c_str(), kOpenFile) != 1) return FALSE;
    // The info is copied by value, so it is still valid after the source is closed below.
    const tag_PRT_IMAGE_INFO opened = *source->GetImageInfo();
    const int64_t dataSize = source->GetDataSize();
    source->Close();

    // The sum is done in 64 bits. For example, 4 planes × 1000 lines × 2000 bytes needs 8,000,000
    // bytes.
    const int64_t needed = static_cast<int64_t>(opened.nPlanes) * opened.nHeight * opened.nBytesPerLine;
    if (dataSize < needed) {
        if (m_message)
            m_message(FillMarks(LoadStringId(kShortDataText).str(),
                                {path, std::to_string(needed), std::to_string(std::max<int64_t>(dataSize, 0))}),
                      MB_OK | MB_ICONERROR);
        return FALSE;
    }

    auto* task = new tag_PRINT_TASKITEM;
    // The task is zeroed so that the strncpy calls below, each bounded one byte short, always
    // leave a terminator.
    std::memset(task, 0, sizeof *task);
    // The side file of an earlier print: taken only when it still describes this very image.
    if (ReadTaskSideFile(path, *task) && std::memcmp(&task->ImageInfo, &opened, kImageInfoBytes) == 0) {
        // A reused task is given a fresh ID and the remembered mode before LoadTaskItem checks and
        // takes it. LoadTaskItem marks it as not owned by the dialog.
        RenewStoredTask(*task, path, m_owners.taskIds.Get(), TaskSetupRemembered().pPrtMode);
        if (LoadTaskItem(task)) return TRUE; // the caller frees it on cancel
    }
    // A side file that is missing, differs from the image, or is refused by LoadTaskItem falls
    // back to a fresh task built from scratch.
    std::memset(task, 0, sizeof *task);

    std::memcpy(&task->ImageInfo, &opened, kImageInfoBytes);
    std::string name = ExtractFileName(path);
    // Only the part before the first dot is kept: "photo.v2.prn" becomes "photo".
    name = name.substr(0, name.find('.'));

    tag_RIPITEM* item = RipItemOf(opened.dwSignature);
    if (item == nullptr) {
        // The task is freed before the message, since nothing holds it yet.
        delete task;
        char signature[16];
        // The signature is shown as eight upper-case hex digits.
        std::snprintf(signature, sizeof signature, "0x%08X", static_cast<unsigned>(opened.dwSignature));
        if (m_message)
            m_message(FillMarks(LoadStringId(kUnknownFormatText).str(), {path, signature}), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // From here on the dialog owns the task until OnOk, ReleaseTask or OnCancel.
    m_pTask = task;
    m_bOwnsTask = true;
    m_pRipItem = item;
    SetImageSize();

    const tag_PRINT_PARAM& p = Param();
    const TaskSetupMemory& memory = TaskSetupRemembered();
    TaskSetupValues& v = m_values;
    v.bCaption = memory.bCaption;
    m_pMode = memory.pPrtMode;
    m_bModeFromTask = false;
    v.bDetectThickness = memory.bDetectThickness;
    v.fStartX = ToUnit(p.fStartX);
    v.fStartY = ToUnit(p.fStartY);
    v.nCopies = 1;
    v.bSideOption = memory.bSideOption;
    v.bReverseRead = memory.bReverseRead;
    v.bMirror = memory.bMirror;
    v.fCropLeft = v.fCropBottom = 0;
    // A fresh task crops to the whole image, in the dialog's unit.
    v.fCropWidth = ToUnit(m_fImageWidthMm);
    v.fCropHeight = ToUnit(m_fImageHeightMm);
    v.strPath = path;
    // The name is cut to the field's size less its terminator; CutUtf8 is given that byte limit.
    v.strName = CutUtf8(name, sizeof task->szName - 1);

    // The stored level is capped at 7. The list shows only 1 to 3, so level 0 selects entry 0 and
    // level 5 selects entry 2.
    const uint32_t level = std::min<uint32_t>(p.nSpeedLevel, 7);
    task->nTaskID = m_owners.taskIds.Get();
    task->dwTaskFlags = task_flag::kBuiltFromFile;
    SetTaskSpeedLevel(*task, level);
    v.nSpeedSel = std::clamp(static_cast<int>(level), 1, 3) - 1;
    task->nCopies = 1;
    task->nModeBoardOpt = 1;
    task->nProcResult = 1;
    task->bOwnLayers = 1;
    task->nImageCount = 1;
    task->Images[0].nMode = 1;
    std::strncpy(task->Images[0].szPath, path.c_str(), sizeof task->Images[0].szPath - 1);
    std::strncpy(task->szName, v.strName.c_str(), sizeof task->szName - 1);
    if (const tag_PCSHeader* header = m_owners.configSet.GetHeader())
        task->nScanDots = TaskScanDots(*header, p.fXDpi, task->ImageInfo);
    tag_TASK_SETTINGS& s = task->Settings;
    s.fMachXDpi = p.fXDpi;
    s.fMachYDpi = p.fYDpi;
    s.fScale = 1.0f;
    s.bMirror = memory.bMirror;
    s.fColourBarWidthMm = p.fColourBarWidthMm;
    s.fColourBarGapMm = p.fColourBarGapMm;
    s.fColourBarPitchMm = p.fColourBarPitchMm;
    s.bFeather = 1;
    s.Layers.nLayerCount = 1;
    s.Layers.dwLayer[0] = 255;
    s.nLayerValue = 1;
    // The crop ends at the image's far corner, so a fresh task prints the whole image.
    s.fCropX1 = m_fImageWidthMm;
    s.fCropY1 = m_fImageHeightMm;
    s.fRepeatY = 1.0f;
    if (p.bColourBars != 0) s.dwProcFlags |= proc_flag::kColourBars;

    const int imageWholeMm = WholeMm(task->ImageInfo.nWidth, static_cast<float>(task->ImageInfo.nXDpi));
    // The default repeat is measured from the machine's configured start X.
    s.fRepeatX = DefaultRepeatX(p, p.fStartX, imageWholeMm);
    v.fRepeatX = s.fRepeatX;
    v.fRepeatY = 1.0f;
    v.strDescription = DescriptionOf(item);
    return TRUE;
}

BOOL CTaskSetup::LoadTaskItem(tag_PRINT_TASKITEM* task)
{
    if (task == nullptr) return FALSE;
    const tag_PRT_IMAGE_HEAD& info = task->ImageInfo;
    tag_RIPITEM* item = RipItemOf(info.dwSignature);
    // An image outside these limits is refused before anything in the dialog changes: negative
    // width, planes outside 1 to 16, X dpi outside 50 to 3000, or Y dpi below 10.
    if (item == nullptr || info.nWidth < 0 || info.nPlanes < 1 || info.nPlanes > 16 || info.nXDpi < 50 ||
        info.nXDpi > 3000 || info.nYDpi < 10)
        return FALSE;
    // A different task replaces the current one; an owned current task is deleted. The new task
    // stays the caller's, so the flag is cleared. Reloading the same pointer keeps the flag as it
    // was.
    if (m_pTask != task) {
        if (m_bOwnsTask) delete m_pTask;
        m_bOwnsTask = false;
    }
    m_pTask = task;
    m_pRipItem = item;
    const tag_PRINT_PARAM& p = Param();
    // The task takes the current machine Y resolution.
    task->Settings.fMachYDpi = p.fYDpi;
    SetImageSize();

    const tag_TASK_SETTINGS& s = task->Settings;
    TaskSetupValues& v = m_values;
    // The left distance is measured from the image's far edge. For example, image 500 mm with X0
    // 100 and X1 300 gives left 200 and width 200. WriteCropAndRepeat turns that back into X0 =
    // 500 - 400 = 100.
    v.fCropLeft = ToUnit(m_fImageWidthMm - s.fCropX1);
    v.fCropBottom = ToUnit(s.fCropY0);
    v.fCropWidth = ToUnit(s.fCropX1 - s.fCropX0);
    v.fCropHeight = ToUnit(s.fCropY1 - s.fCropY0);
    v.fRepeatX = s.fRepeatX;
    v.fRepeatY = s.fRepeatY;
    v.fGapX = ToUnit(s.fGapX);
    v.fGapY = ToUnit(s.fGapY);
    v.nCopies = static_cast<int>(task->nCopies);
    v.bSideOption = task->nSideOption != 0;
    m_pMode = task->pPrtMode;
    m_bModeFromTask = task->pPrtMode != nullptr;
    v.bCaption = s.bCaption != 0;
    // White modes 0 to 3 select their own entry; anything higher selects entry 4.
    v.nWhiteSel = s.nWhiteMode < 4 ? static_cast<int>(s.nWhiteMode) : 4;
    v.nLayerValue = static_cast<int>(s.nLayerValue);
    v.nVarnishSel = static_cast<int>(std::min<uint32_t>(s.nVarnishMode, 5));
    v.bMirror = s.bMirror != 0;
    v.bReverseRead = s.bReverseRead != 0;
    v.bAlternateSide = (task->dwTaskFlags & task_flag::kAlternateSide) != 0;
    v.bDoublePrint = s.bDoublePrint != 0;
    v.bDetectThickness = task->bDetectThickness != 0;
    v.bNoReadyWait = task->bNoReadyWait != 0;
    v.fStartY = ToUnit(task->fStartY);
    v.fStartX = ToUnit(task->fStartX);
    v.bCrop = (s.dwProcFlags & proc_flag::kCrop) != 0;
    v.bRepeat = (s.dwProcFlags & proc_flag::kTiling) != 0;
    v.bFixSpeed = (task->dwTaskFlags & task_flag::kSpeedLevelFixed) != 0;
    const uint32_t level = task_flag::SpeedLevel(task->dwTaskFlags);
    // Level 0 selects entry 0, levels 1 to 3 select entries 0 to 2, and 4 or more selects entry 2.
    v.nSpeedSel = (level >= 4 ? 3 : std::max<uint32_t>(level, 1)) - 1;
    v.strPath.assign(task->Images[0].szPath, strnlen(task->Images[0].szPath, sizeof task->Images[0].szPath));
    v.strName.assign(task->szName, strnlen(task->szName, sizeof task->szName));
    v.strDescription = DescriptionOf(item);
    return TRUE;
}

// ---- The opening.

void CTaskSetup::BuildModeList()
{
    // Both lists are rebuilt together and stay index for index, since nModeSel indexes m_modes and
    // the texts alike.
    m_modes.clear();
    m_modeTexts.clear();
    for (int i = 0; i < m_owners.dataFiles.PrintModes().GetCount(); ++i) {
        tag_PRTMODE_PARAM* mode = m_owners.dataFiles.PrintModes().GetAt(i);
        UINT passes = 0;
        if (mode == nullptr || !IsModeListed(*mode, &passes)) continue;
        m_modes.push_back(mode);
        // A mode that prints this file line for line is marked: the others print its lines several times over or
        // leave some out.
        std::string text =
            std::string(mode->szName, strnlen(mode->szName, sizeof mode->szName)) + "-" + std::to_string(passes) + "P";
        if (LinesOf(mode, passes).LineForLine()) text += LineForLineMark();
        m_modeTexts.push_back(std::move(text));
    }
}

FileLinesOnGrid CTaskSetup::LinesOf(const tag_PRTMODE_PARAM* mode, UINT passes) const
{
    // This needs a loaded task; GridText checks for one first and BuildModeList runs only from
    // Open, after its task check.
    return ModeLinesOnFile(mode, Param(), m_pTask->ImageInfo, passes, m_pTask->dwTaskFlags);
}

std::string CTaskSetup::GridText() const
{
    if (m_pTask == nullptr || m_pMode == nullptr) return {};
    return GridWords(LinesOf(m_pMode, PassCountOf(*m_pMode, m_pTask->ImageInfo.nXDpi, m_fYRatio)));
}

void CTaskSetup::BuildLayoutList()
{
    m_layoutNames.clear();
    int match = -1;
    const tag_LAYER_DATA& own = m_pTask->Settings.Layers;
    for (int i = 0; i < m_owners.dataFiles.Layouts().GetCount(); ++i) {
        const tag_PrtLayoutItem* item = m_owners.dataFiles.Layouts().GetAt(i);
        if (item == nullptr) continue;
        m_layoutNames.emplace_back(item->szName, strnlen(item->szName, sizeof item->szName));
        const uint32_t n = std::min<uint32_t>(item->Data.nLayerCount, 8);
        // Only with spot colours, and only when the layer count matches and the first counts'
        // layers (at most 8) are equal. The first such layout wins.
        if (match < 0 && Param().nSpotColours != 0 && item->Data.nLayerCount == own.nLayerCount &&
            std::equal(item->Data.dwLayer, item->Data.dwLayer + n, own.dwLayer))
            match = static_cast<int>(m_layoutNames.size()) - 1;
    }
    // Without a match the first layout is selected.
    m_values.nLayoutSel = match >= 0 ? match : 0;
    // The remembered entry is what OnLayoutSelected restores when the setup is refused.
    m_nPrevLayoutSel = m_values.nLayoutSel;
}

void CTaskSetup::ForceModeSpeed()
{
    // The mode fixes the level: shown, and nothing to choose.
    TaskSetupValues& v = m_values;
    // The fixed flag is set in the task as well as the dialog.
    v.bFixSpeed = TRUE;
    m_look.bFixSpeedEnabled = false;
    m_pTask->dwTaskFlags |= task_flag::kSpeedLevelFixed;
    // Levels 1 to 3 are shown and the list locked. A higher mode level still forces the fixed box
    // but leaves the list open.
    if (m_pMode->nSpeedLevel < 4) {
        v.nSpeedSel = static_cast<int>(m_pMode->nSpeedLevel) - 1;
        m_look.bSpeedListEnabled = false;
    }
}

void CTaskSetup::ApplySpeedRules(bool opening)
{
    TaskSetupValues& v = m_values;
    // Without a mode the factor counts as 1.
    const int k = m_pMode ? ResolutionFactor(*m_pMode, m_pTask->ImageInfo.nXDpi) : 1;
    // The allowed count is kept for OnSpeedSelected and WriteMachineOptions.
    m_nAllowedLevels = SpeedLevelsAllowed(Param(), m_pTask->nScanDots, k);
    if (m_pMode && m_pMode->nSpeedLevel >= 1) {
        ForceModeSpeed();
        return;
    }
    // The machine's own level is capped at 3, the list's top.
    const int paramLevel = static_cast<int>(std::min<uint32_t>(Param().nSpeedLevel, 3));
    if (opening) {
        int level;
        if (m_pTask->dwTaskFlags & task_flag::kSpeedLevelFixed) {
            // A task that fixed its level keeps the entry it was loaded with.
            level = v.nSpeedSel + 1;
            v.bFixSpeed = TRUE;
        } else {
            // Otherwise the machine's level is used, raised to at least 1.
            level = std::max(paramLevel, 1);
        }
        v.nSpeedSel = level - 1;
        // For example, with 2 levels allowed and level 3 wanted, the message shows and entry 1 is
        // selected, fixed, with the box locked.
        if (level > m_nAllowedLevels) {
            Message(kSpeedNotAllowed, MB_OK | MB_ICONERROR);
            v.nSpeedSel = m_nAllowedLevels - 1;
            v.bFixSpeed = TRUE;
            m_look.bFixSpeedEnabled = false;
        }
        return;
    }
    // A mode change first opens both controls again, then applies the limits below.
    v.bFixSpeed = FALSE;
    m_look.bFixSpeedEnabled = true;
    m_look.bSpeedListEnabled = true;
    // A choice above the allowance is pulled down to the top allowed entry and fixed.
    if (v.nSpeedSel + 1 > m_nAllowedLevels) {
        v.nSpeedSel = m_nAllowedLevels - 1;
        v.bFixSpeed = TRUE;
    }
    if (m_nAllowedLevels == 3) m_look.bFixSpeedEnabled = true;
    // When the machine's level exceeds the allowance, the level must stay fixed, so the box is
    // locked.
    if (paramLevel > m_nAllowedLevels) {
        v.bFixSpeed = TRUE;
        m_look.bFixSpeedEnabled = false;
    }
}

void CTaskSetup::UpdateWhiteBackground()
{
    // The white background is offered only for a mode whose white mode is 3, on a machine with
    // spot colours.
    m_look.bEnableWhiteBackground = m_pMode && m_pMode->nWhiteMode == 3 && Param().nSpotColours > 0;
}

BOOL CTaskSetup::Open()
{
    // LoadFromFile or LoadTaskItem must have supplied a task first.
    if (m_pTask == nullptr) return FALSE;
    const tag_PRINT_PARAM& p = Param();
    const uint32_t type = p.nMachineType;
    TaskSetupValues& v = m_values;
    const TaskSetupMemory& memory = TaskSetupRemembered();

    // The remembered machine options.
    v.bMoveMedia = memory.bMoveMedia;
    // Moving the media excludes double print, so the remembered double print is dropped then.
    v.bDoublePrint = memory.bMoveMedia ? FALSE : memory.bDoublePrint;
    if (type != 1) {
        v.bAlternateSide = FALSE;
        v.bSideOption = FALSE;
    }
    // The profile's mode name is used only when neither the memory nor the task gives a mode.
    const std::string profileMode = m_owners.profile.GetProfileString("PRINTER", "PrtMode", "DEFAULT").str();

    // No spot colours, no layers.
    m_look.bLayerControlsEnabled = p.nSpotColours != 0;
    // Without spot colours the layer values are reset and no layout is selected (-1).
    if (p.nSpotColours == 0) {
        v.nVarnishSel = 0;
        v.nWhiteSel = 0;
        v.nLayerValue = 1;
        v.nLayoutSel = -1;
    }

    // What each machine type offers.
    if (type == 2) {
        m_look.bShowMoveMedia = true;
        m_look.bEnableSideOption = true;
        v.bAlternateSide = FALSE;
        m_look.bShowAlternateSide = false;
        // Start Y and double print follow the remembered move-media choice, as OnMoveMediaChanged
        // keeps them later.
        m_look.bEnableStartY = v.bMoveMedia != 0;
        m_look.bShowDoublePrint = true;
        m_look.bEnableDoublePrint = v.bMoveMedia == 0;
    } else if (type == 1) {
        m_look.bShowAlternateSide = true;
        m_look.bEnableAlternateSide = true;
        m_look.bEnableSideOption = true;
    } else {
        v.bAlternateSide = FALSE;
        m_look.bShowAlternateSide = m_look.bEnableAlternateSide = false;
        m_look.bShowSideOption = false;
        // Only a flatbed or a roll machine prints copies: the field stands at one copy, and the text beside it says
        // why it cannot be changed.
        v.nCopies = 1;
        m_look.bEnableCopies = false;
        m_look.nMachineTextId = kOtherMachineText;
        m_look.bEnableStartY = false;
        m_look.bShowDoublePrint = true;
    }
    // The no-ready-wait option is open only when the dialog only adds the task.
    m_look.bEnableNoReadyWait = m_bAddOnly;
    // The title is as high as the label, in whole millimetres, as the print start takes it.
    m_look.bCaptionEnabled = int32_t(p.fLabelHeightMm) >= 1;
    m_look.nCaptionTextId = m_look.bCaptionEnabled ? 0 : kCaptionNoHeightText;
    m_look.bShowWhiteBackground = false;

    // The lists.
    if (p.nSpotColours != 0)
        BuildLayoutList();
    else {
        m_layoutNames.clear();
        for (int i = 0; i < m_owners.dataFiles.Layouts().GetCount(); ++i)
            if (const tag_PrtLayoutItem* item = m_owners.dataFiles.Layouts().GetAt(i))
                m_layoutNames.emplace_back(item->szName, strnlen(item->szName, sizeof item->szName));
    }
    BuildModeList();
    v.nModeSel = -1;
    const auto listed = std::find(m_modes.begin(), m_modes.end(), m_pMode);
    // A mode that is already current and still listed keeps its place.
    if (m_pMode && listed != m_modes.end()) {
        v.nModeSel = static_cast<int>(listed - m_modes.begin());
    } else if (memory.pPrtMode == nullptr && !m_bModeFromTask) {
        for (size_t i = 0; i < m_modes.size(); ++i)
            if (strcasecmp(m_modes[i]->szName, profileMode.c_str()) == 0) {
                v.nModeSel = static_cast<int>(i);
                // A mode found in the profile is remembered at once, before OK.
                TaskSetupRemembered().pPrtMode = m_modes[i];
                break;
            }
    }
    // Otherwise the first listed mode is used. With an empty list the selection stays -1 and no
    // mode is current.
    if (v.nModeSel < 0 && !m_modes.empty()) v.nModeSel = 0;
    m_pMode = v.nModeSel >= 0 ? m_modes[static_cast<size_t>(v.nModeSel)] : nullptr;

    // The speed level, the enabling, the preview's part, the white background.
    ApplySpeedRules(true);
    // Crop and repeat are offered only when the task's first image has mode 1, as a fresh task
    // sets it.
    m_look.bCropRepeatAllowed = m_pTask->Images[0].nMode == 1;
    OnCropChanged();
    OnRepeatChanged();
    // OK is offered only while the task's state is 0; OnOk checks the same again.
    m_look.bOkEnabled = m_pTask->nState == 0;
    m_look.nOkTextId = m_bAddOnly ? kAddOnlyOk : 0;
    UpdateWhiteBackground();
    return TRUE;
}

// ---- The operator's choices.

void CTaskSetup::OnModeSelected(int sel)
{
    if (m_pTask == nullptr) return;
    m_values.nModeSel = sel;
    // An out-of-range selection clears the mode and opens both speed controls without applying any
    // limit.
    if (sel < 0 || static_cast<size_t>(sel) >= m_modes.size()) {
        m_pMode = nullptr;
        m_look.bFixSpeedEnabled = true;
        m_look.bSpeedListEnabled = true;
        return;
    }
    m_pMode = m_modes[static_cast<size_t>(sel)];
    ApplySpeedRules(false);
    UpdateWhiteBackground();
}

void CTaskSetup::OnSpeedSelected(int sel)
{
    m_values.nSpeedSel = sel;
    // This uses the allowance from the last ApplySpeedRules. For example, with 2 allowed, entry 2
    // falls back to entry 1, fixed and locked.
    if (sel + 1 > m_nAllowedLevels) {
        m_values.nSpeedSel = m_nAllowedLevels - 1;
        m_values.bFixSpeed = TRUE;
        m_look.bFixSpeedEnabled = false;
    }
}

void CTaskSetup::OnMoveMediaChanged()
{
    m_look.bEnableStartY = m_values.bMoveMedia != 0;
    m_look.bEnableDoublePrint = m_values.bMoveMedia == 0;
    // Turning move media on also clears double print, which it excludes.
    if (m_values.bMoveMedia && m_values.bDoublePrint) m_values.bDoublePrint = FALSE;
}

void CTaskSetup::OnCropChanged()
{
    // Both the right image mode and the checkbox are needed.
    m_look.bCropFieldsEnabled = m_look.bCropRepeatAllowed && m_values.bCrop;
}

void CTaskSetup::OnRepeatChanged()
{
    m_look.bRepeatFieldsEnabled = m_look.bCropRepeatAllowed && m_values.bRepeat;
}

void CTaskSetup::OnLayoutSelected(int sel, const std::function<BOOL()>& setup)
{
    // The entry one past the last name opens the layout setup. With 3 names, selection 3 calls it.
    if (sel == static_cast<int>(m_layoutNames.size())) {
        if (setup && setup()) {
            // After a successful setup the list is rebuilt and the first layout selected.
            BuildLayoutList();
            m_values.nLayoutSel = 0;
        } else {
            // A refused setup, or no callback, restores the previous selection.
            m_values.nLayoutSel = m_nPrevLayoutSel;
        }
        m_nPrevLayoutSel = m_values.nLayoutSel;
        return;
    }
    m_values.nLayoutSel = sel;
    m_nPrevLayoutSel = sel;
}

void CTaskSetup::SetCropFromPreview(const RECT& frame, const RECT& sel)
{
    const LONG frameW = frame.right - frame.left;
    const LONG frameH = frame.bottom - frame.top;
    // An empty frame or selection changes nothing.
    if (frameW <= 0 || frameH <= 0 || sel.right <= sel.left || sel.bottom <= sel.top) return;
    // Each length is truncated to 0.1 mm: 12.37 becomes 12.3.
    auto tenth = [](double mm) { return static_cast<float>(std::trunc(mm * 10.0) / 10.0); };
    const double w = m_fImageWidthMm;
    const double h = m_fImageHeightMm;
    // Scales preview pixels to image millimetres. For example, a 200-pixel frame over a 500 mm
    // image with the selection ending 50 pixels before the frame's right gives 125.0 mm.
    const float right = tenth(static_cast<double>(frame.right - sel.right) * w / frameW);
    const float bottom = tenth(static_cast<double>(frame.bottom - sel.bottom) * h / frameH);
    const float width = tenth(static_cast<double>(sel.right - sel.left) * w / frameW);
    const float height = tenth(static_cast<double>(sel.bottom - sel.top) * h / frameH);
    m_values.fCropBottom = ToUnit(bottom);
    m_values.fCropWidth = ToUnit(width);
    m_values.fCropHeight = ToUnit(height);
    // The left distance is counted from the far edge, as LoadTaskItem counts it. With selection
    // width 250 mm and 125 mm beyond it, the left is 500 - 375 = 125 mm.
    m_values.fCropLeft = ToUnit(m_fImageWidthMm - (width + right));
}

void CTaskSetup::ApplyPrintSize(float startX, float width, float height)
{
    if (m_pTask == nullptr) return;
    TaskSetupValues& v = m_values;
    v.fStartX = ToUnit(startX);
    // Sizes are written in tenths of a millimetre, truncated: 123.45 mm writes 1234.
    m_owners.profile.WriteProfileInt("Option", "PrtWidth", static_cast<int>(width * 10));
    m_owners.profile.WriteProfileInt("Option", "PrtHeight", static_cast<int>(height * 10));
    const tag_PRT_IMAGE_HEAD& info = m_pTask->ImageInfo;
    const int wholeW = std::max(1, WholeMm(info.nWidth, static_cast<float>(info.nXDpi)));
    // For example, 1200 mm over a 500 mm image gives 2.4 repeats; never fewer than one.
    v.fRepeatX = std::max(1.0f, width / static_cast<float>(wholeW));
    v.fRepeatY = 1.0f;
    v.fGapX = v.fGapY = 0;
    v.bCrop = FALSE;
    v.bRepeat = FALSE;
    v.fCropLeft = v.fCropBottom = 0;
    v.fCropWidth = ToUnit(m_fImageWidthMm);
    v.fCropHeight = ToUnit(m_fImageHeightMm);
    // A width smaller than the image crops to it and drops the repeat across.
    if (width < m_fImageWidthMm) {
        v.bCrop = TRUE;
        v.fCropWidth = ToUnit(width);
        v.fRepeatX = 1.0f;
    }
    // A height equal to or below the image's crops to it; an equal height sets the crop too.
    if (height <= m_fImageHeightMm) {
        v.bCrop = TRUE;
        v.fCropHeight = ToUnit(height);
        v.fRepeatY = 1.0f;
    } else if (m_fImageHeightMm > 0) {
        // Repeats are rounded up unless the fraction is below 0.1. For example, 700 mm over 300 mm
        // gives trunc(2.33 + 0.9) = 3.
        v.fRepeatY = static_cast<float>(std::trunc(height / m_fImageHeightMm + 0.9));
    }
    // The repeat is turned on only when more than one repeat results.
    if (v.fRepeatX > 1 || v.fRepeatY > 1) v.bRepeat = TRUE;
    OnCropChanged();
    OnRepeatChanged();
}

// ---- OK and Cancel.

TaskSetupOk CTaskSetup::OnOk()
{
    TaskSetupValues& v = m_values;
    tag_PRINT_TASKITEM* task = m_pTask;
    // An interrupted task is changed only when the operator says so.
    if (task && task->nLastResult != 0) {
        // Anything but OK leaves the dialog open with the task untouched.
        if (Message(kAskChangeInterrupted, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return TaskSetupOk::Stay;
        task->nLastResult = 0;
    }
    // The crop window inside the image.
    const float imageW = ToUnit(m_fImageWidthMm);
    const float imageH = ToUnit(m_fImageHeightMm);
    // The window is checked against the image before the defaults below overwrite it.
    if (v.bCrop && CropOutsideImage()) {
        Message(kCropOutside, MB_OK | MB_ICONERROR);
        return TaskSetupOk::Stay;
    }
    // Without repeat one copy, without crop the whole image.
    if (!v.bRepeat) v.fRepeatX = v.fRepeatY = 1.0f;
    if (!v.bCrop) {
        v.fCropWidth = imageW;
        v.fCropHeight = imageH;
        v.fCropLeft = v.fCropBottom = 0;
    }
    // The printed width, its gaps counted as the printed width counts them.
    const double printed =
        static_cast<double>(v.fRepeatX) * v.fCropWidth + static_cast<double>(TaskRepeatGapsX(v.fRepeatX)) * v.fGapX;
    const tag_PRINT_PARAM& p = Param();
    if (MmToDots(ToMm(static_cast<float>(printed)), p.fXDpi) > p.Media.nWidth) {
        Message(kTooWide, MB_OK | MB_ICONERROR);
        return TaskSetupOk::Stay;
    }
    // Only a waiting task is changed.
    if (task == nullptr || task->nState != 0) {
        // A task that is not waiting is not written; OK is disabled instead.
        m_look.bOkEnabled = false;
        return TaskSetupOk::Disabled;
    }
    // A print mode is needed; asked before anything is written, so that a refusal leaves the task as it was.
    if (v.nModeSel < 0 || static_cast<size_t>(v.nModeSel) >= m_modes.size()) {
        Message(kNoPrintMode, MB_OK | MB_ICONERROR);
        return TaskSetupOk::Stay;
    }
    tag_PRTMODE_PARAM* mode = m_modes[static_cast<size_t>(v.nModeSel)];

    // Crop and repeat go first, since they rebuild the processing flags and clear the label
    // height. The mode and layers follow, then the machine options.
    WriteCropAndRepeat(task->Settings);
    WriteModeAndLayers(task, mode);
    WriteMachineOptions(task);
    TaskSetupMemory& memory = TaskSetupRemembered();
    memory.bMirror = v.bMirror;
    memory.bReverseRead = v.bReverseRead;
    memory.bCaption = v.bCaption;
    memory.bDetectThickness = v.bDetectThickness;
    memory.bSideOption = v.bSideOption;
    memory.bDoublePrint = v.bDoublePrint;
    memory.bMoveMedia = v.bMoveMedia;
    // The caller takes the task now.
    m_bOwnsTask = false;
    return TaskSetupOk::Done;
}

// Whether the crop window lies outside the image: an edge before its first column or line, no width or height, or an
// end past its last pixel. The end is held against the image's pixels, not its size as shown (to six digits, which
// may put a window of the whole image a hair past it).
bool CTaskSetup::CropOutsideImage() const
{
    const TaskSetupValues& v = m_values;
    // The negated comparisons also treat a NaN width or height as outside.
    if (v.fCropLeft < 0 || v.fCropBottom < 0 || !(v.fCropWidth > 0) || !(v.fCropHeight > 0)) return true;
    const float endX = CropMm(v.fCropLeft + v.fCropWidth, m_nUnit);
    const float endY = CropMm(v.fCropBottom + v.fCropHeight, m_nUnit);
    // Without both resolutions the ends are held against the size in millimetres instead.
    if (m_pTask == nullptr || m_pTask->ImageInfo.nXDpi <= 0 || m_pTask->ImageInfo.nYDpi <= 0)
        return endX > m_fImageWidthMm || endY > m_fImageHeightMm;
    const tag_PRT_IMAGE_HEAD& info = m_pTask->ImageInfo;
    return MmToDots(endX, info.nXDpi) > info.nWidth || MmToDots(endY, info.nYDpi) > info.nHeight;
}

// The checks, crop and repeat.
void CTaskSetup::WriteCropAndRepeat(tag_TASK_SETTINGS& s) const
{
    const TaskSetupValues& v = m_values;
    const tag_PRINT_PARAM& p = Param();
    s.bReverseRead = v.bReverseRead ? 1 : 0;
    s.bMirror = v.bMirror ? 1 : 0;
    s.fScale = 1.0f;
    s.nLabelGapMm = 0;
    s.nLabelHeightMm = 0;
    // The processing flags are rebuilt from scratch, so crop and tiling bits from earlier survive
    // only if chosen again.
    s.dwProcFlags = p.bColourBars != 0 ? proc_flag::kColourBars : 0;
    if (v.bRepeat) {
        s.dwProcFlags |= proc_flag::kTiling;
        // The repeat across never falls below one.
        s.fRepeatX = std::max(1.0f, v.fRepeatX);
        s.fRepeatY = v.fRepeatY;
        s.fGapX = ToMm(v.fGapX);
        s.fGapY = ToMm(v.fGapY);
    } else {
        s.fRepeatX = s.fRepeatY = 1.0f;
        s.fGapX = s.fGapY = 0;
    }
    if (v.bCrop) {
        s.dwProcFlags |= proc_flag::kCrop;
        // X0 is counted from the far edge and clamped at 0. For example, a 500 mm image with left
        // 200 and width 200 gives X0 100 and X1 300.
        s.fCropX0 = std::max(0.0f, m_fImageWidthMm - CropMm(v.fCropLeft + v.fCropWidth, m_nUnit));
        s.fCropY0 = CropMm(v.fCropBottom, m_nUnit);
        s.fCropX1 = CropMm(v.fCropWidth, m_nUnit) + s.fCropX0;
        s.fCropY1 = CropMm(v.fCropBottom + v.fCropHeight, m_nUnit);
    } else {
        s.fCropX0 = s.fCropY0 = 0;
        s.fCropX1 = m_fImageWidthMm;
        s.fCropY1 = m_fImageHeightMm;
    }
}

// The print mode, remembered for the next task, and the layers and the rest of the task the mode decides.
void CTaskSetup::WriteModeAndLayers(tag_PRINT_TASKITEM* task, tag_PRTMODE_PARAM* mode)
{
    const TaskSetupValues& v = m_values;
    tag_TASK_SETTINGS& s = task->Settings;
    // The print mode.
    task->pPrtMode = mode;
    TaskSetupMemory& memory = TaskSetupRemembered();
    memory.pPrtMode = mode;
    task->nModeBoardOpt = (mode->dwFlags & prtmode_flag::kBoardOptionMask) != 0 ? 1 : 0;
    task->bModeWhiteOnly = (mode->dwFlags & prtmode_flag::kWhiteOnly) != 0 ? 1 : 0;
    m_owners.profile.WriteProfileString("PRINTER", "PrtMode",
                                        std::string(mode->szName, strnlen(mode->szName, sizeof mode->szName)).c_str());

    // The layers.
    s.Layers = tag_LAYER_DATA{};
    s.Layers.nLayerCount = 1;
    std::fill(std::begin(s.Layers.dwLayer), std::end(s.Layers.dwLayer), 255u);
    s.nWhiteEdgeMode = 0;
    if (v.nLayoutSel > 0 && v.nLayoutSel < m_owners.dataFiles.Layouts().GetCount())
        if (const tag_PrtLayoutItem* item = m_owners.dataFiles.Layouts().GetAt(v.nLayoutSel)) s.Layers = item->Data;
    // Both selections are clamped to 0 to 5 first, which keeps the table index in range.
    s.nWhiteMode = kWhiteModes[std::clamp(v.nWhiteSel, 0, 5)];
    s.nVarnishMode = static_cast<uint32_t>(std::clamp(v.nVarnishSel, 0, 5));
    s.nLayerValue = static_cast<uint32_t>(v.nLayerValue);
    task->nFollowLayer = task->nFollowLayer2 = 0;
    // The task prints a title as the dialog showed it: not while the label has no height.
    s.bCaption = v.bCaption && m_look.bCaptionEnabled ? 1 : 0;
    task->bDetectThickness = v.bDetectThickness ? 1 : 0;
    task->bNoReadyWait = v.bNoReadyWait ? 1 : 0;

    // The pass count and the rest of the task.
    s.nPassCount = PassCountOf(*mode, task->ImageInfo.nXDpi, m_fYRatio);
    // Follow layers are taken only from a mode with a computed pass count, and only when varnish
    // is on.
    if (mode->nFixedPass == 0 && s.nVarnishMode > 0) {
        task->nFollowLayer = mode->nFollowLayer;
        task->nFollowLayer2 = mode->nFollowLayer2;
    }
    if (!v.bCaption) s.nLabelHeightMm = 0;
    task->fStartY = ToMm(v.fStartY);
    task->fStartX = ToMm(v.fStartX);
    s.bNoColour = 0;
    s.bFeather = 1;
    s.szCaption[0] = '\0';
    s.szLabel[0] = '\0';
    // The field is zeroed before the copy, so the cut name always ends in a terminator.
    std::memset(task->szName, 0, sizeof task->szName);
    const std::string name = CutUtf8(v.strName, sizeof task->szName - 1);
    std::memcpy(task->szName, name.data(), name.size());
}

// Double print, copies, the machine's options and the speed level, by the machine type.
void CTaskSetup::WriteMachineOptions(tag_PRINT_TASKITEM* task)
{
    const TaskSetupValues& v = m_values;
    const tag_PRINT_PARAM& p = Param();
    tag_TASK_SETTINGS& s = task->Settings;
    // Double print.
    const uint32_t type = p.nMachineType;
    // Double print starts off; only the branch below turns it on.
    s.bDoublePrint = 0;
    if (type != 1) {
        task->dwTaskFlags &= ~task_flag::kAlternateSide;
        if (!v.bMoveMedia) {
            s.bDoublePrint = v.bDoublePrint ? 1 : 0;
            // The edges are crossed: the task's [0] and [1] take the machine's [2] and [3], and
            // its [2] and [3] take [1] and [0].
            s.fDoublePrint[0] = p.fDoublePrint[2];
            s.fDoublePrint[1] = p.fDoublePrint[3];
            s.fDoublePrint[3] = p.fDoublePrint[0];
            s.fDoublePrint[2] = p.fDoublePrint[1];
            s.dwDoublePrintBits = p.dwDoublePrintBits;
        }
    } else {
        // Only type 1 keeps the alternate-side choice; other types clear the bit.
        task->dwTaskFlags = v.bAlternateSide ? task->dwTaskFlags | task_flag::kAlternateSide
                                             : task->dwTaskFlags & ~task_flag::kAlternateSide;
        s.dwDoublePrintBits = p.dwDoublePrintBits;
    }
    // Copies and the machine options.
    if (type == 1 || type == 2) {
        // At least one copy is written, even if the field held 0 or less.
        task->nCopies = static_cast<uint32_t>(std::max(1, v.nCopies));
        task->nSideOption = v.bSideOption ? 1 : 0;
    } else {
        task->nCopies = 1;
        task->nSideOption = 0;
    }
    // The move-media flag is touched only on type 2; other types keep whatever bit the task had.
    if (type == 2)
        task->dwTaskFlags =
            v.bMoveMedia ? task->dwTaskFlags | task_flag::kMoveMedia : task->dwTaskFlags & ~task_flag::kMoveMedia;
    // The speed level.
    if (!v.bFixSpeed) {
        // Without a fixed level only the flag is cleared; the level bits stay as loaded.
        task->dwTaskFlags &= ~task_flag::kSpeedLevelFixed;
    } else {
        // The level is clamped to 1 through the allowance. A negative selection writes level 1.
        const int level = std::clamp(v.nSpeedSel + 1, 1, m_nAllowedLevels);
        SetTaskSpeedLevel(*task, static_cast<uint32_t>(v.nSpeedSel < 0 ? 1 : level));
        task->dwTaskFlags |= task_flag::kSpeedLevelFixed;
    }
}

void CTaskSetup::OnCancel()
{
    // Only a task the dialog built itself is deleted. A task given through LoadTaskItem stays the
    // caller's.
    if (m_bOwnsTask) delete m_pTask;
    m_pTask = nullptr;
    m_bOwnsTask = false;
}
