#pragma once
// What the board library (Quandle) shows its users. The library is built with hidden visibility: only the declarations
// between QUANDLE_INTERFACE_BEGIN and QUANDLE_INTERFACE_END in its public headers leave it.
#define QUANDLE_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define QUANDLE_INTERFACE_END _Pragma("GCC visibility pop")
