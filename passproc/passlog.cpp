/*
 * Formats a printf-style message, cut to 511 characters, and logs it under the pass module.
 */
#include "passproc/internal/passlog.h"

#include <cstdio>

void PassLog(LogLevel level, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log(level, kPassLogModule, text);
}
