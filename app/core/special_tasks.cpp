// The special tasks of the print road: the job a RIP hands over through the handover section, and the tasks built
// from pattern and test files.
#include "app/core/special_tasks.h"

#include "app/core/config_set.h"
#include "app/core/data_files.h"
#include "app/core/internal/app_log.h"
#include "app/core/internal/file_name.h"
#include "app/core/internal/print_grid_words.h"
#include "app/core/machine_config.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/next_task_id.h"
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/window_links.h"
#include "app/formats/oem_info.h"
#include "app/formats/task_file.h"
#include "app/formats/text_rules.h"
#include "common/image_records.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "imagesrc/pellow/spool_format.h"
#include "jobdriver/kestrin.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/kernel/shmem.h"
#include "platform/ui/resource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// A task's image limits (the task settings' own).
constexpr int32_t kMaxPlanes = 16;
// HandoverRecordUsable applies these bounds: X dpi from 50 to 3000 inclusive, and Y dpi at least
// 10 with no upper bound.
constexpr int32_t kMinXDpi = 50;
constexpr int32_t kMaxXDpi = 3000;
constexpr int32_t kMinYDpi = 10;

// The handed-over job's passes: an image resolution counts from this much below a whole step of the machine's.
constexpr int32_t kResolutionSlack = 150;
// X steps are (X dpi + 150) / 300, at least 1. A 600 dpi file gives 750 / 300 = 2, a 450 dpi file
// gives 2, and a 449 dpi file gives 599 / 300 = 1.
constexpr int32_t kXDpiPerPass = 300;
// The most the OEM pass multiplier multiplies a handed-over job's passes by.
constexpr uint32_t kMaxPassMultiplier = 4;

// The name a handed-over job gets when nothing is left of its RIP's name after filtering and
// cutting.
constexpr const char* kHandoverTaskName = "RIP CALL";

// The print options page's words on a handed-over job's pass count: the sentence, a resolution with its passes,
// and what joins them.
constexpr UINT kRipPassesFollowResolution = 62209;
// String resource ids for LoadStringId. HandoverPassCountWords fills the resolution text's marks
// with X dpi, Y dpi and passes, joins the pieces with the separator text, and puts the whole into
// the sentence's single mark.
constexpr UINT kRipPassAtResolution = 62210;
constexpr UINT kRipPassSeparator = 62211;

// Zero-fills the whole field, then copies at most size - 1 bytes. The text therefore always ends
// in a zero byte, and a longer text is cut at that length. size must be at least 1.
void CopyText(char* dst, size_t size, const std::string& text)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size - 1));
}

// A task's name from its file: the file name without its folder, cut before its first '.' after the first
// character.
std::string TaskNameOfFile(const std::string& path)
{
    std::string name = ExtractFileName(path);
    // The search starts at index 1, so a leading dot is kept. ".hidden.prt" gives ".hidden", and
    // "a.b.prt" gives "a".
    const size_t dot = name.find('.', 1);
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// A handed-over job's name from the one its RIP gave: named as a print file's task, without what no name shows
// (control characters); the name of a job handed over without one when nothing is left.
std::string HandoverTaskName(const char* given)
{
    std::string name;
    // Bytes below 0x20 and the byte 0x7F are dropped, while bytes from 0x80 up pass. A null given
    // name yields an empty name.
    for (const char* c = given; c && *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F) name += *c;
    // Filtering comes first, then the name is cut as a print file's task name: the folder is
    // dropped and everything from the first dot past the first character is removed.
    name = TaskNameOfFile(name);
    // The result is held to szName's size less one byte, the byte CopyText in StartHandoverJob
    // keeps for the terminator.
    return name.empty() ? kHandoverTaskName : CutUtf8(name, sizeof tag_PRINT_TASKITEM::szName - 1);
}

} // namespace

// Height, bytes a line and bits a pixel are not checked here; HandoverMismatch checks them against
// the spool ring.
bool HandoverRecordUsable(const tag_PRT_IMAGE_HEAD& info)
{
    return info.nPlanes >= 1 && info.nPlanes <= kMaxPlanes && info.nXDpi >= kMinXDpi && info.nXDpi <= kMaxXDpi &&
           info.nYDpi >= kMinYDpi && info.nWidth >= 0;
}

// Copies the record out of the named shared section into info. Returns FALSE for a null info or
// when the section cannot be opened at the record's size. A failed open without error text is
// logged as info (no record); one with error text is logged as a warning.
BOOL CSpecialTasks::ReadHandoverRecord(tag_PRT_IMAGE_HEAD* info)
{
    if (!info) return FALSE;
    // The section is checked for the record's size before it is mapped: a shorter one is refused, never read.
    CSharedSection section;
    if (!section.Open(m_strHandoverSection, sizeof *info, false)) {
        if (section.Error().empty())
            Log(LogLevel::Info, kAppLogModule, "no handover record in " + m_strHandoverSection);
        else
            Log(LogLevel::Warning, kAppLogModule, "handed-over job refused: " + section.Error());
        return FALSE;
    }
    std::memcpy(info, section.Data(), sizeof *info);
    return TRUE;
}

