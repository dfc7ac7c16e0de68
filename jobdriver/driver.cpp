/*
 * CKeDriver is the library's job front end. It hands print tasks to CKeJobStart and pause,
 * continue, stop and clean to CKePrintThread, and it owns the pass processor. The constructor
 * wires the pass processor's parameter block, its message-box notifier and its buffer-release
 * guard. Initialize then sets up the processor and the pattern generator, brings the board up,
 * checks head voltage and derives the head length. SetPrintParameter installs a parameter block
 * and derives the feed values that the print path reads.
 */
#include "jobdriver/internal/driver.h"

#include "jobdriver/internal/job_start.h"
#include "jobdriver/internal/print_thread.h"

#include "common/units.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/machine.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {
// The pass processor's notifier is a plain function that can name no driver: its boxes go to the host of the context
// of the driver made last that still lives (the main program makes one driver).
std::atomic<CKeContext*> g_passBoxContext{nullptr};

// The context is read at each call, so boxes go to the host of the most recently built driver.
// Null text or caption is shown as an empty string.
void PassBox(const char* text, const char* caption)
{
    const CKeContext* context = g_passBoxContext.load();
    KeMessageBox(context ? context->HandedHost() : nullptr, text ? text : "", caption ? caption : "");
}
} // namespace

CKeDriver::CKeDriver(CKeContext& context)
    : CKeObj(context), m_jobStart(std::make_unique<CKeJobStart>(*this)),
      m_printThread(std::make_unique<CKePrintThread>(*this))
{
    m_proc.SetPrintParam(&Param());
    // A later driver overwrites this, so only the newest driver's host gets the boxes.
    g_passBoxContext.store(&context);
    m_proc.SetNotifier(PassBox);
    // A pass buffer the board may still be reading is let go only through the write path's lease.
    m_proc.SetBufferReleaseGuard({EndWriteLease, &m_boardWrite});
}

CKeDriver::~CKeDriver()
{
    // No job outlives the driver.
    EndJob();
    CKeContext* mine = &Context();
    // The pointer is cleared only if it still names this driver's context. Destroying an older
    // driver therefore leaves a newer driver's boxes in place.
    g_passBoxContext.compare_exchange_strong(mine, nullptr);
}

void CKeDriver::EndJob()
{
    // A nonzero job status means a job is running. It is stopped before the print thread is
    // joined.
    if (KeShared(Info().nJobStatus).load() != 0) StopPrint();
    for (int round = 0; round < 2; ++round)
        m_printThread->JoinEnded();
}

int CKeDriver::PrintTask(tag_PRINT_TASKITEM* task)
{
    return m_jobStart->PrintTask(task);
}

void CKeDriver::Pause()
{
    m_printThread->Pause();
}

int CKeDriver::Continue()
{
    return m_printThread->Continue();
}

bool CKeDriver::PausePending()
{
    // True while a pause has been asked for but the pause event is not yet set.
    return std::atomic_ref<int>(m_pause).load() != 0 && !m_pauseEvent.IsSet();
}

void CKeDriver::StopPrint()
{
    m_printThread->Stop();
}

bool CKeDriver::CleanDuringJob(int* stop)
{
    return m_printThread->CleanDuringJob(stop);
}

