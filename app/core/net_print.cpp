/*
 * Opens the program folder's network-print library, binds its open and close functions and calls
 * open with the port and the print road's flag word. If the library is missing, a function is
 * missing or open answers zero, the library is unloaded and the folder's server program is started
 * instead. Close calls the bound close function, then unloads the library.
 */
#include "app/core/net_print.h"

#include "app/core/internal/app_log.h"
#include "app/core/print_road.h"
#include "app/core/program_files.h"
#include "platform/kernel/log.h"
#include "platform/kernel/process.h"

#include <atomic>
#include <cstdint>

using namespace net_print;

BOOL CNetPrint::Open()
{
    using OpenFn = int (*)(int, std::atomic<uint32_t>*);
    using CloseFn = int (*)();
    // The flag is cleared before every attempt, so each path starts from zero.
    m_road.NetPrintFlag() = 0;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    if (CLibrary::Present(m_files.AppDir(), kLibrary) && m_library.Load(m_files.AppDir(), kLibrary)) {
        open = m_library.GetProcAs<OpenFn>("OpenNetPrint");
        close = m_library.GetProcAs<CloseFn>("CloseNetPrint");
    }
    if (open && close && open(kPort, &m_road.NetPrintFlag()) != 0) {
        m_pfnClose = close;
        Log(LogLevel::Info, kAppLogModule, "the network-print library is open");
        return TRUE;
    }
    // This unload also undoes a load whose functions were missing or whose open answered zero, so
    // IsOpen then reports FALSE.
    m_library.Unload();
    // Without the library its server program serves, when the program folder has one; nothing is reported.
    if (StartProgram(m_files.AppDir(), kServer))
        Log(LogLevel::Info, kAppLogModule, "the network-print server program was started");
    return FALSE;
}

void CNetPrint::Close()
{
    if (!m_library.IsLoaded()) return;
    if (m_pfnClose) (void)m_pfnClose();
    m_pfnClose = nullptr;
    m_library.Unload();
}
