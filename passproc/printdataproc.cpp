/*
 * Gives the public pass processor its body. The constructor creates the one CPrintDataCore the
 * object owns, and every public call hands its arguments and result straight through to that core,
 * so the order of calls a job needs is the core's. The two static_asserts pin the public result
 * codes to the values the kept-pass and print-mask parts return, so those results reach the driver
 * unchanged.
 */
#include "passproc/printdataproc.h"

#include "passproc/internal/print_data_core.h"

// The codes the public object names are the parts' own.
static_assert(CPrintDataProc::kPassRefused == CKeptPasses::kRefused);
// If either part's code changes, the build stops here instead of handing the driver a code it does
// not know.
static_assert(CPrintDataProc::kInkMaskFailed == CPrintMask::kFailed);

// The pass processor's calls, each passed on to its core.
CPrintDataProc::CPrintDataProc() : m_core(std::make_unique<CPrintDataCore>()) {}
// Defaulted here, where CPrintDataCore is a complete type, because std::unique_ptr needs the
// complete type to delete it; the header sees only a declaration.
CPrintDataProc::~CPrintDataProc() = default;

void CPrintDataProc::InitModule(void* programFolder, unsigned reserved)
{
    m_core->InitModule(programFolder, reserved);
}
int CPrintDataProc::SetPrintParam(tag_PRINT_PARAM* param)
{
    return m_core->SetPrintParam(param);
}
void CPrintDataProc::SetWriteDataCallBack(WriteDataCallBack fn, void* user)
{
    m_core->SetWriteDataCallBack(fn, user);
}
void CPrintDataProc::SetBufferReleaseGuard(BufferReleaseGuard guard)
{
    m_core->SetBufferReleaseGuard(guard);
}
void CPrintDataProc::SetStartPassCallBack(StartPassCallBack fn, void* user)
{
    m_core->SetStartPassCallBack(fn, user);
}
void CPrintDataProc::EnableColor(int white, int colour, int varnish)
{
    m_core->EnableColor(white, colour, varnish);
}
void CPrintDataProc::EnableDoublePrt(int on)
{
    m_core->EnableDoublePrt(on);
}
void CPrintDataProc::SetImgYJetOffset(int rows)
{
    m_core->SetImgYJetOffset(rows);
}
void CPrintDataProc::AbortPrintProc()
{
    // This call adds no locking of its own, so any ordering against the converter threads is the
    // core's.
    m_core->AbortPrintProc();
}
int CPrintDataProc::IsHighDPIScan(float dpi)
{
    return m_core->IsHighDPIScan(dpi);
}
int CPrintDataProc::GetZeroLines() const
{
    return m_core->GetZeroLines();
}
int CPrintDataProc::GetCurrentValidjets() const
{
    return m_core->GetCurrentValidjets();
}
int CPrintDataProc::GetMicroJetLength() const
{
    return m_core->GetMicroJetLength();
}
int CPrintDataProc::GetFirstDataLine() const
{
    return m_core->GetFirstDataLine();
}
void CPrintDataProc::SetNotifier(PassNotifier notifier)
{
    m_core->SetNotifier(notifier);
}
void CPrintDataProc::SetConverterCountOverride(int threads)
{
    m_core->SetConverterCountOverride(threads);
}
void CPrintDataProc::SetFreeMemoryOverride(std::optional<uint64_t> bytes)
{
    m_core->SetFreeMemoryOverride(bytes);
}
CPrintDataProc::Switches CPrintDataProc::GetSwitches() const
{
    return m_core->GetSwitches();
}
CPrintDataProc::Position CPrintDataProc::GetPosition() const
{
    return m_core->GetPosition();
}
int CPrintDataProc::UpdateParam(int notUsed)
{
    return m_core->UpdateParam(notUsed);
}
float CPrintDataProc::GetFPDDisToZero(int pass)
{
    return m_core->GetFPDDisToZero(pass);
}
void CPrintDataProc::SetHeadAreaReLines(std::function<int()> fn)
{
    // The callable is moved into the core, which leaves the caller's argument in a moved-from
    // state.
    m_core->SetHeadAreaReLines(std::move(fn));
}
int CPrintDataProc::StartPrintProc(unsigned startPass, tag_IMGPROCMODE* mode)
{
    return m_core->StartPrintProc(startPass, mode);
}
int CPrintDataProc::ProcessPass(unsigned pass, tag_PASSIMG_DES** out)
{
    return m_core->ProcessPass(pass, out);
}
int CPrintDataProc::StopPrintProc()
{
    return m_core->StopPrintProc();
}
void CPrintDataProc::ChangeImgPrtPos(float shift1, float shift2, float shiftCentre, int jumpMode)
{
    m_core->ChangeImgPrtPos(shift1, shift2, shiftCentre, jumpMode);
}
int CPrintDataProc::IsYImgAdjusting() const
{
    return m_core->IsYImgAdjusting();
}
int CPrintDataProc::GetSlopeLines() const
{
    return m_core->GetSlopeLines();
}
