#pragma once
// What the cipher tool stand-in (Tessik) shows its users. The library is built with hidden visibility: only the
// declarations between TESSIK_INTERFACE_BEGIN and TESSIK_INTERFACE_END in its public headers leave it.
#define TESSIK_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define TESSIK_INTERFACE_END _Pragma("GCC visibility pop")