// Cross-checks the record against the RIP's spool ring and returns the first mismatch as a
// sentence for the log, or an empty string when all agree. The order is: ring present, RIP
// description for the signature, positive raster sizes, a depth the heads print, the width fitting
// a line, then the total byte count.
std::string CSpecialTasks::HandoverMismatch(const tag_PRT_IMAGE_HEAD& info) const
{
    const std::string spoolName = CImgDataSrc::SpoolSectionName();
    CSharedSection spool;
    if (!spool.Open(spoolName, sizeof(tag_SPOOL_HEADER), false))
        return spool.Error().empty() ? "no spool ring " + spoolName + " from the RIP" : spool.Error();
    tag_SPOOL_HEADER* ring = reinterpret_cast<tag_SPOOL_HEADER*>(spool.Data());
    const int64_t total = SpoolLoad(ring->qwTotal);
    const tag_RIPITEM* item = CImgDataSrc::GetRipMan()->GetRipItemBySignature(info.dwSignature);
    if (!item) return "no RIP description for the record's signature " + std::to_string(info.dwSignature);
    if (info.nBytesPerLine <= 0 || info.nHeight <= 0 || info.nBitsPerPixel <= 0)
        return "the record gives no raster (" + std::to_string(info.nBytesPerLine) + " bytes a line, " +
               std::to_string(info.nHeight) + " lines, " + std::to_string(info.nBitsPerPixel) + " bits a pixel)";
    if (!HeadsFireBitsPerPixel(info.nBitsPerPixel))
        return "the record's " + std::to_string(info.nBitsPerPixel) +
               " bits a pixel are not a depth the heads print (1, 2 or 4): nothing of the job would print";
    // Example: 1000 pixels at 2 bits need 2000 bits. 250 bytes a line hold exactly 2000 bits, so
    // that fits; 249 bytes would not.
    const int64_t lineBits = int64_t(info.nBytesPerLine) * 8;
    if (int64_t(info.nWidth) * info.nBitsPerPixel > lineBits)
        return "the record's width " + std::to_string(info.nWidth) + " at " + std::to_string(info.nBitsPerPixel) +
               " bits a pixel does not fit its " + std::to_string(info.nBytesPerLine) + " bytes a line";
    // At most 16 planes x 2^31 bytes x 2^31 lines: within 2^66, so the product is formed without overflow first.
    const __int128 expected =
        __int128(item->dwHeaderSize) + __int128(info.nPlanes) * info.nBytesPerLine * __int128(info.nHeight);
    // Example: a header of 64 and 4 planes of 1000 lines of 500 bytes expect 64 + 2,000,000 =
    // 2,000,064 bytes. Any other ring total is reported.
    if (expected != __int128(total))
        return "the record's " + std::to_string(info.nPlanes) + " planes of " + std::to_string(info.nHeight) +
               " lines of " + std::to_string(info.nBytesPerLine) + " bytes (header " +
               std::to_string(item->dwHeaderSize) + ") are not the " + std::to_string(total) + " bytes the RIP streams";
    return {};
}

// The result is the Y steps times the X steps, then possibly multiplied by the OEM pass setting.
// Example: machine Y at 300, file 600 x 600, not high resolution. Y gives 750 / 300 = 2, and X
// gives 750 / 300 = 2, halved to 1, so 2 passes. With an OEM value of 1, the multiplier min(2, 4)
// = 2 gives 4 passes if the settings allow that count.
UINT CSpecialTasks::HandoverPassCount(const tag_PRT_IMAGE_HEAD& info, const tag_PRTMODE_PARAM* mode) const
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    const int32_t machineY = int32_t(p.fYDpi);
    // A zero or negative machine Y dpi gives 1 step, so nothing is divided by it.
    const int32_t yPasses = machineY > 0 ? std::max((info.nYDpi + kResolutionSlack) / machineY, 1) : 1;
    uint32_t xPasses = uint32_t(std::max((info.nXDpi + kResolutionSlack) / kXDpiPerPass, 1));
    // The X passes stay doubled only for a job that prints its columns in two phases, and the pass processor
    // decides that from the job's print mode when one is in use, from the option word otherwise: with fewer
    // passes each line would print half its columns.
    const bool halvesX = mode && mode->bInUse ? mode->bHighRes != 0 : (p.dwPrintOptions & print_opt::kHighResolution);
    // Halving rounds down: 3 X steps become 1.
    if (xPasses >= 2 && !halvesX) xPasses /= 2;
    uint32_t passes = uint32_t(yPasses) * xPasses;
    const uint32_t oem = m_oem.GetValue(kOemEnablePassDouble);
    // The OEM value is read as signed, so values with the top bit set count as off, just as 0
    // does. The multiplier is value + 1 capped at 4: 1 doubles, 2 triples, and 3 or more
    // quadruples.
    if (int32_t(oem) > 0) {
        const uint32_t multiplied = passes * std::min(oem + 1, kMaxPassMultiplier);
        // If the settings refuse the multiplied count, the unmultiplied count stays; the
        // multiplier is not lowered to a smaller allowed one.
        if (m_settings.IsPassCountAllowed(multiplied)) passes = multiplied;
    }
    return passes;
}

