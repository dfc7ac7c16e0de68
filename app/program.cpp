#include "app/program.h"

#include "app/core/language_pack.h"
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
    tag_PrintHeadOpt* record = nullptr;
    m_strAppDir = GetProgramFolder();
    Note(lines, LogLevel::Info, "program folder: " + m_strAppDir);

    m_hLanguageLib = UseLanguagePack(m_strAppDir);
    Note(lines, m_hLanguageLib ? LogLevel::Info : LogLevel::Warning,
         m_hLanguageLib ? std::string("the language pack ") + kLanguagePackFile + " was loaded"
                        : std::string("the language pack ") + kLanguagePackFile +
                              " was not loaded: the program's own texts serve");

    const BOOL params = LoadSysParam(&m_SysParam);
    Note(lines, params ? LogLevel::Info : LogLevel::Warning,
         params ? "the parameter file sysparam.cfg was loaded"
                : "the parameter file sysparam.cfg was not loaded: neither it nor its mirror passed its check");

    // The configuration set, with the defaults of a block that was not loaded.
    const BOOL set = LoadPrinterConfig(!params);
    record = set ? m_Hollinager.GetCurHeadOpt() : nullptr;
    if (set && record) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "the configuration set PCS.pcm was loaded: current record \"%.31s\", machine type %u, %u "
                      "channels",
                      record->szName, unsigned(m_SysParam.nMachineType), unsigned(m_SysParam.nChannelCount));
        Note(lines, LogLevel::Info, text);
    } else {
        Note(lines, LogLevel::Warning,
             set ? "the configuration set PCS.pcm was loaded but has no record"
                 : "the configuration set PCS.pcm was not loaded: it is missing or damaged");
    }

    // The board through the driver: the device opened, the block handed over, the board initialised.
    const DWORD uiThread = AfxGetThread() ? AfxGetThread()->m_nThreadID : 0;
    m_Kestrin.SetMsgHandle(nullptr, uiThread, nullptr);
    const int connected = m_Kestrin.ConnectDevice(nullptr, 0, m_strAppDir.c_str());
    if (connected <= 0) {
        Note(lines, LogLevel::Error, Said("the board did not answer: no control board was found (%d)", connected));
        return lines;
    }
    (void)m_Kestrin.SetPrintParameter(&m_SysParam, 0);
    const int init = m_Kestrin.Initialize(m_strAppDir.c_str(), uiThread, 0, record);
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
