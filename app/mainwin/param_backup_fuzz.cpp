// Feeds arbitrary bytes to the parameter backup's reader. A backup is taken only whole: what is taken, written
// again, gives the same bytes; anything refused leaves the parts as they were.
#include "app/mainwin/param_backup.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    param_backup::Parts parts;
    parts.setFile = {1, 2, 3};
    const param_backup::Check check = param_backup::Read(data, size, parts);
    if (check != param_backup::Check::Ok) {
        if (!parts.block.empty() || parts.setFile != std::vector<uint8_t>{1, 2, 3}) std::abort();
        return 0;
    }
    if (parts.block.size() != param_backup::kBlockSize) std::abort();
    tag_PRINT_PARAM block;
    std::memcpy(&block, parts.block.data(), sizeof block);
    const std::vector<uint8_t> again = param_backup::Make(block, parts.setFile);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    return 0;
}