// Returns the current print mode, or else the data files' default. The default is taken by address
// from what DefaultPrintMode returns.
tag_PRTMODE_PARAM* CSpecialTasks::HandoverPrintMode() const
{
    return m_dataFiles.CurrentPrintMode() ? m_dataFiles.CurrentPrintMode() : &m_dataFiles.DefaultPrintMode();
}

// The sentence gives the pass counts a RIP job would get at one, two and four times the machine's
// Y dpi, each with square resolution. At 300 dpi these are 300, 600 and 1200. The result is empty
// when the machine's Y dpi is not positive.
std::string CSpecialTasks::HandoverPassCountWords(const tag_PRTMODE_PARAM* mode) const
{
    if (!mode) mode = HandoverPrintMode();
    const int machineY = int(m_settings.Param().fYDpi);
    if (machineY <= 0) return {};
    std::string counts;
    for (int lines : {1, 2, 4}) {
        // Only the two dpi are set, because HandoverPassCount reads nothing else from the record.
        tag_PRT_IMAGE_HEAD info{};
        info.nXDpi = info.nYDpi = machineY * lines;
        if (!counts.empty()) counts += LoadStringId(kRipPassSeparator).str();
        counts +=
            FillMarks(LoadStringId(kRipPassAtResolution).str(), {std::to_string(info.nXDpi), std::to_string(info.nYDpi),
                                                                 std::to_string(HandoverPassCount(info, mode))});
    }
    return FillMarks(LoadStringId(kRipPassesFollowResolution).str(), {counts});
}

// Fills the fields shared by every task built here from the printer settings and the image info
// already in task. These are a new id, one image, one copy, the settings' start point, a crop to
// the whole image in mm, no repeat or gap, scale 1, feathering, and one layer left to the task.
// Callers that set their own flags, repeat or start point afterwards overwrite what it wrote.
void CSpecialTasks::FillBuiltTask(tag_PRINT_TASKITEM& task, BOOL bWide)
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    task.nTaskID = m_taskIds.Get();
    task.nState = 0;
    task.nImageCount = 1;
    task.nCopies = 1;
    task.nModeBoardOpt = 1;
    task.fStartY = p.fStartY;
    task.fStartX = p.fStartX;
    // Scan dots need the configuration set's header. Without it, nScanDots keeps what the caller
    // left, which is zero after the callers' memset.
    if (const tag_PCSHeader* header = m_configSet.GetHeader()) {
        tag_PRT_IMAGE_HEAD image = task.ImageInfo;
        // The wide scan value is the one of images of more than one bit per pixel.
        if (bWide && image.nBitsPerPixel < 2) image.nBitsPerPixel = 2;
        task.nScanDots = TaskScanDots(*header, p.fXDpi, image);
    }
    tag_TASK_SETTINGS& s = task.Settings;
    s.dwProcFlags = 0;
    s.fRepeatX = 1.0f;
    s.fRepeatY = 1.0f;
    s.fGapX = s.fGapY = s.fCropX0 = s.fCropY0 = 0;
    const tag_PRT_IMAGE_HEAD& img = task.ImageInfo;
    // The crop end is the image's size in whole mm. A zero or negative dpi leaves 0 instead of
    // dividing by it.
    s.fCropX1 = img.nXDpi > 0 ? float(DotsToWholeMm(img.nWidth, float(img.nXDpi))) : 0;
    s.fCropY1 = img.nYDpi > 0 ? float(DotsToWholeMm(img.nHeight, float(img.nYDpi))) : 0;
    s.fScale = 1.0f;
    s.fMachXDpi = p.fXDpi;
    s.fMachYDpi = p.fYDpi;
    s.bMirror = s.bNoColour = s.bStepPrint = s.bDoublePrint = s.bCaption = s.nPatternFlag = 0;
    s.fDoublePrint[1] = s.fDoublePrint[2] = 0;
    s.bFeather = 1;
    s.fColourBarWidthMm = p.fColourBarWidthMm;
    s.fColourBarGapMm = p.fColourBarGapMm;
    s.fColourBarPitchMm = p.fColourBarPitchMm;
    // The float goes through int32_t before uint32_t. Converting a negative float straight to an
    // unsigned type is undefined in C++.
    s.nLabelGapMm = uint32_t(int32_t(p.fLabelGapMm));
    s.nLabelHeightMm = uint32_t(int32_t(p.fLabelHeightMm));
    s.Layers.nLayerCount = 1;
    s.Layers.dwLayer[0] = layer_kind::kTaskDecides;
    s.nWhiteMode = s.nVarnishMode = 0;
    s.nLayerValue = 1;
    s.nPatternRepeat = 0;
    std::memset(s.szLabel, 0, sizeof s.szLabel);
    std::memset(s.szCaption, 0, sizeof s.szCaption);
    // Only the speed-level bits are replaced; every other flag already in the word stays. Example:
    // speed level 2 gives 2 << 17 = 0x40000 within the mask.
    task.dwTaskFlags =
        (task.dwTaskFlags & ~task_flag::kSpeedLevelMask) | ((p.nSpeedLevel << 17) & task_flag::kSpeedLevelMask);
}

