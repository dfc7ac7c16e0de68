/*
 * Keeps one process-wide sink and threshold behind a single mutex. Log drops lines below the
 * threshold, then passes each remaining line to the sink, or to stderr when no sink is set. Logf
 * formats its arguments into a string and then calls Log. CLogCapture installs a sink that appends
 * lines to its own locked list and puts the earlier sink back when it is destroyed.
 */
#include "platform/kernel/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_lock;
LogSink g_sink;
LogLevel g_threshold = LogLevel::Info;

} // namespace

const char* LogLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    // Reached only for a value outside the four enumerators, such as a cast integer.
    return "?";
}

LogSink SetLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> guard(g_lock);
    LogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

void SetLogThreshold(LogLevel level)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_threshold = level;
}

void Log(LogLevel level, const char* module, const std::string& message)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The comparison follows declaration order, Debug < Info < Warning < Error, so the default
    // Info threshold drops Debug lines.
    if (level < g_threshold) return;
    if (g_sink) {
        g_sink(level, module ? module : "", message);
        return;
    }
    std::fprintf(stderr, "%s: %s: %s\n", module ? module : "", LogLevelName(level), message.c_str());
}

void Logf(LogLevel level, const char* module, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf uses up the va_list it is given, so the length is measured on a copy and args
    // stays unused for the real write.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // For "write of %d bytes cut to %d" with 5000 and 4096, the length is 31. A negative length,
    // meaning a format error, leaves the text empty.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    Log(level, module, text);
}

struct CLogCapture::State
{
    mutable std::mutex lock;
    std::vector<Line> lines;
};

CLogCapture::CLogCapture() : m_state(new State)
{
    State* state = m_state;
    m_previous = SetLogSink([state](LogLevel level, const char* module, const std::string& message) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->lines.push_back({level, module, message});
    });
}

CLogCapture::~CLogCapture()
{
    // The sink is swapped under g_lock, so once this returns no Log call is still inside the
    // capturing lambda, and deleting the state is then possible.
    SetLogSink(std::move(m_previous));
    delete m_state;
}

std::vector<CLogCapture::Line> CLogCapture::Lines() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->lines;
}

bool CLogCapture::Contains(const std::string& module, const std::string& text) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    for (const Line& line : m_state->lines)
        if (line.module == module && line.message.find(text) != std::string::npos) return true;
    return false;
}
