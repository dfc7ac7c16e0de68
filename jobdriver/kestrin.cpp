// CKestrin: each call passed on to the driver behind it (internal/driver.h).
#include "jobdriver/kestrin.h"

#include "jobdriver/internal/driver.h"

// The public constructor builds the driver on the context and hands it to the private constructor,
// so callers never name CKeDriver.
CKestrin::CKestrin(CKeContext& context) : CKestrin(std::make_unique<CKeDriver>(context)) {}

// Base classes are built before members, so the base takes its reference from *core while core
// still holds the pointer, and only then does m_core take ownership. Moving a unique_ptr leaves
// the pointee where it is, so the base's reference stays valid for as long as m_core owns the
// object.
CKestrin::CKestrin(std::unique_ptr<CKeDriver> core) : CKeMachineOps(*core), m_core(std::move(core)) {}

// Defaulted here, where CKeDriver is complete: unique_ptr's deleter needs the full type, and the
// header only declares the class.
CKestrin::~CKestrin() = default;

int CKestrin::Initialize(const char* programFolder, unsigned uiThreadId, int mode, tag_PrintHeadOpt* headOpt)
{
    // Every operation below passes its arguments to m_core unchanged and returns the driver's
    // result as it is, so the driver decides every range and failure code.
    return m_core->Initialize(programFolder, uiThreadId, mode, headOpt);
}

int CKestrin::SetPrintParameter(const tag_PRINT_PARAM* block, int keepMotion)
{
    return m_core->SetPrintParameter(block, keepMotion);
}

void CKestrin::GetPrintParameter(tag_PRINT_PARAM* out) const
{
    m_core->GetPrintParameter(out);
}

tag_PRINT_PARAM* CKestrin::GetCurrentParameter()
{
    return m_core->GetCurrentParameter();
}

tag_Printer_Info* CKestrin::GetCurPrinterInfo()
{
    return m_core->GetCurPrinterInfo();
}

void CKestrin::SetMsgHandle(HWND window, unsigned long threadId, EventCallback callback)
{
    m_core->SetMsgHandle(window, threadId, callback);
}

int CKestrin::GetPrintStatus() const
{
    return m_core->GetPrintStatus();
}

int CKestrin::GetLastError() const
{
    return m_core->GetLastError();
}

int CKestrin::GenerateAdjFile(std::string& path, unsigned type, int a, unsigned b, int c)
{
    return m_core->GenerateAdjFile(path, type, a, b, c);
}

int CKestrin::PrintTask(tag_PRINT_TASKITEM* task)
{
    return m_core->PrintTask(task);
}

void CKestrin::Pause()
{
    m_core->Pause();
}

int CKestrin::Continue()
{
    return m_core->Continue();
}

bool CKestrin::PausePending() const
{
    return m_core->PausePending();
}

void CKestrin::StopPrint()
{
    m_core->StopPrint();
}

void CKestrin::EndJob()
{
    m_core->EndJob();
}

int CKestrin::PassesPrinted() const
{
    return m_core->PassesPrinted();
}

int CKestrin::PrintPHStatus(int grayMode, int direction, int speed)
{
    return m_core->PrintPHStatus(grayMode, direction, speed);
}

int CKestrin::LastPassReached() const
{
    return m_core->LastPassReached();
}

float CKestrin::GetCurOutputArea(float* length)
{
    return m_core->GetCurOutputArea(length);
}

float CKestrin::GetCompletePrintArea(float* length)
{
    return m_core->GetCompletePrintArea(length);
}

int CKestrin::ChangePrtPosition(float dx, float dy1, float dy2, float dy3, int mode)
{
    return m_core->ChangePrtPosition(dx, dy1, dy2, dy3, mode);
}

int CKestrin::IsImgPrtPosIsAdjusting()
{
    return m_core->IsImgPrtPosIsAdjusting();
}

void CKestrin::EnableDoorDetect(int on)
{
    m_core->EnableDoorDetect(on);
}

int CKestrin::EnableMotionRun(int on)
{
    return m_core->EnableMotionRun(on);
}

int CKestrin::MotionIsStopByPrt() const
{
    return m_core->MotionIsStopByPrt();
}
