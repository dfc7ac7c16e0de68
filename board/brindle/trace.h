#pragma once
// The trace file "jqxlogo.txt" in the program folder: one line per SYS_ErrorTrace call.
#include <cstdint>
#include <string>

namespace brindle {

constexpr uint64_t kTraceLimitBytes = 0x4000000; // 64 MB: the set-up call deletes a larger file
constexpr size_t kTraceTextBytes = 400;          // the caller's text is cut to this many bytes

// Visible to the tests of this layer.
__attribute__((visibility("default"))) std::string TraceFilePath();
// Deletes the trace file when it has grown past kTraceLimitBytes.
__attribute__((visibility("default"))) void DropOversizeTrace();

} // namespace brindle
