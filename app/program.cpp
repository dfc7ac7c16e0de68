#include "app/program.h"

#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <cstdio>

namespace {

std::string Said(const char* format, int value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Logs a line of the start and keeps it for the stand-in window.
void Note(std::vector<std::string>& lines, LogLevel level, const std::string& line)
{
    Log(level, "velkor", line);
    lines.push_back(line);
}

} // namespace

std::vector<std::string> CVelkorProgram::Start()
{
    std::vector<std::string> lines;
    m_strAppDir = GetProgramFolder();
    Note(lines, LogLevel::Info, "program folder: " + m_strAppDir);

    const BOOL params = LoadSysParam(&m_SysParam);
    Note(lines, params ? LogLevel::Info : LogLevel::Warning,
         params ? "the parameter file sysparam.cfg was loaded"
                : "the parameter file sysparam.cfg was not loaded: neither it nor its mirror passed its check");

    // The board through the driver: the device opened, the block handed over, the board initialised.
    const DWORD uiThread = AfxGetThread() ? AfxGetThread()->m_nThreadID : 0;
    m_Kestrin.SetMsgHandle(nullptr, uiThread, nullptr);
    const int connected = m_Kestrin.ConnectDevice(nullptr, 0, m_strAppDir.c_str());
    if (connected <= 0) {
        Note(lines, LogLevel::Error, Said("the board did not answer: no control board was found (%d)", connected));
        return lines;
    }
    (void)m_Kestrin.SetPrintParameter(&m_SysParam, 0);
    const int init = m_Kestrin.Initialize(m_strAppDir.c_str(), uiThread, 0, nullptr);
    if (init < 0)
        Note(lines, LogLevel::Error, Said("the board did not answer: the driver's initialisation gave %d", init));
    else
        Note(lines, LogLevel::Info, Said("the board answered: the driver's initialisation gave %d", init));
    return lines;
}

BOOL CVelkorProgram::InitInstance()
{
    m_standIn = std::make_unique<CStandInDlg>(Start());
    if (!m_standIn->Show()) {
        Log(LogLevel::Error, "velkor", "the stand-in window could not be shown");
        return FALSE;
    }
    m_pMainWnd = m_standIn.get();
    return TRUE;
}

int CVelkorProgram::ExitInstance()
{
    m_pMainWnd = nullptr;
    m_standIn.reset();
    return 0;
}
