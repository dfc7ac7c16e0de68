#pragma once
// What the print move's files share: home in X counts, the carriage's X count and the device layer's error trace,
// through the device table in force.
#include "jobdriver/device.h"
#include "jobdriver/machine/context.h"

namespace print_move {

constexpr int kHome = int(kXHome);

inline int XPosition()
{
    return int(KeDev().MOV_GetXPosition());
}

inline void Trace(int code, const char* text)
{
    KeDev().SYS_ErrorTrace(code, text);
}

} // namespace print_move
