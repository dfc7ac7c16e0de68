#include "board/brindle/trace.h"

#include "board/brindle/brindle.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace brindle {

namespace {

std::string TraceFolder()
{
    const std::string state = GetUserFolder(UserFolder::State);
    return state.empty() ? std::string() : state + "/JQX";
}

// Appends one line, making the folder and the file private when they are new. The reason for the first failure
// is logged; later ones are not, so that a trace that cannot be written does not flood the log.
void AppendLine(const char* line, size_t n)
{
    static std::atomic<bool> reported{false};
    const std::string folder = TraceFolder();
    auto fail = [&](const char* what) {
        const int err = errno;
        if (!reported.exchange(true))
            Logf(LogLevel::Warning, "device", "cannot write the trace file in %s: %s: %s",
                 folder.empty() ? "(no home folder)" : folder.c_str(), what, std::strerror(err));
    };
    if (folder.empty()) {
        errno = ENOENT;
        return fail("no state folder");
    }
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        errno = ec.value();
        return fail("state folder");
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("folder");
    const int fd =
        ::open((folder + "/jqxlogo.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("open");
    if (::write(fd, line, n) != static_cast<ssize_t>(n)) fail("write");
    ::close(fd);
}

} // namespace

std::string TraceFilePath()
{
    const std::string folder = TraceFolder();
    return folder.empty() ? std::string() : folder + "/jqxlogo.txt";
}

void DropOversizeTrace()
{
    std::error_code ec;
    const std::string path = TraceFilePath();
    if (path.empty()) return;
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
    brindle::AppendLine(line, std::min(size_t(len), sizeof line - 1));
}
