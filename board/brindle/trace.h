#pragma once
// The trace file "jqxlogo.txt": one line per SYS_ErrorTrace call. It lives in the user's state folder
// ($XDG_STATE_HOME/JQX/, by default ~/.local/state/JQX/), not in the program folder, which an installation makes
// read-only; the folder is made 0700 and the file 0600 when missing.
#include <cstdint>
#include <string>

namespace brindle {

constexpr uint64_t kTraceLimitBytes = 0x4000000; // 64 MB: the set-up call deletes a larger file
constexpr size_t kTraceTextBytes = 400;          // the caller's text is cut to this many bytes

// Visible to the tests of this layer. Empty when the user has no home folder to keep it in.
__attribute__((visibility("default"))) std::string TraceFilePath();
// Deletes the trace file when it has grown past kTraceLimitBytes.
__attribute__((visibility("default"))) void DropOversizeTrace();

} // namespace brindle
