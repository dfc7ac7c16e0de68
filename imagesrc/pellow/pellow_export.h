#pragma once
// What the image data source (Pellow) shows its users. The library is built with hidden visibility: only the
// declarations between PELLOW_INTERFACE_BEGIN and PELLOW_INTERFACE_END in its public headers leave it.
#define PELLOW_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define PELLOW_INTERFACE_END _Pragma("GCC visibility pop")