// Reads the image info by opening the file through the task image source, then closes it before
// filling the task. Returns FALSE with task untouched when any pointer is null or the file does
// not open. Otherwise the task is zeroed first, so nothing of its earlier content remains.
BOOL CSpecialTasks::BuildAdjustTask(LPCTSTR path, tag_PRINT_TASKITEM* task, BOOL bWide)
{
    CImgDataSrc* source = m_machineConfig.TaskSource();
    if (!path || !task || !source || !source->OpenImg(path, image_mode::kPrintFile)) return FALSE;
    std::memset(task, 0, sizeof *task);
    std::memcpy(&task->ImageInfo, source->GetImageInfo(), sizeof task->ImageInfo);
    source->Close();
    task->dwTaskFlags = task_flag::kBuiltFromFile;
    task->Images[0].nMode = image_mode::kPrintFile;
    // Tasks built from files use the default print mode, not the current one.
    task->pPrtMode = &m_dataFiles.DefaultPrintMode();
    FillBuiltTask(*task, bWide);
    CopyText(task->szName, sizeof task->szName, TaskNameOfFile(path));
    CopyText(task->Images[0].szPath, sizeof task->Images[0].szPath, path);
    return TRUE;
}

// Takes ownership of task. On a refused add it is deleted here; otherwise the queue's row holds
// it. While the road is idle the task is added at row 0 and started at once; while the road
// prints, it is added with -1 and left queued. *started is set true only when this call started
// the task.
BOOL CSpecialTasks::QueueSpecialTask(std::unique_ptr<tag_PRINT_TASKITEM> task, bool* started)
{
    if (started) *started = false;
    CPrintQueue* queue = &m_road.Queue();
    const bool idle = !m_road.Printing();
    // The queue takes the raw pointer. If the add is refused, ownership is still here, which is
    // why the delete follows.
    tag_PRINT_TASKITEM* t = task.release();
    if (!queue->AddTask(t, idle ? 0 : -1)) {
        delete t;
        return FALSE;
    }
    // The task id source is told of the id only after the task is in the queue.
    m_taskIds.Update(t->nTaskID);
    if (!idle) return TRUE;
    if (!m_road.StartTask(t, nullptr, FALSE)) {
        // The row the start refused goes, and its task with it.
        for (int row = 0; row < queue->RowCount(); ++row)
            if (queue->Row(row).task.get() == t) {
                // Deleting the row also frees the task, since a row's task is held through its
                // smart pointer.
                queue->DeleteRows({row});
                break;
            }
        return FALSE;
    }
    if (started) *started = true;
    return TRUE;
}

