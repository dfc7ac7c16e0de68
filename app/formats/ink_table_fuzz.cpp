// The ink-id table's lines and colour texts: any text parses, only entries 0 to 15 are written, names end in zero.
#include "app/formats/ink_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tag_InkIdEntry table[kInkIdEntries] = {};
    ParseInkIdTable(text, table);
    for (const tag_InkIdEntry& item : table)
        if (item.szName[kInkNameMax] != 0 || item.szName[sizeof item.szName - 1] != 0) std::abort();
    static_cast<void>(ParseColourText(text));
    return 0;
}
