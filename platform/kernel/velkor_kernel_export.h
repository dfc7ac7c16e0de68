#pragma once
// What the kernel layer (VelkorKernel) shows its users. The library is built with hidden visibility: only the
// declarations between VELKOR_KERNEL_INTERFACE_BEGIN and VELKOR_KERNEL_INTERFACE_END in its public headers leave it.
#define VELKOR_KERNEL_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define VELKOR_KERNEL_INTERFACE_END _Pragma("GCC visibility pop")
