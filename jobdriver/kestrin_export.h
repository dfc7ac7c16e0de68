#pragma once
// What the print-job library (Kestrin) shows its users. The library is built with hidden visibility: only the
// declarations between KESTRIN_INTERFACE_BEGIN and KESTRIN_INTERFACE_END in its public headers leave it.
#define KESTRIN_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define KESTRIN_INTERFACE_END _Pragma("GCC visibility pop")
