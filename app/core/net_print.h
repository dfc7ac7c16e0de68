#pragma once
// CNetPrint: network print, the program folder's network-print library (bound by bare name) opened with the print
// road's network-print flag word, else the folder's server program started when it is there.
// UI thread only.
#include "platform/kernel/library.h"
#include "platform/ui/uitypes.h"

class CPrintRoad;
class CProgramFiles;

// The network-print library and its server program (bare names of the program folder), and the port handed to the
// library.
namespace net_print {
constexpr const char* kLibrary = "Pelmar.dll";
constexpr const char* kServer = "Vostra";
constexpr int kPort = 9100;
} // namespace net_print

class CNetPrint
{
  public:
    // Network print from the program folder of program, with the network-print flag word of road. Each outlives it.
    CNetPrint(const CProgramFiles& files, CPrintRoad& road) : m_files(files), m_road(road) {}
    ~CNetPrint() = default;
    CNetPrint(const CNetPrint&) = delete;
    CNetPrint& operator=(const CNetPrint&) = delete;

    // The library opened (its two functions bound and the open answered non-zero), else the program folder's
    // server program started when it is there. TRUE when the library is open.
    BOOL Open();
    // The library closed and freed, when it is open.
    void Close();
    BOOL IsOpen() const { return m_library.IsLoaded() ? TRUE : FALSE; }

  private:
    const CProgramFiles& m_files;
    CPrintRoad& m_road;
    // The library while it is open, and its closing function.
    CLibrary m_library;
    int (*m_pfnClose)() = nullptr;
};