// Refused while the road prints, so a handed-over job is never just queued. It is also refused for
// a null record or one HandoverRecordUsable rejects. Returns TRUE only when QueueSpecialTask
// reports the task both queued and started.
BOOL CSpecialTasks::StartHandoverJob(const tag_PRT_IMAGE_HEAD* info, LPCTSTR path, const char* givenName)
{
    if (m_road.Printing() || !info) return FALSE;
    if (!HandoverRecordUsable(*info)) {
        Logf(LogLevel::Warning, kAppLogModule,
             "handover record refused: %d planes, %d x %d dpi, width %d (no task can hold it)", info->nPlanes,
             info->nXDpi, info->nYDpi, info->nWidth);
        return FALSE;
    }
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    std::memset(task.get(), 0, sizeof *task);
    task->ImageInfo = *info;
    // Flags and image mode stay 0, unlike a task from BuildAdjustTask, which is marked as built
    // from a file.
    task->dwTaskFlags = 0;
    task->Images[0].nMode = 0;
    // A null path leaves the image path empty after the memset.
    if (path) CopyText(task->Images[0].szPath, sizeof task->Images[0].szPath, path);
    CopyText(task->szName, sizeof task->szName, HandoverTaskName(givenName));
    task->pPrtMode = HandoverPrintMode();
    FillBuiltTask(*task, FALSE);
    // Set after FillBuiltTask, which does not write the pass count. It uses the same mode the task
    // prints with, so the log below matches what prints.
    task->Settings.nPassCount = HandoverPassCount(*info, task->pPrtMode);
    // The operator's log says before the job what it prints with: the mode chosen for RIP jobs, the pass count its
    // resolution gives, and what that grid does to the file's lines.
    const tag_PRTMODE_PARAM* mode = task->pPrtMode;
    const FileLinesOnGrid lines =
        ModeLinesOnFile(mode, m_settings.Param(), *info, task->Settings.nPassCount, task->dwTaskFlags);
    // The mode name is read with strnlen inside its field, so a name that fills the field without
    // a terminator still logs without reading past it.
    Logf(LogLevel::Info, kAppLogModule,
         "RIP job: print mode \"%s\", %u passes (the file's %d x %d dpi: a RIP job's pass count follows the file's "
         "resolution); %s",
         std::string(mode->szName, strnlen(mode->szName, sizeof mode->szName)).c_str(), task->Settings.nPassCount,
         info->nXDpi, info->nYDpi, GridWords(lines).c_str());
    bool started = false;
    return QueueSpecialTask(std::move(task), &started) && started;
}

namespace {

// The calibration prints' flag words.
constexpr uint32_t kVerticalStepFlags = 0x21030302;
// PrintVerticalStepPattern chooses this word when bAlt is set, and the other word otherwise.
constexpr uint32_t kVerticalStepAltFlags = 0x61030302;
constexpr uint32_t kStepFlags = 0x2E030302;
constexpr uint32_t kStepFlagsWholeGroups = 0x2A034302;
constexpr uint32_t kHeadYOffsetFlags = 0xC0005102;
constexpr uint32_t kColourOffsetFlags = 0x11102;
constexpr uint32_t kBidirFlags = 0x14F02;
constexpr uint32_t kWhiteTestFlags = 0x38000;
// The speed level's place in the calibration flag words.
constexpr uint32_t kSpeedStep = 0x20000;

// The pattern types of the driver's generator.
constexpr unsigned kPatternVerticalStep = 1;
constexpr unsigned kPatternStep = 2;
constexpr unsigned kPatternColourOffset = 3;
constexpr unsigned kPatternBidir = 4;
constexpr unsigned kPatternHeadYOffset = 5;
// Passed as the type to the driver's GenerateAdjFile. The variant types are chosen by bVariant in
// the colour offset and bidirectional prints.
constexpr unsigned kPatternColourOffsetVariant = 6;
constexpr unsigned kPatternBidirVariant = 7;

// The vertical step pattern covers all groups when the Y travel is beyond this many units a jet.
constexpr uint32_t kTravelUnitsPerJet = 192;
// Converted to int for BuildPatternTask, this becomes -1 as the group.
constexpr uint32_t kAllGroups = 0xFFFFFFFF;
// A head type whose vertical step pattern never repeats.
constexpr uint32_t kHeadTypeSingleRepeat = 17;
// Caps the vertical step and bidirectional repeats. The colour offset print is capped by the split
// count instead.
constexpr int kMaxPatternRepeat = 4;
// Feed units a dot row.
constexpr int kUnitsPerRow = 48;
// The Y resolutions above which the calibration prints count a half or a third of it.
constexpr int kYDpiHalf = 351;
// PatternRepeatBase counts Y dpi from 351 to 900 at half and from 901 up at a third. For example,
// 720 becomes 360 and 1200 becomes 400.
constexpr int kYDpiThird = 901;
// Below this Y resolution the step pattern's feed rounds to half as many rows.
constexpr float kFineFeedYDpi = 300;
// Pass counts of files printed at their own resolution round up from this much below a whole step.
constexpr float kPassRounding = 0.3f;

// Text id passed with the height operation in PrintHeadStatus.
constexpr UINT kWaitHeightText = 51749;
// Id and text written to the main dialog's log when the white test file cannot be built into a
// task.
constexpr UINT kWhiteTestMissing = 1000;
constexpr const char* kWhiteTestMissingText = "file cann't find!!!";
// Appended directly to the program folder, which has no trailing separator.
constexpr const char* kWhiteTestFile = "/TstFile/white_tst.prt";

} // namespace

