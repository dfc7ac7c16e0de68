// Feeds arbitrary bytes to the OEM settings' load as "oem/printer.ini": whatever the file holds, every text keeps
// within its 1,023-byte buffer and every index of the two tables answers, text or number.
#include "app/formats/oem_info.h"
#include "platform/kernel/log.h"
#include "platform/kernel/testing/fuzz_files.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        SetLogThreshold(LogLevel::Error);
        return fuzz_files::ScratchFolder() + "/printer.ini";
    }();
    fuzz_files::Write(path, data, size);
    COemInfoVector oem;
    uint32_t colours[kOemColours];
    if (!oem.Load(path.c_str(), colours)) std::abort();
    for (UINT i = 0; i < 8; ++i)
        if (oem.GetString(i).size() > 1023) std::abort();
    for (UINT i = 0; i < 32; ++i)
        (void)oem.GetValue(i);
    if (!oem.GetString(99).empty() || oem.GetValue(99) != 0) std::abort();
    return 0;
}
