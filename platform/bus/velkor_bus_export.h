#pragma once
// What the session-bus room (VelkorBus) shows its users. The library is built with hidden visibility: only the
// declarations between VELKOR_BUS_INTERFACE_BEGIN and VELKOR_BUS_INTERFACE_END in its public headers leave it.
#define VELKOR_BUS_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define VELKOR_BUS_INTERFACE_END _Pragma("GCC visibility pop")
