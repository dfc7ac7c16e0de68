#pragma once
// The process log: every library reports what a caller cannot see from a result (a transfer cut short, a file
// refused, a thread ended by an exception) here instead of printing. One sink per process, set by the program
// (the main program routes it to its own log window or file) or by a test that wants to see the lines; without
// one, lines go to stderr.
#include "platform/kernel/velkor_kernel_export.h"
#include <functional>
#include <string>
#include <vector>

VELKOR_KERNEL_INTERFACE_BEGIN

enum class LogLevel { Debug, Info, Warning, Error };

// Short lower-case names: "debug", "info", "warning", "error".
const char* LogLevelName(LogLevel level);

// One line: level, module (the library or layer, e.g. "board", "usb", "sim") and the message without a newline.
using LogSink = std::function<void(LogLevel level, const char* module, const std::string& message)>;

// Replaces the process sink and returns the one it replaces; an empty sink restores stderr. Lines below the
// threshold are dropped before any sink sees them (default: Info).
LogSink SetLogSink(LogSink sink);
void SetLogThreshold(LogLevel level);

// Thread-safe; a sink is called under the log's lock, one line at a time, and must not log itself.
void Log(LogLevel level, const char* module, const std::string& message);
// printf-style form for the many call sites that format numbers.
void Logf(LogLevel level, const char* module, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Captures every line logged while it lives (tests); restores the sink it replaced when it goes.
class CLogCapture
{
  public:
    struct Line
    {
        LogLevel level;
        std::string module;
        std::string message;
    };
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::vector<Line> Lines() const;
    // True when a line of module contains text.
    bool Contains(const std::string& module, const std::string& text) const;

  private:
    struct State;
    State* m_state;
    LogSink m_previous;
};

VELKOR_KERNEL_INTERFACE_END