int CKeDriver::Initialize(const char* programFolder, unsigned uiThreadId, int, tag_PrintHeadOpt* headOpt)
{
    tag_PRINT_PARAM& p = Param();
    const BrindleApi& dev = Dev();
    m_programFolder = programFolder ? programFolder : "";
    m_headOpt = headOpt;

    m_proc.SetWriteDataCallBack(_WritePrintData, &m_boardWrite);
    m_proc.InitModule(const_cast<char*>(m_programFolder.c_str()), uiThreadId);
    // Machine type 1 turns double printing off. This happens before any board check, so the switch
    // holds even when Initialize fails.
    m_proc.EnableDoublePrt(p.nMachineType == 1 ? 0 : 1);

    CAdjPatternGen& gen = TheAdjPatternGen();
    gen.SetParam(&p);
    gen.Init(p.fCalibDpi, headOpt, m_programFolder.c_str());

    const int loaded = dev.SYS_DevIsLoaded();
    // Nothing is done on the board when it is not loaded. The layer's negative code is passed on.
    if (loaded < 0) return KeCallerCode(KeInitResult::NoBoard, loaded);
    const KeResult<KeInitResult> result = InitBoard();
    if (result.name != KeInitResult::Done) return KeCallerCode(result);
    // The flag is set before the voltage check, so it stays 1 when that check fails.
    Module().headVoltageOk = 1;
    if (!m_machine.headDrive.CheckPhVoltageIsOk()) return KeCallerCode(KeInitResult::HeadVoltageNotReady);

    dev.SYS_SetPhWorkMode(0, 0);
    // InitBoard has already called SYS_MovCardInit once, so a full Initialize calls it twice.
    dev.SYS_MovCardInit(Module().headGroupMask);
    m_proc.SetPrintParam(&p);

    const int headDots = int(p.nJetRate * p.nJetsPerGroup * p.nGroups);
    // Example: 1 × 256 × 1 = 256 dots at 180 dpi gives 256 × 25.4 / 180 = 36.1, which rounds to 36
    // mm. With a zero fYDpi the length is 0.
    const double mm = p.fYDpi > 0 ? std::round(double(headDots) * 25.4 / p.fYDpi) : 0;
    m_headLength = int(mm * p.fYFeedScale);
    return KeCallerCode(result);
}

int CKeDriver::SetPrintParameter(const tag_PRINT_PARAM* block, int keepMotion)
{
    tag_PRINT_PARAM& p = Param();
    // Passing the live block itself skips the copy, because memcpy onto itself is undefined.
    if (block != &p) std::memcpy(&p, block, sizeof p);
    // Example: 10 mm at 180 dpi is 71 dots, and 71 × 2.0 × 48 = 6816 counts.
    m_tileTransfer = int(float(MmToDots(p.fTileTransferMm, p.fYDpi)) * p.fYFeedScale * 48);
    // A running job's head offsets follow the new block; its image-processing mode stays.
    if (m_printing) m_proc.UpdateParam(-1);
    SetMachineParameter(keepMotion);
    tag_Printer_Info& info = Info();
    const float countsPerInch = p.fYFeedScale * 48 * p.fYDpi;
    info.fYCountTenthMm = countsPerInch;
    // With feed scale 2 at 180 dpi: 254 / 17280. When the product is zero the field keeps that
    // zero.
    if (countsPerInch > 0) info.fYCountTenthMm = 254.0f / countsPerInch;
    // A zero feed scale leaves the previous inverse as it was.
    if (p.fYFeedScale > 0) m_inverseFeedScale = 1.0f / p.fYFeedScale;
    return 1;
}

void CKeDriver::GetPrintParameter(tag_PRINT_PARAM* out) const
{
    std::memcpy(out, &Param(), sizeof *out);
}

tag_PRINT_PARAM* CKeDriver::GetCurrentParameter()
{
    return &Param();
}

tag_Printer_Info* CKeDriver::GetCurPrinterInfo()
{
    return &Info();
}

void CKeDriver::SetMsgHandle(HWND window, unsigned long threadId, EventCallback callback)
{
    m_events.SetTargets(window, threadId, callback);
}

int CKeDriver::GetPrintStatus() const
{
    // Atomic load, because the print thread updates the status concurrently.
    return int(std::atomic_ref<uint32_t>(Info().nJobStatus).load());
}

int CKeDriver::GenerateAdjFile(std::string& path, unsigned type, int a, unsigned b, int c)
{
    path = TheAdjPatternGen().Generate(type, a, b, c);
    // The generator returns an empty path on failure, as with type 0.
    return path.empty() ? 0 : 1;
}
