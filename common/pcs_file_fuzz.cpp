// Feeds arbitrary bytes to the configuration set reader: both checksum rules, whole files and sets followed by
// other data. A set that is accepted must encode back to the very bytes it was read from.
#include "common/pcs_file.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (PcsSumRule rule : {PcsSumRule::Plain, PcsSumRule::PerPart}) {
        PcsSet set;
        if (PcsDecode(data, size, rule, set) == kPcsOk) {
            const std::vector<uint8_t> again = PcsEncode(set, rule);
            if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
        }
        size_t used = 0;
        PcsSet prefix;
        if (PcsDecode(data, size, rule, prefix, &used) == kPcsOk && (used > size || used < 208)) std::abort();
    }
    return 0;
}
