// Fuzz target of the older-format importers: any bytes after a file's first word, read as either format.
#include <cstddef>
#include <cstdint>

#include "confmgr/internal/importers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPcsSet set;
    if (ImportCfg(set, data, size) == 1) static_cast<void>(PcsEncode(set.ToPlain(), PcsSumRule::Plain));
    CPcsSet other;
    if (ImportHln(other, data, size) == 1) static_cast<void>(PcsEncode(other.ToPlain(), PcsSumRule::Plain));
    return 0;
}
