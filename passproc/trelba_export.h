#pragma once
// What the print data library (Trelba) shows its users. The library is built with hidden visibility: only the
// declarations between TRELBA_INTERFACE_BEGIN and TRELBA_INTERFACE_END in its public headers leave it.
#define TRELBA_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define TRELBA_INTERFACE_END _Pragma("GCC visibility pop")
