#pragma once
// What the UI control library (Skarn) shows its users. The library is built with hidden visibility: only the
// declarations between SKARN_INTERFACE_BEGIN and SKARN_INTERFACE_END in its public headers leave it.
#define SKARN_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define SKARN_INTERFACE_END _Pragma("GCC visibility pop")