// Computes jet rate x split count x counted Y dpi / full Y dpi. Below 351 dpi this is jet rate x
// split count; above, it is a half or a third of that. Example: jet rate 2, split 4, Y 720 gives 2
// x 4 x 360 / 720 = 4.
int CSpecialTasks::PatternRepeatBase() const
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    int f = int(p.fYDpi);
    if (f >= kYDpiThird)
        f /= 3;
    else if (f >= kYDpiHalf)
        f /= 2;
    // Checked before dividing by fYDpi: zero, negative and NaN all give 0.
    if (!(p.fYDpi > 0)) return 0;
    return int(float(p.nJetRate) * float(p.nSplitCount) * float(f) / p.fYDpi);
}

// Asks the driver for a pattern file of the given type with group, a and b, then builds a task for
// that file as BuildAdjustTask does. Returns null when the driver fails (logged) or the file does
// not open. Label height and ink volume are cleared, and one copy is set.
std::unique_ptr<tag_PRINT_TASKITEM> CSpecialTasks::BuildPatternTask(unsigned type, int group, unsigned a, int b,
                                                                    BOOL bWide)
{
    std::string path;
    // The driver writes its patterns into the program folder's pattern folder, which it does not make itself.
    std::error_code ec;
    // The error-code form keeps a failed creation from throwing. Such a failure is not reported
    // here; the driver's result decides the outcome.
    std::filesystem::create_directories(m_files.AppDir() + "/TstFile", ec);
    // Only a return of exactly 1 counts as success; path receives the file the driver wrote.
    if (m_driver.GenerateAdjFile(path, type, group, a, b) != 1) {
        Logf(LogLevel::Warning, kAppLogModule, "the driver made no pattern file of type %u", type);
        return nullptr;
    }
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    if (!BuildAdjustTask(path.c_str(), task.get(), bWide)) return nullptr;
    task->Settings.nLabelHeightMm = 0;
    task->Settings.bInkVolume = 0;
    task->nCopies = 1;
    return task;
}

BOOL CSpecialTasks::PrintVerticalStepPattern(BOOL bAlt, int group)
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    uint32_t g = uint32_t(group);
    // The chosen group is used only on a machine of type 1 whose Y travel is within jets per group
    // x groups x 192; otherwise all groups print. Example: 256 jets and 2 groups give a limit of
    // 98,304. The products are formed in 64 bits.
    if (uint64_t(p.nYTravel) > uint64_t(p.nJetsPerGroup) * p.nGroups * kTravelUnitsPerJet || p.nMachineType != 1)
        g = kAllGroups;
    auto task = BuildPatternTask(kPatternVerticalStep, int(g), 1, 1, FALSE);
    if (!task) return FALSE;
    task->dwTaskFlags = bAlt ? kVerticalStepAltFlags : kVerticalStepFlags;
    task->Settings.nPassCount = 1;
    // The repeat is PatternRepeatBase clamped to 1..4, and forced to 1 for head type 17. A repeat
    // above 1 also becomes the pass count.
    int n = PatternRepeatBase();
    if (n < 1 || p.nHeadType == kHeadTypeSingleRepeat) n = 1;
    n = std::min(n, kMaxPatternRepeat);
    task->Settings.nPatternRepeat = uint32_t(n);
    if (n > 1) task->Settings.nPassCount = uint32_t(n);
    return QueueSpecialTask(std::move(task), nullptr);
}

// Returns the feed in feed units. u is a row's units at the jet rate, halved below 300 dpi. s is a
// margin of 2u over pp. Example: 320 jets, rate 1, 2 groups, nPass 4, no joint, Y 600. Then pp =
// 2, u = 48, s = 48, and 640 - 48 = 592. 592 / 4 = 148 rounds down to 144, so the result is 144 x
// 48 = 6912.
int CSpecialTasks::StepPatternFeed(int nPass) const
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    const int groups = std::max(int(p.nGroups), 1);
    const int r = int(p.nJetRate);
    // pp is at least 1, so the division for s never divides by zero. With joined groups, the
    // passes are spread over 2 x groups.
    const int pp = std::max(p.bGroupJoint ? nPass / (2 * groups) : nPass / 2, 1);
    const int u = p.fYDpi < kFineFeedYDpi ? r * kUnitsPerRow / 2 : r * kUnitsPerRow;
    const int s = 2 * u / pp;
    int feed = int(p.nJetsPerGroup) * r * (nPass == 1 ? 1 : groups) - s;
    if (nPass == 1) feed -= s;
    // A jet rate of zero or below gives a feed of 0. For any other rate, the result is rounded
    // down to whole u and then raised to at least u.
    feed = u > 0 ? (feed / nPass) / u * u : 0;
    if (feed < u) feed = u;
    return feed * kUnitsPerRow;
}

