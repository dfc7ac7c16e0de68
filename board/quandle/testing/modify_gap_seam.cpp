// The register read-modify-write's test seam: a hook between the read and the write. Built into the library's
// test-only static form alone (QuandleForTest): nothing of it is in libQuandle.so.
#include "board/quandle/internal/transport.h"

namespace quandle {

void SetModifyGapHook(ModifyGapHook hook)
{
    g_modifyGap = hook;
}

} // namespace quandle
