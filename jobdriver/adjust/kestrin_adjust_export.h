#pragma once
// What the calibration pattern generator, carried by the print-job library, (KestrinAdjust) shows its users. The
// library is built with hidden visibility: only the declarations between KESTRIN_ADJUST_INTERFACE_BEGIN and
// KESTRIN_ADJUST_INTERFACE_END in its public headers leave it.
#define KESTRIN_ADJUST_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define KESTRIN_ADJUST_INTERFACE_END _Pragma("GCC visibility pop")
