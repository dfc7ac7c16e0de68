#include "board/brindle/trace.h"

#include "board/brindle/brindle.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace brindle {

std::string TraceFilePath()
{
    return JoinPath(GetProgramFolder(), "jqxlogo.txt");
}

void DropOversizeTrace()
{
    std::error_code ec;
    const std::string path = TraceFilePath();
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kTraceLimitBytes) std::filesystem::remove(path, ec);
}

} // namespace brindle

extern "C" void SYS_ErrorTrace(int code, const char* text)
{
    // The caller's text is cut, at a character boundary, so that a line always fits and keeps its line end.
    if (!text) text = "";
    size_t n = strnlen(text, brindle::kTraceTextBytes + 1);
    if (n > brindle::kTraceTextBytes) {
        n = brindle::kTraceTextBytes;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char line[512];
    const int len = std::snprintf(line, sizeof line, "%d-%d-%d %d:%d:%d  CODE:%d  ->%.*s\r\n", t.wYear, t.wMonth,
                                  t.wDay, t.wHour, t.wMinute, t.wSecond, code, int(n), text);
    if (len <= 0) return;
    std::FILE* f = std::fopen(brindle::TraceFilePath().c_str(), "a+");
    if (!f) return;
    std::fwrite(line, 1, std::min(size_t(len), sizeof line - 1), f);
    std::fclose(f);
}