BOOL CSpecialTasks::PrintStepPattern(int nPass)
{
    // Refused before the driver is asked, so no pattern file is made for a pass count below 1.
    if (nPass < 1) return FALSE;
    auto task = BuildPatternTask(kPatternStep, 0, 1, nPass, FALSE);
    if (!task) return FALSE;
    // The whole-groups flag word is used for one pass, or for a pass count of at least the group
    // count.
    const bool wholeGroups = nPass >= int(m_settings.Param().nGroups) || nPass == 1;
    task->dwTaskFlags = (wholeGroups ? kStepFlagsWholeGroups : kStepFlags) | task_flag::kForceGray;
    // Feed A is the computed feed and feed B is the requested pass count; the task itself prints
    // in one pass.
    task->nFeedA = uint32_t(StepPatternFeed(nPass));
    task->nFeedB = uint32_t(nPass);
    task->Settings.nPassCount = 1;
    return QueueSpecialTask(std::move(task), nullptr);
}

// Always returns TRUE, because PrintStepPattern's result is dropped.
BOOL CSpecialTasks::PrintStepAdjust(int nPass, int /*reserved*/)
{
    (void)PrintStepPattern(nPass);
    return TRUE;
}

BOOL CSpecialTasks::PrintHeadYOffsetPattern()
{
    auto task = BuildPatternTask(kPatternHeadYOffset, 0, 1, 1, FALSE);
    if (!task) return FALSE;
    task->dwTaskFlags = kHeadYOffsetFlags;
    const tag_PRINT_PARAM& p = m_settings.Param();
    // Passes are the file's Y dpi over the machine's, rounded up from 0.7 of a step, times the jet
    // rate. 720 over 360 gives int(2.3) = 2; 1000 over 360 gives int(3.08) = 3. A non-positive
    // machine Y dpi counts as 1.
    const int perRes = p.fYDpi > 0 ? int(float(task->ImageInfo.nYDpi) / p.fYDpi + kPassRounding) : 1;
    task->Settings.nPassCount = uint32_t(perRes * int(p.nJetRate));
    return QueueSpecialTask(std::move(task), nullptr);
}

// This pattern also stores the speed as the printer settings' speed level. Unlike the others, it
// returns TRUE only when the task started, not merely when it was queued.
BOOL CSpecialTasks::PrintColorOffsetPattern(int group, int speed, BOOL bWide, BOOL bVariant)
{
    auto task = BuildPatternTask(bVariant ? kPatternColourOffsetVariant : kPatternColourOffset, group, 1, 1, bWide);
    if (!task) return FALSE;
    tag_PRINT_PARAM& p = m_settings.MutableParam();
    const uint32_t sp = uint32_t(speed);
    uint32_t flags = sp * kSpeedStep + kColourOffsetFlags;
    int k = 2;
    // When the X speed value for this speed is below the file's scan dots, the over-limit flag is
    // set and k drops from 2 to 1. A speed outside the table keeps k = 2.
    if (speed >= 0 && size_t(speed) < std::size(p.dwXSpeed) && p.dwXSpeed[speed] < task->nScanDots) {
        flags = (sp * kSpeedStep) | task_flag::kScanOverLimit | kColourOffsetFlags;
        k = 1;
    }
    if (bVariant) flags |= task_flag::kColourOffsetVariant;
    if (bWide) flags |= task_flag::kForceGray;
    task->dwTaskFlags = flags;
    p.nSpeedLevel = sp;
    tag_TASK_SETTINGS& s = task->Settings;
    s.nPatternFlag = k > 1 ? 1 : 0;
    s.nPassCount = p.nGroups;
    // The variant's repeat is k alone. Otherwise it is PatternRepeatBase (at least 1) times k,
    // capped by the split count, with no cap of 4. Example: base 4, k 2, split 8 gives repeat 8,
    // so the passes are groups x 8.
    const int repeat = bVariant ? k : std::min(std::max(PatternRepeatBase(), 1) * k, int(p.nSplitCount));
    s.nPatternRepeat = uint32_t(repeat);
    if (repeat > 1) s.nPassCount *= uint32_t(repeat);
    bool started = false;
    return QueueSpecialTask(std::move(task), &started) && started;
}

