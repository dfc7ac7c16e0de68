#pragma once
// The pass processor's lines in the process log.
#include <cstdarg>
#include <string>

#include "platform/kernel/log.h"

constexpr const char* kPassLogModule = "passproc";

void PassLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
