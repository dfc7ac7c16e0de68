// The driver module: the four exported functions over one driver object, and the load and unload trace lines.
#include "imagesrc/pellow/igd.h"
#include "imagesrc/wispen/internal/module_prompt.h"
#include "imagesrc/wispen/internal/wispen_driver.h"
#include "platform/kernel/log.h"

namespace {

struct ModuleTrace
{
    ModuleTrace() { Log(LogLevel::Debug, "wispen", "WISPEN.DLL Initializing!"); }
    ~ModuleTrace() { Log(LogLevel::Debug, "wispen", "WISPEN.DLL Terminating!"); }
};
ModuleTrace g_trace;

// Built on first use so that it exists whatever order the module's objects are set up in; closed at unload.
CWispenDriver& Driver()
{
    static CWispenDriver driver;
    return driver;
}

} // namespace

VELKOR_IGD_EXPORT int IGD_Start(tag_IGD_START_PARAM* block)
{
    CWispenDriver& driver = Driver();
    driver.SetResolutionPrompt(WispenModulePrompt());
    return driver.Start(block);
}

VELKOR_IGD_EXPORT int IGD_GetImageInfo(tag_PRT_IMAGE_INFO* info)
{
    return Driver().GetImageInfo(info);
}

VELKOR_IGD_EXPORT int IGD_GetLineData(unsigned char* dst, int line, int plane)
{
    return Driver().GetLineData(dst, line, plane);
}

VELKOR_IGD_EXPORT void IGD_Close()
{
    Driver().Close();
}
