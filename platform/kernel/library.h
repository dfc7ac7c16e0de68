#pragma once
// Loading libraries and binding functions by name.
//
// A name "X.dll" is looked for as "libX.so" in the given folder (then "X.so"); names coming from data files must
// be bare file names (no '/', '\\' or "..") and are loaded only from their folder: a name with a path is refused,
// and the system's library search path is never used. ".dll" matches in any case; "libX.dll" becomes "libX.so";
// a name ending in ".so" is taken as it stands; a name without an extension gets "lib" and ".so".
// A module is loaded only when its file, the folder it lives in and the folder named are owned by this user (or
// root) and writable by neither group nor others: whoever can change them could run code as us.
#include "platform/kernel/velkor_kernel_export.h"
#include <string>

VELKOR_KERNEL_INTERFACE_BEGIN

class CLibrary
{
  public:
    CLibrary() = default;
    ~CLibrary();
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    CLibrary(CLibrary&& other) noexcept;
    CLibrary& operator=(CLibrary&& other) noexcept;

    // Loads name from folder. False for a name that is not bare, a missing file, a file or folder that others
    // could change, or a library that does not load; the reason goes to the log (module "kernel").
    [[nodiscard]] bool Load(const std::string& folder, const std::string& name);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    void* GetProc(const char* symbol) const;
    template <class F> F GetProcAs(const char* symbol) const { return reinterpret_cast<F>(GetProc(symbol)); }

    // The file name tried first for name ("X.dll" -> "libX.so", "libX.so" stays).
    static std::string PlatformFileName(const std::string& name);
    static bool IsBareFileName(const std::string& name);
    // Whether folder holds a file that Load would try for name (an optional module is not there: no error).
    static bool Present(const std::string& folder, const std::string& name);

  private:
    void* m_handle = nullptr;
};

VELKOR_KERNEL_INTERFACE_END
