/*
 * Formats USB transfers as single text lines and appends them to one trace file shared by the
 * whole process. The file is chosen lazily: the first call to UsbTraceEnabled or UsbTraceWrite
 * reads VELKOR_USB_TRACE. SetUsbTraceFile overrides that choice and marks initialisation done, so
 * the variable is not read afterwards. One mutex guards the file pointer and the initialised flag,
 * and each line is flushed as soon as it is written.
 */
#include "platform/usb/trace.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_traceMutex;
bool g_traceInitialised = false;
std::FILE* g_traceFile = nullptr;

void AppendHex(std::string& out, uint32_t value, int digits)
{
    // Digits are emitted from the high nibble down: value 0x0F with 4 digits appends "000F". Bits
    // above the digit count are dropped.
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

// The trace shows every transfer, keys and data included: a new trace file is readable by its user only.
std::FILE* OpenTraceFile(const char* path)
{
    // Mode 0600 applies only when the file is created; an existing file keeps its permissions.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "a");
    // If fdopen fails, no FILE owns the descriptor, so it is closed here.
    if (!f) ::close(fd);
    return f;
}

// Opens the trace named by the environment on first use. Caller holds g_traceMutex.
void InitialiseLocked()
{
    if (g_traceInitialised) return;
    // The flag is set before the attempt, so a failing open is tried and logged only once.
    g_traceInitialised = true;
    const char* path = std::getenv("VELKOR_USB_TRACE");
    if (path && *path) {
        g_traceFile = OpenTraceFile(path);
        if (!g_traceFile) Logf(LogLevel::Error, "usb", "cannot open the trace file %s: %s", path, std::strerror(errno));
    }
}

} // namespace

std::string FormatUsbTraceLine(const UsbTransfer& t, std::optional<uint64_t> timeMs)
{
    std::string out;
    // The reservation covers the fixed fields plus two hex digits for each byte that can be shown.
    out.reserve(80 + 2 * kUsbTraceMaxDataBytes);
    if (timeMs) {
        out += "t=";
        out += std::to_string(*timeMs);
        out += ' ';
    }
    out += t.bulk ? "bulk " : "ctrl ";
    out += t.dir == UsbDirection::In ? "in" : "out";
    if (!t.bulk) {
        out += " req=0x";
        AppendHex(out, t.request, 2);
        out += " val=0x";
        AppendHex(out, t.value, 4);
        out += " idx=0x";
        AppendHex(out, t.index, 4);
    }
    out += " len=";
    out += std::to_string(t.length);
    out += " ok=";
    out += t.ok ? '1' : '0';
    out += " got=";
    out += std::to_string(t.moved);
    if (!t.bulk) {
        out += " data=";
        // The byte count is the moved count limited to 0..64. A move of 100 bytes shows 64 (128
        // hex digits), and a failed transfer that moved 0 leaves data= empty.
        int shown = std::clamp(t.moved, 0, kUsbTraceMaxDataBytes);
        if (!t.data) shown = 0;
        for (int i = 0; i < shown; ++i)
            AppendHex(out, t.data[i], 2);
    }
    return out;
}

bool UsbTraceEnabled()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    InitialiseLocked();
    return g_traceFile != nullptr;
}

void UsbTraceWrite(const UsbTransfer& transfer)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    InitialiseLocked();
    if (!g_traceFile) return;
    // Each line is stamped with the kernel tick count.
    std::string line = FormatUsbTraceLine(transfer, GetTickCount64());
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), g_traceFile);
    // Flushing after every line keeps the file up to date with each transfer written so far.
    std::fflush(g_traceFile);
}

void SetUsbTraceFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    // Marking initialisation done stops later calls from reading the environment variable. An
    // empty path leaves tracing off.
    g_traceInitialised = true;
    if (g_traceFile) {
        std::fclose(g_traceFile);
        g_traceFile = nullptr;
    }
    if (!path.empty()) {
        g_traceFile = OpenTraceFile(path.c_str());
        if (!g_traceFile)
            Logf(LogLevel::Error, "usb", "cannot open the trace file %s: %s", path.c_str(), std::strerror(errno));
    }
}
