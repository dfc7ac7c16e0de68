#pragma once
// What the network-print stand-in (Pelmar) shows its users. The library is built with hidden visibility: only the
// declarations between PELMAR_INTERFACE_BEGIN and PELMAR_INTERFACE_END in its public headers leave it.
#define PELMAR_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define PELMAR_INTERFACE_END _Pragma("GCC visibility pop")
