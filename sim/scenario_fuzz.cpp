// Feeds arbitrary text to the scenario file reader: it must accept or refuse with a message, and what it
// accepts must keep to the ranges the board relies on.
#include "sim/scenario.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimScenario s;
    std::vector<std::string> problems;
    if (!ParseSimScenario(std::string(reinterpret_cast<const char*>(data), size), s, problems)) {
        if (problems.empty()) std::abort();
        return 0;
    }
    if ((s.bootloaderProductId != 0x00F3 && s.bootloaderProductId != 0x0053) || s.extraDevices < 0 ||
        s.extraDevices > 16 || s.reenumerateMs > 600000)
        std::abort();
    for (const SimSubBoardScenario& sb : s.subBoards)
        if (sb.kind > 63 || sb.headKind > 63) std::abort();
    return 0;
}