BOOL CSpecialTasks::PrintBidirPattern(int speed, BOOL bWide, BOOL bVariant)
{
    // The speed is passed to the pattern generator as its a argument.
    auto task = BuildPatternTask(bVariant ? kPatternBidirVariant : kPatternBidir, 0, unsigned(speed), 1, bWide);
    if (!task) return FALSE;
    const tag_PRINT_PARAM& p = m_settings.Param();
    const uint32_t sp = uint32_t(speed);
    uint32_t flags = sp * kSpeedStep + kBidirFlags;
    int k = 2;
    if (speed >= 0 && size_t(speed) < std::size(p.dwXSpeed) && p.dwXSpeed[speed] < task->nScanDots) {
        flags = (sp * kSpeedStep) | task_flag::kScanOverLimit | kBidirFlags;
        k = 1;
    }
    if (bWide) flags |= task_flag::kForceGray;
    task->dwTaskFlags = flags;
    tag_TASK_SETTINGS& s = task->Settings;
    s.nPatternFlag = k > 1 ? 1 : 0;
    s.nPassCount = 1;
    // Here the split count caps the base before k multiplies it, and the product is then capped at
    // 4. Base 4, split 4 and k 2 give 8, which is cut to 4.
    int repeat = bVariant ? k : std::min(std::max(PatternRepeatBase(), 1), int(p.nSplitCount)) * k;
    repeat = std::min(repeat, kMaxPatternRepeat);
    s.nPatternRepeat = uint32_t(repeat);
    if (repeat > 1) s.nPassCount = uint32_t(repeat);
    return QueueSpecialTask(std::move(task), nullptr);
}

// Prints the nozzle status through the driver, not through the queue. nPass serves as the speed
// level (at least 1). It is stored in the settings, and the head offsets are recomputed, applied
// and saved before printing.
BOOL CSpecialTasks::PrintHeadStatus(BOOL bAlt, int nPass, int nDir)
{
    tag_PRINT_PARAM& p = m_settings.MutableParam();
    const int speed = std::max(nPass, 1);
    p.nSpeedLevel = uint32_t(speed);
    m_settings.ComputeHeadOffsets(FALSE, TRUE);
    m_settings.Apply(FALSE, TRUE);
    m_settings.SaveUnlessHeld("the nozzle-status print");
    // With a height detector, the carriage height and then the media are checked first.
    // Print-starting stays set meanwhile and is cleared on each way out.
    if (m_machineConfig.ConfigOptions() & config_opt::kHeightDetector) {
        m_road.SetPrintStarting(true);
        m_driver.Ink().SetFlashPrint(0);
        if (!m_driver.Capping().CheckCapingHeightIsSecurity()) {
            MachineOpParams op;
            op.op = kOpHeightPrint;
            if (!m_links.RunMachineOp(op, kWaitHeightText).Succeeded()) {
                m_road.SetPrintStarting(false);
                return FALSE;
            }
        }
        if (!m_media.CheckBeforePrint(0, 0)) {
            // The operator declined the media: nothing is printed, and that is no failure.
            m_road.SetPrintStarting(false);
            return TRUE;
        }
        // Printing outside a job is set before the flash request. It is cleared after the driver's
        // print returns, whatever the result.
        m_road.SetPrintingOutsideJob(true);
        m_road.SetPrintStarting(false);
        m_road.RequestFlash();
    }
    int n = nDir;
    // With home on the right the direction is mirrored: nDir 1 becomes 2 and any other value
    // becomes 1. Then 2 or more means direction 1.
    if (p.bHomeRight) n = nDir == 1 ? 2 : 1;
    const int direction = n >= 2 ? 1 : 0;
    // Passes status kind 2 for bAlt and 1 otherwise; a driver return of 0 is success.
    const int r = m_driver.PrintPHStatus(bAlt ? 2 : 1, direction, speed);
    m_road.SetPrintingOutsideJob(false);
    return r == 0 ? TRUE : FALSE;
}

BOOL CSpecialTasks::PrintWhiteTest(float x, float y)
{
    const std::string path = m_files.AppDir() + kWhiteTestFile;
    auto task = std::make_unique<tag_PRINT_TASKITEM>();
    if (!BuildAdjustTask(path.c_str(), task.get(), FALSE)) {
        // The message goes out only when a main dialog link exists; the call fails either way.
        if (m_links.MainDlgLink()) m_links.MainDlgLink()->LogMessage(0, kWhiteTestMissing, kWhiteTestMissingText);
        return FALSE;
    }
    const tag_PRINT_PARAM& p = m_settings.Param();
    task->dwTaskFlags = kWhiteTestFlags;
    // The given point replaces the start point that FillBuiltTask took from the settings.
    task->fStartX = x;
    task->fStartY = y;
    task->bOwnLayers = 1;
    tag_TASK_SETTINGS& s = task->Settings;
    s.nWhiteMode = 1;
    s.bNoColour = 1;
    // The same pass rule as the head Y offset pattern: the file's Y dpi over the machine's,
    // rounded up from 0.7 of a step, times the jet rate.
    const int perRes = p.fYDpi > 0 ? int(float(task->ImageInfo.nYDpi) / p.fYDpi + kPassRounding) : 1;
    s.nPassCount = uint32_t(perRes * int(p.nJetRate));
    s.nLabelHeightMm = 0;
    s.bInkVolume = 0;
    task->nCopies = 1;
    return QueueSpecialTask(std::move(task), nullptr);
}
