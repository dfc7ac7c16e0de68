// RIP description files (".rdv") as they come from the RIP folder or an operator's import.
#include <cstdint>
#include <cstring>

#include "imagesrc/pellow/image_header.h"
#include "imagesrc/pellow/ripman.h"

namespace {
// Traps when a fixed char array holds no zero byte anywhere in its N bytes, so every parsed name
// must end inside its field.
template <size_t N> void MustBeTerminated(const char (&field)[N])
{
    if (!std::memchr(field, 0, N)) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tag_RIPITEM* item = CRipManager::ParseRsp(data, size);
    if (!item) return 0;
    MustBeTerminated(item->szName);
    MustBeTerminated(item->szExt);
    MustBeTerminated(item->szDriver);
    MustBeTerminated(item->szFileName);
    int tables = 0;
    for (const tag_RIPCOLORTABLE* t = item->pColorTable; t; t = t->pNext) {
        // A pNext chain that loops or holds too many tables passes the limit and traps rather than
        // spinning.
        if (++tables > static_cast<int>(kRipMaxTables)) __builtin_trap();
        CheckPlaneTable(t, static_cast<int>(t->dwPlanes));
    }
    FreeRipItem(item);
    return 0;
}
